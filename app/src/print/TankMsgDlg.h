#pragma once

#include "kit/TitleDlg.h"

#include <QLabel>
#include <QPushButton>

#include <map>

// A printer's pending resin-tank film message and the user's answer to it.
// At most one per connection, kept in tankMsgDlgMap while open; deleted
// when it closes.
class TankMsgDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit TankMsgDlg(QWidget* parent);

    // Opens, refreshes or closes the dialog of the connection by its latest
    // popup record. Opening runs the dialog modally: the call returns when
    // it closes, and may be entered again meanwhile.
    static void showTankMsgDlg(int id);

    int connId() const { return m_id; }
    void setConnId(int id) { m_id = id; }
    void updateMsg();
    void closeMsgDlg();

    QLabel* message() { return &m_message; }
    QPushButton* okBtn() { return &m_ok; }
    QPushButton* resetBtn() { return &m_reset; }
    QPushButton* continueBtn() { return &m_continue; }

    // The open dialogs by connection id; not owned.
    static std::map<int, TankMsgDlg*> tankMsgDlgMap;

public slots:
    void onOk();
    void onReset();

protected:
    // Escape closes without an answer, as closeMsgDlg does.
    void reject() override;

private:
    void answer(const char* value);

    QLabel m_icon;
    QLabel m_message;
    QPushButton m_ok;
    QPushButton m_reset;
    QPushButton m_continue;
    int m_id = -1;
};
