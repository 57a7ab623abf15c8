#pragma once

#include <QString>

// What the saves of a killed copy of the program left beside its files.
namespace StaleFiles {

// The temporaries that the settings writer leaves beside the INI file at
// path ("<name>.XXXXXX") when its process dies in a save. They are removed
// only while the file's lock is free, so no running writer owns one.
// Returns how many files went.
int removeSettingsTemporaries(const QString& path);

// At start: the settings file's temporaries and the profile folders'
// copies (ProfileFiles::removeStaleCopies) that no running copy owns.
void removeAtStart();

} // namespace StaleFiles
