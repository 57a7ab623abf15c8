#pragma once

#include <QActionGroup>
#include <QMenu>

// Every printer model with a check on the current one; choosing an entry
// makes that model current. The check follows changes made elsewhere, and
// the entries are disabled while the single-printer connection is open.
class MTypeMenu : public QMenu {
    Q_OBJECT
public:
    explicit MTypeMenu(QWidget* parent = nullptr);

    QActionGroup* group() { return &m_group; }

public slots:
    void onActionToggled(bool checked);
    void onConnectChanged(bool connected);
    void onMachineIdChanged(int id, int lastId, QObject* source);

private:
    QActionGroup m_group;
};
