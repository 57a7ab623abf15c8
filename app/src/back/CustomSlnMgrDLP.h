#pragma once

#include "back/DataRecords.h"
#include "back/ProfileStore.h"
#include "back/SlicePrefDLP.h"

#include <QMap>
#include <QString>
#include <QVector>

// The user's slice profiles: named lists of SlicePrefDLP records per printer
// model, one INI file ".profile_dlp" each in the slice profile folder. Every
// file is read when the manager is first used (in case-insensitive name
// order; a later file of the same model and name replaces an earlier one).
//
// Each profile keeps the path of the file it came from or was first written
// to (slnFilePath), and every later write and the removal go to that file.
// Only a profile without a file gets a new one: "<model>_<name>.profile_dlp"
// with \ / : * ? " < > | and NUL written as their decimal codes, and "_2",
// "_3" … before the extension when that file is another profile's or exists.
//
// The writers answer false when the file could not be written completely
// (a read-only folder, a name too long for the file system); the file is
// then as it was, and saveNewSln leaves the profiles as they were.
//
// Used through Singleton<CustomSlnMgrDLP>; the static routines create it.
// GUI thread only. References from slnMap and sln point into the manager's
// own map; keep copies, not references, across a change of the profiles.
class CustomSlnMgrDLP {
public:
    using Prefs = QVector<SlicePrefDLP>;
    using SlnMap = QMap<QString, Prefs>; // by name, in plain text order

    CustomSlnMgrDLP();

    // The model's profiles; a model without any gets an empty map.
    static SlnMap& slnMap(int machineId);
    // Throws std::runtime_error "invalid DLP profile name" when the model has
    // no profile of that name.
    static Prefs& sln(int machineId, const QString& name);
    // The same without throwing: null when there is no such profile.
    static Prefs* findSln(int machineId, const QString& name);
    // The file the profile is kept in; "" for a profile without a file.
    static QString slnFilePath(int machineId, const QString& name);

    // Writes the profile's records to its file: index -1 the whole profile,
    // else only group "profile<index>". Throws as sln does; false when the
    // index is outside the records or the write fails.
    static bool saveSlnPref(int machineId, const QString& name, int index);
    // Stores the solution's records under the name (replacing a profile of
    // that model and name) once its whole file is written.
    static bool saveNewSln(int machineId, const QString& name, const DatDLPSln& sln);
    // Deletes the profile's file and forgets the profile; false, with the
    // profile kept, when the file stays. True for a name without a profile.
    static bool removeSln(int machineId, const QString& name);
    // The path the file name rule gives, without the "_2" of a taken name.
    static QString getSlnFileName(int machineId, const QString& name);

    // Writes the records to the profile's file, as saveSlnPref does; a
    // profile without a file, or whose file is gone, gets one with all its
    // records whatever the index. A whole write records the path.
    bool saveSlnSetting(int machineId, const QString& name, const Prefs& prefs, int index);
    // Reads one file: "machineId" (4 when missing), "profileName" (the file
    // name up to its last dot) and the groups profile0, profile1 … up to the
    // first missing one. Records the path under that model and name. A file
    // larger than any profile or holding a value that cannot be read safely
    // (CheckedSettings) is refused whole, with a line on standard output:
    // false, why tells why, and nothing is recorded.
    bool loadSlnSetting(const QString& path, int& machineId, QString& name, Prefs& prefs, QString* why = nullptr);

    // The files of the folder refused when the manager was made.
    static QVector<ProfileFiles::RefusedFile> refusedFiles();

private:
    ProfileStore<Prefs> m_store;
    QVector<ProfileFiles::RefusedFile> m_refused;
};
