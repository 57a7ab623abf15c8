/*
 * Works out where discovery can broadcast and translates its datagrams. The system's interface
 * list is filtered into records that hold each address both as a number and as text, and the
 * subnet text then serves as the key for dropping duplicates. The functions share no state and do
 * no network traffic themselves.
 */
#include "discovery.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <map>
#include <net/if.h>

namespace com {
namespace detail {

namespace {

std::string dotted(in_addr_t a)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = a;
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

// Joins two bytes, high byte first, whatever the host's byte order: 0x1F, 0x90 gives 0x1F90, which
// is 8080.
uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

} // namespace

std::vector<net_iface> usable_interfaces(const ifaddrs* list)
{
    std::vector<net_iface> out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask)
            continue;
        // One comparison tests three flags: the masked value equals IFF_UP only if that bit is set
        // and the other two are clear.
        if ((i->ifa_flags & (IFF_UP | IFF_LOOPBACK | IFF_POINTOPOINT)) != IFF_UP)
            continue;
        const in_addr_t addr = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const in_addr_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        net_iface f;
        f.name = i->ifa_name ? i->ifa_name : "";
        f.addr = addr;
        f.bcast = addr | ~mask;
        f.ip = dotted(addr);
        f.broadcast = dotted(f.bcast);
        f.subnet = dotted(addr & mask);
        f.netmask = dotted(mask);
        out.push_back(f);
    }
    return out;
}

std::vector<net_iface> one_per_subnet(const std::vector<net_iface>& all)
{
    std::map<std::string, net_iface> by_subnet;
    for (const net_iface& f : all)
        by_subnet.emplace(f.subnet, f); // the first of a subnet stays
    std::vector<net_iface> out;
    for (const auto& entry : by_subnet)
        out.push_back(entry.second);
    return out;
}

void make_request(in_addr_t addr, uint16_t port, unsigned char out[request_size])
{
    // Only the port is converted, because addr already comes in network order.
    const uint16_t port_n = htons(port);
    std::memcpy(out, &addr, 4);
    std::memcpy(out + 4, &port_n, 2);
    out[6] = out[7] = 0;
}

bool parse_reply(const unsigned char* data, int len, in_addr_t sender, wifi_dev& dev)
{
    // A short reply would leave fields undefined, and port 0 names no service.
    if (len < reply_size || be16(data + 132) == 0)
        return false;
    std::memset(&dev, 0, sizeof dev);
    // At most 127 bytes are taken, so a name that fills its field still ends in a NUL.
    std::memcpy(dev.name, data, 127);
    dev.name[127] = '\0';
    // The address comes from the datagram's sender, not from the reply's contents.
    const std::string ip = dotted(sender);
    std::strncpy(dev.ip, ip.c_str(), sizeof dev.ip - 1);
    dev.port = be16(data + 132);
    dev.extra1 = be16(data + 134);
    dev.pid = be16(data + 136);
    dev.extra2 = be16(data + 138);
    return true;
}

} // namespace detail
} // namespace com
