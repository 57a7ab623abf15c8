#pragma once

#include "back/ProfileStore.h"
#include "back/SupportPref.h"

#include <QMap>
#include <QString>
#include <QVector>

// The user's support profiles: one named SupportPref per profile and printer
// model, one INI file ".sprofile" each in the support profile folder, read
// when the manager is first used (in case-insensitive name order; a later
// file of the same model and name replaces an earlier one). The file holds
// the fifteen support values; the raft fields keep their defaults.
//
// As for slice profiles (CustomSlnMgrDLP): each profile keeps the path of
// its file (slnFilePath) and is always written there; only a profile without
// a file gets a new one, "<model>_<name>.sprofile" by the same rule, with
// "_2", "_3" … when that file is another profile's or exists. The writers
// answer false when the file could not be written completely; the file is
// then as it was, and saveNewSln leaves the profiles as they were.
//
// Used through Singleton<CustomSupSlnMgr>; the static routines create it.
// GUI thread only. References from slnMap and sln point into the manager's
// own map; keep copies, not references, across a change of the profiles.
class CustomSupSlnMgr {
public:
    using SlnMap = QMap<QString, SupportPref>; // by name, in plain text order

    CustomSupSlnMgr();

    // The model's profiles; a model without any gets an empty map.
    static SlnMap& slnMap(int machineId);
    // Throws std::runtime_error "invalid profile name" when the model has no
    // profile of that name.
    static SupportPref& sln(int machineId, const QString& name);
    // The same without throwing: null when there is no such profile.
    static SupportPref* findSln(int machineId, const QString& name);
    // The file the profile is kept in; "" for a profile without a file.
    static QString slnFilePath(int machineId, const QString& name);

    // Writes the stored record to the profile's file; throws as sln does.
    static bool saveSln(int machineId, const QString& name);
    // Stores the record under the name (replacing a profile of that model
    // and name) once its file is written.
    static bool saveNewSln(int machineId, const QString& name, const SupportPref& pref);
    // Deletes the profile's file and forgets the profile; false, with the
    // profile kept, when the file stays. True for a name without a profile.
    static bool removeSln(int machineId, const QString& name);
    // The path the file name rule gives, without the "_2" of a taken name.
    static QString getSlnFileName(int machineId, const QString& name);

    // Writes "machineId", "slnName" and the fifteen values to the profile's
    // file and records its path.
    bool saveSlnSetting(int machineId, const QString& name, const SupportPref& pref);
    // Reads one file: "machineId" (4 when missing), "slnName" (the file name
    // up to its last dot) and the values present, keeping pref's own value
    // for a missing key. Records the path under that model and name. A file
    // larger than any profile or holding a value that cannot be read safely
    // (CheckedSettings) is refused whole, with a line on standard output:
    // false, why tells why, and nothing is recorded or read into pref.
    bool loadSlnSetting(const QString& path, int& machineId, QString& name, SupportPref& pref,
                        QString* why = nullptr);

    // The files of the folder refused when the manager was made.
    static QVector<ProfileFiles::RefusedFile> refusedFiles();

private:
    ProfileStore<SupportPref> m_store;
    QVector<ProfileFiles::RefusedFile> m_refused;
};
