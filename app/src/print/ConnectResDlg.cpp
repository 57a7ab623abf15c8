/*
 * Shows the outcome of connecting to several printers as a two-level tree, rebuilt by each exec()
 * so that the same dialog can be run again.
 */
#include "print/ConnectResDlg.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/Utils.h"

#include <QBoxLayout>

ConnectResDlg::ConnectResDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowCloseButtonHint)
{
    setWindowTitle(ts(261));
    m_ok.setText(ts(91));
    m_tree.setHeaderHidden(true);
    m_tree.setStyleSheet("QTreeWidget { border: none; border-radius: 6px; background-color: #f6f6f6; }"
                         "QTreeWidget::item { background-color: #f6f6f6; }"
                         "QTreeWidget::item:hover, QTreeWidget::item:selected { background-color: #00a3ec; }");
    const int size = Singleton<ConfigMgr>::instance()->fontSize;
    // A fontSize of 0 gives 320 pixels, 1 gives 480 and any other value 640.
    m_tree.setMinimumWidth(size == 0 ? 320 : size == 1 ? 480 : 640);
    QBoxLayout* layout = mainLayout();
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(&m_tree);
    layout->addLayout(Utils::newCenterWgtsLayout(&m_ok, QBoxLayout::LeftToRight));
    connect(&m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

int ConnectResDlg::exec(const QStringList& occupied, const QStringList& failed)
{
    // An empty list adds no title either. The tree owns the title items and these own the names,
    // so the clear() before the next filling deletes them all.
    const auto branch = [this](const QString& title, const QStringList& names) {
        if (names.isEmpty())
            return;
        auto* top = new QTreeWidgetItem(&m_tree, QStringList{title});
        for (const QString& n : names)
            new QTreeWidgetItem(top, QStringList{n});
    };
    m_tree.clear();
    branch(ts(146), occupied);
    branch(ts(278), failed);
    m_tree.expandAll();
    return TitleDlg::exec();
}
