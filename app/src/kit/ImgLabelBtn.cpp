/*
 * Stacks the button row over a wrapped caption and passes size and enabled state on to the parts.
 */
#include "kit/ImgLabelBtn.h"

#include <QHBoxLayout>

ImgLabelBtn::ImgLabelBtn(int w, int h, const QString& normal, const QString& pressed, const QString& hover,
                         const QString& disabled, const QString& caption)
    : m_button(w, h, normal, pressed, hover, disabled), m_label(caption)
{
    m_label.setAlignment(Qt::AlignCenter);
    m_label.setWordWrap(true);
    m_layout.setContentsMargins(0, 0, 0, 0);
    m_layout.setSpacing(4);
    auto* row = new QHBoxLayout;
    // The stretches on both sides share the spare width equally and so centre the button.
    row->addStretch();
    row->addWidget(&m_button);
    row->addStretch();
    m_layout.addLayout(row);
    m_layout.addWidget(&m_label);
    setLayout(&m_layout);
}

void ImgLabelBtn::setSpace(int space) { m_layout.setSpacing(space); }

void ImgLabelBtn::setFixedSize(int w, int h)
{
    m_button.setFixedSize(w, h);
    // The cast drops the fraction: a width of 32 gives 57.6, so 57. The whole widget's height
    // stays free, as the wrapped caption may need several lines.
    const int wide = int(w * 1.8);
    m_label.setFixedWidth(wide);
    setFixedWidth(wide);
}

void ImgLabelBtn::setEnabled(bool enabled) { m_button.setEnabled(enabled); }
