#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QSettings;

// What the slice and support profile managers share: the file name rule,
// the folder listing, the choice of a new profile's file and the writing of
// one file through a copy beside it.
namespace ProfileFiles {

// The name with each of \ / : * ? " < > | and NUL replaced by its decimal
// character code, so that it can stand in a file name.
QString sanitizedName(const QString& name);

// "<dir>/<machineId>_<sanitised name><ext>"; ext begins with its dot.
QString ruleFileName(const QString& dir, int machineId, const QString& name, const QString& ext);

// The paths of the files "*<ext>" in the folder (links to files included),
// in name order without regard to case.
QStringList listFolder(const QString& dir, const QString& ext);

// The path for a new profile's file: rulePath itself, or with "_2", "_3" …
// before ext, the first that is not taken (by another profile's record) and
// does not exist on disk.
QString freePath(const QString& rulePath, const QString& ext, const std::function<bool(const QString&)>& taken);

// Opens a copy of the file at path (empty when there is none, or without
// keepKeys) as INI settings, lets fill change it, flushes it and renames it
// over path. The copy holds the file's checked text (CheckedSettings); a
// file larger than any settings file is not written over. True only when
// the file at path is then complete; on false the file at path is as it
// was and no copy is left.
bool writeSettings(const QString& path, const std::function<void(QSettings&)>& fill, bool keepKeys = true);

// A profile file left out when the profiles were read, and why.
struct RefusedFile {
    QString path;
    QString why;
};

// Reads a profile file through CheckedSettings: read gets the toolkit's
// settings on the checked text. A file larger than any profile, with a
// value that cannot be read safely, or that runs out of memory while read
// is refused whole: false, with a line on standard output ("<what> <path>:
// …; the profile is not loaded") and why.
bool readProfile(const QString& path, const char* what, QString* why, const std::function<void(QSettings&)>& read);

// Removes what writeSettings left in the folder when its process was killed:
// the copies (with their settings' temporaries and locks) whose process no
// longer runs, and ownerless copies of an earlier release over an hour old.
// Returns how many files went.
int removeStaleCopies(const QString& dir);

// Deletes the file; true when nothing is left at path.
bool removeFile(const QString& path);

} // namespace ProfileFiles
