/*
 * Builds the layout once in the constructor; after that, changeEvent and showEvent share
 * m_needsAdjust, which puts off the resize until the dialog is shown.
 */
#include "kit/ConfigDlg.h"

#include "back/TextMgr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

ConfigDlg::ConfigDlg(QWidget* parent)
    : QDialog(parent, Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint)
{
    m_frame.setFrameShape(QFrame::Box);
    m_frame.setFrameStyle(QFrame::StyledPanel);
    translate();
    auto* buttons = new QHBoxLayout;
    // The stretch comes first and takes the spare width, so the buttons sit at the right edge.
    buttons->addStretch();
    buttons->addWidget(&m_ok);
    buttons->addWidget(&m_cancel);
    buttons->addWidget(&m_default);
    // The layout makes the member widgets children of the dialog; being members, they are
    // destroyed before the QDialog base could delete them.
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(&m_frame);
    outer->addLayout(buttons);
}

void ConfigDlg::translate()
{
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
    m_default.setText(ts(88));
}

void ConfigDlg::adjustSize()
{
    m_frame.adjustSize();
    QDialog::adjustSize();
}

void ConfigDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        m_needsAdjust = true;
    }
    QDialog::changeEvent(e);
}

void ConfigDlg::showEvent(QShowEvent* e)
{
    if (m_needsAdjust) {
        adjustSize();
        // Cleared so that later shows keep the size the dialog has by then.
        m_needsAdjust = false;
    }
    QDialog::showEvent(e);
}
