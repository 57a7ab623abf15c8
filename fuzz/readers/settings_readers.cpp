// The readers of settings-format text, as the program runs them: the
// user's settings file at start, a slice or support profile of the profile
// folders (read, then one value written back as a save does), the stored
// advertisement, and the update and advertisement descriptions the online
// services fetch. The program's folders lie in this process's scratch
// folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "back/CheckedSettings.h"
#include "back/ConfigMgr.h"
#include "back/CustomSlnMgrDLP.h"
#include "back/CustomSupSlnMgr.h"
#include "back/PathMgr.h"
#include "back/ProfileFiles.h"
#include "back/Singleton.h"
#include "dialogs/AdInfo.h"
#include "dialogs/AdMgr.h"
#include "dialogs/CheckUpdateThd.h"
#include "readers/groups.h"

namespace svfuzz {

namespace {

// A home of the fuzzer's own, set before the program's folders are first
// asked for, so that nothing lands in the real one.
void useScratchHome()
{
    static const bool ready = [] {
        const std::string home = scratchPath("home");
        const std::string tmp = scratchPath("tmp");
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(tmp);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        Singleton<PathMgr>::instance();
        return true;
    }();
    (void)ready;
}

QString inputPath(const uint8_t* data, size_t size, const char* name)
{
    useScratchHome();
    return QString::fromStdString(scratchFile(name, data, size));
}

QByteArray bytesOf(const uint8_t* data, size_t size)
{
    useScratchHome();
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

void settingsFile(const uint8_t* data, size_t size)
{
    ConfigMgr settings(inputPath(data, size, "config"));
    settings.recentFile << "/a.stl";
    // A writer after the read: the toolkit reads the whole file again.
    settings.settings().setValue("history/recentFile", settings.recentFile);
    settings.settings().sync();
}

void sliceProfile(const uint8_t* data, size_t size)
{
    const QString path = inputPath(data, size, "input.profile_dlp");
    CustomSlnMgrDLP mgr;
    int machineId = 4;
    QString name;
    CustomSlnMgrDLP::Prefs prefs;
    if (mgr.loadSlnSetting(path, machineId, name, prefs))
        ProfileFiles::writeSettings(path, [](QSettings& s) { s.setValue("profile0/layerHeight", 0.05f); });
}

void supportProfile(const uint8_t* data, size_t size)
{
    const QString path = inputPath(data, size, "input.sprofile");
    CustomSupSlnMgr mgr;
    int machineId = 4;
    QString name;
    SupportPref pref;
    if (mgr.loadSlnSetting(path, machineId, name, pref))
        ProfileFiles::writeSettings(path, [](QSettings& s) { s.setValue("space", 2.5); });
}

void storedAd(const uint8_t* data, size_t size)
{
    AdInfo info;
    AdMgr::readStored(inputPath(data, size, "adInfo"), info);
}

void adReply(const uint8_t* data, size_t size)
{
    CheckedSettings fetched(bytesOf(data, size), QStringLiteral("adInfo"));
    QStringList keys;
    QString why;
    if (!AdMgr::readFetched(fetched, QStringLiteral("stored-id"), 16, keys, why))
        return;
    // The picture names go into the description before it is stored.
    QSettings& s = fetched.settings();
    s.beginGroup("item0");
    for (const QString& key : keys) {
        const QString url = s.value(key).toString();
        s.setValue(key, url.mid(url.lastIndexOf('/') + 1));
    }
    s.endGroup();
    s.sync();
}

void updateReply(const uint8_t* data, size_t size)
{
    _CheckUpdateThd::Description d;
    QString why;
    if (_CheckUpdateThd::readDescription(bytesOf(data, size), d, why))
        _CheckUpdateThd::isNewVersion(d.version, QStringLiteral("2.2.4"));
}

} // namespace

void addSettingsReaders(std::vector<reader_t>& out)
{
    out.push_back({"settings", settingsFile});
    out.push_back({"slice-profile", sliceProfile});
    out.push_back({"support-profile", supportProfile});
    out.push_back({"stored-ad", storedAd});
    out.push_back({"ad-reply", adReply});
    out.push_back({"update-reply", updateReply});
}

} // namespace svfuzz
