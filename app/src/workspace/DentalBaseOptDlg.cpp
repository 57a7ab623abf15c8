/*
 * Edits the dental base settings kept in ConfigMgr. Each show copies them into the widgets and
 * only OK copies them back, so cancelling drops the edits. The constructor's order matters:
 * initWidget creates the combo box entries that translate then fills with text. translate runs
 * again on a language change, and the sizes are worked out anew on every show.
 */
#include "workspace/DentalBaseOptDlg.h"

#include "workspace/OptionGrid.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QEvent>

DentalBaseOptDlg::DentalBaseOptDlg(QWidget* parent)
    : TitleDlg(parent, 10, Qt::WindowCloseButtonHint), m_hole("#cccccc", "#00a3ec")
{
    initWidget();
    translate();
    setupLayout();
    connectEvent();
}

void DentalBaseOptDlg::initWidget()
{
    m_height.setRange(1.0, 50.0);
    m_height.setSingleStep(1.0);
    m_height.setDecimals(1);
    // The entries start without text; their data, 0 to 2, is the direction value that gets stored.
    for (int i = 0; i < 3; ++i)
        m_hole.addItem(QString(), i);
}

void DentalBaseOptDlg::translate()
{
    setWindowTitle(ts(16));
    m_heightLabel.setText(ts(227));
    m_holeLabel.setText(ts(228));
    m_smoothLabel.setText(ts(232));
    // Relies on the texts 229, 230 and 231 standing in the same order as the directions 0, 1 and
    // 2.
    for (int i = 0; i < 3; ++i)
        m_hole.setItemText(i, ts(229 + i));
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
}

void DentalBaseOptDlg::setupLayout()
{
    layoutOptionRows(mainLayout(), {{&m_heightLabel, &m_height}, {&m_holeLabel, &m_hole}, {&m_smoothLabel, &m_smooth}},
                     &m_ok, &m_cancel, 8);
}

void DentalBaseOptDlg::connectEvent()
{
    connect(&m_ok, &QPushButton::clicked, this, &DentalBaseOptDlg::onOk);
    connect(&m_cancel, &QPushButton::clicked, this, &DentalBaseOptDlg::reject);
}

void DentalBaseOptDlg::showEvent(QShowEvent* e)
{
    const CfgDentalBase& c = Singleton<ConfigMgr>::instance()->dentalBase;
    m_height.setValue(c.height);
    // Looks the row up by its data, not by its text, so the choice does not depend on the
    // language.
    m_hole.setCurrentIndex(m_hole.findData(c.direction));
    m_smooth.setChecked(c.smooth);
    // Sizes follow the current font setting here, before the base class handles the show, so a
    // change made while the dialog was hidden is picked up.
    updateFontSize();
    Utils::needAdjustSize(this);
    TitleDlg::showEvent(e);
}

void DentalBaseOptDlg::changeEvent(QEvent* e)
{
    TitleDlg::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        translate();
}

void DentalBaseOptDlg::updateFontSize()
{
    const float s = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    m_height.setMinimumWidth(int(120 * s));
    m_hole.setMinimumWidth(int(120 * s));
    m_hole.updateStyleSheet(int(28 * s));
    m_ok.setMinimumWidth(int(60 * s));
    m_cancel.setMinimumWidth(int(60 * s));
    // The height grows by 28 pixels for each of five rows per unit of scale: a scale of 1 gives
    // 250 by 208, and 1.5 gives 375 by 278.
    setFixedSize(int(250 * s), int((s - 1) * 28 * 5 + 208));
    TitleDlg::updateFontSize();
}

void DentalBaseOptDlg::onOk()
{
    CfgDentalBase& c = Singleton<ConfigMgr>::instance()->dentalBase;
    c.height = m_height.value();
    c.direction = m_hole.currentData().toInt();
    c.smooth = m_smooth.isChecked();
    // Storing must precede accept: the accepted signal starts the generation in DentalBaseDlgMgr,
    // which reads these same settings.
    ConfigMgr::syncDentalBase();
    accept();
}

void DentalBaseOptDlg::adjustSize() { TitleDlg::adjustSize(); }
