/*
 * Searches the local networks for printers over UDP. For each subnet it sends one request to a
 * multicast group and one to the broadcast address, each from a socket of its own, then sleeps
 * once and drains the sockets without blocking. Replies go through detail::parse_reply, and one
 * record is kept per sender address. The waiting time is a process-wide atomic, so it is shared by
 * all ComFact objects and can be set from any thread.
 */
#include "com/com_fact.h"

#include "discovery.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace com {

namespace {

void print_iface(const detail::net_iface& f)
{
    std::printf("name: %s\nip: %s\nbroadcast: %s\nsubnet: %s\nnetmask: %s\n", f.name.c_str(),
                f.ip.c_str(), f.broadcast.c_str(), f.subnet.c_str(), f.netmask.c_str());
}

// A non-blocking UDP socket bound to addr:port; -1 on failure.
int bound_udp(in_addr_t addr, uint16_t port)
{
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = addr;
    a.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

void send_request(int s, in_addr_t from, uint16_t from_port, const char* to, uint16_t to_port)
{
    // The request is built from the address and port of the sending socket, so callers must pass
    // the same pair they gave to bound_udp.
    unsigned char request[detail::request_size];
    detail::make_request(from, from_port, request);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(to_port);
    inet_pton(AF_INET, to, &dst.sin_addr);
    ::sendto(s, request, sizeof request, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
}

std::atomic<int> g_discovery_wait_ms{500};

} // namespace

void ComFact::set_discovery_wait_ms(int ms)
{
    g_discovery_wait_ms.store(ms < 0 ? 0 : ms);
}

int ComFact::discovery_wait_ms()
{
    return g_discovery_wait_ms.load();
}

// Returns 0 even when nobody answered. A return of 1 means that a socket could not be bound or
// prepared for broadcast, and devs is then empty.
int ComFact::list_dev(std::vector<wifi_dev>& devs)
{
    devs.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        std::printf("getifaddrs failed: %s\n", std::strerror(errno));
        list = nullptr;
    }
    const std::vector<detail::net_iface> all = detail::usable_interfaces(list);
    if (list)
        freeifaddrs(list);
    for (const detail::net_iface& f : all)
        print_iface(f);
    const std::vector<detail::net_iface> used = detail::one_per_subnet(all);

    std::vector<int> multicast, broadcast;
    // The sockets are plain descriptors, so each return after the first one is opened has to come
    // through here.
    auto close_all = [&] {
        for (int s : multicast)
            ::close(s);
        for (int s : broadcast)
            ::close(s);
    };
    for (size_t k = 0; k < used.size(); ++k) {
        const detail::net_iface& f = used[k];
        print_iface(f);
        std::printf("\n");
        // Each interface gets two ports: k = 0 uses 18000 and 18001, k = 1 uses 18002 and 18003.
        // If one of them cannot be bound, the whole search ends.
        const uint16_t mport = static_cast<uint16_t>(18000 + 2 * k);
        const uint16_t bport = static_cast<uint16_t>(18001 + 2 * k);
        int m = bound_udp(f.addr, mport);
        if (m < 0) {
            close_all();
            return 1;
        }
        multicast.push_back(m);
        send_request(m, f.addr, mport, "225.0.0.9", 19000);
        int b = bound_udp(f.addr, bport);
        if (b < 0) {
            close_all();
            return 1;
        }
        broadcast.push_back(b);
        int on = 1;
        // Without this option the system refuses to send to a broadcast address, so it must come
        // before the request.
        if (setsockopt(b, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            std::printf("setsockopt SO_BROADCAST error\n");
            close_all();
            return 1;
        }
        send_request(b, f.addr, bport, f.broadcast.c_str(), 48899);
    }
    std::fflush(stdout);

    // One wait serves all interfaces, because replies queue in the socket buffers meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(discovery_wait_ms()));

    std::set<in_addr_t> seen;
    // Multicast sockets are read first, so a printer that answers both ways is normally recorded
    // from its multicast reply.
    std::vector<int> order(multicast);
    order.insert(order.end(), broadcast.begin(), broadcast.end());
    for (int s : order) {
        for (;;) {
            unsigned char reply[detail::reply_size];
            sockaddr_in from{};
            socklen_t from_len = sizeof from;
            ssize_t n = ::recvfrom(s, reply, sizeof reply, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &from_len);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Usually just an empty queue; whatever the error, the next socket is still read.
                break;
            }
            wifi_dev dev;
            if (seen.count(from.sin_addr.s_addr) ||
                !detail::parse_reply(reply, static_cast<int>(n), from.sin_addr.s_addr, dev))
                continue;
            // Marked only after a successful parse, so that a malformed datagram does not hide a
            // good reply from the same address.
            seen.insert(from.sin_addr.s_addr);
            devs.push_back(dev);
        }
    }
    close_all();
    return 0;
}

} // namespace com
