#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// What the printer puts into its discovery reply.
struct DiscoveryReply {
    std::string name = "Bench printer";
    uint16_t port = 8899;
    uint16_t extra1 = 7;
    uint16_t pid = 0x0006;
    uint16_t extra2 = 0;
    int length = 140; // bytes sent; a real reply has 140
};

// One request as the printer received it.
struct DiscoveryRequest {
    bool multicast = false; // on the group 225.0.0.9:19000, else broadcast :48899
    std::string bytes;
    std::string from;       // sender address
    uint16_t from_port = 0;
};

// A printer's discovery responder inside a network namespace.
class DiscoverySim {
public:
    ~DiscoverySim();
    // Starts answering inside netns; own_ip is the printer's address there.
    bool start(const std::string& netns, const std::string& own_ip, const DiscoveryReply& reply);
    // Stops answering and forgets the requests; start may follow again.
    void stop();
    std::vector<DiscoveryRequest> requests();
    const std::string& error() const { return error_text; }

private:
    void loop(int multicast_fd, int broadcast_fd);

    DiscoveryReply reply;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::mutex mu;
    std::vector<DiscoveryRequest> seen;
    std::string error_text;
};

} // namespace sim
