#pragma once

namespace com {
namespace detail {

// Waits until fd is ready for events (POLLIN / POLLOUT) within ms (0 or
// less: no limit). Interrupted waits resume with the time left. An error or
// hang-up counts as ready, so that the next read or write reports it.
// 0 ready, 9 time-out, 1 failure (errno kept).
int wait_fd(int fd, short events, int ms);

// Why read_ready failed, for the transport's own log line.
enum class io_fail { none, timeout, wait, gone, read };

// Waits within ms until fd is readable and reads once into dst (recv for a
// socket). 0 with got > 0; 9 time-out; 10 the peer or device is gone
// (end of stream, reset, hang-up); 1 failure.
int read_ready(int fd, bool socket, char* dst, int cap, int& got, int ms, io_fail& why);

} // namespace detail
} // namespace com
