/*
 * Edits the slicing settings of a printer model. Choosing a machine fills the material list, a
 * material fills the layer list or shows a free height field, and a layer loads its preset into
 * the fields. Signals drive this chain, blocked while a list is refilled so that half-built lists
 * load nothing. Material id -1 marks a user's profile, held by CustomSlnMgrDLP, and -2 the entry
 * with the free height; other presets come from ConfigMgr. Edits in the fields reach the stored
 * presets through storeChoice(), or a new profile through onSaveAs().
 */
#include "print/PrintSettingDlg.h"

#include "back/ConfigMgr.h"
#include "back/CustomSlnMgrDLP.h"
#include "back/DataMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "flows/SliceDlgAid.h"
#include "kit/InputDlg.h"
#include "kit/MsgDlg.h"
#include "print/ProfileImport.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

const char* const kBorder = "#cccccc";
const char* const kHighlight = "#00a3ec";

UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }

// All profiles share the id -1, so an entry is known by its id and name together. The same pair is
// built for findData(), which compares it by value.
QVariant entryData(int materialId, const QString& name) { return QVariantList{materialId, name}; }

// Turns millimetres into micrometres with the unit behind. Six significant digits hide the float's
// rounding error, so 0.05 reads as 50.
QString layerText(float height) { return QString::number(double(height) * 1000.0, 'g', 6) + ts(3); }

// The thickness field's micrometres of a height in mm, without the float's
// last bit pushing 0.05 down to 49.
int micrometres(double height) { return int((height + 0.00001) * 1000.0); }

// A tab page of label and control rows, the rest of its height empty.
void addPageRows(QWidget* page, std::initializer_list<std::pair<QLabel*, QWidget*>> rows)
{
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(8);
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(r.first, row, 0);
        grid->addWidget(r.second, row++, 1);
    }
    // The row after the last one takes the spare height and keeps the others at the top.
    grid->setRowStretch(row, 1);
}

} // namespace

// The order matters. Signals are connected first, so that filling the machine list in initWidget()
// also fills the material and layer lists. translate() names tabs and combo entries by index and
// needs both to exist. updateWidget() comes last and puts the stored choice into the finished
// controls.
PrintSettingDlg::PrintSettingDlg(QWidget* parent)
    : TitleDlg(parent, 5, Qt::WindowCloseButtonHint), m_machineCmb(kBorder, kHighlight),
      m_speedCmb(kBorder, kHighlight), m_materialCmb(kBorder, kHighlight), m_layerCmb(kBorder, kHighlight),
      m_bottomGrid(kBorder, kHighlight)
{
    connectEvent();
    setupLayout();
    initWidget();
    translate();
    updateWidget();
}

void PrintSettingDlg::connectEvent()
{
    connect(&m_machineCmb, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintSettingDlg::onMachineIndexChanged);
    connect(&m_materialCmb, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintSettingDlg::onMaterialChanged);
    connect(&m_materialCmb, QOverload<int>::of(&QComboBox::highlighted), this,
            &PrintSettingDlg::onHighlightMaterialItem);
    connect(&m_layerCmb, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PrintSettingDlg::onLayerHeightChanged);
    connect(&m_okBtn, &QPushButton::clicked, this, &PrintSettingDlg::onSave);
    connect(&m_saveAsBtn, &QPushButton::clicked, this, &PrintSettingDlg::onSaveAs);
    connect(&m_defaultBtn, &QPushButton::clicked, this, &PrintSettingDlg::onDefault);
    connect(&m_removeBtn, &QPushButton::clicked, this, &PrintSettingDlg::onRemove);
    connect(&m_expertBtn, &QPushButton::toggled, this, &PrintSettingDlg::onExpertModeToggled);
    connect(&m_importBtn, &QPushButton::clicked, this, &PrintSettingDlg::onImport);
    connect(&m_exportBtn, &QPushButton::clicked, this, &PrintSettingDlg::onExport);
}

void PrintSettingDlg::setupLayout()
{
    auto* basic = new QGridLayout;
    basic->setVerticalSpacing(10);
    basic->setHorizontalSpacing(8);
    basic->addWidget(&m_machineLbl, 0, 0);
    basic->addWidget(&m_machineCmb, 0, 1);
    basic->addWidget(&m_speedLbl, 1, 0);
    basic->addWidget(&m_speedCmb, 1, 1);
    basic->addWidget(&m_materialLbl, 2, 0);
    basic->addWidget(&m_materialCmb, 2, 1);
    auto* operate = new QHBoxLayout;
    operate->setSpacing(8);
    operate->addWidget(&m_saveAsBtn);
    operate->addWidget(&m_removeBtn);
    basic->addWidget(&m_operateLbl, 3, 0);
    basic->addLayout(operate, 3, 1);
    auto* layer = new QHBoxLayout;
    layer->setContentsMargins(0, 0, 0, 0);
    // The list and the free height field share one cell; onMaterialChanged() shows one and hides
    // the other.
    layer->addWidget(&m_layerCmb);
    layer->addWidget(&m_customHeight);
    basic->addWidget(&m_layerLbl, 4, 0);
    basic->addLayout(layer, 4, 1);
    basic->addWidget(&m_lightLbl, 5, 0);
    basic->addWidget(&m_lightIntensity, 5, 1);

    addPageRows(&m_exposurePage, {{&m_baseTimeLbl, &m_baseTime}, {&m_attachTimeLbl, &m_attachTime},
                                  {&m_baseLayersLbl, &m_baseLayers}});
    addPageRows(&m_sizePage, {{&m_xAdjustLbl, &m_xAdjust}, {&m_yAdjustLbl, &m_yAdjust}, {&m_outlineLbl, &m_outline}});
    addPageRows(&m_infillPage, {{&m_bottomGridLbl, &m_bottomGrid}, {&m_densityLbl, &m_density},
                                {&m_lineWidthLbl, &m_lineWidth}, {&m_bottomThicknessLbl, &m_bottomThickness}});
    // The titles are set by index in translate(), so the order of the tabs must match it.
    m_tabs.addTab(&m_exposurePage, QString());
    m_tabs.addTab(&m_sizePage, QString());
    m_tabs.addTab(&m_infillPage, QString());

    auto* expert = new QVBoxLayout;
    expert->setSpacing(10);
    expert->addWidget(&m_expertBtn, 0, Qt::AlignLeft);
    expert->addWidget(&m_tabs);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addStretch();
    bottom->addWidget(&m_importBtn);
    bottom->addWidget(&m_exportBtn);
    bottom->addWidget(&m_okBtn);
    bottom->addWidget(&m_defaultBtn);
    bottom->addStretch();

    mainLayout()->setContentsMargins(20, 20, 20, 20);
    mainLayout()->setSpacing(20);
    mainLayout()->addLayout(basic);
    mainLayout()->addLayout(expert);
    mainLayout()->addLayout(bottom);
}

void PrintSettingDlg::initWidget()
{
    // In micrometres, so 0.01 to 0.5 mm; layerHeight() converts back.
    m_customHeight.setRange(10, 500);
    m_customHeight.setSingleStep(5);
    m_lightIntensity.setRange(1, 200);
    m_lightIntensity.setSingleStep(10);
    m_lightIntensity.setDecimals(0);
    m_lightIntensity.setSuffix("%");
    struct Range {
        QDoubleSpinBox* box;
        double lo, hi, step;
        int decimals;
        const char* suffix;
    };
    // The boxes clamp and round what is put into them, so a preset value can read back changed:
    // with three decimals an outline of 0.0126 comes back as 0.013.
    const Range ranges[] = {
        {&m_baseTime, 0.1, 60, 1, 1, "s"},        {&m_attachTime, 0.1, 300, 1, 1, "s"},
        {&m_xAdjust, 50, 150, 0.1, 2, "%"},       {&m_yAdjust, 50, 150, 0.1, 2, "%"},
        {&m_outline, -5, 5, 0.01, 3, "mm"},       {&m_lineWidth, 1, 3, 0.1, 2, "mm"},
        {&m_bottomThickness, 0.5, 2, 0.1, 2, "mm"},
    };
    for (const Range& r : ranges) {
        r.box->setRange(r.lo, r.hi);
        r.box->setSingleStep(r.step);
        r.box->setDecimals(r.decimals);
        r.box->setSuffix(r.suffix);
    }
    m_baseLayers.setRange(1, 100);
    m_density.setRange(40, 100);
    m_density.setSuffix("%");
    // The item data is the number stored as printSpeedMode; the texts come from translate().
    m_speedCmb.addItem(QString(), 0);
    m_speedCmb.addItem(QString(), 1);
    // The first entry means the grid is on and the second that it is off, as updateConfig() and
    // getConfig() read the index.
    m_bottomGrid.addItem(QString());
    m_bottomGrid.addItem(QString());
    m_expertBtn.setCheckable(true);
    m_tabs.hide();
    // The first entry added to the empty list becomes current and starts the whole chain of
    // handlers. The ranges and the speed entries above must be in place by then, or loaded values
    // would be clamped to the default ranges.
    for (const DatMachine& m : Singleton<DataMgr>::instance()->machines())
        m_machineCmb.addItem(m.name, int(m.id));
    // findData() gives -1 for a model that is not listed, and the first entry is taken instead.
    m_machineCmb.setCurrentIndex(std::max(0, m_machineCmb.findData(int(uiState().machineId()))));
}

// Only texts are replaced, so item data and the current choices stay. Entries and tabs must exist
// before the first call.
void PrintSettingDlg::translate()
{
    setWindowTitle(ts(25));
    m_machineLbl.setText(ts(21));
    m_speedLbl.setText(ts(171));
    m_materialLbl.setText(ts(148));
    m_operateLbl.setText(ts(299));
    m_layerLbl.setText(ts(149));
    m_lightLbl.setText(ts(162));
    m_saveAsBtn.setText(ts(194));
    m_removeBtn.setText(ts(87));
    m_customHeight.setSuffix(ts(3));
    m_speedCmb.setItemText(0, ts(172));
    m_speedCmb.setItemText(1, ts(173));
    m_expertBtn.setText(ts(187));
    m_tabs.setTabText(0, ts(150));
    m_tabs.setTabText(1, ts(155));
    m_tabs.setTabText(2, ts(160));
    m_baseTimeLbl.setText(ts(151));
    m_attachTimeLbl.setText(ts(153));
    m_baseLayersLbl.setText(ts(154));
    m_xAdjustLbl.setText(ts(156));
    m_yAdjustLbl.setText(ts(157));
    m_outlineLbl.setText(ts(159));
    m_bottomGridLbl.setText(ts(167));
    m_bottomGrid.setItemText(0, ts(239));
    m_bottomGrid.setItemText(1, ts(240));
    m_densityLbl.setText(ts(168));
    m_lineWidthLbl.setText(ts(169));
    m_bottomThicknessLbl.setText(ts(170));
    m_importBtn.setText(ts(99));
    m_exportBtn.setText(ts(100));
    m_okBtn.setText(ts(91));
    m_defaultBtn.setText(ts(93));
}

void PrintSettingDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    TitleDlg::changeEvent(e);
}

void PrintSettingDlg::showEvent(QShowEvent* e)
{
    // The dialog opens with the expert tabs closed. Unchecking the button hides them through
    // onExpertModeToggled(), but a button that is already unchecked sends no signal, so they are
    // hidden directly.
    if (m_expertBtn.isChecked())
        m_expertBtn.setChecked(false);
    else
        m_tabs.hide();
    updateFontSize();
    // Loads the stored preset again, so field edits left behind by closing without OK do not come
    // back.
    updateWidget();
    Utils::needAdjustSize(this);
    TitleDlg::showEvent(e);
}

void PrintSettingDlg::adjustSize() { TitleDlg::adjustSize(); }

void PrintSettingDlg::onExpertModeToggled(bool checked)
{
    m_tabs.setVisible(checked);
    // The dialog has a fixed size that depends on the expert state, so it must be worked out
    // again.
    updateFontSize();
}

void PrintSettingDlg::updateFontSize()
{
    const float s = Utils::fontScaleFactor(uiState().fontSize());
    const int width = int(202 * s);
    const int height = int(28 * s);
    // The list mixes widget types, and the casts give it the one element type the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(&m_machineCmb), static_cast<QWidget*>(&m_materialCmb),
                       static_cast<QWidget*>(&m_layerCmb), static_cast<QWidget*>(&m_customHeight),
                       static_cast<QWidget*>(&m_speedCmb), static_cast<QWidget*>(&m_lightIntensity)})
        w->setFixedWidth(width);
    for (ComboBox* c : {&m_machineCmb, &m_materialCmb, &m_layerCmb})
        c->updateStyleSheet(height);
    for (QWidget* w : {static_cast<QWidget*>(&m_baseTime), static_cast<QWidget*>(&m_attachTime),
                       static_cast<QWidget*>(&m_baseLayers), static_cast<QWidget*>(&m_xAdjust),
                       static_cast<QWidget*>(&m_yAdjust), static_cast<QWidget*>(&m_outline),
                       static_cast<QWidget*>(&m_bottomGrid), static_cast<QWidget*>(&m_density),
                       static_cast<QWidget*>(&m_lineWidth), static_cast<QWidget*>(&m_bottomThickness)})
        w->setFixedSize(int(120 * s), height);
    const bool expert = m_expertBtn.isChecked();
    // Heights at scale 1, without the speed and light rows, each of which adds 36. Every counted
    // row then grows by 28 times the scale above 1. With the tabs closed, neither extra row and a
    // scale of 1.25, the height is 306 + 7 * 28 * 0.25 = 355 and the width 400.
    int base = expert ? 518 : 306;
    int rows = expert ? 13 : 8;
    if (speedRowShown())
        base += 36;
    if (lightRowShown())
        base += 36;
    if (!speedRowShown() && !lightRowShown())
        --rows;
    setFixedSize(int(320 * s), int(float(base) + float(rows) * 28.0f * (s - 1.0f)));
    TitleDlg::updateFontSize();
    Utils::needAdjustSize(this);
}

// The item data is the id as an int; with nothing selected it reads as 0.
DMachineId PrintSettingDlg::selectedMachine() const { return DMachineId(m_machineCmb.currentData().toInt()); }

// Gives 0 when nothing is selected, which callers do not take for a profile (-1) or the free
// height entry (-2).
int PrintSettingDlg::selectedMaterialId() const
{
    const QVariantList data = m_materialCmb.currentData().toList();
    return data.size() == 2 ? data[0].toInt() : 0;
}

QString PrintSettingDlg::selectedMaterialName() const
{
    const QVariantList data = m_materialCmb.currentData().toList();
    return data.size() == 2 ? data[1].toString() : QString();
}

// Gives -1 when no entry has both the id and the name. Built-in materials are matched by their
// untranslated name, so the language plays no part.
int PrintSettingDlg::findMaterial(int materialId, const QString& name) const
{
    return m_materialCmb.findData(entryData(materialId, name));
}

// Takes the profile's plain name, without the star shown in the list.
bool PrintSettingDlg::hasProfileEntry(const QString& name) const { return findMaterial(-1, name) >= 0; }

void PrintSettingDlg::updateWidget()
{
    const DMachineId m = uiState().machineId();
    // If this changes the index, the handlers run at once and refill the material and layer lists
    // for the model, so the lookups below see the right entries.
    m_machineCmb.setCurrentIndex(std::max(0, m_machineCmb.findData(int(m))));
    // A reference into the configuration: the assignments below change the stored choice itself.
    CfgSlice& s = ConfigMgr::sliceCfg(m);
    bool changed = false;
    const int found = findMaterial(s.material, s.materialName);
    if (found >= 0) {
        m_materialCmb.setCurrentIndex(found);
    } else {
        // The stored material is no longer listed, so the first entry takes its place and is
        // written back.
        m_materialCmb.setCurrentIndex(0);
        s.material = selectedMaterialId();
        s.materialName = selectedMaterialName();
        changed = true;
    }
    if (layerListShown()) {
        // Blocked because the preset is loaded once at the end, after the index is settled.
        const QSignalBlocker block(&m_layerCmb);
        if (s.solution >= 0 && s.solution < m_layerCmb.count()) {
            m_layerCmb.setCurrentIndex(s.solution);
        } else {
            m_layerCmb.setCurrentIndex(0);
            s.solution = 0;
            changed = true;
        }
    } else {
        const QSignalBlocker block(&m_customHeight);
        m_customHeight.setValue(micrometres(s.customHeight));
    }
    // Saves and tells listeners only when the stored choice had to be replaced; otherwise filling
    // the controls changes no settings.
    if (changed) {
        ConfigMgr::syncSlice(m);
        emit configChanged();
    }
    // A profile's values come from CustomSlnMgrDLP, the others' from ConfigMgr. The free height
    // entry has its preset at index 0, whatever solution says. When the index fits no preset, the
    // fields keep their values.
    if (s.material == -1) {
        const CustomSlnMgrDLP::Prefs* prefs = CustomSlnMgrDLP::findSln(m, s.materialName);
        if (prefs && s.solution >= 0 && s.solution < prefs->size())
            updateConfig(prefs->at(s.solution));
    } else {
        const QVector<SlicePrefDLP>& prefs = ConfigMgr::solutionDLP(m, s.material);
        const int i = s.material == -2 ? 0 : s.solution;
        if (i >= 0 && i < prefs.size())
            updateConfig(prefs.at(i));
    }
}

void PrintSettingDlg::onMachineIndexChanged(int index)
{
    if (index < 0)
        return;
    const DatMachine& p = DataMgr::machine(selectedMachine());
    // Both states must be read before the rows are shown or hidden, because the comparison at the
    // end decides whether the dialog needs a new size.
    const bool wasLight = lightRowShown();
    const bool wasSpeed = speedRowShown();
    const bool speed = p.id == MachineBriskoS;
    m_lightLbl.setVisible(p.hasLightIntensity);
    m_lightIntensity.setVisible(p.hasLightIntensity);
    m_speedLbl.setVisible(speed);
    m_speedCmb.setVisible(speed);
    const CfgSlice& s = ConfigMgr::sliceCfg(p.id);
    // Any stored mode other than 1 selects the first entry.
    if (speed)
        m_speedCmb.setCurrentIndex(s.printSpeedMode == 1 ? 1 : 0);
    updateMaterialCmb(s.material, s.materialName);
    if (wasLight != lightRowShown() || wasSpeed != speedRowShown())
        updateFontSize();
}

// Refills the list for the selected machine, profiles first, and selects the given entry, or the
// first when it is missing.
void PrintSettingDlg::updateMaterialCmb(int materialId, const QString& name)
{
    const DMachineId p = selectedMachine();
    {
        const QSignalBlocker block(&m_materialCmb);
        m_materialCmb.clear();
        const CustomSlnMgrDLP::SlnMap& profiles = CustomSlnMgrDLP::slnMap(p);
        for (auto it = profiles.begin(); it != profiles.end(); ++it)
            m_materialCmb.addItem(it.key() + " *", entryData(-1, it.key()));
        for (const DatDLPSln& sln : DataMgr::machine(p).solution.dlpSlns) {
            const DatMaterial& m = DataMgr::materialDLP(sln.materialId);
            m_materialCmb.addItem(TextMgr::tsQString("material", m.name), entryData(m.id, m.name));
        }
        // Leaves nothing selected, so the selection made after the block is always a change and
        // runs onMaterialChanged() exactly once, even for entry 0. An empty list stays at -1 and
        // runs nothing.
        m_materialCmb.setCurrentIndex(-1);
    }
    const int found = findMaterial(materialId, name);
    m_materialCmb.setCurrentIndex(found >= 0 ? found : 0);
    // The name counts are derived from the list, so they are built again after each refill.
    rebuildMaterialMap();
}

// The height in millimetres is kept as item data and read back by layerHeight(), so the rounded
// text is never parsed.
void PrintSettingDlg::addLayerEntry(float height) { m_layerCmb.addItem(layerText(height), height); }

void PrintSettingDlg::onMaterialChanged(int index)
{
    if (index < 0)
        return;
    const int id = selectedMaterialId();
    const QString name = selectedMaterialName();
    const DMachineId p = selectedMachine();
    const CfgSlice& s = ConfigMgr::sliceCfg(p);
    // The free height entry has a single preset and no layer list, so it loads its values here and
    // returns before the list is touched.
    if (id == -2) {
        m_layerCmb.hide();
        m_customHeight.show();
        m_defaultBtn.setEnabled(true);
        m_removeBtn.setEnabled(false);
        const SlicePrefDLP& pref = ConfigMgr::solutionDLP(p, -2, 0);
        const QSignalBlocker block(&m_customHeight);
        m_customHeight.setValue(int(pref.layerHeight * 1000));
        updateConfig(pref);
        return;
    }
    m_customHeight.hide();
    m_layerCmb.show();
    // A profile can be removed but has no default values to go back to; for the other materials it
    // is the other way round.
    const bool profile = id == -1;
    m_defaultBtn.setEnabled(!profile);
    m_removeBtn.setEnabled(profile);
    // For built-in materials the heights come from DataMgr while the values are loaded from
    // ConfigMgr by the same index, so both must keep their presets in the same order.
    const QVector<SlicePrefDLP> prefs = profile ? CustomSlnMgrDLP::sln(p, name) : DataMgr::solutionDLP(p, id);
    {
        const QSignalBlocker block(&m_layerCmb);
        m_layerCmb.clear();
        for (const SlicePrefDLP& pref : prefs)
            addLayerEntry(pref.layerHeight);
        // The entries hold floats, so the stored double is narrowed before the lookup. This keeps
        // the layer height across a change of material when the new one has it; otherwise the
        // first entry is taken.
        const int found = m_layerCmb.findData(float(s.customHeight));
        m_layerCmb.setCurrentIndex(found >= 0 ? found : 0);
    }
    // The signals were blocked, so the handler is called directly. With no presets the index is -1
    // and it returns at once.
    onLayerHeightChanged(m_layerCmb.currentIndex());
}

void PrintSettingDlg::onLayerHeightChanged(int index)
{
    if (index < 0)
        return;
    const int id = selectedMaterialId();
    const DMachineId p = selectedMachine();
    // The list index is the preset's index in its store. If the store has no preset there, the
    // fields stay as they are.
    if (id == -1) {
        const CustomSlnMgrDLP::Prefs* prefs = CustomSlnMgrDLP::findSln(p, selectedMaterialName());
        if (prefs && index < prefs->size())
            updateConfig(prefs->at(index));
    } else if (index < ConfigMgr::solutionDLP(p, id).size()) {
        updateConfig(ConfigMgr::solutionDLP(p, id, index));
    }
}

// Runs as the mouse or the keys pass over entries in the open list, before one is chosen, so it
// leaves the selection and the fields alone.
void PrintSettingDlg::onHighlightMaterialItem(int index)
{
    QAbstractItemView* view = m_materialCmb.view();
    const QRect area(m_materialCmb.mapToGlobal(QPoint(0, 0)), view->size());
    QToolTip::showText(QCursor::pos(), m_materialCmb.itemText(index), view, area);
}

void PrintSettingDlg::updateConfig(const SlicePrefDLP& pref)
{
    // Serves whole-number and decimal boxes alike. A whole-number box cuts the fraction, which is
    // why the density is rounded first: a float 0.7 times 100 is just under 70 and would become
    // 69. The layer height is not set here; that is left to the callers.
    const auto set = [](auto& box, double value) {
        const QSignalBlocker block(&box);
        box.setValue(value);
    };
    set(m_lightIntensity, double(pref.lightIntensity) * 100.0);
    set(m_baseTime, pref.baseTime);
    set(m_attachTime, pref.attachTime);
    set(m_baseLayers, pref.gradualTimeLayer);
    set(m_xAdjust, pref.xAdjust);
    set(m_yAdjust, pref.yAdjust);
    set(m_outline, pref.outerOfs);
    set(m_density, std::round(double(pref.baseInfillDensity) * 100.0));
    set(m_lineWidth, pref.baseInfillThickness);
    set(m_bottomThickness, pref.baseInfillHeight);
    const QSignalBlocker block(&m_bottomGrid);
    m_bottomGrid.setCurrentIndex(pref.baseInfillEnable ? 0 : 1);
}

// The reverse of updateConfig(), with percentages turned back into fractions (80 becomes 0.8).
// Members without a control keep what they had, so callers pass an existing preset.
void PrintSettingDlg::getConfig(SlicePrefDLP& pref) const
{
    pref.layerHeight = layerHeight();
    pref.lightIntensity = float(m_lightIntensity.value() / 100.0);
    pref.baseTime = float(m_baseTime.value());
    pref.attachTime = float(m_attachTime.value());
    pref.gradualTimeLayer = float(m_baseLayers.value());
    pref.xAdjust = float(m_xAdjust.value());
    pref.yAdjust = float(m_yAdjust.value());
    pref.outerOfs = float(m_outline.value());
    // The inner offset has no field of its own and follows the outline value.
    pref.innerOfs = pref.outerOfs;
    pref.baseInfillEnable = m_bottomGrid.currentIndex() == 0;
    pref.baseInfillDensity = float(m_density.value() / 100.0);
    pref.baseInfillThickness = float(m_lineWidth.value());
    pref.baseInfillHeight = float(m_bottomThickness.value());
}

// In millimetres. The list's data is already in that unit, while the field holds micrometres: 50
// gives 0.05.
float PrintSettingDlg::layerHeight() const
{
    if (layerListShown())
        return m_layerCmb.currentData().toFloat();
    return float(m_customHeight.value() * 0.001);
}

void PrintSettingDlg::onSave()
{
    // Stored before the dialog is accepted, so whoever waits for its result finds the new
    // settings.
    saveConfig();
    accept();
}

void PrintSettingDlg::saveConfig() { storeChoice(true); }

// Writes the choice and the edited fields to the selected model. switchModel also makes that model
// the program's current one; onRemove() passes false for a model that is not current.
void PrintSettingDlg::storeChoice(bool switchModel)
{
    const DMachineId p = selectedMachine();
    if (switchModel)
        uiState().setMachineId(p, this);
    // Read after the switch, so a model that has just become current counts as current for the
    // signals below.
    const bool current = p == uiState().machineId();
    CfgSlice& s = ConfigMgr::sliceCfg(p);
    s.material = selectedMaterialId();
    s.materialName = selectedMaterialName();
    double h;
    if (layerListShown()) {
        s.solution = m_layerCmb.currentIndex();
        h = m_layerCmb.currentData().toFloat();
    } else {
        s.solution = 0;
        h = m_customHeight.value() * 0.001;
    }
    // Differences up to 0.001 mm count as no change: going from 0.05 to 0.0505 stores nothing,
    // going to 0.1 stores the height and, for the current model, announces it.
    if (std::fabs(s.customHeight - double(float(h))) > 0.001) {
        s.customHeight = double(float(h));
        if (current)
            uiState().emitSliceHeightChanged(float(h));
    }
    // Models without the speed row keep their stored mode.
    if (speedRowShown())
        s.printSpeedMode = m_speedCmb.currentData().toInt();
    ConfigMgr::syncSlice(p);
    // The edited fields overwrite the chosen preset in place and then that one preset is saved.
    // The index is checked first, since an empty layer list gives -1.
    if (s.material == -1) {
        if (CustomSlnMgrDLP::Prefs* prefs = CustomSlnMgrDLP::findSln(p, s.materialName)) {
            if (s.solution >= 0 && s.solution < prefs->size()) {
                getConfig((*prefs)[s.solution]);
                CustomSlnMgrDLP::saveSlnPref(p, s.materialName, s.solution);
            }
        }
    } else if (s.solution >= 0 && s.solution < ConfigMgr::solutionDLP(p, s.material).size()) {
        getConfig(ConfigMgr::solutionDLP(p, s.material, s.solution));
        ConfigMgr::syncSolutionDLP(p, s.material, s.solution);
    }
    // Settings of another model do not concern the present slice, so its temporary file stays and
    // no change is announced.
    if (current) {
        SliceDlgAid::instance()->cleanTmpSliceFile();
        emit configChanged();
    }
}

// Copies all presets of the selected material and puts the fields into the selected one. With
// three layers and the second selected, only prefs[1] takes the edits; the other two are copied as
// stored.
void PrintSettingDlg::getNewSln(DatDLPSln& sln) const
{
    const DMachineId p = selectedMachine();
    const int id = selectedMaterialId();
    sln.materialId = -1;
    sln.prefs = id == -1 ? CustomSlnMgrDLP::sln(p, selectedMaterialName()) : ConfigMgr::solutionDLP(p, id);
    const int i = layerListShown() ? m_layerCmb.currentIndex() : 0;
    if (i >= 0 && i < sln.prefs.size())
        getConfig(sln.prefs[i]);
}

void PrintSettingDlg::onSaveAs()
{
    InputDlg input(ts(19), ts(195), "new_resolution", QString(), MainWndPtr::s_ptr);
    if (input.exec() != QDialog::Accepted)
        return;
    const QString name = input.value().trimmed();
    const DMachineId p = selectedMachine();
    if (name.isEmpty()) {
        MsgDlg::warning(this, ts(24), ts(321));
        return;
    }
    // The name must be new among both the built-in materials and the profiles of this machine.
    if (DataMgr::findSolutionDLP(p, name) || CustomSlnMgrDLP::findSln(p, name)) {
        MsgDlg::warning(this, ts(24), ts(327));
        return;
    }
    DatDLPSln sln;
    getNewSln(sln);
    // A name the file system cannot hold (too long, a full disk) makes no
    // profile: one listed without its file would be gone at the next start.
    if (!CustomSlnMgrDLP::saveNewSln(p, name, sln)) {
        MsgDlg::warning(this, ts(24), ts(321));
        return;
    }
    // Selects the new profile in the dialog; it becomes the stored choice only with OK.
    updateMaterialCmb(-1, name);
}

void PrintSettingDlg::onRemove()
{
    const QString name = selectedMaterialName();
    // Only profiles can be removed.
    if (selectedMaterialId() != -1)
        return;
    if (MsgDlg::question(this, ts(17), ts(313).arg(name)) != 0)
        return;
    const DMachineId p = selectedMachine();
    CustomSlnMgrDLP::removeSln(p, name);
    const CfgSlice& s = ConfigMgr::sliceCfg(p);
    // Noted before the refill, which selects the first entry when the stored profile is gone, and
    // the stored choice again when another profile was removed.
    const bool stored = s.material == -1 && s.materialName == name;
    updateMaterialCmb(s.material, s.materialName);
    // The stored choice is gone: store the new selection at once, but switch
    // the program to another printer only with OK.
    if (stored && !CustomSlnMgrDLP::findSln(p, name))
        storeChoice(p == uiState().machineId());
}

// Puts the values from DataMgr into the fields without storing them: OK does that, and closing the
// dialog leaves the saved preset alone.
void PrintSettingDlg::onDefault()
{
    const DMachineId p = selectedMachine();
    const int id = selectedMaterialId();
    if (id == -1)
        return;
    const QVector<SlicePrefDLP>& prefs = DataMgr::solutionDLP(p, id);
    // The free height entry has its one preset at index 0; otherwise the selected layer says which
    // preset to restore.
    const int i = id == -2 || !layerListShown() ? 0 : m_layerCmb.currentIndex();
    if (i < 0 || i >= prefs.size())
        return;
    updateConfig(prefs[i]);
    const QSignalBlocker block(&m_customHeight);
    // While the layer list is shown this field is hidden and layerHeight() does not read it, so
    // setting it has no effect then.
    m_customHeight.setValue(int(prefs[i].layerHeight * 1000));
}

// Counts the entry names without the star: profiles by their own name, built-in materials by the
// translated one. Entries without the id and name pair are passed over.
void PrintSettingDlg::rebuildMaterialMap()
{
    m_materialMap.clear();
    for (int i = 0; i < m_materialCmb.count(); ++i) {
        const QVariantList data = m_materialCmb.itemData(i).toList();
        if (data.size() != 2)
            continue;
        ProfileImport::countName(m_materialMap, data[0].toInt() == -1 ? data[1].toString()
                                                                      : TextMgr::tsQString("material", data[1].toString()));
    }
}
