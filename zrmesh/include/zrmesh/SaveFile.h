#pragma once

#include <fstream>
#include <string>

namespace zrmesh {

// Writes a file through a temporary beside its target, renamed over the
// target only once complete and checked, so a failed save leaves the earlier
// file byte-identical.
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

    const std::string& target() const { return m_target; }
    const std::string& tempPath() const { return m_tempPath; }

private:
    void discard();

    std::string m_target;
    std::string m_tempPath;
    bool m_created = false;
};

} // namespace zrmesh
