#pragma once

#include <fstream>
#include <ostream>
#include <string>

namespace zrmesh {

// Writes a file through a temporary beside its target, renamed over the
// target only once complete and checked, so a failed save leaves the earlier
// file byte-identical. The temporary is ".<name>.<pid>.<n>.tmp": a save
// removes the temporaries of that name which no running copy of the program
// owns any more (left by a save that was killed).
class SaveFile {
public:
    explicit SaveFile(const std::string& target);
    // Removes the temporary unless it was committed.
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Opens the temporary for writing on the given stream.
    bool open(std::fstream& stream, bool binary);
    // Flushes and closes the stream, syncs the temporary to disk and renames
    // it over the target; false (and no temporary left) on any failure.
    bool commit(std::fstream& stream);

    // While one lives, the saves of its thread skip the sync: for files
    // another process reads at once and that are made anew each time, which
    // a crash cannot make worth keeping. Every check and the rename stay.
    class NoSync {
    public:
        NoSync();
        ~NoSync();
        NoSync(const NoSync&) = delete;
        NoSync& operator=(const NoSync&) = delete;

    private:
        bool m_before;
    };

    const std::string& target() const { return m_target; }
    const std::string& tempPath() const { return m_tempPath; }

    // Removes the files of the folder that are temporaries of a save (of
    // the given file name only, when it is not empty) whose owner is no
    // running process of this program; returns how many went. Made for the
    // program's own folders at its start.
    static int removeStaleTemporaries(const std::string& folder, const std::string& name = std::string());
    // Whether the process is a running copy of this program: the one that
    // asks, or another process of the same executable name.
    static bool isOwnerRunning(long pid);

private:
    void discard();

    std::string m_target;
    std::string m_tempPath;
    bool m_created = false;
};

// Why the last save on this thread failed, in words for the user and
// without the path (the message that shows it names the file): the first
// failed step's errno since the save began. Empty when no step noted one.
std::string takeSaveFailure();
void clearSaveFailure();
// Notes the error of a failed step; the first note of a save is kept.
void noteSaveError(int error);
// True when the stream took every write; otherwise notes errno (the
// failed write's, so call it right after the write) and gives false.
bool checkWritten(const std::ostream& stream);
// The words for an errno of a failed save.
std::string saveErrorText(int error);

} // namespace zrmesh
