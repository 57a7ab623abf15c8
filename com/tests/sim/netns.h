#pragma once

#include <string>

namespace sim {

// Two network namespaces joined by a veth pair on 198.51.100.0/24 without a
// default route: client 198.51.100.1, printer 198.51.100.2; the client's
// loopback is up. Removed again by the destructor, whatever the test did.
class NetnsPair {
public:
    NetnsPair();
    ~NetnsPair();
    NetnsPair(const NetnsPair&) = delete;
    NetnsPair& operator=(const NetnsPair&) = delete;

    bool ok() const { return error_text.empty(); }
    const std::string& error() const { return error_text; }

    std::string client;
    std::string printer;
    static constexpr const char* client_ip = "198.51.100.1";
    static constexpr const char* printer_ip = "198.51.100.2";

private:
    std::string error_text;
};

// Moves the calling thread into the named network namespace.
bool enter_netns(const std::string& name);

} // namespace sim
