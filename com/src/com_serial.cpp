/*
 * Talks to a printer over a serial line. connect opens and configures the device and can then take
 * control with an ~M601 exchange; a negative descriptor means closed. com_readline goes through
 * the base class buffer, which calls back into receive_some, while com_read reads the descriptor
 * directly, so bytes already buffered for lines are not seen by it. The descriptor is
 * non-blocking, and waiting is done before the read or write.
 */
#include "com/com_serial.h"

#include "fd_wait.h"
#include "log_tags.h"
#include "deadline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace com {

namespace {

using detail::tag_clear;
using detail::tag_read;
using detail::tag_readline;
using detail::tag_write;

// What a read on a terminal device gives after the hardware has been unplugged; com_read reports
// it as COM_DISCONNECTED and not as a general failure.
bool device_gone(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

} // namespace

ComSerial::ComSerial(const std::string& path_, const std::string& log_dir, bool log)
    : Com(log_dir, log), path(path_)
{
}

ComSerial::~ComSerial() { close_port(); }

// May be called on a closed port. The buffer goes too, so that bytes of this session are not taken
// for replies in the next.
void ComSerial::close_port()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    empty_buffer();
}

// On an open port it returns COM_OK at once, without a new control exchange. ms applies to each
// step of that exchange and not to their sum. Each failure closes the port again, so a failed call
// can simply be repeated.
int ComSerial::connect(int ms, bool take_control, bool)
{
    if (descriptor >= 0)
        return COM_OK;
    std::printf("com dev: %s\n", path.c_str());
    // O_NOCTTY keeps the line from becoming the controlling terminal of the process, and
    // O_NONBLOCK keeps open from waiting for a carrier signal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::printf("open com dev: %s failed: %s\n", path.c_str(), std::strerror(errno));
        return COM_CONNECT;
    }
    std::printf("open com: %s success\n", path.c_str());
    if (tcgetattr(fd, &tty_saved) != 0) {
        std::printf("get com dev: %s attr failed: %s\n", path.c_str(), std::strerror(errno));
        ::close(fd);
        return COM_CONNECT;
    }
    tty = tty_saved;
    // Raw: the printer must get exactly the command bytes, and nothing it
    // sends may be echoed back or have its line ends translated.
    cfmakeraw(&tty);
    // Clears whole fields before setting them, which leaves 8 data bits, no parity and one stop
    // bit, with RTS/CTS flow control. CLOCAL ignores the modem status lines, and HUPCL lowers them
    // on the last close.
    tty.c_cflag &= ~(CSIZE | CSTOPB | CREAD | PARENB | HUPCL | CLOCAL | CRTSCTS);
    tty.c_cflag |= CS8 | CREAD | HUPCL | CLOCAL | CRTSCTS;
    tty.c_cc[VMIN] = 1;
    tty.c_cc[VTIME] = 10;
    cfsetispeed(&tty, B115200);
    cfsetospeed(&tty, B115200);
    if (tcsetattr(fd, TCSANOW, &tty) != 0) {
        std::printf("set com dev: %s attr failed: %s\n", path.c_str(), std::strerror(errno));
        ::close(fd);
        return COM_CONNECT;
    }
    // The descriptor stays non-blocking: every read and write waits with poll
    // under its own limit, so a stalled line cannot block past it.
    descriptor = fd;
    if (!take_control)
        return COM_OK;
    // 10 is the length of the command with its CR and LF, and must change along with the text.
    if (write_line("~M601 S0\r\n", 10, ms) != COM_OK) {
        close_port();
        return COM_CONNECT;
    }
    // The replies must come in this order and match in full; another text or a time-out gives
    // COM_CMD_FAILURE.
    const char* const expected[] = {"CMD M601 Received.", "Control Success.", "ok"};
    for (const char* want : expected) {
        char reply[reply_cap];
        if (read_reply(reply, ms) != COM_OK || std::strcmp(reply, want) != 0) {
            close_port();
            return COM_CMD_FAILURE;
        }
    }
    return COM_OK;
}

int ComSerial::disconnect()
{
    close_port();
    return COM_OK;
}

int ComSerial::get_com_stat() { return descriptor >= 0 ? 0 : 1; }

// Writes all of data or fails. ms limits each wait for room, so a slow line may take longer in
// total. written is set only at the end: after a failure it is 0 even if some bytes have already
// gone out.
int ComSerial::com_write(const char* data, int len, int& written, int ms)
{
    written = 0;
    if (descriptor < 0) {
        log_msg(tag_write, "com is not opened");
        return COM_UNKNOWN;
    }
    if (len < 1)
        return COM_OK;
    int done = 0;
    while (done < len) {
        int w = detail::wait_fd(descriptor, POLLOUT, ms);
        if (w == COM_TIMEOUT) {
            log_msg(tag_write, "timeout");
            return w;
        }
        if (w != COM_OK) {
            log_msg(tag_write, ("selecet com failed: " + std::string(std::strerror(errno))).c_str());
            return COM_UNKNOWN;
        }
        // A write may take only part: if 60 of 100 bytes go out, the next round sends 40 from
        // offset 60.
        ssize_t n = ::write(descriptor, data + done, static_cast<size_t>(len - done));
        if (n < 0) {
            // Room reported by the wait can be gone again by now; nothing was sent, so the same
            // bytes are tried again.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            log_msg(tag_write, ("write com failed: " + std::string(std::strerror(errno))).c_str());
            return COM_UNKNOWN;
        }
        log_bytes(tag_write, data + done, static_cast<int>(n));
        done += static_cast<int>(n);
    }
    written = len;
    return COM_OK;
}

// Reads once and returns what is there, which may be less than size. With ms of 0 or less it does
// not wait, and an empty line gives COM_TIMEOUT at once. size must be positive, since a read of
// zero bytes returns 0 and is taken for a lost device.
int ComSerial::com_read(char* data, int size, int& len, int ms)
{
    len = 0;
    if (descriptor < 0) {
        log_msg(tag_read, "com is not opened");
        return COM_UNKNOWN;
    }
    if (ms > 0) {
        int w = detail::wait_fd(descriptor, POLLIN, ms);
        if (w == COM_TIMEOUT) {
            log_msg(tag_read, "timeout");
            return w;
        }
        if (w != COM_OK) {
            log_msg(tag_read, ("select com failed: " + std::string(std::strerror(errno))).c_str());
            return COM_UNKNOWN;
        }
    }
    ssize_t n = ::read(descriptor, data, static_cast<size_t>(size > 0 ? size : 0));
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        log_msg(tag_read, "timeout");
        return COM_TIMEOUT;
    }
    if (n == 0 || (n < 0 && device_gone(errno))) {
        log_msg(tag_read, "device gone");
        return COM_DISCONNECTED;
    }
    if (n < 0) {
        log_msg(tag_read, ("read com failed: " + std::string(std::strerror(errno))).c_str());
        return COM_UNKNOWN;
    }
    len = static_cast<int>(n);
    log_bytes(tag_read, data, len);
    return COM_OK;
}

int ComSerial::receive_some(char* dst, int cap, int& got, int ms)
{
    // Indexed by the io_fail value, so the order must follow that enum.
    static const char* const why_text[] = {"", "timeout", "selecet com failed", "device gone",
                                           "recv failure"};
    detail::io_fail why = detail::io_fail::none;
    int r = detail::read_ready(descriptor, false, dst, cap, got, ms, why);
    if (r != COM_OK)
        log_msg(tag_readline, why_text[static_cast<int>(why)]);
    return r;
}

int ComSerial::com_readline(char* line, int size, int& len, int ms)
{
    if (descriptor < 0) {
        log_msg(tag_readline, "invalid socket");
        return COM_UNKNOWN;
    }
    return buffered_readline(line, size, len, ms, tag_readline);
}

int ComSerial::com_send_file(const std::string&, const std::string&, progress_cb, void*, int,
                             const std::string&, int)
{
    log_msg("com_send_file: ", "a serial line carries no upload");
    return COM_UNKNOWN;
}

// Discards input until none has come for ms, so COM_TIMEOUT is the normal ending and COM_OK is
// never returned. The limit starts anew with each wait, so a device that keeps sending keeps this
// call running.
int ComSerial::com_clear_buffer(int ms)
{
    empty_buffer();
    if (descriptor < 0) {
        log_msg(tag_clear, "com is not opened");
        return COM_UNKNOWN;
    }
    char scratch[4096];
    for (;;) {
        int w = detail::wait_fd(descriptor, POLLIN, ms);
        if (w == COM_TIMEOUT) {
            log_msg(tag_clear, "timeout"); // the line has gone quiet
            return w;
        }
        if (w != COM_OK) {
            log_msg(tag_clear, ("selecet com failed: " + std::string(std::strerror(errno))).c_str());
            return COM_UNKNOWN;
        }
        ssize_t n = ::read(descriptor, scratch, sizeof scratch);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0) {
            log_msg(tag_clear, "read failure");
            return COM_UNKNOWN;
        }
        log_bytes(tag_clear, scratch, static_cast<int>(n));
    }
}

} // namespace com
