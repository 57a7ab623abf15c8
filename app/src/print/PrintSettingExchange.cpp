// The print settings dialog's exchange file: one material group per ".cfg"
// file written, any number read.
#include "print/PrintSettingDlg.h"

#include "back/AppVersion.h"
#include "back/CheckedSettings.h"
#include "back/ConfigMgr.h"
#include "back/CustomSlnMgrDLP.h"
#include "back/MainWndPtr.h"
#include "back/ProfileFiles.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"
#include "back/Utils.h"
#include "kit/FileDlg.h"
#include "kit/FileSaveDlg.h"
#include "kit/MsgDlg.h"
#include "print/ProfileImport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>

#include <cmath>

namespace {

const char* const kProduct = "Sorrelvaunt";
// The same prefix stands as a literal in importConfig's pattern; change one without the other and
// exported files no longer import.
const QString kGroupPrefix = QStringLiteral("MaterialType-");

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }

// Reads the group the caller has already opened with beginGroup, starting from a default-built
// record. With withLight false the file's light value is ignored and the record keeps its default.
SlicePrefDLP readRecord(const QSettings& s, bool withLight)
{
    using ProfileImport::readNumber;
    SlicePrefDLP p;
    readNumber(s, "LayerHeight", p.layerHeight);
    readNumber(s, "BaseTime", p.baseTime);
    readNumber(s, "AttachTime", p.attachTime);
    float layers = p.gradualTimeLayer;
    readNumber(s, "GradualTimeLayers", layers);
    // The file may hold a fraction, which is cut off: 5.7 layers become 5.
    p.gradualTimeLayer = std::trunc(layers);
    if (withLight)
        readNumber(s, "LightIntensity", p.lightIntensity);
    readNumber(s, "AdjustX", p.xAdjust);
    readNumber(s, "AdjustY", p.yAdjust);
    float outline = p.outerOfs;
    readNumber(s, "OutlineCompensation", outline);
    // One value in the file feeds both offsets, since the dialog has a single outline control.
    p.innerOfs = outline;
    p.outerOfs = outline;
    // The check matters: a missing key would read as false and overwrite the record's default.
    if (s.contains("BaseFill"))
        p.baseInfillEnable = s.value("BaseFill").toBool();
    readNumber(s, "BaseFillDensity", p.baseInfillDensity);
    readNumber(s, "BaseFillThickness", p.baseInfillThickness);
    readNumber(s, "BaseFillHeight", p.baseInfillHeight);
    return p;
}

} // namespace

void PrintSettingDlg::onExport()
{
    FileSaveDlg dlg(MainWndPtr::s_ptr, ts(22), Utils::joinPath(cfg().loadFileDir, "dental_slice_profile"), "*.cfg");
    if (dlg.exec() != 1)
        return;
    const QString file = dlg.getSelectedFile();
    if (file.isEmpty())
        return;
    exportConfig(file);
    cfg().loadFileDir = QFileInfo(file).absolutePath();
    ConfigMgr::syncHistory();
}

bool PrintSettingDlg::exportConfig(const QString& file)
{
    const int materialId = selectedMaterialId();
    // A profile's name is written as it stands, while a built-in material goes through the
    // translated texts, so its group name follows the program language at export.
    const QString name = materialId == -1 ? selectedMaterialName()
                                          : TextMgr::tsQString("material", selectedMaterialName());
    // The file is replaced as a whole: nothing of an earlier one is kept.
    const auto fill = [&](QSettings& s) {
        s.setValue("Product", QStringLiteral("%1 %2").arg(kProduct, kAppVersion));
        s.setValue("MachineID", int(selectedMachine()));
        s.setValue("MachineType", m_machineCmb.currentText());
        s.beginGroup(kGroupPrefix + name);
        s.setValue("LayerHeight", Utils::toString(layerHeight(), 3));
        s.setValue("BaseTime", m_baseTime.value());
        s.setValue("AttachTime", m_attachTime.value());
        s.setValue("GradualTimeLayers", m_baseLayers.value());
        // The control shows percent and the file holds a fraction, so 80 is written as 0.8.
        // Without the light row the file says 1.0.
        if (lightRowShown())
            s.setValue("LightIntensity", Utils::toString(float(m_lightIntensity.value() * 0.01), 3));
        else
            s.setValue("LightIntensity", 1.0);
        s.setValue("AdjustX", m_xAdjust.value());
        s.setValue("AdjustY", m_yAdjust.value());
        s.setValue("OutlineCompensation", m_outline.value());
        // The first entry of the bottom-grid list means enabled; any other index is written as
        // false.
        s.setValue("BaseFill", m_bottomGrid.currentIndex() == 0);
        s.setValue("BaseFillDensity", m_density.value() / 100.0);
        s.setValue("BaseFillThickness", m_lineWidth.value());
        s.setValue("BaseFillHeight", m_bottomThickness.value());
        s.endGroup();
    };
    return ProfileFiles::writeSettings(file, fill, false);
}

void PrintSettingDlg::onImport()
{
    const QStringList files = FileDlg::getOpenFileNames(MainWndPtr::s_ptr, ts(20), cfg().loadFileDir, "*.cfg");
    if (files.isEmpty())
        return;
    QString why;
    if (!importConfig(files.first(), &why)) {
        MsgDlg::warning(this, ts(24), why.isEmpty() ? ts(368) : ts(368) + "\n" + why);
        return;
    }
    cfg().loadFileDir = QFileInfo(files.first()).absolutePath();
    ConfigMgr::syncHistory();
    MsgDlg::information(this, ts(17), ts(367));
}

bool PrintSettingDlg::importConfig(const QString& file, QString* why)
{
    CheckedSettings checked(file);
    if (!ProfileImport::readable(checked, file, why))
        return false;
    QSettings& s = checked.settings();
    // A file without a Product key is accepted, one whose product starts differently is refused.
    // The version after the name is not compared.
    if (s.contains("Product") && !s.value("Product").toString().startsWith(kProduct, Qt::CaseInsensitive))
        return false;
    const DMachineId p = selectedMachine();
    if (!ProfileImport::confirmMachine(MainWndPtr::s_ptr, s.value("MachineID", -1).toInt(), int(p)))
        return false;
    // At least one character must follow the prefix. The dot matches line breaks too, so an odd
    // name is captured whole and then judged by validProfileName instead of being cut.
    static const QRegularExpression groupName(QStringLiteral("\\AMaterialType-(.+)\\z"),
                                              QRegularExpression::DotMatchesEverythingOption);
    int imported = 0;
    for (const QString& group : s.childGroups()) {
        const QRegularExpressionMatch match = groupName.match(group);
        if (!match.hasMatch())
            continue;
        const QString material = match.captured(1);
        // The name is sought on a copy of the counters, taken over only once the profile is saved.
        // A skipped group thus uses up no number.
        QMap<QString, int> map = m_materialMap;
        const QString name = ProfileImport::uniqueName(material, map, hasProfileEntry(material));
        // Names a profile file cannot carry, and profiles whose file cannot
        // be written, are skipped: a listed profile without its file would
        // be gone at the next start.
        if (!ProfileImport::validProfileName(material) || !ProfileImport::validProfileName(name))
            continue;
        s.beginGroup(group);
        DatDLPSln sln;
        sln.materialId = -1;
        sln.prefs.append(readRecord(s, lightRowShown()));
        s.endGroup();
        if (!CustomSlnMgrDLP::saveNewSln(p, name, sln))
            continue;
        m_materialMap = map;
        ++imported;
        const SlicePrefDLP& pref = sln.prefs.first();
        {
            // Adding and selecting the entry sends no signal, so the buttons are set here by hand
            // and the values follow through updateConfig below. With several groups the last one
            // stored ends up selected.
            const QSignalBlocker block(&m_materialCmb);
            m_materialCmb.addItem(name + " *", QVariantList{-1, name});
            m_materialCmb.setCurrentIndex(m_materialCmb.count() - 1);
            m_removeBtn.setEnabled(true);
            m_defaultBtn.setEnabled(false);
        }
        if (layerListShown()) {
            // The list shrinks to the one height the imported profile has.
            const QSignalBlocker block(&m_layerCmb);
            m_layerCmb.clear();
            addLayerEntry(pref.layerHeight);
            m_layerCmb.setCurrentIndex(0);
        } else {
            const QSignalBlocker block(&m_customHeight);
            // The record holds millimetres, the box whole micrometres.
            m_customHeight.setValue(int(pref.layerHeight * 1000));
        }
        updateConfig(pref);
    }
    return imported > 0;
}
