/*
 * Edits a single number that lives in two places, the stored settings and the 3D scene. Each show
 * event loads the stored value into the box, so a cancelled change is forgotten. OK passes the
 * value to the scene, then puts it in the settings, writes them and closes.
 */
#include "dialogs/OverhangPrefDlg.h"

#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QEvent>
#include <QHBoxLayout>

OverhangPrefDlg::OverhangPrefDlg(QWidget* parent) : TitleDlg(parent, 5, Qt::WindowCloseButtonHint)
{
    initWidget();
    setupLayout();
    translate();
    connectEvent();
    // The 3D view marks overhangs with the stored threshold from the start.
    Singleton<GraphMgr>::instance()->setSteepAngle(Singleton<ConfigMgr>::instance()->overhangThresh);
}

void OverhangPrefDlg::initWidget()
{
    m_threshold.setDecimals(0);
    // The box clamps what it is given: a stored 70 shows as 60, and OK then stores 60.
    m_threshold.setRange(15, 60);
    m_threshold.setSingleStep(5);
    m_threshold.setSuffix(ts(2));
}

void OverhangPrefDlg::setupLayout()
{
    auto* value = new QHBoxLayout;
    value->setSpacing(10);
    // The label, box and buttons are members, so their own destructors take them from their Qt
    // parent before the base class deletes its remaining children.
    value->addWidget(&m_label);
    value->addWidget(&m_threshold);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(&m_ok);
    buttons->addWidget(&m_cancel);
    buttons->addStretch();

    mainLayout()->setContentsMargins(20, 16, 20, 16);
    mainLayout()->setSpacing(16);
    mainLayout()->addLayout(value);
    mainLayout()->addLayout(buttons);
}

void OverhangPrefDlg::translate()
{
    setWindowTitle(ts(63));
    m_label.setText(ts(197));
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
}

void OverhangPrefDlg::connectEvent()
{
    connect(&m_ok, &QPushButton::clicked, this, &OverhangPrefDlg::onOk);
    connect(&m_cancel, &QPushButton::clicked, this, &OverhangPrefDlg::reject);
}

void OverhangPrefDlg::showEvent(QShowEvent* e)
{
    m_threshold.setValue(Singleton<ConfigMgr>::instance()->overhangThresh);
    updateFontSize();
    // That width is the least: a longer text or a wider font widens the
    // dialog rather than cut the label short.
    adjustSize();
    TitleDlg::showEvent(e);
}

void OverhangPrefDlg::updateFontSize()
{
    const float s = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    m_threshold.setFixedWidth(int(120 * s));
    // At factor 1 this is 250 by 132; at 1.5 it is 375 by 174 (0.5 * 84 + 132).
    setFixedSize(int(250 * s), int((s - 1) * 28 * 3 + 132));
    TitleDlg::updateFontSize();
}

void OverhangPrefDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    TitleDlg::changeEvent(e);
}

void OverhangPrefDlg::onOk()
{
    // The box has no decimals, so the value is a whole number and fits a float exactly.
    const float angle = float(m_threshold.value());
    Singleton<GraphMgr>::instance()->setSteepAngle(angle);
    ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    cfg.overhangThresh = angle;
    ConfigMgr::syncGeneral();
    accept();
}
