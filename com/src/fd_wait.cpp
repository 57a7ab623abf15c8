/*
 * Waits on and reads from descriptors under one overall time limit, turning system results into
 * the library's codes. read_ready builds on wait_fd and hands it only the time left, so repeated
 * interruptions or empty wake-ups cannot stretch the limit.
 */
#include "fd_wait.h"

#include "com/com_errno.h"
#include "deadline.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace com {
namespace detail {

int wait_fd(int fd, short events, int ms)
{
    if (fd < 0) { // poll would skip it and wait out the whole limit
        errno = EBADF;
        return COM_UNKNOWN;
    }
    Deadline deadline(ms);
    for (;;) {
        pollfd p{fd, events, 0};
        // left() uses 0 for no limit, but poll would return at once on 0 and needs a negative
        // value to wait forever.
        const int left = deadline.left();
        int r = ::poll(&p, 1, left == 0 ? -1 : left);
        if (r > 0) {
            if (p.revents & POLLNVAL) {
                errno = EBADF;
                return COM_UNKNOWN;
            }
            return COM_OK;
        }
        // An interrupted wait falls through to the deadline check and then polls again.
        if (r < 0 && errno != EINTR)
            return COM_UNKNOWN;
        if (deadline.expired())
            return COM_TIMEOUT;
    }
}

int read_ready(int fd, bool socket, char* dst, int cap, int& got, int ms, io_fail& why)
{
    Deadline deadline(ms);
    for (;;) {
        int w = wait_fd(fd, POLLIN, deadline.left());
        if (w != COM_OK) {
            why = w == COM_TIMEOUT ? io_fail::timeout : io_fail::wait;
            return w;
        }
        // MSG_DONTWAIT keeps recv from blocking if the data is gone after poll reported it; the
        // resulting EAGAIN leads to another wait.
        ssize_t n = socket ? ::recv(fd, dst, static_cast<size_t>(cap), MSG_DONTWAIT)
                           : ::read(fd, dst, static_cast<size_t>(cap));
        if (n > 0) {
            got = static_cast<int>(n);
            why = io_fail::none;
            return COM_OK;
        }
        // End of stream does not set errno, so an old value must not be taken for this read's
        // error.
        const int err = n == 0 ? 0 : errno;
        if (n == 0 || err == ECONNRESET || err == EPIPE || err == EIO || err == ENXIO || err == ENODEV) {
            why = io_fail::gone;
            return COM_DISCONNECTED;
        }
        if (err != EINTR && err != EAGAIN && err != EWOULDBLOCK) {
            why = io_fail::read;
            return COM_UNKNOWN;
        }
        if (deadline.expired()) {
            why = io_fail::timeout;
            return COM_TIMEOUT;
        }
    }
}

} // namespace detail
} // namespace com
