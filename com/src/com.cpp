/*
 * Serves as the common base of the transports: a session log that cleans up after itself, CRC-32,
 * error texts and the buffer from which reply lines are cut. buffered_readline looks for a line
 * end in recv_buf, where read_pos and data_len bound the unread bytes, and calls the transport's
 * receive_some when there is none. log_bytes and log_msg build a text and hand it to com_log. That
 * one throws when a line cannot be written, so with logging on a plain read or write may end in an
 * exception.
 */
#include "com/com.h"

#include "deadline.h"
#include "log_text.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace com {

namespace {

std::string time_text(const char* format)
{
    char stamp[64];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // strftime returns 0 when the result does not fit in stamp, which gives an empty string and
    // not a cut one.
    size_t n = std::strftime(stamp, sizeof stamp, format, &local);
    return std::string(stamp, n);
}

} // namespace

Com::Com(const std::string& dir, bool on)
    : recv_buf(new char[4096]), log_dir(dir), log_on(on)
{
    // Lookup table for the reflected CRC-32 polynomial, so that crc32 and check_crc32 need one
    // step per byte instead of eight. Entry 128, for example, is shifted down to 1 in seven
    // rounds, and the eighth turns it into 0xEDB88320.
    for (unsigned n = 0; n < 256; ++n) {
        unsigned c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
    // Runs even with logging off and keeps the files of the last 86400 seconds, one day. Its
    // result is ignored, so a folder that cannot be read does not stop the construction here.
    clear_log(log_dir, 86400);
    if (log_on) {
        log_line.reset(new char[log_line_cap]);
        // The libcom prefix and the .log ending are what clear_log looks for; a file named
        // otherwise would never be cleaned up.
        log_path = log_dir + "/libcom-" + time_text("%F_%H-%M-%S") + ".log";
        log_file.reset(new FileHandle(log_path, false, true, true));
        if (!log_file->open())
            throw std::runtime_error("open log file failure");
    }
}

Com::~Com() = default;

int Com::com_log(const char* text)
{
    if (!log_on || !log_file || !log_file->is_open())
        return 0;
    if (!text)
        text = "";
    const std::string stamp = time_text("%F_%T");
    const size_t text_len = std::strlen(text);
    // Separator, newline and terminator take 4 of the 8 extra bytes. The page rounding below
    // always ends above need: a 19-character stamp with 5000 characters of text needs 5027 bytes
    // and gets 8192.
    const size_t need = stamp.size() + text_len + 8;
    if (log_line_cap < need) {
        // Grow in whole pages so that a run of long lines allocates rarely.
        const size_t cap = (stamp.size() + text_len + 4104) & ~static_cast<size_t>(0xFFF);
        log_line.reset(new char[cap]);
        log_line_cap = static_cast<unsigned>(cap);
    }
    int n = std::snprintf(log_line.get(), log_line_cap, "%s: %s\n", stamp.c_str(), text);
    int written = 0;
    // A partly written line counts as a failure too. The exception passes through log_msg and
    // log_bytes into the transport call that was logging.
    if (n < 0 || !log_file->write_data(log_line.get(), n, written) || written != n)
        throw std::runtime_error("It's not enough disk space");
    return 0;
}

// Deletes the logs in folder last modified more than age seconds ago. Only a folder that cannot be
// opened gives -1; an entry that cannot be examined or removed is passed over.
int Com::clear_log(const std::string& folder, int age)
{
    const std::time_t limit = std::time(nullptr) - age;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return -1;
    const int dfd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, "libcom", 6) != 0)
            continue;
        // The first ".log" must also be the end of the name: libcom-a.log passes, while
        // libcom-a.log.gz and libcom-a.log.log are left alone.
        const char* ext = std::strstr(name, ".log");
        if (!ext || std::strcmp(ext, ".log") != 0)
            continue;
        struct stat st{};
        // Links are not followed, so a symbolic link is skipped as something other than a regular
        // file.
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_mtime < limit)
            unlinkat(dfd, name, 0);
    }
    closedir(dir);
    return 0;
}

// Null comes back for a code outside the table and also for a code whose entry is null, so test
// the result before printing it.
const char* Com::error_str(int error)
{
    if (error < 0 || error >= com_errno_count)
        return nullptr;
    return com_error_str[error];
}

// The usual CRC-32 with inverted start and end values: the nine characters 123456789 give
// 0xCBF43926. Null or empty input gives 0.
unsigned Com::crc32(const char* data, int length) const
{
    if (!data || length <= 0)
        return 0;
    unsigned crc = 0xFFFFFFFFu;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crc_table[(crc ^ p[i]) & 0xFF];
    return ~crc;
}

// Computes the same CRC as crc32, carrying value from block to block. crc is set only after the
// whole file has been read; a failed open or read leaves it untouched, and an empty file gives 0.
bool Com::check_crc32(const std::string& path, unsigned& crc) const
{
    FileHandle file(path, true, false);
    if (!file.open())
        return false;
    unsigned value = 0xFFFFFFFFu;
    char block[4096];
    for (;;) {
        int len = 0;
        if (!file.read_data(block, sizeof block, len))
            return false;
        if (len == 0)
            break;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(block);
        for (int i = 0; i < len; ++i)
            value = (value >> 8) ^ crc_table[(value ^ p[i]) & 0xFF];
    }
    crc = ~value;
    return true;
}

void Com::get_proto_version(std::string& out) const { out = proto_version; }

void Com::abort_send_print() { abort_flag.store(true); }

void Com::log_bytes(const char* tag, const char* data, int len)
{
    if (!log_on)
        return;
    std::string text = tag;
    text += std::to_string(len > 0 ? len : 0);
    text += " bytes: ";
    text += detail::escape_bytes(data, len);
    com_log(text.c_str());
}

void Com::log_msg(const char* tag, const char* message)
{
    if (!log_on || !tag)
        return;
    std::string text = tag;
    text += ": ";
    text += message;
    com_log(text.c_str());
}

// Returns one line without its line end, and keeps what follows it in recv_buf for the next call.
// ms limits the whole call, and 0 or less means no limit. A line that does not fit is consumed up
// to its line feed and reported as COM_OVERFLOW, so that the next call starts on a new line,
// unless time runs out before the line feed comes.
int Com::buffered_readline(char* line, int size, int& len, int ms, const char* tag)
{
    detail::Deadline deadline(ms);
    bool dropping = false; // inside a line too long for the caller
    unsigned long long dropped = 0;
    auto report_too_long = [&] {
        log_msg(tag, dropped ? ("receive buf too small, " + std::to_string(dropped) + " more bytes dropped").c_str()
                             : "receive buf too small");
        return COM_OVERFLOW;
    };
    for (;;) {
        char* start = recv_buf.get() + read_pos;
        const unsigned held = data_len - read_pos;
        char* lf = held ? static_cast<char*>(std::memchr(start, '\n', held)) : nullptr;
        if (lf) {
            unsigned cut = static_cast<unsigned>(lf - start);
            const unsigned consumed = cut + 1;
            // For "ok\r\n" the line feed is at 3, so 4 bytes are consumed and cut falls to 2.
            if (cut > 0 && start[cut - 1] == '\r')
                --cut;
            // The terminator needs a place too: "ok" fits a size of 3 but not of 2. After
            // dropping, the bytes found here are only the tail of a longer line.
            const bool too_long = dropping || size <= 0 || cut >= static_cast<unsigned>(size);
            if (!too_long) {
                std::memcpy(line, start, cut);
                line[cut] = '\0';
                len = static_cast<int>(cut);
            }
            read_pos += consumed;
            if (read_pos >= data_len)
                empty_buffer();
            if (too_long)
                return report_too_long();
            return COM_OK;
        }
        // No line end yet: keep the partial line at the front and receive more.
        // A partial line of more than size bytes cannot fit even without its '\r'.
        if (dropping || (size > 0 && held > static_cast<unsigned>(size)) || held >= recv_buf_size) {
            // A full buffer without a line end must be dropped as well, since receive_some would
            // otherwise be given no room.
            dropping = true;
            empty_buffer();
        } else if (read_pos > 0) {
            std::memmove(recv_buf.get(), start, held);
            read_pos = 0;
            data_len = held;
        }
        // Tested after the search, so a complete line already in the buffer is returned even when
        // the time is up.
        if (deadline.expired()) {
            if (dropping)
                return report_too_long();
            log_msg(tag, "timeout");
            return COM_TIMEOUT;
        }
        int got = 0;
        int r = receive_some(recv_buf.get() + data_len, static_cast<int>(recv_buf_size - data_len), got, deadline.left());
        if (r != COM_OK) {
            if (dropping && r == COM_TIMEOUT)
                return report_too_long();
            len = 0;
            return r;
        }
        if (got == 0) {
            // A transport that delivered an empty transfer: an empty line.
            if (size > 0)
                line[0] = '\0';
            len = 0;
            return COM_OK;
        }
        // The bytes of a line being dropped are counted, not logged: a
        // printer sending endless lines must not fill the disk with them.
        if (dropping)
            dropped += static_cast<unsigned long long>(got);
        else
            log_bytes(tag, recv_buf.get() + data_len, got);
        data_len += static_cast<unsigned>(got);
    }
}

} // namespace com
