/*
 * Uploads a local file to the printer over a socket, either as numbered frames that each wait for
 * an acknowledgement or as a plain byte stream without replies in between. The public calls all
 * end in run_upload, which opens the transfer with upload_start, runs one data loop and closes
 * with upload_end. The loops report through at_once that the closing exchange must be skipped.
 * Both draw blocks from next_block until it yields zero bytes, and the framed loop hands each
 * block to deliver_frame, which may replace the connection while it retries.
 */
#include "com/com_wifi.h"

#include "fd_wait.h"
#include "deadline.h"
#include "progress_meter.h"

#include <boost/regex.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <thread>

namespace com {

namespace {

const char* const tag_v1 = "com_send_file v1.0: ";
const char* const tag_v2 = "com_send_file v2: ";

constexpr int block_size = Com::upload_block;
constexpr int header_size = 16;
// A frame has this size on the wire even when the last block is short; the header tells how much
// of it is data.
constexpr int frame_size = header_size + block_size;

// Writes v with the high byte first whatever the host's byte order: 0x1234 becomes 00 00 12 34.
// The caller must provide four writable bytes at p.
void put_be32(char* p, unsigned v)
{
    p[0] = static_cast<char>(v >> 24);
    p[1] = static_cast<char>(v >> 16);
    p[2] = static_cast<char>(v >> 8);
    p[3] = static_cast<char>(v);
}

} // namespace

// False means the wait was cut short by the abort; the callers turn it into COM_CANCELED.
bool ComWifi::pause(int ms) { return detail::sleep_unless(abort_flag, ms); }

int ComWifi::com_send_file(const std::string& local_path, const std::string& remote_path,
                           progress_cb progress, void* user, int scale, const std::string& md5,
                           int ms)
{
    // The version is compared as a number, so "2.1" picks the stream and "1.9" the frames. Text
    // without a leading number reads as 0 and also picks the frames.
    const bool v2 = Atof(proto_version.c_str()) >= 2.0f;
    return run_upload(v2, local_path, remote_path, progress, user, scale, md5, ms);
}

int ComWifi::com_send_file_v1(const std::string& local_path, const std::string& remote_path,
                              progress_cb progress, void* user, int scale,
                              const std::string& md5, int ms)
{
    return run_upload(false, local_path, remote_path, progress, user, scale, md5, ms);
}

int ComWifi::com_send_file_v2(const std::string& local_path, const std::string& remote_path,
                              progress_cb progress, void* user, int scale, int ms)
{
    return run_upload(true, local_path, remote_path, progress, user, scale, std::string(), ms);
}

int ComWifi::run_upload(bool v2, const std::string& local_path, const std::string& remote_path,
                        progress_cb progress, void* user, int scale, const std::string& md5,
                        int ms)
{
    const char* tag = v2 ? tag_v2 : tag_v1;
    FileHandle file(local_path, true, false);
    long long size = 0;
    // If the start fails, nothing has been opened that needs closing here, so its code is returned
    // without upload_end.
    int r = upload_start(file, size, remote_path, md5, ms, tag, tag);
    if (r != COM_OK)
        return r;
    bool at_once = false;
    const int data = v2 ? data_v2(file, size, progress, user, scale, at_once)
                        : data_v1(file, size, progress, user, scale, ms, at_once);
    // The loop has set at_once, so the result goes out through note_transport without the closing
    // pause or upload_end.
    if (at_once)
        return note_transport(data);
    // This wait does not watch abort_flag, so the pause before the close is kept after a cancel
    // too.
    std::this_thread::sleep_for(std::chrono::milliseconds(times.close_pause_ms));
    int ack_ms = ms;
    // After an abort the closing reply gets extra time: with ms 1000 the stream waits 5000 and the
    // frames 4000. A zero or negative ms stays as it is.
    if (abort_flag.load() && ms > 0)
        ack_ms += v2 ? 4000 : 3000;
    // For the stream the md5 went out with upload_start at most; the close gets an empty text.
    const int close = upload_end(v2 ? std::string() : md5, ack_ms, ms);
    return upload_result(data, close);
}

// Builds each frame in one reused buffer: 4 magic bytes, then index, data length and CRC as
// big-endian words, then the block. An error from next_block leaves at_once false, so run_upload
// still closes the transfer.
int ComWifi::data_v1(FileHandle& file, long long size, progress_cb progress, void* user,
                     int scale, int ms, bool& at_once)
{
    detail::ProgressMeter meter(progress, user, scale, size);
    std::unique_ptr<char[]> frame(new char[frame_size]);
    char* block = frame.get() + header_size;
    unsigned index = 0;
    long long sent = 0;
    for (;;) {
        int n = 0;
        int r = next_block(file, size, sent, block, n, tag_v1);
        if (r != COM_OK || n == 0)
            return r;
        // A short last block would otherwise carry bytes of the block before it. With n = 10,
        // everything after the tenth byte is zero, and both the length field and the CRC cover
        // just those 10.
        std::memset(block + n, 0, static_cast<size_t>(block_size - n));
        const unsigned char magic[4] = {0x5A, 0x5A, 0xA5, 0xA5};
        std::memcpy(frame.get(), magic, 4);
        put_be32(frame.get() + 4, index);
        put_be32(frame.get() + 8, static_cast<unsigned>(n));
        put_be32(frame.get() + 12, crc32(block, n));
        r = deliver_frame(frame.get(), index, sent, ms, at_once);
        if (r != COM_OK)
            return r;
        // Position and index move on only after the acknowledgement, so a resent frame keeps its
        // number.
        sent += n;
        ++index;
        meter.sent(sent);
    }
}

// Repeats one frame until it is acknowledged or its retries run out. The socket waits use
// times.frame_wait_ms, while ms limits just the reading of the reply. Both counters are local, so
// each frame starts with a full allowance.
int ComWifi::deliver_frame(const char* frame, unsigned index, long long acked, int ms,
                           bool& at_once)
{
    // Matches a reply such as "N12 ok": group 1 is the frame index, group 2 the verdict. Being
    // static, it is compiled once.
    static const boost::regex ack("N(\\d+)\\s+(ok|error|cancel)");
    int resends = 0;
    int reconnects = 0;
    char text[160];
    auto again = [&] {
        std::snprintf(text, sizeof text, "send %u again", index);
        log_msg(tag_v1, text);
    };
    // A pause and a new connection; 0 to try again, else the upload's result.
    auto reconnect_after_pause = [&](int fail) {
        if (reconnects >= times.max_reconnects)
            return fail;
        if (!pause(times.reconnect_pause_ms))
            return static_cast<int>(COM_CANCELED);
        if (reconnect(times.reconnect_ms) != COM_OK)
            return static_cast<int>(COM_UNKNOWN);
        ++reconnects;
        return static_cast<int>(COM_OK);
    };
    auto fail = [&](int code) {
        // Only the caller's abort goes on to M29; every other end is at once.
        at_once = code != COM_CANCELED;
        return code;
    };
    for (;;) {
        int w = sock >= 0 ? detail::wait_fd(sock, POLLOUT, times.frame_wait_ms) : COM_UNKNOWN;
        if (w != COM_OK) {
            log_msg(tag_v1, w == COM_TIMEOUT ? "wait send data timeout" : "select failed");
            int r = reconnect_after_pause(w == COM_TIMEOUT ? COM_TIMEOUT : COM_UNKNOWN);
            if (r != COM_OK)
                return fail(r);
            continue;
        }
        int error = 0;
        if (send_all(frame, frame_size, times.frame_wait_ms, nullptr, error) != COM_OK) {
            std::snprintf(text, sizeof text, "%s, send size: %lld", std::strerror(error), acked);
            log_msg(tag_v1, text);
            // The peer has dropped the connection, so a resend needs a new one first. This counts
            // as a reconnect and, below, as a resend too.
            if (error == ECONNRESET || error == EPIPE) {
                if (reconnects >= times.max_reconnects || reconnect(times.reconnect_ms) != COM_OK)
                    return fail(COM_UNKNOWN);
                ++reconnects;
            }
            // Resends 0, 1 and 2 pass, which allows three per frame, shared with acknowledgement
            // timeouts and rejected replies.
            if (resends <= 2) {
                if (!pause(times.resend_pause_ms))
                    return fail(COM_CANCELED);
                again();
                ++resends;
                continue;
            }
        }
        // An acknowledgement may already be buffered with an earlier line.
        if (buffer_empty()) {
            w = sock >= 0 ? detail::wait_fd(sock, POLLIN, times.frame_wait_ms) : COM_UNKNOWN;
            // This retry is bounded by max_reconnects and leaves resends unchanged.
            if (w == COM_UNKNOWN) {
                log_msg(tag_v1, "select failed");
                int r = reconnect_after_pause(COM_UNKNOWN);
                if (r != COM_OK)
                    return fail(r);
                again();
                continue;
            }
            if (w == COM_TIMEOUT) {
                log_msg(tag_v1, "wait for ack timeout");
                if (resends > 2)
                    return fail(COM_TIMEOUT);
                again();
                ++resends;
                continue;
            }
        }
        char line[reply_cap];
        int r = read_reply(line, ms);
        if (r != COM_OK) {
            log_msg(tag_v1, "recv data send ack failed");
            // Set directly instead of through fail, so the close is skipped whatever code r holds.
            at_once = true;
            return r;
        }
        boost::cmatch m;
        const bool matched = boost::regex_search(line, m, ack);
        // An answer for another frame counts as a rejection: "N4 ok" while frame 5 is pending
        // causes a resend, and so would "N4 cancel".
        if (!matched || std::strtoul(m[1].first, nullptr, 10) != index || m[2] == "error") {
            if (resends > 2)
                return fail(COM_UNKNOWN);
            again();
            ++resends;
            continue;
        }
        if (m[2] == "cancel") {
            log_msg(tag_v1, "canceled by the printer");
            // The code is the same as for the caller's abort, but at_once keeps upload_end from
            // following a cancel that came from the printer.
            at_once = true;
            return COM_CANCELED;
        }
        return COM_OK;
    }
}

// Sends the blocks back to back with no header and no reply, so progress counts bytes handed to
// the socket, not bytes the printer confirmed.
int ComWifi::data_v2(FileHandle& file, long long size, progress_cb progress, void* user,
                     int scale, bool& at_once)
{
    detail::ProgressMeter meter(progress, user, scale, size);
    std::unique_ptr<char[]> block(new char[block_size]);
    long long sent = 0;
    for (;;) {
        int n = 0;
        int r = next_block(file, size, sent, block.get(), n, tag_v2);
        if (r != COM_OK || n == 0)
            return r;
        int error = 0;
        // Without a socket, error stays 0, which the branch below logs as "select failed".
        r = sock >= 0 ? send_all(block.get(), n, times.frame_wait_ms, nullptr, error) : COM_UNKNOWN;
        if (r != COM_OK) {
            char text[160];
            if (r == COM_TIMEOUT)
                std::snprintf(text, sizeof text, "select timeout");
            else if (error == 0)
                std::snprintf(text, sizeof text, "select failed");
            else
                std::snprintf(text, sizeof text, "%s, send size: %lld", std::strerror(error), sent);
            log_msg(tag_v2, text);
            at_once = true;
            return r;
        }
        sent += n;
        meter.sent(sent);
    }
}

} // namespace com
