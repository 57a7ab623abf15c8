#pragma once

#include <QDialog>
#include <QFrame>
#include <QPushButton>

// The plain dialog base with a content frame above the buttons OK, Cancel
// and "Set As Default". It connects nothing: the subclass fills frame() and
// connects the buttons. A language change renames the buttons at once and
// resizes the dialog at its next show.
class ConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit ConfigDlg(QWidget* parent = nullptr);

    QFrame* frame() { return &m_frame; }
    QPushButton* okButton() { return &m_ok; }
    QPushButton* cancelButton() { return &m_cancel; }
    QPushButton* defaultButton() { return &m_default; }

public slots:
    // The frame's size, then the dialog's.
    void adjustSize();

protected:
    void translate();
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QFrame m_frame;
    QPushButton m_ok;
    QPushButton m_cancel;
    QPushButton m_default;
    bool m_needsAdjust = false;
};
