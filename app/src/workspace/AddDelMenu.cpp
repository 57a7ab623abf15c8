/*
 * Runs a panel of two radio buttons with labels below them. The protected constructor only
 * prepares the buttons; finish then sets the texts, lays out, connects the signals and applies the
 * current font size. Later changes arrive on two paths: language changes through changeEvent, font
 * sizes through the UiStateMgr signal.
 */
#include "workspace/AddDelMenu.h"

#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"

#include <QEvent>

AddDelMenu::AddDelMenu(const QKeySequence& addKey, const QKeySequence& delKey, const LabelWidths& widths)
    : m_addBtn(48, 48, ":/menu-add", ":/menu-addPress", ":/menu-addHover", ":/menu-addDisable"),
      m_delBtn(48, 48, ":/menu-del", ":/menu-delPress", ":/menu-delHover", QString()), m_widths(widths)
{
    // Set before connectEvent hooks up toggled, so the initial choice calls no slot.
    m_addBtn.setChecked(true);
    m_addBtn.setShortcut(addKey);
    m_delBtn.setShortcut(delKey);
}

// Kept out of the constructor because translate and createBtnLblLayout are virtual: called from
// there, a subclass's overrides would not run yet.
void AddDelMenu::finish()
{
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(Singleton<UiStateMgr>::instance()->fontSize());
}

void AddDelMenu::translate()
{
    m_addLbl.setText(ts(74));
    m_delLbl.setText(ts(75));
}

QBoxLayout* AddDelMenu::createBtnLblLayout(QWidget* btn, QLabel* label)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(8);
    box->addWidget(btn, 0, Qt::AlignHCenter);
    box->addWidget(label);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(60);
    return box;
}

void AddDelMenu::setupLayout()
{
    auto* pairs = new QVBoxLayout;
    pairs->setSpacing(16);
    pairs->addLayout(createBtnLblLayout(&m_addBtn, &m_addLbl));
    pairs->addLayout(createBtnLblLayout(&m_delBtn, &m_delLbl));
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addLayout(pairs);
    box->addStretch();
}

void AddDelMenu::connectEvent()
{
    // Switching the choice calls the slot twice, once for the button going off and once for the
    // one going on.
    connect(&m_addBtn, &QRadioButton::toggled, this, &AddDelMenu::onBtnToggled);
    connect(&m_delBtn, &QRadioButton::toggled, this, &AddDelMenu::onBtnToggled);
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int size) { onFontSizeChanged(size); });
}

// Does nothing by default; the connections dispatch virtually, so a subclass's override receives
// the toggles.
void AddDelMenu::onBtnToggled(bool) {}

void AddDelMenu::onFontSizeChanged(int size)
{
    // Any size other than 0 or 1 counts as 2, which keeps the width lookups inside their three
    // entries.
    const int i = size == 0 ? 0 : size == 1 ? 1 : 2;
    // Gives 48, 72 and 96 pixels for the indexes 0, 1 and 2.
    const int side = 48 * (i + 2) / 2;
    m_addBtn.setFixedSize(side, side);
    m_delBtn.setFixedSize(side, side);
    m_addLbl.setFixedWidth(m_widths.add[i]);
    m_delLbl.setFixedWidth(m_widths.del[i]);
}

void AddDelMenu::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QWidget::changeEvent(e);
}
