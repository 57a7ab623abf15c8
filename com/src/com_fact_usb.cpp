/*
 * Lists the known USB printers and creates connections to them, using the bus given to the factory
 * or else the default one. A listing works between init and exit on that bus, and opens each known
 * printer just long enough to read its text descriptors. The serial text stored in a record is
 * what ComUsb later compares to find the same device again.
 */
#include "com/com_fact.h"

#include "com/com_usb.h"
#include "com/dev_info.h"
#include "com/usb_bus.h"

#include <cstdio>
#include <cstring>

namespace com {

namespace {

// Reads a string descriptor as ASCII into a zero-filled record field; a text
// that cannot be read, or is empty, leaves the field empty.
template <size_t N>
void read_text(UsbBus& bus, usb_handle* h, uint8_t index, char (&field)[N], const char* error_format)
{
    unsigned char text[128] = {};
    const int n = bus.get_string_descriptor_ascii(h, index, text, sizeof text);
    if (n <= 0) {
        std::fprintf(stderr, error_format, libusb_strerror(n));
        return;
    }
    const size_t len = strnlen(reinterpret_cast<char*>(text), static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text);
    static_assert(N > sizeof text, "the field holds any descriptor text");
    // The caller's record starts zero-filled and the field is longer than text, so a terminator
    // remains after the copy.
    std::memcpy(field, text, len);
}

} // namespace

ComFact::ComFact(std::shared_ptr<UsbBus> usb_bus) : bus(std::move(usb_bus)) {}

std::shared_ptr<UsbBus> ComFact::usb() const { return bus ? bus : UsbBus::get_default(); }

// An error does not always mean an empty list. A printer that cannot be opened is left out and
// makes the result COM_CONNECT while the scan goes on; an unreadable device descriptor ends the
// scan with COM_ACCESS but keeps the records found so far. If init or the device list fails, devs
// is not even cleared.
int ComFact::list_dev(std::vector<usb_dev>& devs)
{
    const std::shared_ptr<UsbBus> b = usb();
    if (b->init() != LIBUSB_SUCCESS)
        return COM_INIT_LIB;
    std::vector<usb_device*> list;
    if (b->get_device_list(list) < 0) {
        b->exit();
        return COM_LIST_DEV;
    }
    devs.clear();
    int result = COM_OK;
    for (usb_device* d : list) {
        usb_dev rec{};
        rec.bus = b->get_bus_number(d);
        rec.address = b->get_device_address(d);
        usb_descriptor desc;
        if (b->get_device_descriptor(d, desc) != LIBUSB_SUCCESS) {
            std::fprintf(stderr, "libusb_get_device_descriptor fail\n");
            result = COM_ACCESS;
            break;
        }
        if (!get_dev_info(desc.vid, desc.pid))
            continue;
        rec.vid = desc.vid;
        rec.pid = desc.pid;
        usb_handle* h = nullptr;
        if (b->open(d, h) != LIBUSB_SUCCESS || !h) {
            result = COM_CONNECT;
            continue;
        }
        read_text(*b, h, desc.manufacturer, rec.manufacturer,
                  "libusb_get_string_descriptor_ascii manufacturer error: %s\n");
        read_text(*b, h, desc.product, rec.product,
                  "libusb_get_string_descriptor_ascii  product error: %s\n");
        read_text(*b, h, desc.serial, rec.serial,
                  "libusb_get_string_descriptor_ascii serial error: %s\n");
        b->close(h);
        devs.push_back(rec);
    }
    b->free_device_list(list);
    b->exit();
    return result;
}

Com* ComFact::create_com(const usb_dev& dev, std::string log_dir, bool log)
{
    const std::string serial(dev.serial, strnlen(dev.serial, sizeof dev.serial));
    // A record with an empty serial is still usable: ComUsb::connect then opens the device by vid
    // and pid.
    return new ComUsb(serial.c_str(), dev.vid, dev.pid, std::move(log_dir), log, usb());
}

Com* ComFact::create_com(unsigned short vid, unsigned short pid, std::string log_dir, bool log)
{
    return new ComUsb(vid, pid, std::move(log_dir), log, usb());
}

} // namespace com
