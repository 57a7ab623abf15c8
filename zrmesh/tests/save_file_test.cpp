// Saves through a temporary: the reason a failed save gives (the failed
// step's errno), the earlier file left byte for byte, and the temporaries
// of killed saves removed by the next save of that name.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "TempDir.h"
#include "zrmesh/SaveFile.h"

namespace zrmesh {
namespace {

// A process that has ended: its id names no running process (until the
// system hands it out again, which takes tens of thousands of new ones).
long endedPid()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A sleeping copy of this test program (fork without exec: the same
// executable), stopped by the destructor.
class SameProgram {
public:
    SameProgram() : m_pid(::fork())
    {
        if (m_pid == 0) {
            for (;;) {
                ::pause();
            }
        }
    }
    ~SameProgram()
    {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    long pid() const { return m_pid; }

private:
    pid_t m_pid;
};

std::string tempOf(const std::string& name, long pid, const std::string& host, int n)
{
    return "." + name + "." + std::to_string(pid) + (host.empty() ? "" : "-" + host) + "." + std::to_string(n) +
           ".tmp";
}

// This machine's tag, read off a temporary the program names.
std::string ownHost(const zrtest::TempDir& dir)
{
    SaveFile probe(dir.file("probe"));
    const std::string name = probe.tempPath().substr(probe.tempPath().rfind('/') + 1);
    const size_t dash = name.find('-');
    return name.substr(dash + 1, 8);
}

TEST(SaveFile, FailedStepsSayWhy)
{
    zrtest::TempDir dir;
    {
        SCOPED_TRACE("no folder");
        SaveFile file(dir.file("gone/model.stl"));
        std::fstream stream;
        EXPECT_FALSE(file.open(stream, true));
        EXPECT_EQ(takeSaveFailure(), "The folder does not exist.");
        EXPECT_EQ(takeSaveFailure(), "") << "taken once";
    }
    {
        SCOPED_TRACE("a folder in the way");
        ASSERT_EQ(::mkdir(dir.file("model.stl").c_str(), 0755), 0);
        SaveFile file(dir.file("model.stl"));
        std::fstream stream;
        ASSERT_TRUE(file.open(stream, true));
        stream << "mesh";
        EXPECT_FALSE(file.commit(stream));
        EXPECT_EQ(takeSaveFailure(), "A folder of that name is in the way.");
        EXPECT_EQ(zrtest::listFolder(dir.path()), "model.stl\n") << "no temporary left";
    }
    if (::geteuid() != 0) {
        SCOPED_TRACE("a folder without write permission");
        ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0555), 0);
        SaveFile file(dir.file("locked/model.stl"));
        std::fstream stream;
        EXPECT_FALSE(file.open(stream, true));
        EXPECT_EQ(takeSaveFailure(), "No permission to write in the folder.");
    }
    const struct {
        int error;
        const char* text;
    } texts[] = {{ENOSPC, "No space left on the disk."},
                 {EACCES, "No permission to write in the folder."},
                 {EROFS, "No permission to write in the folder: it is read-only."},
                 {ENOENT, "The folder does not exist."},
                 {EFBIG, "The file is larger than the disk or the system allows."}};
    for (const auto& t : texts) {
        EXPECT_EQ(saveErrorText(t.error), t.text);
    }
    // The first failed step of a save is the one told.
    clearSaveFailure();
    noteSaveError(ENOSPC);
    noteSaveError(EIO);
    EXPECT_EQ(takeSaveFailure(), "No space left on the disk.");
}

// A file saved onto a full disk: a small file system of this test's own,
// mounted in a mount namespace of a child process, so that nothing outside
// the child sees it.
TEST(SaveFile, FullDiskSaysNoSpaceAndKeepsTheEarlierFile)
{
    zrtest::TempDir dir;
    const std::string disk = dir.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFd[0]);
        auto report = [&](const std::string& text) {
            (void)!::write(pipeFd[1], text.data(), text.size());
            ::_exit(0);
        };
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
            report(std::string("skip: ") + std::strerror(errno));
        }
        const std::string target = disk + "/arch.stl";
        const std::string earlier = "earlier contents";
        zrtest::writeFile(target, earlier);
        // Twice the room of the disk, written as a mesh writer writes: the
        // parallel writers are not used in a child of a threaded process.
        // A save that skips the sync checks every step all the same.
        std::string told;
        for (const bool sync : {true, false}) {
            int result = 0;
            {
                const std::unique_ptr<SaveFile::NoSync> noSync(sync ? nullptr : new SaveFile::NoSync);
                SaveFile file(target);
                std::fstream stream;
                result = file.open(stream, true) ? 0 : -1;
                const std::string block(4096, 'm');
                for (int i = 0; result == 0 && i < 32; ++i) {
                    stream.write(block.data(), static_cast<std::streamsize>(block.size()));
                    if (!checkWritten(stream)) {
                        result = -1;
                    }
                }
                if (result == 0 && !file.commit(stream)) {
                    result = -1;
                }
            }
            const std::string reason = takeSaveFailure();
            const std::string kept = zrtest::readFile(target) == earlier ? "kept" : "changed";
            told += std::to_string(result) + "|" + reason + "|" + kept + "|" + zrtest::listFolder(disk);
        }
        report(told);
    }
    ::close(pipeFd[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (out.rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << "a file system cannot be mounted here (" << out.substr(6) << "); run as root for this case";
    }
    EXPECT_EQ(out, "-1|No space left on the disk.|kept|arch.stl\n-1|No space left on the disk.|kept|arch.stl\n");
}

TEST(SaveFile, RemovesTheTemporariesOfKilledSaves)
{
    zrtest::TempDir dir;
    const std::string host = ownHost(dir);
    const long ended = endedPid();
    SameProgram running;
    const long me = static_cast<long>(::getpid());
    const struct {
        std::string name;
        bool stale;
    } files[] = {
        {tempOf("arch.wtp", ended, host, 0), true},
        {tempOf("arch.wtp", ended, host, 17), true},
        {tempOf("arch.wtp", ended, "", 3), true},              // an earlier release's name, no host
        {tempOf("arch.wtp", 1, host, 0), true},                // alive, but another program
        {tempOf("arch.wtp", me, host, 5), false},              // this process: its own save runs
        {tempOf("arch.wtp", running.pid(), host, 2), false},   // another copy of the program
        {tempOf("arch.wtp", ended, "0badc0de", 4), false},     // a save on another machine
        {tempOf("crown.stl", ended, host, 0), false},          // another file's
        {".arch.wtp.tmp", false},
        {"arch.wtp", false},
        {"notes.txt", false},
    };
    for (const auto& f : files) {
        zrtest::writeFile(dir.file(f.name), "bytes");
    }
    // A link of the pattern is no temporary of ours.
    const std::string link = tempOf("arch.wtp", ended, host, 9);
    ASSERT_EQ(::symlink("notes.txt", dir.file(link).c_str()), 0);

    {
        SaveFile save(dir.file("arch.wtp"));
        for (const auto& f : files) {
            struct stat st;
            EXPECT_EQ(::lstat(dir.file(f.name).c_str(), &st) != 0, f.stale) << f.name;
        }
        struct stat st;
        EXPECT_EQ(::lstat(dir.file(link).c_str(), &st), 0);
        std::fstream stream;
        ASSERT_TRUE(save.open(stream, true));
        stream << "project";
        ASSERT_TRUE(save.commit(stream));
    }
    EXPECT_EQ(zrtest::readFile(dir.file("arch.wtp")), "project");
    // Given no name, every file's stale temporaries go.
    zrtest::writeFile(dir.file(tempOf("arch.wtp", ended, host, 1)), "bytes");
    EXPECT_EQ(SaveFile::removeStaleTemporaries(dir.path()), 2) << "the crown's and the new one";

    EXPECT_TRUE(SaveFile::isOwnerRunning(me));
    EXPECT_TRUE(SaveFile::isOwnerRunning(running.pid()));
    EXPECT_FALSE(SaveFile::isOwnerRunning(ended));
    EXPECT_FALSE(SaveFile::isOwnerRunning(0));
}

} // namespace
} // namespace zrmesh
