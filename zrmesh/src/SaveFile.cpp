/*
 * Writes each save to a uniquely named temporary beside the target, which takes the target's name
 * only once its content is complete. The constructor picks the name and sweeps out leftovers of
 * ended processes, open() creates the temporary, and commit() checks, syncs and renames it; if
 * that fails or never happens, discard() removes it. The first error of a save is kept per thread
 * until takeSaveFailure() turns it into text, so ask on the saving thread before the next SaveFile
 * there clears it.
 */
#include "zrmesh/SaveFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits.h>

#include "zrmesh/MeshUtils.h"

namespace zrmesh {

namespace {

// Keeps two saves of one target in the same process, even on different threads, from sharing a
// temporary.
std::atomic<unsigned> g_tempCounter{0};

thread_local int t_saveError = 0;
thread_local bool t_noSync = false;

// Eight hex digits of the host's name: a folder shared over the network may
// hold the temporaries of a save running on another machine, whose process
// ids say nothing here.
const std::string& hostTag()
{
    static const std::string tag = [] {
        char host[HOST_NAME_MAX + 1] = {};
        ::gethostname(host, sizeof host - 1);
        uint32_t hash = 2166136261u;
        for (const char* c = host; *c; ++c) {
            hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        }
        char text[9];
        std::snprintf(text, sizeof text, "%08x", hash);
        return std::string(text);
    }();
    return tag;
}

// The slash stays with the folder: "out/part.stl" splits into "out/" and "part.stl", and a bare
// name gives an empty folder, so both halves join back into the target.
std::string folderOf(const std::string& target)
{
    size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

std::string nameOf(const std::string& target)
{
    size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

// ".<name>.<pid>-<host>.<n>.tmp" in the target's own folder, so the final
// rename never crosses file systems.
std::string tempPathFor(const std::string& target)
{
    return folderOf(target) + "." + nameOf(target) + "." + std::to_string(::getpid()) + "-" + hostTag() + "." +
           std::to_string(g_tempCounter++) + ".tmp";
}

bool allDigits(const std::string& text, size_t from, size_t to)
{
    if (from >= to) {
        return false;
    }
    for (size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// A temporary's parts: the target's name, its owner and whether the owner
// runs on this machine. Earlier temporaries carry no host and are taken
// as this machine's.
struct TempName {
    std::string target;
    long pid = 0;
    bool here = true;
};

// Reads the name from its end, because the target may contain dots itself:
// ".part.stl.412-9ab01c2d.3.tmp" yields pid 412, host 9ab01c2d and target "part.stl". Pass a fresh
// `out`: `here` is written only when a host is present, and possibly even when the result is
// false.
bool parseTempName(const std::string& file, TempName& out)
{
    const std::string suffix = ".tmp";
    if (file.size() < 1 + suffix.size() || file[0] != '.' ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const size_t end = file.size() - suffix.size();
    const size_t counterDot = file.rfind('.', end - 1);
    if (counterDot == std::string::npos || counterDot == 0 || !allDigits(file, counterDot + 1, end)) {
        return false;
    }
    const size_t ownerDot = file.rfind('.', counterDot - 1);
    // An owner dot at index 1 would leave the target's name empty.
    if (ownerDot == std::string::npos || ownerDot < 2) {
        return false;
    }
    std::string owner = file.substr(ownerDot + 1, counterDot - ownerDot - 1);
    const size_t dash = owner.find('-');
    if (dash != std::string::npos) {
        out.here = owner.substr(dash + 1) == hostTag();
        owner.resize(dash);
    }
    // Nine digits fit even a 32-bit long, so std::stol below cannot overflow and throw.
    if (owner.empty() || owner.size() > 9 || !allDigits(owner, 0, owner.size())) {
        return false;
    }
    out.pid = std::stol(owner);
    out.target = file.substr(1, ownerDot - 1);
    return out.pid > 0;
}

// Gives the file name of the executable or, failing that, the short name marked "comm:", so that
// isOwnerRunning() knows which kind it compares. Empty if neither can be read.
std::string exeName(const std::string& proc)
{
    char link[PATH_MAX];
    const ssize_t n = ::readlink((proc + "/exe").c_str(), link, sizeof link - 1);
    if (n > 0) {
        std::string path(link, static_cast<size_t>(n));
        // Linux adds this ending once a running program's file is deleted or replaced; without it,
        // instances from before and after an update still match.
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
            path.resize(path.size() - deleted.size());
        }
        return nameOf(path);
    }
    // Another user's process hides its executable; its short name shows.
    std::string comm;
    if (FILE* f = std::fopen((proc + "/comm").c_str(), "r")) {
        char text[64] = {};
        if (std::fgets(text, sizeof text, f)) {
            comm = text;
        }
        std::fclose(f);
    }
    while (!comm.empty() && comm.back() == '\n') {
        comm.pop_back();
    }
    return comm.empty() ? std::string() : "comm:" + comm;
}

std::string commName(const std::string& exe)
{
    // The kernel keeps 15 bytes of a process's name.
    return "comm:" + exe.substr(0, 15);
}

bool syncFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        noteSaveError(errno);
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok) {
        noteSaveError(errno);
    }
    // close() stands first so that the descriptor is released even after a failed fsync.
    ok = (::close(fd) == 0) && ok;
    return ok;
}

} // namespace

SaveFile::SaveFile(const std::string& target) : m_target(target), m_tempPath(tempPathFor(target))
{
    // noteSaveError() keeps the first error, so one left from an earlier save would hide this
    // save's own.
    clearSaveFailure();
    const std::string folder = folderOf(target);
    removeStaleTemporaries(folder.empty() ? std::string(".") : folder, nameOf(target));
}

SaveFile::~SaveFile()
{
    discard();
}

bool SaveFile::open(std::fstream& stream, bool binary)
{
    bool ok = MeshUtils::openFileStream(stream, m_tempPath, binary, true);
    if (!ok) {
        noteSaveError(errno);
    }
    // Stays set if a later open fails, so the temporary of an earlier one is still removed.
    m_created = m_created || ok;
    return ok;
}

bool SaveFile::commit(std::fstream& stream)
{
    bool ok = stream.is_open() && checkWritten(stream);
    if (ok) {
        stream.flush();
        // A full disk may show only when buffered data is written out, hence a check after the
        // flush and another after the close.
        ok = checkWritten(stream);
        stream.close();
        ok = ok && checkWritten(stream);
    }
    // The data must reach the disk before the rename, or a power cut could leave the target's name
    // on an incomplete file.
    ok = ok && (t_noSync || syncFile(m_tempPath));
    if (ok && std::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        noteSaveError(errno);
        ok = false;
    }
    if (ok) {
        m_created = false;
    } else {
        discard();
    }
    return ok;
}

// Remembering the former value lets these scopes nest: the end of an inner one does not turn
// syncing back on for the outer.
SaveFile::NoSync::NoSync() : m_before(t_noSync)
{
    t_noSync = true;
}

SaveFile::NoSync::~NoSync()
{
    t_noSync = m_before;
}

void SaveFile::discard()
{
    if (m_created) {
        // std::remove may change errno, which callers may still want to read.
        const int error = errno;
        std::remove(m_tempPath.c_str());
        m_created = false;
        errno = error;
    }
}

bool SaveFile::isOwnerRunning(long pid)
{
    if (pid <= 0) {
        return false;
    }
    if (pid == static_cast<long>(::getpid())) {
        return true;
    }
    // Signal 0 delivers nothing and only tests for the process. EPERM means it is alive under
    // another user, so only ESRCH proves it gone.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        return false;
    }
    static const std::string self = exeName("/proc/self");
    // Process ids are reused, so a live pid counts as an owner only if it runs a program of our
    // name.
    const std::string other = exeName("/proc/" + std::to_string(pid));
    if (other.empty()) {
        // Alive, but nothing tells what it runs: not ours to judge.
        return true;
    }
    if (other.rfind("comm:", 0) == 0) {
        return other == commName(self);
    }
    return other == self;
}

int SaveFile::removeStaleTemporaries(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return 0;
    }
    const int fd = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        TempName temp;
        // An empty `name` accepts the temporaries of every target in the folder.
        if (!parseTempName(entry->d_name, temp) || !temp.here || (!name.empty() && temp.target != name)) {
            continue;
        }
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (!isOwnerRunning(temp.pid) && ::unlinkat(fd, entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

std::string takeSaveFailure()
{
    const int error = t_saveError;
    t_saveError = 0;
    return error == 0 ? std::string() : saveErrorText(error);
}

void clearSaveFailure()
{
    t_saveError = 0;
}

void noteSaveError(int error)
{
    if (t_saveError == 0 && error != 0) {
        t_saveError = error;
    }
}

bool checkWritten(const std::ostream& stream)
{
    if (stream) {
        return true;
    }
    // The stream does not keep the cause, so errno must be read before another call changes it. If
    // it is zero, noteSaveError() records nothing.
    noteSaveError(errno);
    return false;
}

std::string saveErrorText(int error)
{
    switch (error) {
    case ENOSPC:
        return "No space left on the disk.";
    case EDQUOT:
        return "No space left: the disk quota is used up.";
    case EACCES:
    case EPERM:
        return "No permission to write in the folder.";
    case EROFS:
        return "No permission to write in the folder: it is read-only.";
    case ENOENT:
    case ENOTDIR:
        return "The folder does not exist.";
    case ENAMETOOLONG:
        return "The file name is too long.";
    case EISDIR:
        return "A folder of that name is in the way.";
    case EFBIG:
        return "The file is larger than the disk or the system allows.";
    case EIO:
        return "The disk reported an error while writing.";
    default:
        return std::string("The file cannot be written (") + std::strerror(error) + ").";
    }
}

} // namespace zrmesh
