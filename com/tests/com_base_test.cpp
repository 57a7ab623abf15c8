/*
 * Tests what the communication base does without a printer: error texts, checksums, number
 * parsing, the clock and the protocol log. BareCom makes the abstract base constructible by
 * stubbing the transport, and opens its log state to the tests. Tests that need files work in a
 * temporary directory of their own, which is also the log directory, so listing it shows exactly
 * what construction and logging created or deleted.
 */
#include "com/com.h"
#include "com/com_time.h"

#include "sim/test_env.h"

#include <boost/regex.hpp>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

namespace {

// The base alone, with a transport that does nothing.
class BareCom : public com::Com {
public:
    using Com::Com;
    // The transport stubs return fixed codes and touch no device; the reading ones answer 9, the
    // code for a printer timeout.
    int connect(int, bool, bool) override { return 0; }
    int disconnect() override { return 0; }
    int get_com_stat() override { return 1; }
    int com_write(const char*, int, int& written, int) override { written = 0; return 0; }
    int com_readline(char*, int, int&, int) override { return 9; }
    int com_send_file(const std::string&, const std::string&, com::progress_cb, void*, int,
                      const std::string&, int) override { return 1; }
    int com_read(char*, int, int&, int) override { return 9; }
    int com_clear_buffer(int) override { return 9; }
    unsigned log_capacity() const { return log_line_cap; }
    const std::string& log_file_path() const { return log_path; }
    // Gives -1 when logging is off and no file is held.
    int log_descriptor() const { return log_file ? log_file->get_descriptor() : -1; }

protected:
    int receive_some(char*, int, int&, int) override { return 9; }
};

// Skips names that start with a dot, which covers "." and "..". A directory that cannot be opened
// gives an empty list.
std::vector<std::string> list_dir(const std::string& path)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                out.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, and the callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// Moves a path's access and modification times into the past. lutimes changes a symbolic link
// itself instead of its target, so link and target can be aged separately.
void age(const std::string& path, long seconds)
{
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
}

} // namespace

TEST(ComBase, ErrorTextsAreTheEighteenEntryTable)
{
    const char* const texts[] = {
        "success",
        "unknown error",
        "invalid arguments",
        "init lib failure",
        "list devices failure",
        "connect to printer failure",
        "invalid info from device",
        "unknown usb device",
        "access printer failure",
        "access printer timeout",
        "device disconnected",
        "the usb endpoint halted",
        "the device offered more data, or receive buf is too small",
        "printer execute command failure",
        "open or access file failure",
        "operation be canceled",
        "disk out of space",
    };
    for (int i = 0; i < 17; ++i) {
        ASSERT_NE(com::Com::error_str(i), nullptr) << i;
        EXPECT_STREQ(com::Com::error_str(i), texts[i]);
        // Compares pointers, not text: the function must hand out the table's own entry.
        EXPECT_EQ(com::com_error_str[i], com::Com::error_str(i));
    }
    // Code 17 is counted in the 18 but has no text, and codes outside the table give null as well.
    EXPECT_EQ(com::Com::error_str(17), nullptr);
    EXPECT_EQ(com::Com::error_str(18), nullptr);
    EXPECT_EQ(com::Com::error_str(-1), nullptr);
    EXPECT_EQ(com::com_errno_count, 18);
}

TEST(ComBase, Crc32IsTheIeeeChecksum)
{
    sim::TempDir dir;
    BareCom c(dir.path(), false);
    // 0xCBF43926 is the published check value of this CRC for the digits 1 to 9.
    EXPECT_EQ(c.crc32("123456789", 9), 0xCBF43926u);
    // A zero or negative length reads no data and gives 0.
    EXPECT_EQ(c.crc32("abc", 0), 0u);
    EXPECT_EQ(c.crc32("abc", -3), 0u);
    const std::string block = sim::pattern_bytes(10000, 3);
    // zlib computes the same checksum independently and serves as the reference for a longer
    // block.
    const unsigned z = static_cast<unsigned>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(block.data()), uInt(block.size())));
    EXPECT_EQ(c.crc32(block.data(), int(block.size())), z);

    sim::write_file(dir.file("f"), block);
    unsigned crc = 0;
    ASSERT_TRUE(c.check_crc32(dir.file("f"), crc));
    EXPECT_EQ(crc, z);
    // An empty file succeeds with checksum 0, which the return value keeps apart from a file that
    // cannot be read.
    sim::write_file(dir.file("empty"), "");
    ASSERT_TRUE(c.check_crc32(dir.file("empty"), crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_FALSE(c.check_crc32(dir.file("missing"), crc));
}

TEST(ComBase, AtofReadsTheLeadingNumberInAnyLocale)
{
    // Parsing stops at the first character that does not fit, so "-0.25mm" gives -0.25, and text
    // with no leading number gives 0. The literal with \xA9 is split because the 5 would otherwise
    // be taken as part of the hex escape.
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"12.5", 12.5f},      {"-0.25mm", -0.25f}, {"1e2", 100.0f},  {"abc", 0.0f},
        {"  +3.5e1", 35.0f},  {"7.", 7.0f},        {"2.5E-1", 0.25f}, {"\xC3\xA9" "5", 0.0f},
        {"100.5 Y:", 100.5f}, {"", 0.0f},          {"-", 0.0f},       {"42%", 42.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(com::Atof(c.text), c.value) << c.text;
    EXPECT_FLOAT_EQ(com::Atof(nullptr), 0.0f);
}

TEST(ComBase, GetTimeIsWallClockMilliseconds)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Division drops the microseconds below a millisecond, so this value cannot lie above a later
    // reading of the same clock.
    const long long before = static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
    const long long t = com::get_time();
    EXPECT_GE(t, before);
    EXPECT_LT(t - before, 1000);
}

TEST(ComBase, ConstructionDeletesOnlyOldProtocolLogs)
{
    sim::TempDir dir;
    const long day = 86400;
    // Of these entries just this one meets every condition for deletion: a regular file, a
    // matching name and sufficient age. Each of the others fails one of them.
    sim::write_file(dir.file("libcom-a.log"), "old");
    sim::write_file(dir.file("libcom-b.log"), "recent");
    sim::write_file(dir.file("libcom.txt"), "other");
    sim::write_file(dir.file("libcomfoo"), "other");
    sim::write_file(dir.file("libcom-e.log.log"), "double");
    sim::write_file(dir.file("elsewhere"), "target");
    ASSERT_EQ(mkdir(dir.file("libcom-c.log").c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("libcom-d.log").c_str()), 0);
    // Ages are set after all the files exist, because writing a file would renew its time.
    age(dir.file("libcom-a.log"), 2 * day);
    age(dir.file("libcom-b.log"), 3600);
    age(dir.file("libcom.txt"), 3 * day);
    age(dir.file("libcomfoo"), 3 * day);
    age(dir.file("libcom-e.log.log"), 3 * day);
    // The link's target is old too, so the link survives neither because it is recent nor because
    // its target is.
    age(dir.file("elsewhere"), 3 * day);
    age(dir.file("libcom-c.log"), 3 * day);
    age(dir.file("libcom-d.log"), 3 * day);

    { BareCom c(dir.path(), false); } // logging off: cleans up all the same

    // Listed in list_dir's byte order, where '-' sorts before '.' and '.' before letters.
    const std::vector<std::string> expected = {"elsewhere", "libcom-b.log", "libcom-c.log",
                                               "libcom-d.log", "libcom-e.log.log", "libcom.txt",
                                               "libcomfoo"};
    EXPECT_EQ(list_dir(dir.path()), expected);
    EXPECT_EQ(com::Com::clear_log(dir.file("missing"), 0), -1);
}

TEST(ComBase, LogFileIsPrivateAndNamedByItsStartTime)
{
    sim::TempDir dir;
    BareCom c(dir.path(), true);
    const std::vector<std::string> files = list_dir(dir.path());
    // Must stop the test on failure, since files[0] is used next.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(boost::regex_match(files[0], boost::regex(R"(libcom-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.log)")))
        << files[0];
    EXPECT_EQ(c.log_file_path(), dir.file(files[0]));
    struct stat st{};
    ASSERT_EQ(stat(c.log_file_path().c_str(), &st), 0);
    // The mask removes the file type bits; 0600 leaves access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const int flags = fcntl(c.log_descriptor(), F_GETFD);
    // With this flag a program started through exec does not inherit the log.
    EXPECT_TRUE(flags & FD_CLOEXEC);

    EXPECT_EQ(c.com_log("hello"), 0);
    EXPECT_EQ(c.com_log("again"), 0);
    // Read while the object is still alive, so each line must reach the file without waiting for
    // the destructor. The match covers the whole text, which leaves no room for a heading.
    const std::string text = sim::read_file(c.log_file_path());
    EXPECT_TRUE(boost::regex_match(text, boost::regex(R"(\d{4}-\d\d-\d\d_\d\d:\d\d:\d\d: hello\n)"
                                                      R"(\d{4}-\d\d-\d\d_\d\d:\d\d:\d\d: again\n)")))
        << text;
}

TEST(ComBase, LogLineBufferGrowsByPagesForLongLines)
{
    sim::TempDir dir;
    BareCom c(dir.path(), true);
    EXPECT_EQ(c.log_capacity(), 8192u);
    // The time prefix takes 21 characters and the newline one, so 8000 becomes 8022 and still fits
    // in 8192. The 8200 below becomes 8222, and the buffer grows to 12288, three pages of 4096.
    c.com_log(std::string(8000, 'a').c_str());
    EXPECT_EQ(c.log_capacity(), 8192u);
    c.com_log(std::string(8200, 'b').c_str());
    EXPECT_EQ(c.log_capacity(), 12288u);
    const std::string text = sim::read_file(c.log_file_path());
    EXPECT_NE(text.find(std::string(8200, 'b') + "\n"), std::string::npos);
}

TEST(ComBase, LogFailuresAreExceptions)
{
    sim::TempDir dir;
    try {
        BareCom c(dir.file("missing"), true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "open log file failure");
    }
    // With logging off the missing directory does not matter.
    EXPECT_NO_THROW(BareCom(dir.file("missing"), false));

    BareCom c(dir.path(), true);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Writes to /dev/full fail for lack of space. dup2 puts it under the descriptor number the
    // object already uses, so its next log line fails without the object being told.
    ASSERT_GE(dup2(full, c.log_descriptor()), 0);
    close(full);
    try {
        c.com_log("lost");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "It's not enough disk space");
    }
    BareCom quiet(dir.path(), false);
    EXPECT_EQ(quiet.com_log("nothing"), 0);
}

TEST(ComBase, LoggingOffWritesNoFile)
{
    sim::TempDir dir;
    BareCom c(dir.path(), false);
    EXPECT_EQ(c.com_log("x"), 0);
    EXPECT_TRUE(list_dir(dir.path()).empty());
}
