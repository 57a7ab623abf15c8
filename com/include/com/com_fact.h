#pragma once

#include "com/com.h"
#include "com/com_dev.h"

#include <string>
#include <vector>

namespace com {

// Finds printers and creates their connections. Holds no state.
// The USB listing and creation join here with the USB transport.
class ComFact {
public:
    ComFact() = default;
    ~ComFact() = default;

    // Network discovery on every usable interface (about half a second).
    // 0, or 1 when a socket cannot be set up.
    int list_dev(std::vector<wifi_dev>& devs);

    // Serial devices: /dev/ttyACM* and /dev/ttyUSB*. 0, or 1 when the
    // folder cannot be read.
    int list_dev(std::vector<serial_dev>& devs);
    // The same in another folder with other name patterns (fnmatch globs).
    int list_dev(std::vector<serial_dev>& devs, const std::string& folder,
                 const std::vector<std::string>& patterns);

    // New, unconnected transports; the caller deletes them. Constructor
    // exceptions ("open log file failure") pass to the caller.
    Com* create_com(const std::string& ip, unsigned short port, std::string log_dir, bool log);
    Com* create_com(const serial_dev& dev, std::string log_dir, bool log);
};

} // namespace com
