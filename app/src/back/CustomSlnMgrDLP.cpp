/*
 * Keeps the user's slice profiles in memory and in step with their INI files. The constructor
 * passes each listed file to loadSlnSetting and puts the records it accepts into m_store, which
 * the static routines then reach through the singleton. A single key table drives both readGroup
 * and writeGroup, so reading and writing agree on names and kinds. A new profile goes to disk
 * first and into the store only after the write succeeded, while saving an existing one writes the
 * records the store already holds.
 */
#include "back/CustomSlnMgrDLP.h"

#include "back/PathMgr.h"
#include "back/ProfileFiles.h"
#include "back/Singleton.h"

#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const QString ext = QStringLiteral(".profile_dlp");

CustomSlnMgrDLP& mgr() { return *Singleton<CustomSlnMgrDLP>::instance(); }

// The keys of one record group, in field order, with the reader's own
// defaults: four of them differ from a new record's.
enum class Kind { Single, Whole, Flag, RaftMode };
// The kind decides which member pointer is set: number for Single and Whole, flag for Flag,
// neither for RaftMode, which readGroup and writeGroup handle by naming the field. Following a
// null one would be undefined, so kind and pointer must agree in each row.
struct Key {
    const char* name;
    Kind kind;
    float SlicePrefDLP::*number;
    bool SlicePrefDLP::*flag;
    // Used when the key is absent. For a flag any value but 0 means true, as for raftSquared; the
    // raftMode row's value is not used.
    float missing;
};
// clang-format off
const Key keys[] = {
    {"layerHeight", Kind::Single, &SlicePrefDLP::layerHeight, nullptr, 0.05f},
    {"baseTime", Kind::Single, &SlicePrefDLP::baseTime, nullptr, 3.0f},
    {"attachTime", Kind::Single, &SlicePrefDLP::attachTime, nullptr, 6.0f},
    {"gradualTimeLayer", Kind::Whole, &SlicePrefDLP::gradualTimeLayer, nullptr, 8.0f},
    {"lightIntensity", Kind::Single, &SlicePrefDLP::lightIntensity, nullptr, 1.0f},
    {"xAdjust", Kind::Single, &SlicePrefDLP::xAdjust, nullptr, 100.0f},
    {"yAdjust", Kind::Single, &SlicePrefDLP::yAdjust, nullptr, 100.0f},
    {"innerOfs", Kind::Single, &SlicePrefDLP::innerOfs, nullptr, 0.0f},
    {"outerOfs", Kind::Single, &SlicePrefDLP::outerOfs, nullptr, 0.0f},
    {"fillDensity", Kind::Single, &SlicePrefDLP::fillDensity, nullptr, 1.0f},
    {"shellThickness", Kind::Single, &SlicePrefDLP::shellThickness, nullptr, 2.0f},
    {"fillThickness", Kind::Single, &SlicePrefDLP::fillThickness, nullptr, 1.0f},
    {"hollowTouchPlat", Kind::Flag, nullptr, &SlicePrefDLP::hollowTouchPlat, 0.0f},
    {"raftMode", Kind::RaftMode, nullptr, nullptr, 0.0f},
    {"raftSquared", Kind::Flag, nullptr, &SlicePrefDLP::raftSquared, 1.0f},
    {"raftThickness", Kind::Single, &SlicePrefDLP::raftThickness, nullptr, 0.2f},
    {"raftMargin", Kind::Single, &SlicePrefDLP::raftMargin, nullptr, 10.0f},
    {"supportSpace", Kind::Single, &SlicePrefDLP::supportSpace, nullptr, 0.0f},
    {"raftName", Kind::Flag, nullptr, &SlicePrefDLP::raftName, 0.0f},
    {"baseInfillEnable", Kind::Flag, nullptr, &SlicePrefDLP::baseInfillEnable, 0.0f},
    {"baseInfillDensity", Kind::Single, &SlicePrefDLP::baseInfillDensity, nullptr, 0.6f},
    {"baseInfillThickness", Kind::Single, &SlicePrefDLP::baseInfillThickness, nullptr, 1.5f},
    {"baseInfillHeight", Kind::Single, &SlicePrefDLP::baseInfillHeight, nullptr, 1.0f},
};
// clang-format on

QString groupName(int index) { return QStringLiteral("profile") + QString::number(index); }

// Held as a float but read as a whole number: text or a stored number that
// is not whole reads as 0.
float wholeNumber(const QVariant& v)
{
    // A stored number 8.0 gives 8 and 8.5 gives 0. Anything else goes through toInt, so the text
    // "8" gives 8 while "8.5" gives 0.
    const int type = v.userType();
    if (type == QMetaType::Float || type == QMetaType::Double) {
        const double d = v.toDouble();
        // The range test keeps the conversion to int defined. Infinity passes the trunc test but
        // fails this one; NaN fails the trunc test, as it equals nothing.
        const bool whole = std::trunc(d) == d && std::fabs(d) <= double(std::numeric_limits<int>::max());
        return whole ? float(int(d)) : 0.0f;
    }
    return float(v.toInt());
}

SlicePrefDLP readGroup(QSettings& s)
{
    SlicePrefDLP p;
    for (const Key& k : keys) {
        switch (k.kind) {
        case Kind::Single:
            p.*k.number = s.value(k.name, k.missing).toFloat();
            break;
        case Kind::Whole:
            // The default applies only to an absent key: a gradualTimeLayer that is present but
            // not whole becomes 0, not 8.
            p.*k.number = s.contains(k.name) ? wholeNumber(s.value(k.name)) : k.missing;
            break;
        case Kind::Flag:
            p.*k.flag = s.value(k.name, k.missing != 0.0f).toBool();
            break;
        case Kind::RaftMode:
            p.raftMode = SvgRaftMode(s.value(k.name, 0).toInt());
            break;
        }
    }
    return p;
}

void writeGroup(QSettings& s, const SlicePrefDLP& p)
{
    for (const Key& k : keys) {
        switch (k.kind) {
        case Kind::Single:
        case Kind::Whole:
            // A Whole field goes out as a float too, and wholeNumber accepts it again as long as
            // it has no fraction.
            s.setValue(k.name, p.*k.number);
            break;
        case Kind::Flag:
            s.setValue(k.name, p.*k.flag);
            break;
        case Kind::RaftMode:
            s.setValue(k.name, int(p.raftMode));
            break;
        }
    }
}

} // namespace

CustomSlnMgrDLP::CustomSlnMgrDLP()
{
    // While the manager is being built, only its own members may be used: the static routines
    // would ask the singleton for the object still under construction.
    for (const QString& path : ProfileFiles::listFolder(Singleton<PathMgr>::instance()->sliceProfileDir(), ext)) {
        int machineId = 4;
        QString name;
        Prefs prefs;
        QString why;
        // On success loadSlnSetting has already recorded the path, so only the records remain to
        // be stored.
        if (loadSlnSetting(path, machineId, name, prefs, &why))
            m_store.store(machineId, name, prefs);
        else
            m_refused.append({path, why});
    }
}

QVector<ProfileFiles::RefusedFile> CustomSlnMgrDLP::refusedFiles() { return mgr().m_refused; }

CustomSlnMgrDLP::SlnMap& CustomSlnMgrDLP::slnMap(int machineId) { return mgr().m_store.profiles(machineId); }

CustomSlnMgrDLP::Prefs& CustomSlnMgrDLP::sln(int machineId, const QString& name)
{
    if (Prefs* p = findSln(machineId, name))
        return *p;
    throw std::runtime_error("invalid DLP profile name");
}

CustomSlnMgrDLP::Prefs* CustomSlnMgrDLP::findSln(int machineId, const QString& name)
{
    return mgr().m_store.find(machineId, name);
}

QString CustomSlnMgrDLP::slnFilePath(int machineId, const QString& name)
{
    return mgr().m_store.path(machineId, name);
}

bool CustomSlnMgrDLP::saveSlnPref(int machineId, const QString& name, int index)
{
    // sln throws for an unknown name before the file is touched. The records written are the live
    // ones, with any changes made through slnMap or sln.
    return mgr().saveSlnSetting(machineId, name, sln(machineId, name), index);
}

bool CustomSlnMgrDLP::saveNewSln(int machineId, const QString& name, const DatDLPSln& sln)
{
    CustomSlnMgrDLP& m = mgr();
    // Passing -1 writes every record, since a replaced profile may have had a different number of
    // them.
    if (!m.saveSlnSetting(machineId, name, sln.prefs, -1))
        return false;
    m.m_store.store(machineId, name, sln.prefs);
    return true;
}

bool CustomSlnMgrDLP::removeSln(int machineId, const QString& name) { return mgr().m_store.remove(machineId, name); }

QString CustomSlnMgrDLP::getSlnFileName(int machineId, const QString& name)
{
    return ProfileFiles::ruleFileName(Singleton<PathMgr>::instance()->sliceProfileDir(), machineId, name, ext);
}

bool CustomSlnMgrDLP::saveSlnSetting(int machineId, const QString& name, const Prefs& prefs, int index)
{
    // With 3 records -1 to 2 pass; with none only -1 does. The test comes before a path is chosen,
    // so a bad index creates no file.
    if (index < -1 || index >= prefs.size())
        return false;
    QString path = m_store.path(machineId, name);
    if (path.isEmpty())
        path = m_store.newPath(getSlnFileName(machineId, name), ext);
    if (!QFileInfo::exists(path))
        index = -1; // a new file holds the whole profile, or it would read as another
    // Must follow the change of index above: saving record 2 of a profile whose file is gone then
    // writes all its groups, with model and name.
    const bool whole = index == -1;
    const bool written = ProfileFiles::writeSettings(path, [&](QSettings& s) {
        if (whole) {
            s.setValue("machineId", machineId);
            s.setValue("profileName", name);
            // Record groups beyond the new list would be read back as records.
            for (const QString& g : s.childGroups()) {
                bool isNumber = false;
                // Skips the seven letters of "profile". The comparison with groupName then spares
                // lookalikes: "profile03" also yields 3 but is not "profile3". With 2 records
                // left, "profile2" and higher are removed.
                const int n = g.mid(7).toInt(&isNumber);
                if (isNumber && n >= prefs.size() && g == groupName(n))
                    s.remove(g);
            }
        }
        // For a single index the other groups in the file stay as last saved, even if their
        // records have changed in memory.
        for (int i = 0; i < prefs.size(); ++i) {
            if (!whole && i != index)
                continue;
            s.beginGroup(groupName(i));
            writeGroup(s, prefs[i]);
            s.endGroup();
        }
    });
    if (written && whole)
        m_store.setPath(machineId, name, path);
    return written;
}

bool CustomSlnMgrDLP::loadSlnSetting(const QString& path, int& machineId, QString& name, Prefs& prefs, QString* why)
{
    // Read into locals first, so a refused file leaves the caller's variables as they were.
    int id = 4;
    QString n;
    Prefs read;
    if (!ProfileFiles::readProfile(path, "Slice profile", why, [&](QSettings& s) {
            id = s.value("machineId", 4).toInt();
            n = s.value("profileName", QFileInfo(path).completeBaseName()).toString();
            const QStringList groupList = s.childGroups();
            const QSet<QString> groups(groupList.begin(), groupList.end());
            // Counting stops at the first gap: with profile0, profile1 and profile3 only two
            // records are read. A file without profile0 gives an empty list and is still accepted.
            for (int i = 0; groups.contains(groupName(i)); ++i) {
                s.beginGroup(groupName(i));
                read.append(readGroup(s));
                s.endGroup();
            }
        }))
        return false;
    machineId = id;
    name = n;
    prefs = read;
    // Needs the values just assigned: the path is filed under the model and name found in the
    // file, not those passed in.
    m_store.setPath(machineId, name, path);
    return true;
}
