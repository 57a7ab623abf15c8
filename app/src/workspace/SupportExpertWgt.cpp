/*
 * Builds the expert support panel and keeps three things in step: the profile list, the controls
 * and the support record that the current choice points to. Selecting an entry runs
 * onProfileIndexChanged, which stores the previous entry, switches the configured id and name and
 * fills the controls with their signals blocked. An edit goes the other way, from a control's
 * signal into the record. m_lastProfileData holds the entry last shown, so code that removes or
 * renames a profile has to clear or replace it before the next selection stores it.
 */
#include "workspace/SupportExpertWgt.h"

#include "back/ConfigMgr.h"
#include "back/CustomSupSlnMgr.h"
#include "back/DataMgr.h"
#include "back/GraphMgr.h"
#include "back/MainWndPtr.h"
#include "back/Singleton.h"
#include "back/SupportSlnAid.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/InputDlg.h"
#include "kit/MsgDlg.h"
#include "kit/Style.h"
#include "print/ProfileImport.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolTip>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

UiStateMgr& uiState() { return *Singleton<UiStateMgr>::instance(); }
DMachineId currentModel() { return uiState().machineId(); }

QString builtInText(const QString& name) { return TextMgr::tsQString("resolution", name); }

} // namespace

// The order of the calls matters. Ranges are set before connectEvent, so the values they clamp do
// not reach a record. The font size comes before the first fill, because updateProfile elides
// names by the combo box's minimum width, which onFontSizeChanged sets. The old id of -1 is not
// used: m_lastProfileData is still empty.
SupportExpertWgt::SupportExpertWgt(QWidget* parent)
    : OverlayWgt(parent, QColor(0, 101, 186, 102), 4),
      m_profileCmb("#ffffff", "#009bff"),
      m_paramWgt(nullptr, Qt::white, 6)
{
    // The menu is a child of the panel but is in none of its layouts, so it can float over the
    // controls; updateSettingWgtPos places it by hand.
    m_settingWgt.setParent(this);
    initWidget();
    translate();
    setupLayout();
    connectEvent();
    onFontSizeChanged(uiState().fontSize());
    onMachineIdChanged(currentModel(), -1);
}

// adjustProfileCmb relies on this order: the first seven labels are the left column, the rest the
// right one.
QList<QLabel*> SupportExpertWgt::labels()
{
    return {&m_overhangLbl,     &m_densityLbl,   &m_crossLbl,           &m_yShapeLbl,      &m_tipDiameterLbl,
            &m_postDiameterLbl, &m_tipAngleLbl,  &m_baseDiameterLbl,    &m_baseHeightLbl,  &m_ballTipLbl,
            &m_ballTipDiameterLbl, &m_bottomOnlyLbl, &m_bottomThicknessLbl, &m_exteriorLbl};
}

void SupportExpertWgt::initWidget()
{
    // The filter lets a press on a control close the open settings menu; such a press does not
    // reach the panel's own mousePressEvent.
    m_profileCmb.installEventFilter(this);
    for (QDoubleSpinBox* box : {&m_overhang, &m_density, &m_tipDiameter, &m_postDiameter, &m_baseDiameter,
                                &m_baseHeight, &m_ballTipDiameter, &m_bottomThickness}) {
        box->installEventFilter(this);
        // A press in the text reaches the box's own line edit.
        if (auto* edit = box->findChild<QLineEdit*>())
            edit->installEventFilter(this);
    }
    m_titleLbl.setStyleSheet(Style::titleLabelStyle());
    for (QPushButton* b : {&m_settingBtn, &m_saveAsBtn, &m_removeBtn, &m_defaultBtn})
        b->setStyleSheet(Style::overlayButtonStyle());
    m_importBtn.setStyleSheet(Style::roundButtonStyle(4, 4, 0, 0));
    m_exportCurrentBtn.setStyleSheet(Style::roundButtonStyle(0, 0, 0, 0));
    m_exportAllBtn.setStyleSheet(Style::roundButtonStyle(0, 0, 0, 0));
    m_renameBtn.setStyleSheet(Style::roundButtonStyle(0, 0, 4, 4));

    // Decimals go first, because Qt rounds the bounds to the number of decimals in force.
    const auto range = [](QDoubleSpinBox& box, double lo, double hi, double step, int decimals, const QString& suffix) {
        box.setDecimals(decimals);
        box.setRange(lo, hi);
        box.setSingleStep(step);
        box.setSuffix(suffix);
    };
    range(m_overhang, 15, 60, 5, 0, ts(2));
    range(m_density, 1.0, 10.0, 0.5, 1, "mm");
    range(m_tipDiameter, 0.25, 2.0, 0.05, 2, "mm");
    range(m_postDiameter, 0.25, 2.0, 0.25, 2, "mm");
    m_tipAngle.setRange(1, 60);
    m_tipAngle.setSingleStep(5);
    m_tipAngle.setSuffix(ts(2));
    range(m_baseDiameter, 0.25, 3.0, 0.25, 2, "mm");
    range(m_baseHeight, 0.0, 5.0, 0.5, 1, "mm");
    range(m_ballTipDiameter, 0.25, 3.0, 0.05, 2, "mm");
    range(m_bottomThickness, 0.1, 150.0, 1.0, 1, "mm");
    m_settingBtn.setCheckable(true);
    m_settingBtn.setChecked(false);
    m_settingWgt.hide();
}

// Runs at construction and again on a language change, so it sets texts and tips but no values or
// ranges. Built-in profile names are handled by translateProfile.
void SupportExpertWgt::translate()
{
    m_titleLbl.setText(ts(188));
    m_settingBtn.setText(ts(189));
    m_saveAsBtn.setText(ts(194));
    m_defaultBtn.setText(ts(93));
    m_removeBtn.setText(ts(87));
    // A row ties a label and its control to one text id and one tip id, so the same tip shows over
    // both.
    const struct {
        QLabel* label;
        QWidget* control;
        TextId text;
        TextId tip;
    } rows[] = {
        {&m_overhangLbl, &m_overhang, 197, 392},          {&m_densityLbl, &m_density, 204, 398},
        {&m_crossLbl, &m_cross, 198, 399},                {&m_yShapeLbl, &m_yShape, 199, 400},
        {&m_tipDiameterLbl, &m_tipDiameter, 201, 393},    {&m_postDiameterLbl, &m_postDiameter, 203, 395},
        {&m_tipAngleLbl, &m_tipAngle, 202, 394},          {&m_baseDiameterLbl, &m_baseDiameter, 205, 396},
        {&m_baseHeightLbl, &m_baseHeight, 206, 397},      {&m_ballTipLbl, &m_ballTip, 207, 401},
        {&m_ballTipDiameterLbl, &m_ballTipDiameter, 209, 402}, {&m_bottomOnlyLbl, &m_bottomOnly, 210, 403},
        {&m_bottomThicknessLbl, &m_bottomThickness, 211, 404}, {&m_exteriorLbl, &m_exterior, 212, 405},
    };
    for (const auto& r : rows) {
        r.label->setText(ts(r.text));
        r.label->setToolTip(ts(r.tip));
        r.control->setToolTip(ts(r.tip));
    }
    const struct {
        QPushButton* button;
        TextId text;
    } menu[] = {{&m_importBtn, 190}, {&m_exportCurrentBtn, 191}, {&m_exportAllBtn, 192}, {&m_renameBtn, 193}};
    for (const auto& m : menu) {
        m.button->setText(ts(m.text));
        m.button->setToolTip(ts(m.text));
    }
}

void SupportExpertWgt::setupLayout()
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(11);
    header->addWidget(&m_titleLbl, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(&m_profileCmb);
    header->addWidget(&m_settingBtn);

    // The returned grid has no parent yet; params->addLayout below takes ownership of it.
    const auto grid = [](std::initializer_list<std::pair<QLabel*, QWidget*>> rows) {
        auto* g = new QGridLayout;
        g->setContentsMargins(0, 0, 0, 0);
        g->setVerticalSpacing(8);
        g->setHorizontalSpacing(4);
        int row = 0;
        for (const auto& r : rows) {
            g->addWidget(r.first, row, 0, Qt::AlignVCenter);
            g->addWidget(r.second, row, 1);
            ++row;
        }
        return g;
    };
    auto* left = grid({{&m_overhangLbl, &m_overhang},
                       {&m_densityLbl, &m_density},
                       {&m_crossLbl, &m_cross},
                       {&m_yShapeLbl, &m_yShape},
                       {&m_tipDiameterLbl, &m_tipDiameter},
                       {&m_postDiameterLbl, &m_postDiameter},
                       {&m_tipAngleLbl, &m_tipAngle}});
    auto* right = grid({{&m_baseDiameterLbl, &m_baseDiameter},
                        {&m_baseHeightLbl, &m_baseHeight},
                        {&m_ballTipLbl, &m_ballTip},
                        {&m_ballTipDiameterLbl, &m_ballTipDiameter},
                        {&m_bottomOnlyLbl, &m_bottomOnly},
                        {&m_bottomThicknessLbl, &m_bottomThickness},
                        {&m_exteriorLbl, &m_exterior}});
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setFixedWidth(1);
    separator->setStyleSheet("QFrame{border: 0px;background: #cccccc;}");
    auto* params = new QHBoxLayout(&m_paramWgt);
    params->setContentsMargins(16, 16, 16, 16);
    params->setSpacing(16);
    params->addLayout(left);
    params->addWidget(separator);
    params->addLayout(right);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    // The stretch comes first and takes the spare width, which keeps the three buttons at the
    // right edge.
    buttons->addStretch(1);
    buttons->addWidget(&m_defaultBtn);
    buttons->addWidget(&m_saveAsBtn);
    buttons->addWidget(&m_removeBtn);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(20, 16, 20, 16);
    main->setSpacing(16);
    main->addLayout(header);
    main->addWidget(&m_paramWgt);
    main->addLayout(buttons);

    auto* menu = new QVBoxLayout(&m_settingWgt);
    menu->setContentsMargins(0, 0, 0, 0);
    menu->setSpacing(0);
    for (QPushButton* b : {&m_importBtn, &m_exportCurrentBtn, &m_exportAllBtn, &m_renameBtn})
        menu->addWidget(b);
}

void SupportExpertWgt::connectEvent()
{
    connect(&m_profileCmb, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SupportExpertWgt::onProfileIndexChanged);
    connect(&m_profileCmb, QOverload<int>::of(&QComboBox::highlighted), this,
            &SupportExpertWgt::onHighlightProfileItem);
    // The handler looks up the current record at the moment of the change instead of keeping a
    // reference, so an edit lands in whichever profile is selected then. With follow set, it also
    // runs updateConfig to bring the dependent limits up to date.
    const auto number = [this](QDoubleSpinBox* box, double SupportPref::*field, bool follow) {
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, field, follow](double v) {
            SupportPref& pref = SupportSlnAid::currentSupportExpertSln();
            pref.*field = v;
            if (follow)
                updateConfig(pref);
        });
    };
    const auto flag = [this](QCheckBox* box, bool SupportPref::*field) {
        connect(box, &QCheckBox::toggled, this,
                [field](bool on) { SupportSlnAid::currentSupportExpertSln().*field = on; });
    };
    number(&m_overhang, &SupportPref::overhagThresh, false);
    number(&m_density, &SupportPref::space, false);
    flag(&m_cross, &SupportPref::linkPosts);
    flag(&m_yShape, &SupportPref::yConnection);
    // Tip and post diameter follow because other boxes take their limits from them. Lowering the
    // post from 1.0 to 0.5 while the tip is 0.8 lowers the tip's maximum to 0.5, and the clamped
    // tip is written to the record by its own handler.
    number(&m_tipDiameter, &SupportPref::tipSize, true);
    number(&m_postDiameter, &SupportPref::postSize, true);
    // Connected by hand because this box holds whole numbers while the field is a double.
    connect(&m_tipAngle, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [](int v) { SupportSlnAid::currentSupportExpertSln().tipAngle = double(v); });
    number(&m_baseDiameter, &SupportPref::baseSize, false);
    number(&m_baseHeight, &SupportPref::baseHeight, false);
    flag(&m_ballTip, &SupportPref::tipBall);
    number(&m_ballTipDiameter, &SupportPref::tipBallSize, false);
    flag(&m_bottomOnly, &SupportPref::bottomSupport);
    number(&m_bottomThickness, &SupportPref::bottomThickness, false);
    flag(&m_exterior, &SupportPref::exteriorSupport);

    connect(&m_saveAsBtn, &QPushButton::clicked, this, &SupportExpertWgt::onSaveAs);
    connect(&m_removeBtn, &QPushButton::clicked, this, &SupportExpertWgt::onRemove);
    connect(&m_defaultBtn, &QPushButton::clicked, this, &SupportExpertWgt::onDefault);
    connect(&m_settingBtn, &QPushButton::toggled, this, &SupportExpertWgt::onSettingToggled);
    connect(&m_importBtn, &QPushButton::clicked, this, &SupportExpertWgt::onImportProfile);
    connect(&m_exportCurrentBtn, &QPushButton::clicked, this, &SupportExpertWgt::onExportCurrentProfile);
    connect(&m_exportAllBtn, &QPushButton::clicked, this, &SupportExpertWgt::onExportAllProfile);
    connect(&m_renameBtn, &QPushButton::clicked, this, &SupportExpertWgt::onRenameCurrentProfile);
    connect(&uiState(), &UiStateMgr::fontSizeChanged, this, [this](int size) { onFontSizeChanged(size); });
    connect(&uiState(), &UiStateMgr::machineIdChanged, this,
            [this](int newId, int oldId) { onMachineIdChanged(newId, oldId); });
}

// With nothing selected the item data is empty and the result is SupportSlnGeneral, so callers
// that test for SupportSlnUser treat that state as not a user profile.
int SupportExpertWgt::selectedId() const
{
    const QVariantList data = m_profileCmb.currentData().toList();
    return data.size() == 2 ? data[0].toInt() : SupportSlnGeneral;
}

QString SupportExpertWgt::selectedName() const
{
    const QVariantList data = m_profileCmb.currentData().toList();
    return data.size() == 2 ? data[1].toString() : QString();
}

// The cast to int matters: the list is compared value by value with the stored item data, which
// holds the id as an int.
bool SupportExpertWgt::hasUserEntry(const QString& name) const
{
    return m_profileCmb.findData(QVariantList{int(SupportSlnUser), name}) >= 0;
}

// Inserting at row 0 moves the selected entry down by one, and the combo box would report that as
// an index change. Callers block its signals around this call.
void SupportExpertWgt::insertUserEntry(const QString& name)
{
    m_profileCmb.insertItem(0, QIcon(), name + " *", QVariantList{int(SupportSlnUser), name});
}

void SupportExpertWgt::updateProfile(int slnId, const QString& name)
{
    const DMachineId model = currentModel();
    // An open popup would show rows that are about to be cleared.
    m_profileCmb.hidePopup();
    {
        // Without the blocker, clearing and refilling would report index changes, and
        // onProfileIndexChanged would store and load entries halfway through the fill.
        const QSignalBlocker block(&m_profileCmb);
        m_profileCmb.clear();
        const QFontMetrics metrics(m_profileCmb.font());
        // Long user names are shortened in the middle at one and a half times the minimum width,
        // for example 216 pixels for a minimum of 144. The full name stays in the item data.
        const int width = int(1.5 * m_profileCmb.minimumWidth());
        for (const QString& user : CustomSupSlnMgr::slnMap(model).keys())
            m_profileCmb.addItem(QIcon(), metrics.elidedText(user + " *", Qt::ElideMiddle, width),
                                 QVariantList{int(SupportSlnUser), user});
        for (const DatSupportSln& sln : DataMgr::machine(model).solution.supportSlns)
            m_profileCmb.addItem(QIcon(), builtInText(sln.name), QVariantList{int(sln.id), sln.name});
        // Qt selects row 0 by itself when the first item is added. Dropping that selection makes
        // the setCurrentIndex below a real change, even for row 0, so onProfileIndexChanged runs
        // and loads the record.
        m_profileCmb.setCurrentIndex(-1);
    }
    const int found = m_profileCmb.findData(QVariantList{slnId, name}, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An entry that the current model does not have falls back to the first row. If the list is
    // empty, nothing is selected and no handler runs.
    m_profileCmb.setCurrentIndex(found >= 0 ? found : 0);
    rebuildProfileMap();
}

// Counts the names as the user sees them: a user profile by its plain name without the " *", a
// built-in one by its translated text. The counts therefore depend on the language as well as on
// the list.
void SupportExpertWgt::rebuildProfileMap()
{
    m_profileMap.clear();
    for (int i = 0; i < m_profileCmb.count(); ++i) {
        const QVariantList data = m_profileCmb.itemData(i).toList();
        if (data.size() != 2)
            continue;
        ProfileImport::countName(m_profileMap, data[0].toInt() == SupportSlnUser ? data[1].toString()
                                                                                 : builtInText(data[1].toString()));
    }
}

// The map may change here, so a caller that does not go on to use the name has to call
// rebuildProfileMap, as the failed rename does.
QString SupportExpertWgt::uniqueName(const QString& name)
{
    return ProfileImport::uniqueName(name, m_profileMap, hasUserEntry(name));
}

// The item data keeps the untranslated name, so the text can be derived again for any language.
// The selection does not change, so nothing is stored or reloaded.
void SupportExpertWgt::translateProfile()
{
    for (int i = 0; i < m_profileCmb.count(); ++i) {
        const QVariantList data = m_profileCmb.itemData(i).toList();
        if (data.size() == 2 && data[0].toInt() != SupportSlnUser)
            m_profileCmb.setItemText(i, builtInText(data[1].toString()));
    }
}

// Does not nest: a call with false turns the signals on again, however many calls with true came
// before.
void SupportExpertWgt::blockWidgetSignals(bool block)
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             &m_overhang, &m_density, &m_cross, &m_yShape, &m_tipDiameter, &m_postDiameter, &m_tipAngle,
             &m_baseDiameter, &m_baseHeight, &m_ballTip, &m_ballTipDiameter, &m_bottomOnly, &m_bottomThickness,
             &m_exterior})
        w->blockSignals(block);
}

void SupportExpertWgt::updateConfig(const SupportPref& pref)
{
    // A copy: the handlers below write into the very record shown.
    const SupportPref r = pref;
    // Both limits are moved before the values are set, or limits left by the previous profile
    // would clamp the new ones. Coming from a post of 0.5, a tip of 0.8 would be cut to 0.5;
    // coming from a tip of 0.8, a ball tip of 0.5 would be raised to 0.8.
    m_ballTipDiameter.setMinimum(r.tipSize);
    m_tipDiameter.setMaximum(r.postSize);
    m_overhang.setValue(r.overhagThresh);
    m_density.setValue(r.space);
    m_cross.setChecked(r.linkPosts);
    m_yShape.setChecked(r.yConnection);
    m_tipDiameter.setValue(r.tipSize);
    m_postDiameter.setValue(r.postSize);
    // The fraction is cut off, so 22.7 shows as 22. While signals are blocked the record keeps
    // 22.7.
    m_tipAngle.setValue(int(r.tipAngle));
    m_baseDiameter.setValue(r.baseSize);
    m_baseHeight.setValue(r.baseHeight);
    m_ballTip.setChecked(r.tipBall);
    m_ballTipDiameter.setValue(r.tipBallSize);
    m_bottomOnly.setChecked(r.bottomSupport);
    m_bottomThickness.setValue(r.bottomThickness);
    m_exterior.setChecked(r.exteriorSupport);
    // The final limits come from the boxes, not from the record, because a box may have clamped
    // its value. A recorded post of 2.5 shows as 2.0, and the tip's maximum is then 2.0 as well.
    m_tipDiameter.setMaximum(m_postDiameter.value());
    m_ballTipDiameter.setMinimum(m_tipDiameter.value());
}

void SupportExpertWgt::saveConfig(DMachineId machineId) { saveConfig(machineId, selectedId(), selectedName()); }

// Makes the given entry the configured choice even when it is not the one shown.
// onProfileIndexChanged relies on this to store the previous entry and sets the choice to the new
// one afterwards.
void SupportExpertWgt::saveConfig(DMachineId machineId, int slnId, const QString& name)
{
    CfgSupportSln& cfg = SupportSlnAid::currentSupportSlnCfg();
    cfg.slnId = slnId;
    cfg.slnName = name;
    ConfigMgr::syncSupportDLP();
    if (slnId == SupportSlnUser) {
        // A name that the given model has no profile for writes no profile; the configured choice
        // has been changed all the same.
        if (CustomSupSlnMgr::findSln(machineId, name))
            CustomSupSlnMgr::saveSln(machineId, name);
    } else {
        ConfigMgr::syncSolutionSupport(machineId, SupportSlnId(slnId));
    }
}

void SupportExpertWgt::onProfileIndexChanged(int index)
{
    // The combo box reports -1 when its last entry is gone; there is no record to show then.
    if (index < 0)
        return;
    hideSettingWgt();
    const DMachineId model = currentModel();
    // The previous entry is stored before the choice moves on. After a removal or at the first
    // fill the remembered data is empty, and this step is skipped.
    if (m_lastProfileData.size() == 2)
        saveConfig(model, m_lastProfileData[0].toInt(), m_lastProfileData[1].toString());
    const QVariantList data = m_profileCmb.itemData(index).toList();
    if (data.size() != 2)
        return;
    // Set before currentSupportExpertSln is called below, since the record it returns follows this
    // choice.
    CfgSupportSln& cfg = SupportSlnAid::currentSupportSlnCfg();
    cfg.slnId = data[0].toInt();
    cfg.slnName = data[1].toString();
    // By the entry's id: a user profile named like a built-in solution
    // never stands in for it.
    const bool user = cfg.slnId == SupportSlnUser;
    // Blocked so that showing a record does not change it: values clamped or rounded by the boxes
    // would otherwise be written back.
    blockWidgetSignals(true);
    updateConfig(SupportSlnAid::currentSupportExpertSln());
    blockWidgetSignals(false);
    m_removeBtn.setEnabled(user);
    m_renameBtn.setEnabled(user);
    m_defaultBtn.setEnabled(!user);
    m_lastProfileData = data;
}

// The rectangle has the size of the popup list, and the tip goes away once the cursor leaves it.
void SupportExpertWgt::onHighlightProfileItem(int index)
{
    QAbstractItemView* view = m_profileCmb.view();
    QToolTip::showText(QCursor::pos(), m_profileCmb.itemText(index), &m_profileCmb, QRect(QPoint(0, 0), view->size()));
}

void SupportExpertWgt::onSaveAs()
{
    InputDlg input(ts(19), ts(195), "new_resolution", QString(), MainWndPtr::s_ptr);
    if (input.exec() != QDialog::Accepted)
        return;
    const QString name = input.value().trimmed();
    const DMachineId model = currentModel();
    if (name.isEmpty()) {
        MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(322));
        return;
    }
    // A new name may match neither a built-in solution nor a user profile of this model. The name
    // is trimmed first, so " fine " is compared and stored as "fine".
    if (DataMgr::findSolutionSupport(model, name) || CustomSupSlnMgr::findSln(model, name)) {
        MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(338));
        return;
    }
    // A profile whose file cannot be written (a name too long for the file
    // system, a full disk) is not listed: it would be gone at the next start.
    if (!CustomSupSlnMgr::saveNewSln(model, name, SupportSlnAid::currentSupportExpertSln())) {
        MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(322));
        return;
    }
    {
        // Blocked because the insert shifts the current row, which would run onProfileIndexChanged
        // for the old entry before the new one is selected.
        const QSignalBlocker block(&m_profileCmb);
        insertUserEntry(name);
    }
    // The entry shown before moved down by one; selecting the new one
    // stores it.
    m_profileCmb.setCurrentIndex(0);
    rebuildProfileMap();
    hideSettingWgt();
}

void SupportExpertWgt::onRemove()
{
    if (selectedId() != SupportSlnUser)
        return;
    const QString name = selectedName();
    // An answer of 0 means yes; any other result keeps the profile.
    if (MsgDlg::question(MainWndPtr::s_ptr, ts(17), ts(314).arg(name)) != 0)
        return;
    const DMachineId model = currentModel();
    // Cleared ahead of removeItem, which selects a neighbouring entry. Otherwise
    // onProfileIndexChanged would first store the removed profile as the previous choice.
    m_lastProfileData.clear();
    if (!CustomSupSlnMgr::removeSln(model, name)) {
        // The file stays, so does the profile: show it again.
        m_lastProfileData = m_profileCmb.currentData().toList();
        return;
    }
    // The selection goes to the entry that moves into this row, or to the new last one if the
    // bottom row was removed. Its record is loaded through onProfileIndexChanged.
    m_profileCmb.removeItem(m_profileCmb.currentIndex());
    hideSettingWgt();
    rebuildProfileMap();
}

// Signals stay on here, unlike during a selection, so a box that changes writes its new value into
// the current record through its handler.
void SupportExpertWgt::onDefault()
{
    const int id = selectedId();
    if (id == SupportSlnUser)
        return;
    updateConfig(DataMgr::solutionSupport(currentModel(), SupportSlnId(id)));
}

void SupportExpertWgt::onRenameCurrentProfile()
{
    if (selectedId() != SupportSlnUser)
        return;
    const QString oldName = selectedName();
    hideSettingWgt();
    InputDlg input(ts(19), ts(195), oldName, QString(), MainWndPtr::s_ptr);
    if (input.exec() != QDialog::Accepted)
        return;
    const DMachineId model = currentModel();
    const QString newName = uniqueName(input.value());
    // Copied before the old profile is removed, because the new one is written from these values.
    const SupportPref copy = CustomSupSlnMgr::sln(model, oldName);
    // The new file first; the old one goes only once the new one exists.
    if (!CustomSupSlnMgr::saveNewSln(model, newName, copy)) {
        // uniqueName may have taken a number for a name that is not used now; counting the list
        // again gives it back.
        rebuildProfileMap();
        MsgDlg::warning(MainWndPtr::s_ptr, ts(24), ts(322));
        return;
    }
    if (!CustomSupSlnMgr::removeSln(model, oldName)) {
        // Both files remain: list both.
        m_lastProfileData.clear();
        // With m_lastProfileData empty, the selection made by this refill does not store the old
        // name first.
        updateProfile(SupportSlnUser, newName);
        return;
    }
    {
        const QSignalBlocker block(&m_profileCmb);
        const int i = m_profileCmb.currentIndex();
        m_profileCmb.setItemText(i, newName + " *");
        m_profileCmb.setItemData(i, QVariantList{int(SupportSlnUser), newName});
    }
    rebuildProfileMap();
    // Reads the entry's data, which already holds the new name, so the configured choice stops
    // pointing at the old one.
    saveConfig(model);
    // The row did not change, so onProfileIndexChanged did not run. Without this line the next
    // selection would store the profile under its old name.
    m_lastProfileData = QVariantList{int(SupportSlnUser), newName};
}

void SupportExpertWgt::onSettingToggled(bool checked)
{
    // Shown before it is placed, because updateSettingWgtPos does nothing for a hidden menu.
    m_settingWgt.setVisible(checked);
    updateSettingWgtPos();
}

void SupportExpertWgt::updateSettingWgtPos()
{
    if (m_settingWgt.isHidden())
        return;
    // Button and menu share the panel as parent, so the button's coordinates can be used directly.
    // A button at y 16 with height 28 puts the menu at y 46.
    m_settingWgt.move(m_settingBtn.x(), m_settingBtn.y() + m_settingBtn.height() + 2);
    m_settingWgt.adjustSize();
    // Keeps the menu above the parameter area, which is its sibling.
    m_settingWgt.raise();
}

// Closes the menu through the button: unchecking it fires toggled, and onSettingToggled hides the
// menu. Hiding the menu directly would leave the button checked.
void SupportExpertWgt::hideSettingWgt()
{
    if (m_settingBtn.isChecked())
        m_settingBtn.setChecked(false);
}

void SupportExpertWgt::onMachineIdChanged(int /*newId*/, int oldId)
{
    if (m_lastProfileData.size() == 2) {
        // The new model's choice becomes the entry shown; its file is the
        // old model's.
        saveConfig(DMachineId(oldId), m_lastProfileData[0].toInt(), m_lastProfileData[1].toString());
        m_lastProfileData.clear();
    }
    // Read after saveConfig has set it, so on a model change the entry last shown is looked up in
    // the new model's list. At construction it is the stored choice.
    const CfgSupportSln& cfg = SupportSlnAid::currentSupportSlnCfg();
    updateProfile(cfg.slnId, cfg.slnName);
    Singleton<GraphMgr>::instance()->resetPreviewedSupport();
}

// Sizes are given for a scale of 1 and cut to whole pixels. At 1.25 a button is 35 high instead of
// 28, the combo box 180 wide instead of 144 and the panel at least 570 by 459.
void SupportExpertWgt::onFontSizeChanged(int size)
{
    const float s = Utils::fontScaleFactor(size);
    const int h = int(28 * s);
    for (QPushButton* b : {&m_saveAsBtn, &m_removeBtn, &m_defaultBtn})
        b->setFixedHeight(h);
    m_profileCmb.updateStyleSheet(h);
    m_profileCmb.setFixedSize(int(144 * s), h);
    for (QPushButton* b : {&m_settingBtn, &m_importBtn, &m_exportCurrentBtn, &m_exportAllBtn, &m_renameBtn})
        b->setMinimumSize(int(144 * s), h);
    for (QAbstractSpinBox* b : std::initializer_list<QAbstractSpinBox*>{
             &m_overhang, &m_density, &m_tipDiameter, &m_postDiameter, &m_tipAngle, &m_baseDiameter, &m_baseHeight,
             &m_ballTipDiameter, &m_bottomThickness})
        b->setMinimumSize(int(80 * s), h);
    // Four menu buttons of 28 each.
    m_settingWgt.setFixedHeight(int(112 * s));
    setMinimumSize(int(456 * s), int((s - 1) * 252 + 396));
    Utils::needAdjustSize(this);
}

void SupportExpertWgt::adjustSettingBtn()
{
    const float s = Utils::fontScaleFactor(uiState().fontSize());
    // The minimum is reset first; otherwise a width set for longer texts would keep the button
    // from shrinking after a language change.
    m_settingBtn.setMinimumWidth(int(144 * s));
    m_settingBtn.adjustSize();
    int widest = m_settingBtn.width();
    for (QPushButton* b : {&m_importBtn, &m_exportCurrentBtn, &m_exportAllBtn, &m_renameBtn}) {
        b->adjustSize();
        widest = std::max(widest, b->width());
    }
    // The button becomes as wide as the widest menu entry.
    m_settingBtn.setMinimumWidth(widest);
}

void SupportExpertWgt::adjustProfileCmb()
{
    const float s = Utils::fontScaleFactor(uiState().fontSize());
    m_titleLbl.adjustSize();
    const QList<QLabel*> all = labels();
    int left = 0;
    int right = 0;
    for (int i = 0; i < all.size(); ++i) {
        all[i]->adjustSize();
        int& widest = i < 7 ? left : right;
        widest = std::max(widest, all[i]->width());
    }
    // Stretches the combo box by what the two columns need beyond the title and the settings
    // button. Labels of 100 and 120, boxes of 80 and 80, a title of 90 and a button of 144 give
    // 180, above the minimum of 144 at scale 1.
    const int w = left + right + m_overhang.width() + m_baseDiameter.width() - m_titleLbl.width() -
                  m_settingBtn.width() + 34;
    m_profileCmb.setFixedWidth(std::max(w, int(144 * s)));
}

// The settings button goes first because adjustProfileCmb subtracts its width. This hides the
// non-virtual QWidget function, so a call through a QWidget pointer skips both steps.
void SupportExpertWgt::adjustSize()
{
    adjustSettingBtn();
    adjustProfileCmb();
    QWidget::adjustSize();
}

// The list repeats the controls that initWidget installs the filter on; a control added there has
// to be added here too.
bool SupportExpertWgt::isWatched(QObject* o) const
{
    // A spin box's line edit counts as its box.
    if (qobject_cast<QLineEdit*>(o))
        o = o->parent();
    for (const QObject* w : std::initializer_list<const QObject*>{
             &m_profileCmb, &m_overhang, &m_density, &m_tipDiameter, &m_postDiameter, &m_baseDiameter, &m_baseHeight,
             &m_ballTipDiameter, &m_bottomThickness})
        if (o == w)
            return true;
    return false;
}

bool SupportExpertWgt::eventFilter(QObject* watched, QEvent* e)
{
    // Closing the menu does not consume the event: it still goes to the base filter, whose result
    // decides whether the control gets it.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::InputMethod) && isWatched(watched))
        hideSettingWgt();
    return OverlayWgt::eventFilter(watched, e);
}

void SupportExpertWgt::mousePressEvent(QMouseEvent* e)
{
    hideSettingWgt();
    // Accepted so that the press does not go on to the parent widget.
    e->accept();
}

void SupportExpertWgt::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Repeated because the combo box width is worked out from box and button widths that the
    // previous pass may have changed.
    for (int i = 0; i < 4; ++i)
        adjustSize();
    for (int i = 0; i < 4; ++i)
        Utils::needAdjustSize(this);
}

void SupportExpertWgt::hideEvent(QHideEvent* e)
{
    // Stores the selected entry when the panel goes away, so edits are kept without another
    // selection.
    saveConfig(currentModel());
    QWidget::hideEvent(e);
}

void SupportExpertWgt::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        translate();
        translateProfile();
        // Built-in names are counted by their translated text, so counts from the old language no
        // longer fit.
        rebuildProfileMap();
        for (int i = 0; i < 3; ++i)
            adjustSize();
        for (int i = 0; i < 4; ++i)
            Utils::needAdjustSize(this);
    }
    QWidget::changeEvent(e);
}
