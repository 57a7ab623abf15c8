/*
 * Builds a one-line input dialog: label and field in one row, two centred buttons below. The
 * widgets are members, placed in the main layout of TitleDlg, and the buttons end the dialog
 * through accept and reject.
 */
#include "kit/InputDlg.h"

#include "back/TextMgr.h"

#include <QHBoxLayout>

InputDlg::InputDlg(const QString& title, const QString& prompt, const QString& text, const QString& toolTip,
                   QWidget* parent)
    : TitleDlg(parent, 5, Qt::WindowCloseButtonHint), m_label(prompt), m_edit(text), m_ok(ts(91)),
      m_cancel(ts(89))
{
    setWindowTitle(title);
    m_edit.setFixedSize(170, 28);
    // The field already holds the caller's text here; Qt cuts it to 128 characters if it was
    // longer.
    m_edit.setMaxLength(128);
    m_edit.setToolTip(toolTip);

    auto* upper = new QHBoxLayout;
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(12);
    upper->addWidget(&m_label);
    upper->addWidget(&m_edit);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(&m_ok);
    buttons->addWidget(&m_cancel);
    buttons->addStretch();

    mainLayout()->setContentsMargins(40, 16, 40, 16);
    mainLayout()->setSpacing(16);
    mainLayout()->addLayout(upper);
    mainLayout()->addLayout(buttons);

    connect(&m_ok, &QPushButton::clicked, this, &InputDlg::accept);
    connect(&m_cancel, &QPushButton::clicked, this, &InputDlg::reject);
}
