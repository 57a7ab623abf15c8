/*
 * Tests the file wrapper against real files in temporary folders, from picking the name out of a
 * path to reading, writing and access rights. The constructor's flags choose reading, writing and,
 * as an optional last one, private appending; nothing is opened until open() is called. Reads and
 * writes report success as their result and the byte count through a reference, so the end of a
 * file is a success with a count of 0. Handles that write are closed by leaving their block before
 * the file is looked at.
 */
#include "com/file_handle.h"

#include "sim/test_env.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using com::FileHandle;

TEST(FileHandle, FileNameIsTheLastComponentWithoutTrailingBlanks)
{
    // Trailing blanks are cut where the path has a slash, and a name made of blanks alone becomes
    // empty.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"a/b/part.wtz", "part.wtz"},
        {"/home/tech/jobs/arch upper.wtz", "arch upper.wtz"},
        {"part.wtz", "part.wtz"},
        {"part.wtz  ", "part.wtz  "}, // no folder: used whole
        {"dir/part.wtz  ", "part.wtz"},
        {"dir/", ""},
        {"dir/   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that an empty result proves the name was overwritten.
        std::string name = "unchanged";
        EXPECT_TRUE(FileHandle::get_filename(c.path, name));
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(FileHandle, ReadsInBlocksUntilTheEnd)
{
    sim::TempDir dir;
    const std::string bytes = sim::pattern_bytes(5000);
    sim::write_file(dir.file("f"), bytes);
    FileHandle f(dir.file("f"), true, false);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.get_file_size(), 5000);
    EXPECT_EQ(f.get_open_size(), 5000);
    char buf[4096];
    std::string got;
    // 5000 bytes through a 4096-byte buffer: one full block, the remaining 904, then 0 for the
    // end.
    const int expected[] = {4096, 904, 0};
    for (int want : expected) {
        int len = -1;
        ASSERT_TRUE(f.read_data(buf, sizeof buf, len));
        EXPECT_EQ(len, want);
        got.append(buf, size_t(len));
    }
    EXPECT_EQ(got, bytes);
    // Starts at 7 to show that a request for no bytes still sets the count.
    int len = 7;
    EXPECT_TRUE(f.read_data(buf, 0, len));
    EXPECT_EQ(len, 0);
}

TEST(FileHandle, EmptyFileAndMissingFile)
{
    sim::TempDir dir;
    sim::write_file(dir.file("empty"), "");
    FileHandle f(dir.file("empty"), true, false);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.get_file_size(), 0);
    char buf[16];
    int len = -1;
    EXPECT_TRUE(f.read_data(buf, sizeof buf, len));
    EXPECT_EQ(len, 0);

    FileHandle missing(dir.file("none"), true, false);
    EXPECT_FALSE(missing.open());
    // -1 keeps a file that could not be opened apart from an empty one, whose size is 0.
    EXPECT_EQ(missing.get_file_size(), -1);
    EXPECT_EQ(missing.get_open_size(), -1);
}

TEST(FileHandle, WritingLessKeepsTheOldTail)
{
    sim::TempDir dir;
    sim::write_file(dir.file("f"), "0123456789");
    {
        // Writing starts at the beginning and does not shorten the file: "abc" replaces "012" and
        // the other seven bytes remain.
        FileHandle f(dir.file("f"), false, true);
        ASSERT_TRUE(f.open());
        int len = 0;
        ASSERT_TRUE(f.write_data("abc", 3, len));
        EXPECT_EQ(len, 3);
    }
    EXPECT_EQ(sim::read_file(dir.file("f")), "abc3456789");
}

TEST(FileHandle, ModesAndOpenState)
{
    // A handle for neither reading nor writing is refused in the constructor, before any file is
    // touched.
    EXPECT_THROW(FileHandle("x", false, false), std::runtime_error);
    sim::TempDir dir;
    FileHandle f(dir.file("new"), false, true);
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.get_descriptor(), -1);
    // The umask belongs to the whole process. It is fixed at 022 so that the 0644 below does not
    // depend on the user's setting, and restored before the assertion that may leave the test.
    const mode_t old_mask = umask(022);
    const bool opened = f.open();
    umask(old_mask);
    ASSERT_TRUE(opened);
    const int fd = f.get_descriptor();
    EXPECT_TRUE(f.open()); // already open: nothing changes
    EXPECT_EQ(f.get_descriptor(), fd);
    struct stat st{};
    ASSERT_EQ(stat(dir.file("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(f.get_descriptor(), -1);
    // Closing a handle that is already closed counts as success.
    EXPECT_TRUE(f.close());
}

TEST(FileHandle, PrivateAppendIsOwnerOnlyAndRefusesLinks)
{
    sim::TempDir dir;
    {
        FileHandle f(dir.file("log"), false, true, true);
        ASSERT_TRUE(f.open());
        int len = 0;
        ASSERT_TRUE(f.write_data("one\n", 4, len));
    }
    {
        // A second handle on the same file shows that writing goes on at the end, where the plain
        // write mode would replace the first line.
        FileHandle f(dir.file("log"), false, true, true);
        ASSERT_TRUE(f.open());
        int len = 0;
        ASSERT_TRUE(f.write_data("two\n", 4, len));
    }
    EXPECT_EQ(sim::read_file(dir.file("log")), "one\ntwo\n");
    struct stat st{};
    ASSERT_EQ(stat(dir.file("log").c_str(), &st), 0);
    // No permission bit for group or others may be set.
    EXPECT_EQ(st.st_mode & 0077, 0u);

    sim::write_file(dir.file("target"), "keep");
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    FileHandle l(dir.file("link"), false, true, true);
    // The open itself must fail on a symbolic link; following it would append to the target.
    EXPECT_FALSE(l.open());
    EXPECT_EQ(sim::read_file(dir.file("target")), "keep");
}
