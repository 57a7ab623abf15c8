/*
 * Checks the search for printers on the network at two levels. The helper functions get hand-made
 * interface lists and reply bytes, so their rules are tested without a socket. The fixture then
 * runs whole scans between two network namespaces: a test starts the responder on the printer's
 * side, discover() scans from a thread on the client's side, and the test compares the devices
 * found with the requests the responder logged. The scan wait is a static setting shared by the
 * whole process, so the fixture raises it before a test and puts it back afterwards.
 */
#include "com/com_fact.h"

#include "discovery.h"
#include "sim/discovery_sim.h"
#include "sim/netns.h"
#include "sim/test_env.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <thread>

namespace {

// Hand-made interface list entries.
struct FakeIf {
    // The entry's ifa_name points into this string, so it must live as long as the entry is in
    // use.
    std::string name;
    const char* addr;
    const char* mask; // null: no netmask
    unsigned flags;
    sockaddr_in a{}, m{};
    ifaddrs entry{};
};

// Chains the entries the way getifaddrs() returns them and runs the filter over the chain. The
// pointers lead into the vector's own elements, which is why the list comes by reference and must
// not grow before the call is done.
std::vector<com::detail::net_iface> usable(std::vector<FakeIf>& list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        FakeIf& f = list[i];
        f.a.sin_family = AF_INET;
        inet_pton(AF_INET, f.addr, &f.a.sin_addr);
        f.m.sin_family = AF_INET;
        if (f.mask)
            inet_pton(AF_INET, f.mask, &f.m.sin_addr);
        f.entry.ifa_name = &f.name[0];
        f.entry.ifa_flags = f.flags;
        f.entry.ifa_addr = reinterpret_cast<sockaddr*>(&f.a);
        // A null pointer here, rather than a mask of zero, stands for an interface that has no
        // netmask.
        f.entry.ifa_netmask = f.mask ? reinterpret_cast<sockaddr*>(&f.m) : nullptr;
        f.entry.ifa_next = i + 1 < list.size() ? &list[i + 1].entry : nullptr;
    }
    return com::detail::usable_interfaces(list.empty() ? nullptr : &list[0].entry);
}

// Builds a 140-byte reply: the name from byte 0, then from byte 132 four 16-bit numbers, high byte
// first. Port 8899 is 0x22C3, so bytes 132 and 133 become 0x22 and 0xC3. A smaller len cuts the
// end off to make a short reply.
std::string reply_bytes(const std::string& name, uint16_t port, uint16_t pid, size_t len = 140)
{
    std::string r(140, '\0');
    // A name of 128 characters fills its field with no zero byte inside it, a case the layout test
    // relies on.
    std::memcpy(&r[0], name.data(), std::min<size_t>(name.size(), 128));
    r[132] = char(port >> 8);
    r[133] = char(port);
    r[134] = 0x12;
    r[135] = 0x34;
    r[136] = char(pid >> 8);
    r[137] = char(pid);
    r[138] = 0x00;
    r[139] = 0x02;
    return r.substr(0, len);
}

} // namespace

TEST(DiscoveryParts, OnlyUpBroadcastInterfacesOnePerSubnet)
{
    const unsigned up = IFF_UP | IFF_BROADCAST;
    // The first four entries fail one condition apiece: lo and tun0 lack the broadcast flag, down0
    // is not up, and nomask has no netmask. The last three pass and keep their order.
    std::vector<FakeIf> list = {
        {"lo", "127.0.0.1", "255.0.0.0", IFF_UP | IFF_LOOPBACK},
        {"tun0", "10.8.0.2", "255.255.255.0", IFF_UP | IFF_POINTOPOINT},
        {"down0", "10.9.0.2", "255.255.255.0", IFF_BROADCAST},
        {"nomask", "10.10.0.2", nullptr, up},
        {"wlan0", "192.168.1.20", "255.255.255.0", up},
        {"eth0", "192.168.1.10", "255.255.255.0", up},
        {"eth1", "10.0.0.5", "255.255.0.0", up},
    };
    const std::vector<com::detail::net_iface> all = usable(list);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "wlan0");
    EXPECT_EQ(all[0].broadcast, "192.168.1.255");
    EXPECT_EQ(all[0].subnet, "192.168.1.0");
    EXPECT_EQ(all[2].subnet, "10.0.0.0");
    EXPECT_EQ(all[2].broadcast, "10.0.255.255");

    const std::vector<com::detail::net_iface> used = com::detail::one_per_subnet(all);
    ASSERT_EQ(used.size(), 2u);
    // Ascending subnet text; the first interface listed on a subnet wins.
    EXPECT_EQ(used[0].name, "eth1");
    EXPECT_EQ(used[1].name, "wlan0");
}

TEST(DiscoveryParts, RequestAndReplyLayout)
{
    unsigned char req[8];
    in_addr a{};
    inet_pton(AF_INET, "198.51.100.1", &a);
    // The address is passed in network byte order and the port as a plain number. 18001 is 0x4651,
    // so it must appear as 0x46, 0x51 whatever the machine's byte order; the last two bytes stay
    // zero.
    com::detail::make_request(a.s_addr, 18001, req);
    const unsigned char expected[8] = {198, 51, 100, 1, 0x46, 0x51, 0, 0};
    EXPECT_EQ(std::memcmp(req, expected, 8), 0);

    in_addr sender{};
    inet_pton(AF_INET, "198.51.100.2", &sender);
    com::wifi_dev d;
    const std::string ok = reply_bytes("Lab printer", 8899, 0x0006);
    // The reply carries no address of its own, so the device's ip has to come from the sender's
    // address.
    ASSERT_TRUE(com::detail::parse_reply(reinterpret_cast<const unsigned char*>(ok.data()), 140, sender.s_addr, d));
    EXPECT_STREQ(d.name, "Lab printer");
    EXPECT_STREQ(d.ip, "198.51.100.2");
    EXPECT_EQ(d.port, 8899);
    EXPECT_EQ(d.extra1, 0x1234);
    EXPECT_EQ(d.pid, 0x0006);
    EXPECT_EQ(d.extra2, 2);

    const std::string full = reply_bytes(std::string(128, 'N'), 8899, 1);
    ASSERT_TRUE(com::detail::parse_reply(reinterpret_cast<const unsigned char*>(full.data()), 140, sender.s_addr, d));
    // One character of the full field gives way to the terminating zero, so 128 characters arrive
    // as 127.
    EXPECT_EQ(std::string(d.name), std::string(127, 'N'));

    // One byte under the full 140 is enough for a refusal.
    const std::string shorter = reply_bytes("x", 8899, 1, 139);
    EXPECT_FALSE(com::detail::parse_reply(reinterpret_cast<const unsigned char*>(shorter.data()), 139, sender.s_addr, d));
    // The length is right this time, so the refusal comes from the port alone.
    const std::string no_port = reply_bytes("x", 0, 1);
    EXPECT_FALSE(com::detail::parse_reply(reinterpret_cast<const unsigned char*>(no_port.data()), 140, sender.s_addr, d));
}

namespace {

// Discovery between two namespaces of the test's own; nothing leaves them.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns.reset(new sim::NetnsPair);
        if (!ns->ok())
            GTEST_SKIP() << "network namespaces unavailable: " << ns->error();
        // The responder runs on a thread of its own: on a loaded machine it
        // may answer well after the half second a real scan waits.
        com::ComFact::set_discovery_wait_ms(3000);
    }
    // GoogleTest calls this even when SetUp() skipped the test, so it has to cope with a responder
    // that never started and namespaces that are not usable.
    void TearDown() override
    {
        com::ComFact::set_discovery_wait_ms(500);
        // The responder works inside the printer's namespace, so it is stopped before the
        // namespaces are let go.
        responder.stop();
        ns.reset();
    }
    // Runs one scan from the client's namespace and returns the result of list_dev(), or -100 if
    // the namespace could not be entered, so that this case cannot pass for a scan result.
    int discover(std::vector<com::wifi_dev>& devs)
    {
        int r = -100;
        // A network namespace can be changed for a single thread, so the scan gets a thread of its
        // own and the test's thread stays where it was. The join comes before r and devs are read,
        // since the thread writes both by reference.
        std::thread client([&] {
            if (!sim::enter_netns(ns->client))
                return;
            com::ComFact fact;
            r = fact.list_dev(devs);
        });
        client.join();
        return r;
    }

    std::unique_ptr<sim::NetnsPair> ns;
    sim::DiscoverySim responder;
};

} // namespace

TEST_F(DiscoveryTest, FindsThePrinterOnceWithItsDetails)
{
    sim::DiscoveryReply reply;
    reply.name = "Bench printer";
    reply.port = 8899;
    reply.pid = 0x0009;
    ASSERT_TRUE(responder.start(ns->printer, sim::NetnsPair::printer_ip, reply)) << responder.error();
    std::vector<com::wifi_dev> devs;
    ASSERT_EQ(discover(devs), 0);
    ASSERT_EQ(devs.size(), 1u); // answered on both paths, listed once
    EXPECT_STREQ(devs[0].name, "Bench printer");
    EXPECT_STREQ(devs[0].ip, sim::NetnsPair::printer_ip);
    EXPECT_EQ(devs[0].port, 8899);
    EXPECT_EQ(devs[0].pid, 0x0009);
    // Not set by this test: 7 is what the simulated reply carries by default.
    EXPECT_EQ(devs[0].extra1, 7);

    // Each path got a request naming the socket that sent it.
    bool saw_multicast = false, saw_broadcast = false;
    for (const sim::DiscoveryRequest& q : responder.requests()) {
        ASSERT_EQ(q.bytes.size(), 8u);
        EXPECT_EQ(q.from, sim::NetnsPair::client_ip);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(q.bytes.data());
        EXPECT_EQ((std::vector<unsigned>{b[0], b[1], b[2], b[3]}), (std::vector<unsigned>{198, 51, 100, 1}));
        // The port written in the request must equal the port the datagram came from: 18000 on the
        // multicast path, 18001 on the broadcast path. A mix-up of the two sockets would show
        // here.
        const unsigned port = b[4] << 8 | b[5];
        EXPECT_EQ(port, q.from_port);
        EXPECT_EQ(port, q.multicast ? 18000u : 18001u);
        EXPECT_EQ(b[6] | b[7], 0);
        (q.multicast ? saw_multicast : saw_broadcast) = true;
    }
    EXPECT_TRUE(saw_multicast);
    EXPECT_TRUE(saw_broadcast);
}

// Goes through two bad replies, one a byte too short and one with port zero. The scan still
// returns 0, because a dropped reply is not an error of the scan.
TEST_F(DiscoveryTest, ShortRepliesAndPortZeroAreDropped)
{
    for (int variant = 0; variant < 2; ++variant) {
        sim::DiscoveryReply reply;
        if (variant == 0)
            reply.length = 139;
        else
            reply.port = 0;
        ASSERT_TRUE(responder.start(ns->printer, sim::NetnsPair::printer_ip, reply)) << responder.error();
        std::vector<com::wifi_dev> devs;
        ASSERT_EQ(discover(devs), 0);
        EXPECT_TRUE(devs.empty()) << variant;
        // The reply was dropped, so discovery did not wait for the responder;
        // under load its thread may log the request a little later.
        const long long deadline = sim::now_ms() + 3000;
        while (responder.requests().empty() && sim::now_ms() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Shows that the responder was really asked; without this an empty list could also mean
        // that no request ever reached it.
        EXPECT_FALSE(responder.requests().empty());
        responder.stop();
    }
}

TEST_F(DiscoveryTest, NoPrinterNoEntries)
{
    // Starts with three stale entries to show that a scan empties the list even when it finds
    // nothing.
    std::vector<com::wifi_dev> devs(3);
    // Replaces the 3000 ms from SetUp(), as there is no responder to wait for here.
    com::ComFact::set_discovery_wait_ms(500);
    const long long start = sim::now_ms();
    ASSERT_EQ(discover(devs), 0);
    EXPECT_TRUE(devs.empty());
    // A scan without printers ends after its wait; it never hangs.
    EXPECT_LT(sim::now_ms() - start, 30000);
}
