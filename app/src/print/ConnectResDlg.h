#pragma once

#include "kit/TitleDlg.h"

#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>

// After connecting to every found printer: which are controlled by another
// host and which could not be reached.
class ConnectResDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit ConnectResDlg(QWidget* parent);

    // Fills the tree with a branch per non-empty list and runs modally.
    int exec(const QStringList& occupied, const QStringList& failed);

    QTreeWidget* tree() { return &m_tree; }
    QPushButton* okBtn() { return &m_ok; }

private:
    using TitleDlg::exec;

    QTreeWidget m_tree;
    QPushButton m_ok;
};
