#pragma once

#include "com/com.h"
#include "com/com_dev.h"

#include <memory>
#include <string>
#include <vector>

namespace com {

class UsbBus;

// Finds printers and creates their connections. Holds nothing but the USB
// bus it uses (the default one unless named).
class ComFact {
public:
    ComFact() = default;
    explicit ComFact(std::shared_ptr<UsbBus> usb_bus);
    ~ComFact() = default;

    // Attached USB printers of the device table, in bus order, with their
    // string descriptors (a text that cannot be read stays empty). 0; 3 when
    // the bus cannot start, 4 when it cannot be listed, 5 when a printer
    // cannot be opened (the others are listed), 8 when a descriptor cannot be
    // read (the listing stops there).
    int list_dev(std::vector<usb_dev>& devs);

    // Network discovery on every usable interface (about half a second).
    // 0, or 1 when a socket cannot be set up.
    int list_dev(std::vector<wifi_dev>& devs);
    // How long discovery listens for replies, for every ComFact of the
    // process (500 ms unless set). Tests on a loaded machine listen longer.
    static void set_discovery_wait_ms(int ms);
    static int discovery_wait_ms();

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
    // The USB printer of the record (its serial number; an empty one takes
    // the first printer with the ids), or the first printer with the ids.
    // Argument errors and a bus that cannot start throw (ComUsb).
    Com* create_com(const usb_dev& dev, std::string log_dir, bool log);
    Com* create_com(unsigned short vid, unsigned short pid, std::string log_dir, bool log);

private:
    std::shared_ptr<UsbBus> usb() const;

    std::shared_ptr<UsbBus> bus;
};

} // namespace com
