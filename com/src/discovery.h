#pragma once

#include "com/com_dev.h"

#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <vector>

struct ifaddrs;

namespace com {
namespace detail {

// A network interface that discovery may use; addresses in network order.
struct net_iface {
    std::string name;
    std::string ip;
    std::string broadcast;
    std::string subnet;
    std::string netmask;
    in_addr_t addr = 0;
    in_addr_t bcast = 0;
};

// IPv4 interfaces with a netmask that are up and neither loopback nor
// point-to-point, in list order.
std::vector<net_iface> usable_interfaces(const ifaddrs* list);

// The first interface of each subnet, in ascending order of the subnet text.
std::vector<net_iface> one_per_subnet(const std::vector<net_iface>& all);

constexpr int request_size = 8;
constexpr int reply_size = 140;

// The request datagram: sender address and port, network order, then zero.
void make_request(in_addr_t addr, uint16_t port, unsigned char out[request_size]);

// Reads a reply; false for one that is short or names port 0.
bool parse_reply(const unsigned char* data, int len, in_addr_t sender, wifi_dev& dev);

} // namespace detail
} // namespace com
