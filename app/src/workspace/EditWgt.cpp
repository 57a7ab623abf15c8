/*
 * Builds a panel whose stacked layout swaps a tip page for a content page that a subclass fills.
 * The constructor wires both pages and starts on the tip; setContentVisible switches by page
 * index. Language changes arrive through changeEvent, which forwards to changedEvent, and that
 * rebuilds the tip text.
 */
#include "workspace/EditWgt.h"

#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPalette>
#include <QVBoxLayout>

EditWgt::EditWgt(QWidget* parent) : OverlayWgt(parent, QColor(0, 101, 186, 102), 6)
{
    m_tipLabel.setAlignment(Qt::AlignCenter);
    m_tipLabel.setWordWrap(true);
    translate();

    auto* tip = new QVBoxLayout(&m_tipPage);
    tip->addStretch(1);
    tip->addWidget(&m_tipLabel);
    tip->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addLayout(&m_pages);
    // The order fixes the indexes: setContentVisible and isContentVisible rely on the tip being
    // page 0 and the content page 1.
    m_pages.addWidget(&m_tipPage);
    m_pages.addWidget(&m_contentPage);
    m_pages.setCurrentIndex(0);
}

void EditWgt::translate()
{
    // One and a half times the font size in whole pixels: 14 gives 21, 15 gives 22.
    const int lineHeight = Singleton<UiStateMgr>::instance()->fontPixelSize() * 3 / 2;
    m_tipLabel.setText(QString("<style>p{line-height:%1px}</style><p>%2</p>").arg(lineHeight).arg(ts(286)));
}

// Qt won't replace a layout the page already has, so a second call leaves the first in place.
void EditWgt::setConcentLayout(QLayout* layout) { m_contentPage.setLayout(layout); }

void EditWgt::setContentVisible(bool visible) { m_pages.setCurrentIndex(visible ? 1 : 0); }

QHBoxLayout* EditWgt::createSpacerLblChkLayout(QCheckBox* check, QLabel* label)
{
    QPalette palette = label->palette();
    // All three groups are set, or the text would reappear when the label is disabled or its
    // window inactive. Hiding the label instead would give up its width in the row.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, QColor(0, 0, 0, 0));
    label->setPalette(palette);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 0);
    row->addWidget(label);
    row->addWidget(check);
    row->addStretch(1);
    return row;
}

void EditWgt::mousePressEvent(QMouseEvent* e)
{
    OverlayWgt::mousePressEvent(e);
    // Accepting comes last, so it holds whatever the base class did with the event.
    e->accept();
}

void EditWgt::changedEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    // Calls the base directly; this class's own changeEvent would lead back here without end.
    OverlayWgt::changeEvent(e);
}

void EditWgt::changeEvent(QEvent* e) { changedEvent(e); }
