/*
 * Keeps the user's support profiles in memory and in step with their INI files. The constructor
 * loads each listed file through loadSlnSetting and sorts the results into m_store or m_refused;
 * the static routines then work on that store through the singleton. A profile is a single record,
 * so each save writes all its values, with no index or record groups. One key table serves both
 * loading and saving.
 */
#include "back/CustomSupSlnMgr.h"

#include "back/PathMgr.h"
#include "back/Singleton.h"

#include <QFileInfo>
#include <QSettings>

#include <stdexcept>

namespace {

const QString ext = QStringLiteral(".sprofile");

CustomSupSlnMgr& mgr() { return *Singleton<CustomSupSlnMgr>::instance(); }

// The fifteen value keys in field order; the key of the first is spelled
// as the field is.
struct Key {
    // Exactly one of the two pointers is set in each row, and the loops test number to tell a
    // value from a flag. A row with neither would make them follow a null member pointer.
    const char* name;
    double SupportPref::*number;
    bool SupportPref::*flag;
};
// A row added here is both saved and loaded. Files written before then lack the key and keep the
// value the record had before loading.
const Key keys[] = {
    {"overhagThresh", &SupportPref::overhagThresh, nullptr},
    {"space", &SupportPref::space, nullptr},
    {"raiseHeight", &SupportPref::raiseHeight, nullptr},
    {"linkPosts", nullptr, &SupportPref::linkPosts},
    {"yConnection", nullptr, &SupportPref::yConnection},
    {"exteriorSupport", nullptr, &SupportPref::exteriorSupport},
    {"tipSize", &SupportPref::tipSize, nullptr},
    {"tipAngle", &SupportPref::tipAngle, nullptr},
    {"postSize", &SupportPref::postSize, nullptr},
    {"baseSize", &SupportPref::baseSize, nullptr},
    {"baseHeight", &SupportPref::baseHeight, nullptr},
    {"tipBall", nullptr, &SupportPref::tipBall},
    {"tipBallSize", &SupportPref::tipBallSize, nullptr},
    {"bottomSupport", nullptr, &SupportPref::bottomSupport},
    {"bottomThickness", &SupportPref::bottomThickness, nullptr},
};

} // namespace

CustomSupSlnMgr::CustomSupSlnMgr()
{
    for (const QString& path : ProfileFiles::listFolder(Singleton<PathMgr>::instance()->supportProfileDir(), ext)) {
        int machineId = 4;
        QString name;
        // Made anew for each file, because missing keys keep the record's values; a shared one
        // would carry values over from the file read before.
        SupportPref pref;
        QString why;
        if (loadSlnSetting(path, machineId, name, pref, &why))
            m_store.store(machineId, name, pref);
        else
            m_refused.append({path, why});
    }
}

QVector<ProfileFiles::RefusedFile> CustomSupSlnMgr::refusedFiles() { return mgr().m_refused; }

CustomSupSlnMgr::SlnMap& CustomSupSlnMgr::slnMap(int machineId) { return mgr().m_store.profiles(machineId); }

SupportPref& CustomSupSlnMgr::sln(int machineId, const QString& name)
{
    if (SupportPref* p = findSln(machineId, name))
        return *p;
    throw std::runtime_error("invalid profile name");
}

SupportPref* CustomSupSlnMgr::findSln(int machineId, const QString& name)
{
    return mgr().m_store.find(machineId, name);
}

QString CustomSupSlnMgr::slnFilePath(int machineId, const QString& name)
{
    return mgr().m_store.path(machineId, name);
}

bool CustomSupSlnMgr::saveSln(int machineId, const QString& name)
{
    // Writes the live record, including changes made through the references from sln and slnMap.
    // An unknown name throws before anything is written.
    return mgr().saveSlnSetting(machineId, name, sln(machineId, name));
}

bool CustomSupSlnMgr::saveNewSln(int machineId, const QString& name, const SupportPref& pref)
{
    CustomSupSlnMgr& m = mgr();
    // The store is changed only after this succeeds, so a failed save cannot leave a new record in
    // memory that its file lacks.
    if (!m.saveSlnSetting(machineId, name, pref))
        return false;
    m.m_store.store(machineId, name, pref);
    return true;
}

bool CustomSupSlnMgr::removeSln(int machineId, const QString& name) { return mgr().m_store.remove(machineId, name); }

QString CustomSupSlnMgr::getSlnFileName(int machineId, const QString& name)
{
    return ProfileFiles::ruleFileName(Singleton<PathMgr>::instance()->supportProfileDir(), machineId, name, ext);
}

bool CustomSupSlnMgr::saveSlnSetting(int machineId, const QString& name, const SupportPref& pref)
{
    // An empty path means the profile has no file yet; otherwise the known file is reused, even if
    // its name does not follow the rule.
    QString path = m_store.path(machineId, name);
    if (path.isEmpty())
        path = m_store.newPath(getSlnFileName(machineId, name), ext);
    const bool written = ProfileFiles::writeSettings(path, [&](QSettings& s) {
        s.setValue("machineId", machineId);
        s.setValue("slnName", name);
        for (const Key& k : keys) {
            if (k.number)
                s.setValue(k.name, pref.*k.number);
            else
                s.setValue(k.name, pref.*k.flag);
        }
    });
    // Recorded only after a complete write, so a profile whose first save failed still counts as
    // having no file.
    if (written)
        m_store.setPath(machineId, name, path);
    return written;
}

bool CustomSupSlnMgr::loadSlnSetting(const QString& path, int& machineId, QString& name, SupportPref& pref,
                                     QString* why)
{
    int id = 4;
    QString n;
    // Starting from a copy gives each missing key its fallback: a file without "space" keeps
    // pref's space. It also keeps pref untouched when the file is refused halfway through.
    SupportPref read = pref;
    if (!ProfileFiles::readProfile(path, "Support profile", why, [&](QSettings& s) {
            id = s.value("machineId", 4).toInt();
            n = s.value("slnName", QFileInfo(path).completeBaseName()).toString();
            for (const Key& k : keys) {
                if (k.number)
                    read.*k.number = s.value(k.name, read.*k.number).toDouble();
                else
                    read.*k.flag = s.value(k.name, read.*k.flag).toBool();
            }
        }))
        return false;
    // From here on the file is accepted; the path below is filed under the model and name it gave.
    machineId = id;
    name = n;
    pref = read;
    m_store.setPath(machineId, name, path);
    return true;
}
