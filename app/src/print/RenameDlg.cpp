/*
 * Builds the rename dialog, a label and an edit field above two buttons, whose clicks close it as
 * accepted or rejected.
 */
#include "print/RenameDlg.h"

#include "back/TextMgr.h"

#include <QBoxLayout>
#include <QHBoxLayout>

RenameDlg::RenameDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowCloseButtonHint)
{
    setWindowTitle(ts(27));
    m_label.setText(ts(297));
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
    m_edit.setMinimumWidth(200);
    m_ok.setMinimumWidth(80);
    m_cancel.setMinimumWidth(80);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(16);
    nameLine->addWidget(&m_label);
    nameLine->addWidget(&m_edit);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    // This stretch and the one after the buttons share the spare width, which keeps the pair
    // centred.
    buttons->addStretch();
    buttons->addWidget(&m_ok);
    buttons->addWidget(&m_cancel);
    buttons->addStretch();
    QBoxLayout* layout = mainLayout();
    layout->setContentsMargins(60, 20, 60, 20);
    layout->setSpacing(20);
    layout->addLayout(nameLine);
    layout->addLayout(buttons);
    // Accepts whatever text stands in the field, even an empty one.
    connect(&m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}
