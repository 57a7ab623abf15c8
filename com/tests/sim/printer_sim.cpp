/*
 * Simulates a printer's command and upload protocol over TCP, over a descriptor handed in, or over
 * in-memory links, with faults that tests can switch on. Each descriptor session has a worker in
 * serve(), which reads bytes and lets take_input() split them by mode into command lines, framed
 * blocks or raw data; links are driven by the caller's thread instead. Uploads, control, faults
 * and recordings are shared by all sessions under mu. Replies are built under that lock but sent
 * after releasing it, because say() and write_raw() lock mu themselves.
 */
#include "sim/printer_sim.h"

#include "sim/netns.h"

#include <arpa/inet.h>
#include <boost/regex.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace sim {

namespace {

long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Reads four bytes, high byte first; at + 4 must not pass the end of s.
uint32_t be32(const std::string& s, size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// 16 header bytes followed by a payload area of 4096 bytes.
constexpr size_t frame_size = 4112;

} // namespace

// State of one connection. The thread serving it uses these fields without a lock, while the
// string behind out is guarded by mu.
struct PrinterSim::Session {
    int fd;
    // False for an attached descriptor, which is used with read and write and is not closed by
    // serve().
    bool socket;
    int id;
    bool resumed = false;
    bool closing = false;
    // CMD expects lines ending in a line feed, DATA1 blocks of frame_size bytes, DATA2 raw bytes
    // counted against the announced size.
    enum { CMD, DATA1, DATA2 } mode = CMD;
    // Replaced by the version in the M601 S1 reply; M28 uses it to choose between framed and raw
    // upload.
    std::string version = "1.0";
    std::string* out = nullptr; // replies collect here instead of going to fd
    bool split_data = false;    // upload data comes on its own channel
};

// A session without descriptor or thread: in holds an unfinished command line, out the replies not
// yet collected. s.out points into this object, so it must stay at one address and is kept behind
// a unique_ptr.
struct PrinterSim::Link {
    Session s;
    std::string in;
    std::string out;
};

PrinterSim::PrinterSim() = default;

PrinterSim::~PrinterSim() { stop(); }

int PrinterSim::listen() { return listen_on(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "127.0.0.1"); }

int PrinterSim::listen_in(const std::string& netns, const std::string& ip)
{
    // A socket belongs to the namespace it was made in, whoever serves it.
    int fd = -1;
    // A short-lived thread enters the namespace so that the caller does not change its own. The
    // join makes fd ready to read; it stays -1 on failure, which listen_on() turns into port 0.
    std::thread maker([&] {
        if (enter_netns(netns))
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    });
    maker.join();
    return listen_on(fd, ip);
}

// Takes over fd and closes it on failure. Returns the port chosen by the kernel, or 0 if any step
// failed.
int PrinterSim::listen_on(int fd, const std::string& ip)
{
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 8) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return 0;
    }
    listen_fd = fd;
    acceptor = std::thread([this] { accept_loop(); });
    return ntohs(a.sin_port);
}

// Serves a descriptor that is already open; closing it remains the caller's task. The session is
// counted before its thread starts, so sessions() includes it as soon as this returns.
void PrinterSim::attach(int fd)
{
    std::lock_guard<std::mutex> lock(mu);
    const int id = ++session_count;
    ++open_count;
    workers.emplace_back([this, fd, id] { serve(fd, false, id); });
}

int PrinterSim::open_link()
{
    std::lock_guard<std::mutex> lock(mu);
    const int id = ++session_count;
    ++open_count;
    std::unique_ptr<Link> l(new Link{Session{-1, false, id}, {}, {}});
    l->s.out = &l->out;
    l->s.split_data = true;
    links[id] = std::move(l);
    return id;
}

// The lock ends with this call, so the pointer is good only until close_link() erases the entry. A
// link must not be closed while another call is using it.
PrinterSim::Link* PrinterSim::find_link(int id)
{
    std::lock_guard<std::mutex> lock(mu);
    auto it = links.find(id);
    return it == links.end() ? nullptr : it->second.get();
}

void PrinterSim::link_command(int id, const std::string& bytes)
{
    Link* l = find_link(id);
    if (!l || l->s.closing)
        return;
    // Bytes may arrive in any portions: "~M1" and then "15\r\n" run one M115. An unfinished line
    // waits here for the next call.
    l->in += bytes;
    while (!l->s.closing && next_command(l->s, l->in)) {
    }
}

void PrinterSim::link_data(int id, const std::string& bytes)
{
    Link* l = find_link(id);
    if (!l || l->s.closing)
        return;
    // take_data() erases what it uses, hence the copy. Bytes beyond the announced size, or sent
    // with no upload open, are dropped with it.
    std::string in = bytes;
    take_data(l->s, in);
}

std::string PrinterSim::link_take_output(int id, size_t max)
{
    // Looked up before locking, because find_link() takes mu itself and a std::mutex cannot be
    // locked twice by one thread.
    Link* l = find_link(id);
    std::lock_guard<std::mutex> lock(mu);
    if (!l)
        return std::string();
    std::string head = l->out.substr(0, max);
    l->out.erase(0, head.size());
    return head;
}

bool PrinterSim::link_closed(int id)
{
    Link* l = find_link(id);
    // An unknown or already erased id counts as closed.
    return !l || l->s.closing;
}

void PrinterSim::close_link(int id)
{
    std::lock_guard<std::mutex> lock(mu);
    auto it = links.find(id);
    if (it == links.end())
        return;
    // Frees the control, or later M601 requests from other sessions would be refused.
    if (controller == id)
        controller = -1;
    --open_count;
    links.erase(it);
}

// The order matters: the acceptor uses listen_fd and adds workers, so it must end before the
// descriptor is closed and the workers are collected. A second call finds nothing left to join or
// close.
void PrinterSim::stop()
{
    stopping = true;
    if (acceptor.joinable())
        acceptor.join();
    if (listen_fd >= 0)
        ::close(listen_fd);
    listen_fd = -1;
    std::vector<std::thread> all;
    {
        std::lock_guard<std::mutex> lock(mu);
        // Joined outside the lock, because each worker needs mu for its last steps in serve().
        all.swap(workers);
    }
    for (std::thread& t : all)
        t.join();
}

void PrinterSim::accept_loop()
{
    while (!stopping) {
        pollfd p{listen_fd, POLLIN, 0};
        // The timeout makes the thread look at stopping at least every 20 ms while no client
        // connects.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Without this, small writes could be merged, which would defeat the byte_segments fault.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A small receive queue keeps little data in flight, so that a slow
        // reader sees the pause before a closing command.
        int rcvbuf = 16384;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        std::lock_guard<std::mutex> lock(mu);
        const int id = ++session_count;
        ++open_count;
        workers.emplace_back([this, fd, id] { serve(fd, true, id); });
    }
}

void PrinterSim::set_faults(const Faults& f)
{
    std::lock_guard<std::mutex> lock(mu);
    faults = f;
    // Progress of the previous faults is forgotten, so a new set can reject and reset again from
    // the start.
    rejected = 0;
    reset_done = false;
}

void PrinterSim::set_identity(const Identity& id)
{
    std::lock_guard<std::mutex> lock(mu);
    identity = id;
}

void PrinterSim::set_print_on_select(bool on)
{
    std::lock_guard<std::mutex> lock(mu);
    print_on_select = on;
}

void PrinterSim::set_print_progress(int done, int total)
{
    std::lock_guard<std::mutex> lock(mu);
    progress_done = done;
    progress_total = total;
}

bool PrinterSim::holding() { return held.load(); }

// Lets the workers waiting in serve() go on reading.
void PrinterSim::release_hold() { held.store(false); }

std::string PrinterSim::printing()
{
    std::lock_guard<std::mutex> lock(mu);
    return printing_file;
}

// code is given without the tilde, such as "M115". raw goes out exactly as given, line ends
// included, and replaces the built-in handling along with its effects on the printer's state.
void PrinterSim::set_reply(const std::string& code, const std::string& raw)
{
    std::lock_guard<std::mutex> lock(mu);
    replies[code] = raw;
}

void PrinterSim::clear_replies()
{
    std::lock_guard<std::mutex> lock(mu);
    replies.clear();
}

std::string PrinterSim::received()
{
    std::lock_guard<std::mutex> lock(mu);
    return rx;
}

std::string PrinterSim::take_received()
{
    std::lock_guard<std::mutex> lock(mu);
    std::string out;
    out.swap(rx);
    // Emptied together with line_ms, since timed_commands() pairs the two by index.
    lines.clear();
    line_ms.clear();
    return out;
}

std::vector<std::string> PrinterSim::commands()
{
    std::lock_guard<std::mutex> lock(mu);
    return lines;
}

std::vector<Received> PrinterSim::timed_commands()
{
    std::lock_guard<std::mutex> lock(mu);
    std::vector<Received> out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        out.push_back(Received{lines[i], line_ms[i]});
    return out;
}

std::vector<Upload> PrinterSim::uploads()
{
    std::lock_guard<std::mutex> lock(mu);
    return all_uploads;
}

std::vector<std::string> PrinterSim::selected()
{
    std::lock_guard<std::mutex> lock(mu);
    return m23;
}

std::string PrinterSim::printer_name()
{
    std::lock_guard<std::mutex> lock(mu);
    return identity.name;
}

int PrinterSim::sessions()
{
    std::lock_guard<std::mutex> lock(mu);
    return session_count;
}

int PrinterSim::open_sessions()
{
    std::lock_guard<std::mutex> lock(mu);
    return open_count;
}

// Must be called without mu, which it locks itself. A failed write marks the session as closing,
// so callers need no return value.
void PrinterSim::write_raw(Session& s, const std::string& bytes)
{
    if (s.out) {
        std::lock_guard<std::mutex> lock(mu);
        s.out->append(bytes);
        return;
    }
    bool segments;
    {
        std::lock_guard<std::mutex> lock(mu);
        segments = faults.byte_segments;
    }
    // With segments on, "ok\r\n" becomes four writes with a short pause after each.
    const size_t step = segments ? 1 : bytes.size();
    for (size_t at = 0; at < bytes.size() && !s.closing; at += step) {
        const size_t n = std::min(step, bytes.size() - at);
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        ssize_t w = s.socket ? ::send(s.fd, bytes.data() + at, n, MSG_NOSIGNAL)
                             : ::write(s.fd, bytes.data() + at, n);
        if (w < 0) {
            s.closing = true;
            return;
        }
        if (segments)
            sleep_ms(1);
    }
}

void PrinterSim::say(Session& s, const std::vector<std::string>& out)
{
    int delay;
    {
        std::lock_guard<std::mutex> lock(mu);
        delay = faults.line_delay_ms;
    }
    if (delay == 0) {
        // Lines written together, as a printer answering at once would.
        std::string all;
        for (const std::string& l : out)
            all += l + "\r\n";
        write_raw(s, all);
        return;
    }
    // With a delay, each line is sent by itself, so a reader may see the acknowledgement well
    // before the final "ok".
    for (const std::string& l : out) {
        sleep_ms(delay);
        write_raw(s, l + "\r\n");
    }
}

void PrinterSim::end_session(Session& s, bool reset)
{
    if (s.socket && reset) {
        // Lingering for zero seconds makes the later close() send a reset and discard unsent data.
        // The descriptor itself is closed at the end of serve().
        linger lg{1, 0};
        setsockopt(s.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    s.closing = true;
}

void PrinterSim::serve(int fd, bool socket, int id)
{
    Session s{fd, socket, id};
    {
        std::lock_guard<std::mutex> lock(mu);
        // upload_active is set only after an upload has been stored, so back() is valid here. Raw
        // uploads, stream 2, are not resumed.
        if (upload_active && socket && all_uploads.back().stream == 1) {
            // A reconnection in the middle of a framed upload goes on with its data.
            s.resumed = true;
            s.mode = Session::DATA1;
            if (faults.reset_resumed)
                s.closing = true;
        }
    }
    // The read loop below is then skipped, and the close at the end resets the connection.
    if (s.closing)
        end_session(s, true);
    std::string in;
    long long last_read = now_ms();
    char buf[8192];
    while (!stopping && !s.closing) {
        // Nothing is read during a hold, so the buffers fill up and a sender of a large upload
        // comes to a stop.
        if (held.load()) {
            sleep_ms(2);
            continue;
        }
        // What came before a hold is handled once it is released.
        take_input(s, in);
        // The input just handled may have started a hold or ended the session, so both are checked
        // again before reading.
        if (s.closing || held.load())
            continue;
        if (s.mode != Session::CMD) {
            int delay;
            {
                std::lock_guard<std::mutex> lock(mu);
                delay = faults.data_read_delay_ms;
            }
            sleep_ms(delay);
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        ssize_t n = socket ? ::recv(fd, buf, sizeof buf, 0) : ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            break;
        }
        // The pause tells a command from file contents: "~M29" arriving 100 ms after the last
        // chunk is a command, while the same bytes after 10 ms are upload data. An upload that got
        // all its bytes is back in CMD mode already.
        const long long now = now_ms();
        // After a pause in the raw stream, a chunk that starts with M29 is the
        // closing command of an upload that stopped early.
        if (s.mode == Session::DATA2 && in.empty() && now - last_read >= 50 &&
            std::string(buf, size_t(n)).compare(0, 4, "~M29") == 0)
            s.mode = Session::CMD;
        last_read = now;
        in.append(buf, size_t(n));
    }
    // An unfinished upload stays active on purpose: a new connection finds it above and can
    // continue it.
    std::lock_guard<std::mutex> lock(mu);
    if (controller == id)
        controller = -1;
    --open_count;
    if (socket)
        ::close(fd);
}

void PrinterSim::take_input(Session& s, std::string& in)
{
    // The mode is looked up again on each round, because one read may hold the end of an upload
    // and the command after it. The loop leaves when the bytes at hand do not make a whole unit.
    while (!s.closing && !held.load()) {
        if (s.mode == Session::CMD) {
            if (!next_command(s, in))
                break;
        } else if (s.mode == Session::DATA1) {
            if (in.empty())
                break;
            // A frame starts with 0x5A, so a tilde at a frame boundary can only begin a command
            // such as M29.
            if (in[0] == '~') {
                s.mode = Session::CMD;
                continue;
            }
            if (in.size() < frame_size)
                break;
            const std::string frame = in.substr(0, frame_size);
            in.erase(0, frame_size);
            handle_frame(s, frame);
        } else {
            if (in.empty())
                break;
            take_data(s, in);
        }
    }
}

// Handles one complete line and returns false if none is there yet. rx keeps the bytes as
// received, while lines gets the text without its line end.
bool PrinterSim::next_command(Session& s, std::string& in)
{
    const size_t lf = in.find('\n');
    if (lf == std::string::npos)
        return false;
    std::string raw = in.substr(0, lf + 1);
    // Removed before the command runs, so that after M28 the buffer starts with the first byte of
    // upload data.
    in.erase(0, lf + 1);
    std::string line = raw.substr(0, raw.size() - 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const long long at = now_ms();
    {
        std::lock_guard<std::mutex> lock(mu);
        rx += raw;
        lines.push_back(line);
        line_ms.push_back(at);
    }
    handle_command(s, line);
    return true;
}

// Adds raw bytes up to the announced size. With 10000 announced, 8000 stored and 4096 arriving,
// 2000 are taken; the other 2096 stay in the buffer and are read as commands.
void PrinterSim::take_data(Session& s, std::string& in)
{
    std::lock_guard<std::mutex> lock(mu);
    if (!upload_active) {
        s.mode = Session::CMD;
        return;
    }
    Upload& u = all_uploads.back();
    const size_t want = size_t(u.announced) - u.data.size();
    const size_t take = std::min(want, in.size());
    u.data.append(in, 0, take);
    in.erase(0, take);
    if (u.data.size() >= size_t(u.announced))
        s.mode = Session::CMD;
    if (faults.close_after_data >= 0 && (long long)u.data.size() >= faults.close_after_data) {
        // Works once; left in place, it would also close the connection that follows. A negative
        // value means off.
        faults.close_after_data = -1;
        s.closing = true;
    }
    hold_if_due(u);
}

// The caller must hold mu. The fault is switched off as it fires, so a released hold does not
// start again with the next bytes.
void PrinterSim::hold_if_due(const Upload& u)
{
    if (faults.hold_at_data >= 0 && (long long)u.data.size() >= faults.hold_at_data) {
        faults.hold_at_data = -1;
        held.store(true);
    }
}

// Checks one block and answers it. The header holds the magic, index, length and CRC in four bytes
// each; the payload starts at offset 16.
void PrinterSim::handle_frame(Session& s, const std::string& frame)
{
    Frame f;
    static const unsigned char magic[4] = {0x5A, 0x5A, 0xA5, 0xA5};
    f.magic_ok = std::memcmp(frame.data(), magic, 4) == 0;
    f.index = be32(frame, 4);
    f.length = be32(frame, 8);
    f.crc = be32(frame, 12);
    // Checked before use, so that a wrong length cannot lead the CRC past the end of the frame.
    const bool length_ok = f.length >= 1 && f.length <= 4096;
    const size_t len = length_ok ? f.length : 0;
    f.crc_ok = length_ok &&
               ::crc32(0L, reinterpret_cast<const Bytef*>(frame.data() + 16), uInt(len)) == f.crc;
    // The CRC leaves the padding out. A payload of 4096 bytes has none and counts as zero-filled;
    // the result is recorded but does not affect the answer.
    f.padding_zero = frame.find_first_not_of('\0', 16 + len) == std::string::npos;

    std::string reply;
    int delay;
    bool reset = false;
    {
        std::lock_guard<std::mutex> lock(mu);
        delay = faults.ack_delay_ms;
        if (!upload_active) {
            reply = "N" + std::to_string(f.index) + " error";
        } else {
            Upload& u = all_uploads.back();
            u.frames.push_back(f);
            const int index = int(f.index);
            const std::string n = "N" + std::to_string(index);
            // The fault cases come before the checks, so a muted, cancelled or rejected block is
            // recorded in frames but its payload is not stored.
            if (index == faults.mute_block) {
                reply.clear();
            } else if (index == faults.cancel_block) {
                reply = n + " cancel";
            } else if (index == faults.reject_block && rejected < faults.reject_times) {
                // With reject_times at 2, the first two arrivals of the block are refused and the
                // third goes through the normal checks. "stale" answers block 5 with "N4 ok".
                ++rejected;
                reply = faults.reject_word == "stale" ? "N" + std::to_string(index - 1) + " ok"
                                                      : n + " " + faults.reject_word;
            } else if (!f.magic_ok || !f.crc_ok || index > expected_block) {
                reply = n + " error";
            } else {
                // A repeated block is acknowledged but not stored again: with block 3 expected, a
                // second block 2 gets "N2 ok" and leaves the data alone, while block 4 gets "N4
                // error".
                if (index == expected_block) {
                    u.data.append(frame, 16, len);
                    ++expected_block;
                }
                reply = n + " ok";
                if (index == faults.reset_after_ack_block && !reset_done) {
                    // Happens once, so the same block sent again after reconnecting does not cut
                    // the connection a second time.
                    reset_done = true;
                    reset = true;
                }
            }
            if (faults.close_after_data >= 0 && (long long)u.data.size() >= faults.close_after_data) {
                faults.close_after_data = -1;
                // The block is stored but never acknowledged, so the sender cannot tell whether it
                // arrived.
                reply.clear();
                s.closing = true;
            }
            hold_if_due(u);
        }
    }
    if (s.closing)
        return;
    if (!reply.empty()) {
        sleep_ms(delay);
        say(s, {reply});
    }
    // Comes after say(), so that the acknowledgement is written before the connection is reset.
    if (reset)
        end_session(s, true);
}

// Runs one command and answers it. Lines without a leading tilde are recorded by next_command()
// but get no reply.
void PrinterSim::handle_command(Session& s, const std::string& line)
{
    if (line.empty() || line[0] != '~')
        return;
    const size_t space = line.find(' ');
    // "~M601 S1" gives the code "M601" and the arguments "S1"; without a space the arguments are
    // empty.
    const std::string code = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
    const std::string args = space == std::string::npos ? std::string() : line.substr(space + 1);

    Faults f;
    Identity id;
    std::string script;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> lock(mu);
        // Copies are taken so that the slow sending below runs without the lock.
        f = faults;
        id = identity;
        auto it = replies.find(code);
        if (it != replies.end()) {
            scripted = true;
            script = it->second;
        }
    }
    // Silence wins over scripted replies, and those win over all built-in handling.
    if (f.silent)
        return;
    if (scripted) {
        write_raw(s, script);
        return;
    }
    if (code == "M118") { // answered without an acknowledgement
        say(s, {"ok"});
        return;
    }
    // The acknowledgement and the reply lines go out together, as from a
    // printer that answers at once.
    std::vector<std::string> out = {f.wrong_ack ? "CMD M999 Received." : "CMD " + code + " Received."};
    // The command is acknowledged but has no effect, since its branch below is never reached.
    if (f.close_after_ack) {
        say(s, out);
        end_session(s, false);
        return;
    }

    if (code == "M601") {
        bool refused;
        {
            std::lock_guard<std::mutex> lock(mu);
            // -1 means that nobody has control. The session that holds it may ask again and
            // succeeds, unless the occupied fault is set.
            refused = f.occupied || (controller != -1 && controller != s.id);
            if (!refused)
                controller = s.id;
        }
        if (refused) {
            out.insert(out.end(), {"Control failed.", "ok"});
            say(s, out);
            return;
        }
        // Only the network request (S1) is answered with the firmware's version.
        const std::string reply = args == "S1" ? id.control_reply : "Control Success.";
        static const boost::regex version("^Control Success V(\\d+.\\d+)");
        boost::smatch m;
        // "Control Success V2.1." stores "2.1", which makes a later M28 expect raw data. A reply
        // without a version leaves the stored one as it was.
        if (boost::regex_search(reply, m, version))
            s.version = m[1].str();
        out.insert(out.end(), {reply, "ok"});
    } else if (code == "M602") {
        {
            std::lock_guard<std::mutex> lock(mu);
            // A session without control gets the same reply but cannot take control away from the
            // holder.
            if (controller == s.id)
                controller = -1;
        }
        out.insert(out.end(), {"Control Release.", "ok"});
    } else if (code == "M115") {
        out.insert(out.end(), {"Machine Type: " + id.type, "Machine Name: " + id.name,
                               "Firmware: " + id.firmware, "SN: " + id.serial, "X: 100 Y: 60 Z: 120",
                               "Tool Count: 1", "Mac Address: " + id.mac, "ok"});
    } else if (code == "M119") {
        std::string file;
        {
            std::lock_guard<std::mutex> lock(mu);
            file = printing_file;
        }
        // A file name set by M23 means that a print is running; M26 clears it and the status
        // returns to READY.
        const bool busy = !file.empty();
        out.insert(out.end(), {"Endstop: X-max:0 Y-max:0 Z-max:1",
                               busy ? "MachineStatus: BUILDING_FROM_SD" : "MachineStatus: READY",
                               busy ? "MoveMode: MOVING" : "MoveMode: READY", "Status: S:1 L:0 J:0 F:0",
                               "CurrentFile: " + file, "ok"});
    } else if (code == "M114") {
        out.insert(out.end(), {"X:1.5 Y:2 Z:3 A:4 B:0", "ok"});
    } else if (code == "M27") {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(mu);
            line = "SD printing byte " + std::to_string(progress_done) + "/" + std::to_string(progress_total);
        }
        out.insert(out.end(), {line, "ok"});
    } else if (code == "M26") {
        {
            std::lock_guard<std::mutex> lock(mu);
            printing_file.clear();
        }
        out.insert(out.end(), {"ok"});
    } else if (code == "M105") {
        out.insert(out.end(), {"T0:200/210 B:60/65", "ok"});
    } else if (code == "M650") {
        out.insert(out.end(), {"X:1.5 Y:2.5", "ok"});
    } else if (code == "M903") {
        out.insert(out.end(), {"Projector Status: 1", "ok"});
    } else if (code == "M610") {
        {
            std::lock_guard<std::mutex> lock(mu);
            // Changes the shared identity, so later M115 replies on any session show the new name.
            identity.name = args;
        }
        out.insert(out.end(), {"ok"});
    } else if (code == "M28") {
        const size_t gap = args.find(' ');
        // Parsing stops at the first space: "10000 0:/user/a.gx" gives 10000, and the rest, with
        // any further spaces, is the path.
        const long long size = std::atoll(args.c_str());
        const std::string path = gap == std::string::npos ? std::string() : args.substr(gap + 1);
        // Both refusals return before an upload is recorded, so the session stays in command mode.
        if (f.out_of_space) {
            out.insert(out.end(), {"out of space", "ok"});
            say(s, out);
            return;
        }
        if (!f.m28_reply.empty()) {
            out.insert(out.end(), {f.m28_reply, "ok"});
            say(s, out);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mu);
            Upload u;
            u.path = path;
            u.announced = size;
            // 0 marks data on a separate channel, 1 framed blocks, 2 a raw stream. Version "1.0"
            // gives 1 and "2.1" gives 2.
            u.stream = s.split_data ? 0 : std::atof(s.version.c_str()) >= 2.0 ? 2 : 1;
            all_uploads.push_back(u);
            upload_active = true;
            expected_block = 0;
            // An empty upload has no data to wait for, so the next bytes are read as a command.
            if (size > 0 && !s.split_data)
                s.mode = u.stream == 2 ? Session::DATA2 : Session::DATA1;
        }
        out.insert(out.end(), {"Writing to file: " + path, "ok"});
    } else if (code == "M29") {
        {
            std::lock_guard<std::mutex> lock(mu);
            if (upload_active) {
                Upload& u = all_uploads.back();
                u.closed = true;
                // An upload may be closed early; it then counts as closed but not complete.
                // Clearing upload_active below keeps later connections from resuming it.
                u.complete = (long long)u.data.size() == u.announced;
                u.m29_args = args;
            }
            upload_active = false;
        }
        out.insert(out.end(), {"Done saving file.", "ok"});
    } else if (code == "M600") {
        out.insert(out.end(), {"succeed", "ok"});
    } else if (code == "M23") {
        long long size = 0;
        {
            std::lock_guard<std::mutex> lock(mu);
            m23.push_back(args);
            // The loop runs to the end, so the newest upload of this path gives the size; without
            // one it stays 0.
            for (const Upload& u : all_uploads)
                if (u.path == args)
                    size = (long long)u.data.size();
            if (print_on_select)
                printing_file = args.substr(args.rfind('/') + 1);
        }
        out.insert(out.end(),
                   {"File opened: " + args + " Size: " + std::to_string(size), "File selected", "ok"});
    } else {
        // Unknown commands are accepted with an acknowledgement and "ok".
        out.insert(out.end(), {"ok"});
    }
    say(s, out);
}

} // namespace sim
