/*
 * Talks to a printer over a TCP connection to one IPv4 address and port. connect opens the socket,
 * takes control with M601 if asked, then queries the machine data and keeps it; disconnect gives
 * control back with M602. Reads and writes share one descriptor, sock, where -1 means closed, and
 * a receive buffer that close_socket empties along with it. The socket is non-blocking, so waits
 * go through helpers with a time limit, and failures come back as status codes.
 */
#include "com/com_wifi.h"

#include "fd_wait.h"
#include "log_tags.h"
#include "deadline.h"

#include <arpa/inet.h>
#include <boost/regex.hpp>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace com {

namespace {

using detail::tag_clear;
using detail::tag_read;
using detail::tag_readline;
using detail::tag_write;
const char* const tag_connect = "connect: ";
const char* const tag_reconnect = "reconnect: ";

} // namespace

ComWifi::ComWifi(std::string ip_, unsigned short port_, std::string log_dir, bool log)
    : Com(log_dir, log), ip(std::move(ip_)), port(port_)
{
}

ComWifi::~ComWifi()
{
    // Sends M602 so that the printer gets its release. After a completed disconnect sock is
    // already -1, and the close_socket below finds no descriptor to close.
    quietly([this] { disconnect(); });
    close_socket();
}

void ComWifi::close_socket()
{
    if (sock >= 0)
        ::close(sock);
    // Reset so that a second call cannot close a number the system has since given to another
    // file.
    sock = -1;
    // Bytes of a closed connection must not be read as replies on the next.
    empty_buffer();
}

// Works on a local fd and assigns sock only when every step has succeeded; each failure after
// socket() closes fd. Callers run close_socket first, since the assignment would otherwise drop an
// open descriptor.
int ComWifi::open_socket(int ms, const char* tag)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        log_msg(tag, "invalid address");
        return note_transport(COM_CONNECT, EINVAL);
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        log_msg(tag, "socket failed");
        return note_transport(COM_CONNECT, errno);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int err = errno;
        if (err == EINPROGRESS || err == EINTR) {
            int w = detail::wait_fd(fd, POLLOUT, ms);
            if (w != COM_OK) {
                // errno is copied before logging and close, which may change it.
                const int wait_error = w == COM_TIMEOUT ? ETIMEDOUT : errno;
                log_msg(tag, w == COM_TIMEOUT ? "connect timeout" : "connect failed");
                ::close(fd);
                return note_transport(w, wait_error);
            }
            socklen_t len = sizeof err;
            // Writable means only that the attempt has ended. SO_ERROR tells how: it replaces
            // EINPROGRESS in err with 0 on success or with a code such as ECONNREFUSED.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
        }
        if (err != 0) {
            log_msg(tag, ("getsockopt get error: " + std::to_string(err)).c_str());
            ::close(fd);
            return note_transport(COM_TIMEOUT, err);
        }
    }
    // The socket stays non-blocking: every wait has its own limit.
    int one = 1;
    int sndbuf = 8192;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf) != 0) {
        const int err = errno;
        log_msg(tag, "setsockopt failed");
        ::close(fd);
        return note_transport(COM_CONNECT, err);
    }
    sock = fd;
    failure = failure_info();
    return COM_OK;
}

// Expects three lines in order: the receipt, the result and ok. The result is either "Control
// Success." or a form with a version, so "Control Success V1.5" stores "1.5" in proto_version.
int ComWifi::take_control()
{
    static const boost::regex version("^Control Success V(\\d+.\\d+)");
    // Every failure gives 13; what went wrong is noted for the message.
    if (write_line("~M601 S1\r\n", 10, 1000) != COM_OK)
        return COM_CMD_FAILURE;
    char reply[reply_cap];
    if (read_reply(reply, 1000) != COM_OK)
        return COM_CMD_FAILURE;
    if (std::strcmp(reply, "CMD M601 Received.") != 0)
        return note_unexpected();
    if (read_reply(reply, 1000) != COM_OK)
        return COM_CMD_FAILURE;
    if (std::strcmp(reply, "Control failed.") == 0)
        return note_failure(COM_OCCUPIED);
    if (std::strcmp(reply, "Control Success.") != 0) {
        boost::cmatch m;
        if (!boost::regex_search(reply, m, version))
            return note_unexpected();
        proto_version = m[1].str();
    }
    if (read_reply(reply, 1000) != COM_OK)
        return COM_CMD_FAILURE;
    if (std::strcmp(reply, "ok") != 0)
        return note_unexpected();
    return COM_OK;
}

// Every failure leaves the socket closed. The machine data goes into locals first, so a failed
// query or a wrong printer does not overwrite what the last successful connect stored.
int ComWifi::connect(int ms, bool control, bool check_mac)
{
    close_socket();
    int r = open_socket(ms, tag_connect);
    if (r != COM_OK)
        return r;
    if (control && (r = take_control()) != COM_OK) {
        close_socket();
        return r;
    }
    std::string type, name, fw, sn, mac;
    float x = 0, y = 0, z = 0;
    int tools = 0;
    if (get_machine_info(type, name, fw, sn, x, y, z, tools, mac, 1000) != COM_OK) {
        close_socket();
        return COM_CMD_FAILURE;
    }
    if (check_mac && !mac_address.empty() && mac_address != mac) {
        log_msg(tag_connect, "another printer answers at this address");
        close_socket();
        return COM_CMD_FAILURE;
    }
    machine_type = type;
    machine_name = name;
    firmware = fw;
    serial_number = sn;
    tool_count = tools;
    mac_address = mac;
    return COM_OK;
}

// Stops reading at the first failure or unexpected line, but closes the socket in any case and
// returns that first error. An already closed socket counts as success.
int ComWifi::disconnect()
{
    if (sock < 0)
        return COM_OK;
    int r = write_line("~M602\r\n", 7, 1000);
    const char* const expected[] = {"CMD M602 Received.", "Control Release.", "ok"};
    for (int i = 0; r == COM_OK && i < 3; ++i) {
        char reply[reply_cap];
        r = read_reply(reply, 1000);
        if (r == COM_OK && std::strcmp(reply, expected[i]) != 0)
            r = COM_CMD_FAILURE;
    }
    close_socket();
    return r;
}

int ComWifi::get_com_stat() { return sock >= 0 ? 0 : 1; }

// wait_ms limits each wait, not the whole transfer, because a send may take only part of the data
// and the loop then waits again. error stays 0 when the wait failed and holds errno when send did,
// which lets com_write log the right cause.
int ComWifi::send_all(const char* data, int len, int wait_ms, const char* tag, int& error)
{
    int sent = 0;
    error = 0;
    while (sent < len) {
        int w = detail::wait_fd(sock, POLLOUT, wait_ms);
        if (w != COM_OK) {
            error = 0; // the wait failed, not the send
            return w;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it
        // SIGPIPE would by default end the process.
        ssize_t n = ::send(sock, data + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            error = errno;
            return COM_UNKNOWN;
        }
        if (tag)
            log_bytes(tag, data + sent, static_cast<int>(n));
        sent += static_cast<int>(n);
    }
    return COM_OK;
}

int ComWifi::com_write(const char* data, int len, int& written, int ms)
{
    if (sock < 0) {
        log_msg(tag_write, "invalid socket");
        return COM_UNKNOWN;
    }
    if (len < 1) {
        written = 0;
        return COM_OK;
    }
    int error = 0;
    int r = send_all(data, len, ms, tag_write, error);
    if (r == COM_TIMEOUT) {
        log_msg(tag_write, "timeout");
        return r;
    }
    if (r != COM_OK) {
        log_msg(tag_write, error == 0 ? "selecet socket failure" : "send failure");
        return COM_UNKNOWN;
    }
    written = len;
    return COM_OK;
}

int ComWifi::recv_into(char* dst, int cap, int& got, int ms, const char* tag)
{
    // Indexed by the value of io_fail, so the order must follow that enum.
    static const char* const why_text[] = {"", "timeout", "selecet socket failure",
                                           "connection closed by the printer", "recv failure"};
    detail::io_fail why = detail::io_fail::none;
    int r = detail::read_ready(sock, true, dst, cap, got, ms, why);
    if (r != COM_OK)
        log_msg(tag, why_text[static_cast<int>(why)]);
    return r;
}

int ComWifi::receive_some(char* dst, int cap, int& got, int ms)
{
    return recv_into(dst, cap, got, ms, tag_readline);
}

int ComWifi::com_readline(char* line, int size, int& len, int ms)
{
    if (sock < 0) {
        log_msg(tag_readline, "invalid socket");
        return COM_UNKNOWN;
    }
    return buffered_readline(line, size, len, ms, tag_readline);
}

// Takes bytes already held in the buffer first, then reads the socket until size bytes are there.
// With 10 bytes held and size 16, 10 are copied and 6 come from the socket; with size 4, the other
// 6 stay buffered. One deadline covers all the socket reads, and after a timeout len still counts
// the bytes stored.
int ComWifi::com_read(char* data, int size, int& len, int ms)
{
    if (sock < 0) {
        log_msg(tag_read, "invalid socket");
        return COM_UNKNOWN;
    }
    len = 0;
    if (size < 1)
        return COM_OK;
    const unsigned held = data_len - read_pos;
    const unsigned take = held < static_cast<unsigned>(size) ? held : static_cast<unsigned>(size);
    if (take) {
        std::memcpy(data, recv_buf.get() + read_pos, take);
        read_pos += take;
        if (read_pos >= data_len)
            empty_buffer();
        len = static_cast<int>(take);
    }
    detail::Deadline deadline(ms);
    while (len < size) {
        if (deadline.expired()) {
            log_msg(tag_read, "timeout");
            return COM_TIMEOUT;
        }
        int got = 0;
        int r = recv_into(data + len, size - len, got, deadline.left(), tag_read);
        if (r != COM_OK)
            return r;
        len += got;
    }
    return COM_OK;
}

int ComWifi::com_clear_buffer(int ms)
{
    if (sock < 0) {
        log_msg(tag_clear, "invalid socket");
        return COM_UNKNOWN;
    }
    empty_buffer();
    char scratch[4096];
    int got = 0;
    int r = recv_into(scratch, sizeof scratch, got, ms, tag_clear);
    if (r == COM_OK)
        log_bytes(tag_clear, scratch, got);
    return r;
}

// Only replaces the socket: M601 is not sent and the machine data is not asked for again, unlike
// in connect.
int ComWifi::reconnect(int ms)
{
    log_msg(tag_reconnect, "connect again");
    close_socket();
    return open_socket(ms, tag_reconnect);
}

} // namespace com
