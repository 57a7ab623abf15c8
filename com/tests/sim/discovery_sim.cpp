/*
 * Answers printer discovery requests over UDP from a worker thread that lives in a given network
 * namespace. start() launches the worker, which enters the namespace, opens both sockets and
 * reports success through a promise before loop() begins. loop() polls the sockets, records each
 * datagram it reads under mu, and sends the reply to the address carried inside the request. reply
 * is set before the thread exists and read there without a lock, so it must not change while the
 * worker runs.
 */
#include "sim/discovery_sim.h"

#include "sim/netns.h"

#include <arpa/inet.h>
#include <algorithm>
#include <future>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

int udp_on(uint16_t port)
{
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Binding to one unicast address would keep multicast and broadcast datagrams from arriving.
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// High byte first: 8899 is 0x22C3 and goes out as 22 C3.
void put16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

} // namespace

DiscoverySim::~DiscoverySim() { stop(); }

bool DiscoverySim::start(const std::string& netns, const std::string& own_ip,
                         const DiscoveryReply& r)
{
    reply = r;
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    // setns() moves a single thread, so the worker enters the namespace and the caller stays in
    // its own. ready lives on the caller's stack and must not be touched after set_value.
    worker = std::thread([this, &ready, netns, own_ip] {
        int m = -1, b = -1;
        std::string err;
        if (!enter_netns(netns)) {
            err = "cannot enter the printer namespace";
        } else if ((m = udp_on(19000)) < 0 || (b = udp_on(48899)) < 0) {
            err = "cannot bind the discovery ports";
        } else {
            ip_mreq mreq{};
            inet_pton(AF_INET, "225.0.0.9", &mreq.imr_multiaddr);
            inet_pton(AF_INET, own_ip.c_str(), &mreq.imr_interface);
            if (setsockopt(m, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0)
                err = "cannot join 225.0.0.9";
        }
        // Written before the promise is fulfilled, so error() is ready when start() returns.
        error_text = err;
        ready.set_value(err.empty());
        if (err.empty())
            loop(m, b);
        if (m >= 0)
            ::close(m);
        if (b >= 0)
            ::close(b);
    });
    return started.get();
}

void DiscoverySim::stop()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    // Reset after the join; any earlier and loop() could miss the request to stop.
    stopping = false;
    std::lock_guard<std::mutex> lock(mu);
    seen.clear();
}

std::vector<DiscoveryRequest> DiscoverySim::requests()
{
    std::lock_guard<std::mutex> lock(mu);
    return seen;
}

void DiscoverySim::loop(int multicast_fd, int broadcast_fd)
{
    while (!stopping) {
        pollfd p[2] = {{multicast_fd, POLLIN, 0}, {broadcast_fd, POLLIN, 0}};
        if (::poll(p, 2, 20) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & POLLIN))
                continue;
            unsigned char in[64];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(p[i].fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                continue;
            DiscoveryRequest req;
            req.multicast = i == 0;
            req.bytes.assign(reinterpret_cast<char*>(in), size_t(n));
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            req.from = text;
            req.from_port = ntohs(from.sin_port);
            {
                std::lock_guard<std::mutex> lock(mu);
                seen.push_back(req);
            }
            // Short requests stay in the record but get no answer.
            if (n < 8)
                continue;
            // Answer where the request says the client listens.
            sockaddr_in to{};
            to.sin_family = AF_INET;
            std::memcpy(&to.sin_addr.s_addr, in, 4);
            std::memcpy(&to.sin_port, in + 4, 2);
            // Zeros pad the name up to offset 128. reply.length must lie within 0 to 160, the size
            // of this buffer.
            unsigned char out[160] = {};
            std::memcpy(out, reply.name.data(), std::min<size_t>(reply.name.size(), 128));
            std::memset(out + 128, 0xAB, 4);
            put16(out + 132, reply.port);
            put16(out + 134, reply.extra1);
            put16(out + 136, reply.pid);
            put16(out + 138, reply.extra2);
            ::sendto(p[i].fd, out, size_t(reply.length), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
}

} // namespace sim
