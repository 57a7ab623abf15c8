/*
 * Shows six stored preferences on two tab pages and writes them back on OK. Each box carries the
 * setting's value as item data: loading searches for that value and saving reads it, so the
 * visible texts can change with the language. The order in the constructor matters, because
 * initWidget() makes the items and tabs whose texts translate() then sets by index.
 */
#include "dialogs/PrefDlg.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>

namespace {

const char* const kBorder = "#cccccc";
const char* const kHover = "#00a3ec";

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }

// A value that no item carries gives index -1, which clears the selection; onOk() then leaves the
// stored value as it was.
void selectData(QComboBox& box, const QVariant& value) { box.setCurrentIndex(box.findData(value)); }

} // namespace

PrefDlg::PrefDlg(QWidget* parent)
    : TitleDlg(parent, 10, Qt::WindowCloseButtonHint), m_language(kBorder, kHover), m_fontSize(kBorder, kHover),
      m_autoUpdate(kBorder, kHover), m_maximized(kBorder, kHover), m_autoLayout(kBorder, kHover),
      m_repairHints(kBorder, kHover)
{
    initWidget();
    translate();
    setupLayout();
    connectEvent();
}

void PrefDlg::initWidget()
{
    // The language names are set here once and translate() does not touch them; the code is what
    // gets stored.
    for (const DatLanguage& l : Singleton<DataMgr>::instance()->languages())
        m_language.addItem(l.name, l.code);
    // The items are added in the order 0, 1, 2, so index and stored value agree, and translate()
    // relies on those indices.
    for (int size = 0; size < 3; ++size)
        m_fontSize.addItem(QString(), size);
    for (ComboBox* box : {&m_autoUpdate, &m_maximized, &m_autoLayout, &m_repairHints}) {
        // True is item 0 and false is item 1 in all four boxes; translate() sets their texts in
        // that order, so both places must change together.
        box->addItem(QString(), true);
        box->addItem(QString(), false);
    }
    m_tabs.addTab(&m_generalPage, QString());
    m_tabs.addTab(&m_printPage, QString());
    // The selection comes after the items, since only values already in a box can be found.
    const ConfigMgr& c = cfg();
    selectData(m_language, c.language);
    selectData(m_fontSize, c.fontSize);
    selectData(m_autoUpdate, c.autoCheckUpdate);
    selectData(m_maximized, c.maximumStartup);
    selectData(m_autoLayout, c.autoLayout);
    selectData(m_repairHints, c.repairHints);
}

void PrefDlg::translate()
{
    setWindowTitle(ts(18));
    m_tabs.setTabText(0, ts(196));
    m_tabs.setTabText(1, ts(73));
    m_languageLbl.setText(ts(242));
    m_fontSizeLbl.setText(ts(241));
    m_autoUpdateLbl.setText(ts(238));
    m_maximizedLbl.setText(ts(247));
    m_autoLayoutLbl.setText(ts(237));
    m_repairHintsLbl.setText(ts(246));
    m_fontSize.setItemText(0, ts(245));
    m_fontSize.setItemText(1, ts(244));
    m_fontSize.setItemText(2, ts(243));
    for (ComboBox* box : {&m_autoUpdate, &m_maximized, &m_autoLayout, &m_repairHints}) {
        box->setItemText(0, ts(239));
        box->setItemText(1, ts(240));
    }
    m_ok.setText(ts(91));
    m_cancel.setText(ts(89));
}

void PrefDlg::setupLayout()
{
    // The page owns this layout and becomes the parent of the labels and boxes put into it. The
    // header declares the tabs and pages before those controls, so the controls are destroyed
    // first. In the opposite order a page would delete widgets that are members of this class.
    auto* general = new QGridLayout(&m_generalPage);
    general->setContentsMargins(16, 16, 16, 16);
    general->setSpacing(8);
    const std::pair<QLabel*, ComboBox*> generalRows[] = {
        {&m_languageLbl, &m_language}, {&m_fontSizeLbl, &m_fontSize}, {&m_autoUpdateLbl, &m_autoUpdate},
        {&m_maximizedLbl, &m_maximized}};
    int row = 0;
    for (const auto& r : generalRows) {
        general->addWidget(r.first, row, 0, Qt::AlignVCenter);
        // The row advances only here, after the label was placed, so label and box share a row.
        general->addWidget(r.second, row++, 1, Qt::AlignVCenter);
    }
    auto* print = new QGridLayout(&m_printPage);
    print->setContentsMargins(16, 16, 16, 16);
    print->setVerticalSpacing(8);
    print->addWidget(&m_autoLayoutLbl, 0, 0, Qt::AlignVCenter);
    print->addWidget(&m_autoLayout, 0, 1, Qt::AlignVCenter);
    print->addWidget(&m_repairHintsLbl, 1, 0, Qt::AlignVCenter);
    print->addWidget(&m_repairHints, 1, 1, Qt::AlignVCenter);
    // The empty row 2 takes the spare height and keeps the two rows above it together at the top.
    print->setRowStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(&m_ok);
    buttons->addWidget(&m_cancel);
    buttons->addStretch();

    mainLayout()->setContentsMargins(20, 20, 20, 20);
    mainLayout()->setSpacing(20);
    mainLayout()->addWidget(&m_tabs);
    mainLayout()->addLayout(buttons);
}

void PrefDlg::connectEvent()
{
    connect(&m_cancel, &QPushButton::clicked, this, &PrefDlg::reject);
    connect(&m_ok, &QPushButton::clicked, this, &PrefDlg::onOk);
}

void PrefDlg::onOk()
{
    ConfigMgr& c = cfg();
    // A box without a selection keeps its stored value.
    const auto chosen = [](const QComboBox& box, const QVariant& stored) {
        return box.currentIndex() >= 0 ? box.currentData() : stored;
    };
    const QString language = chosen(m_language, c.language).toString();
    // Retranslating happens only on a real change. The new code is in the settings before
    // retranslate() is called, as that call is not told the language.
    if (language != c.language) {
        c.language = language;
        TextMgr::retranslate();
    }
    const int fontSize = chosen(m_fontSize, c.fontSize).toInt();
    if (fontSize != c.fontSize) {
        c.fontSize = fontSize;
        Singleton<UiStateMgr>::instance()->setFontSize(FontSize(fontSize), this);
    }
    // These four are only stored; nothing in this method applies them.
    c.autoCheckUpdate = chosen(m_autoUpdate, c.autoCheckUpdate).toBool();
    c.autoLayout = chosen(m_autoLayout, c.autoLayout).toBool();
    c.repairHints = chosen(m_repairHints, c.repairHints).toBool();
    c.maximumStartup = chosen(m_maximized, c.maximumStartup).toBool();
    ConfigMgr::syncGeneral();
    accept();
}

void PrefDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        Utils::needAdjustSize(this);
    }
    TitleDlg::changeEvent(e);
}

void PrefDlg::showEvent(QShowEvent* e)
{
    // The scale is applied at each showing, so a font size changed while the dialog was hidden
    // still counts.
    updateFontSize();
    Utils::needAdjustSize(this);
    TitleDlg::showEvent(e);
}

void PrefDlg::updateFontSize()
{
    const float s = Utils::fontScaleFactor(Singleton<UiStateMgr>::instance()->fontSize());
    m_ok.setMinimumWidth(int(80 * s));
    m_cancel.setMinimumWidth(int(80 * s));
    for (ComboBox* box : {&m_language, &m_fontSize, &m_autoUpdate, &m_maximized, &m_autoLayout, &m_repairHints}) {
        box->updateStyleSheet(int(28 * s));
        box->setMinimumWidth(int(120 * s));
    }
    m_generalPage.setMinimumWidth(int(280 * s));
    m_printPage.setMinimumWidth(int(280 * s));
    // In single precision: 1.3 gives 359.99999, which is 360 as a float.
    const float height = (s - 1.0f) * 28.0f * 5.0f + 318.0f;
    // At factor 1 the dialog is 320 by 318; at 1.5 it is 480 by 388 (0.5 * 140 + 318).
    setFixedSize(int(320 * s), int(height));
    TitleDlg::updateFontSize();
}

// Works from the inside out: the pages first, then the tabs that hold them, then the dialog.
// QWidget's adjustSize() is not virtual, so a direct call through a QWidget pointer does not get
// here; a call by slot name does.
void PrefDlg::adjustSize()
{
    m_generalPage.adjustSize();
    m_printPage.adjustSize();
    m_tabs.adjustSize();
    TitleDlg::adjustSize();
}
