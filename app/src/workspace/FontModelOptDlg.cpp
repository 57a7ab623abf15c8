/*
 * A dialog that edits the fontModel settings held by ConfigMgr. The constructor sets limits,
 * texts, layout and connections once, while showEvent copies the settings into the widgets before
 * each showing. Only onOk writes them back, so the widgets act as a scratch copy until then.
 */
#include "workspace/FontModelOptDlg.h"

#include "workspace/OptionGrid.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QEvent>

FontModelOptDlg::FontModelOptDlg(QWidget* parent) : TitleDlg(parent, 10, Qt::WindowCloseButtonHint)
{
    initWidget();
    translate();
    setupLayout();
    connectEvent();
}

void FontModelOptDlg::initWidget()
{
    // The limit also cuts text set by code, so a longer stored text is shown with its first 30
    // characters.
    m_content.setMaxLength(30);
    for (QDoubleSpinBox* box : {&m_size, &m_depth}) {
        box->setSingleStep(0.5);
        box->setDecimals(1);
        box->setSuffix("mm");
    }
    m_size.setRange(0.1, 10.0);
    // The lower bound keeps the relief positive, so labels confirmed here are raised:
    // GraphicsScene::getFontModelParam engraves only below -0.001.
    m_depth.setRange(0.1, 5.0);
}

void FontModelOptDlg::translate()
{
    setWindowTitle(ts(13));
    m_contentLabel.setText(ts(233));
    m_sizeLabel.setText(ts(234));
    m_depthLabel.setText(ts(235));
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
}

void FontModelOptDlg::setupLayout()
{
    layoutOptionRows(mainLayout(), {{&m_contentLabel, &m_content}, {&m_sizeLabel, &m_size}, {&m_depthLabel, &m_depth}},
                     &m_ok, &m_cancel, 12);
}

void FontModelOptDlg::connectEvent()
{
    connect(&m_ok, &QPushButton::clicked, this, &FontModelOptDlg::onOk);
    connect(&m_cancel, &QPushButton::clicked, this, &FontModelOptDlg::reject);
}

void FontModelOptDlg::showEvent(QShowEvent* e)
{
    const CfgFontModel& c = Singleton<ConfigMgr>::instance()->fontModel;
    m_content.setText(c.content);
    // The box rounds to one decimal and clamps to its range: a stored 12 shows as 10, and OK would
    // then save 10.
    m_size.setValue(c.fontHeight);
    m_depth.setValue(c.reliefHeight);
    updateFontSize();
    TitleDlg::showEvent(e);
}

void FontModelOptDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    TitleDlg::changeEvent(e);
}

void FontModelOptDlg::updateFontSize()
{
    const float s = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    for (QWidget* w : std::initializer_list<QWidget*>{&m_content, &m_size, &m_depth})
        w->setMinimumWidth(int(120 * s));
    // At scale 1 the dialog is 250 by 212; at 1.5 it is 375 by 268, as the height grows by 0.5 *
    // 28 * 4 = 56.
    setFixedSize(int(250 * s), int((s - 1) * 28 * 4 + 212));
    TitleDlg::updateFontSize();
}

void FontModelOptDlg::onOk()
{
    CfgFontModel& c = Singleton<ConfigMgr>::instance()->fontModel;
    // Only outer spaces go; a text of nothing but spaces is stored empty.
    c.content = m_content.text().trimmed();
    c.fontHeight = float(m_size.value());
    c.reliefHeight = float(m_depth.value());
    // Runs after all three fields are set, so the sync sees the complete new values.
    ConfigMgr::syncFontModel();
    accept();
}
