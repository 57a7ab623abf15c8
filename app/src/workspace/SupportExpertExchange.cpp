// The expert support panel's exchange files: ".cfg" INI files of one
// "SupportProfile-<name>" group per profile.
#include "workspace/SupportExpertWgt.h"

#include "back/CheckedSettings.h"
#include "back/ConfigMgr.h"
#include "back/CustomSupSlnMgr.h"
#include "back/MainWndPtr.h"
#include "back/ProfileFiles.h"
#include "back/Singleton.h"
#include "back/SupportSlnAid.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "kit/FileDlg.h"
#include "kit/FileSaveDlg.h"
#include "kit/MsgDlg.h"
#include "print/ProfileImport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Written by the export and required by the import, which skips groups that do not start with it.
const QString kGroupPrefix = QStringLiteral("SupportProfile-");

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }
DMachineId currentModel() { return Singleton<UiStateMgr>::instance()->machineId(); }

// The exchanged keys in file order, with the range of the control that
// shows each number (an imported number is held to it).
struct Key {
    const char* name;
    // Each entry sets either this or the flag and leaves the other null; the code tells the two
    // kinds apart by testing this one. The limits count for numbers only.
    double SupportPref::*number;
    bool SupportPref::*flag;
    double lo;
    double hi;
};
// Both directions walk this table, so a new entry is written and read without further code. The
// names are the file format: a renamed key is no longer found in files exported before.
const Key keys[] = {
    {"OverhangThreshold", &SupportPref::overhagThresh, nullptr, 15, 60},
    {"PostSpace", &SupportPref::space, nullptr, 1.0, 10.0},
    {"CrossConnection", nullptr, &SupportPref::linkPosts, 0, 0},
    {"YShapedConnection", nullptr, &SupportPref::yConnection, 0, 0},
    {"TipDiameter", &SupportPref::tipSize, nullptr, 0.25, 2.0},
    {"TipAngle", &SupportPref::tipAngle, nullptr, 1, 60},
    {"PostDiameter", &SupportPref::postSize, nullptr, 0.25, 2.0},
    {"BottomDiameter", &SupportPref::baseSize, nullptr, 0.25, 3.0},
    {"BottomHeight", &SupportPref::baseHeight, nullptr, 0.0, 5.0},
    {"TipBallEnabled", nullptr, &SupportPref::tipBall, 0, 0},
    {"TipBallDiameter", &SupportPref::tipBallSize, nullptr, 0.25, 3.0},
    {"BottomSupportOnly", nullptr, &SupportPref::bottomSupport, 0, 0},
    {"BottomThickness", &SupportPref::bottomThickness, nullptr, 0.1, 150.0},
    {"ExteriorOnly", nullptr, &SupportPref::exteriorSupport, 0, 0},
};

// Starts from a default record, so a flag missing from the group keeps its default. Numbers are
// held to the table's limits: a tip diameter of 0.1 becomes 0.25.
SupportPref readRecord(const QSettings& s)
{
    SupportPref p;
    for (const Key& k : keys) {
        if (k.number) {
            ProfileImport::readNumber(s, k.name, p.*k.number);
            p.*k.number = std::clamp(p.*k.number, k.lo, k.hi);
        } else if (s.contains(k.name)) {
            p.*k.flag = s.value(k.name).toBool();
        }
    }
    // As the controls keep them.
    p.tipSize = std::min(p.tipSize, p.postSize);
    // Must follow the line above, as it uses the lowered tip size. With tip 2.0, post 1.0 and ball
    // 0.5, both tip and ball end at 1.0; in the other order the ball would be raised to 2.0.
    p.tipBallSize = std::max(p.tipBallSize, p.tipSize);
    return p;
}

} // namespace

void SupportExpertWgt::onExportCurrentProfile() { exportWithDialog(false); }

void SupportExpertWgt::onExportAllProfile() { exportWithDialog(true); }

void SupportExpertWgt::exportWithDialog(bool all)
{
    hideSettingWgt();
    FileSaveDlg dlg(MainWndPtr::s_ptr, ts(22), Utils::joinPath(cfg().loadFileDir, "support_profile"), "*.cfg");
    if (dlg.exec() != 1)
        return;
    const QString file = dlg.getSelectedFile();
    exportConfig(file, all);
    // Import and export share this folder, so each opens where the other last worked.
    cfg().loadFileDir = QFileInfo(file).absolutePath();
    ConfigMgr::syncHistory();
}

bool SupportExpertWgt::exportConfig(const QString& file, bool all)
{
    const DMachineId model = currentModel();
    // The file is replaced as a whole: nothing of an earlier one is kept.
    const auto fill = [&](QSettings& s) {
        s.setValue("DateTime", QDateTime::currentDateTime().toString("yyyyMMddHHmmss"));
        s.setValue("MachineID", int(model));
        s.setValue("Version", "1.0.0");
        if (!all) {
            const int id = selectedId();
            // User profiles keep their own name. A built-in one is exported under its translated
            // name, so its group name depends on the language in use.
            const QString name = id == SupportSlnUser ? selectedName() : TextMgr::tsQString("resolution", selectedName());
            exportConfig(s, name, SupportSlnAid::currentSupportExpertSln());
            return;
        }
        for (int i = 0; i < m_profileCmb.count(); ++i) {
            const QVariantList data = m_profileCmb.itemData(i).toList();
            // Only entries that carry an id and a name stand for a profile.
            if (data.size() != 2)
                continue;
            const int id = data[0].toInt();
            const QString name = data[1].toString();
            if (id == SupportSlnUser) {
                // A listed user profile whose record cannot be found is left out, and the rest are
                // still exported.
                if (const SupportPref* p = CustomSupSlnMgr::findSln(model, name))
                    exportConfig(s, name, *p);
            } else {
                exportConfig(s, TextMgr::tsQString("resolution", name),
                             ConfigMgr::solutionSupport(model, SupportSlnId(id)));
            }
        }
    };
    return ProfileFiles::writeSettings(file, fill, false);
}

void SupportExpertWgt::exportConfig(QSettings& s, const QString& name, const SupportPref& pref)
{
    // QSettings treats a slash in the name as a step into a nested group; profileName() puts such
    // names together again on import.
    s.beginGroup(kGroupPrefix + name);
    for (const Key& k : keys) {
        if (k.number)
            s.setValue(k.name, pref.*k.number);
        else
            s.setValue(k.name, pref.*k.flag);
    }
    s.endGroup();
}

void SupportExpertWgt::onImportProfile()
{
    hideSettingWgt();
    // Several files may come back from the dialog, but only the first is imported.
    const QStringList files = FileDlg::getOpenFileNames(MainWndPtr::s_ptr, ts(20), cfg().loadFileDir, "*.cfg");
    if (files.isEmpty())
        return;
    QString why;
    if (!importConfig(files.first(), &why)) {
        MsgDlg::warning(MainWndPtr::s_ptr, ts(190), why.isEmpty() ? ts(368) : ts(368) + "\n" + why);
        return;
    }
    cfg().loadFileDir = QFileInfo(files.first()).absolutePath();
    ConfigMgr::syncHistory();
    MsgDlg::information(MainWndPtr::s_ptr, ts(190), ts(367));
}

bool SupportExpertWgt::importConfig(const QString& file, QString* why)
{
    CheckedSettings checked(file);
    // The settings are read only after this check has passed; its reason, if it gives one, reaches
    // the user through onImportProfile().
    if (!ProfileImport::readable(checked, file, why))
        return false;
    // Belongs to the object above and is valid only as long as that is.
    QSettings& s = checked.settings();
    if (!ProfileImport::confirmMachine(MainWndPtr::s_ptr, ts(190), s.value("MachineID", 0).toInt(),
                                       int(currentModel())))
        return false;
    int imported = 0;
    for (const QString& group : s.childGroups()) {
        if (!group.startsWith(kGroupPrefix))
            continue;
        // A group that fails is passed over and does not stop the others: of three groups with one
        // unusable name, two are imported and the import counts as a success.
        if (importConfig(s, profileName(s, group).mid(kGroupPrefix.size())))
            ++imported;
    }
    if (imported == 0)
        return false;
    // The entries were added with the box's signals blocked. This selection is made with them on,
    // once for the file instead of once per profile.
    m_profileCmb.setCurrentIndex(0);
    return true;
}

bool SupportExpertWgt::importConfig(QSettings& s, const QString& name)
{
    // Outside names become file names and list entries: only usable ones.
    if (!ProfileImport::validProfileName(name))
        return false;
    // Names are worked out on a copy, which replaces the member only after the profile is saved,
    // so a failed import leaves the map as it was.
    QMap<QString, int> map = m_profileMap;
    const QString newName = ProfileImport::uniqueName(name, map, hasUserEntry(name));
    // The name made unique may differ from the one checked above, so it is checked again.
    if (!ProfileImport::validProfileName(newName))
        return false;
    // The group is found under the name in the file, while the profile is saved and listed under
    // the new one.
    s.beginGroup(kGroupPrefix + name);
    const SupportPref pref = readRecord(s);
    s.endGroup();
    // Listed only once its file exists.
    if (!CustomSupSlnMgr::saveNewSln(currentModel(), newName, pref))
        return false;
    m_profileMap = map;
    // Keeps listeners from reacting to a list that is still being extended.
    const QSignalBlocker block(&m_profileCmb);
    insertUserEntry(newName);
    m_removeBtn.setEnabled(true);
    return true;
}

// Follows the first child group downwards until there is none, and returns the full path. A
// profile called "a/b" is stored as group "SupportProfile-a" with child "b", and comes back as
// "SupportProfile-a/b". Each level closes its group before the next call, because the path is
// always given from the top.
QString SupportExpertWgt::profileName(QSettings& s, const QString& group)
{
    s.beginGroup(group);
    const QStringList children = s.childGroups();
    s.endGroup();
    if (children.isEmpty())
        return group;
    return profileName(s, group + "/" + children.first());
}
