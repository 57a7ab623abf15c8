/*
 * Implements the UsbBus interface on libusb and keeps the process-wide choice of which bus is
 * used. Device and handle pointers pass through as opaque types and are cast back for each libusb
 * call, so callers never see libusb's own types for them. The calls use libusb's default context,
 * so init must come before them and exit after the last. Results are libusb's own codes, without
 * translation.
 */
#include "com/usb_bus.h"

#include <mutex>

namespace com {

namespace {

// These casts are valid only for pointers that this same bus handed out; those of another UsbBus
// must not reach them.
libusb_device* dev_of(usb_device* d) { return reinterpret_cast<libusb_device*>(d); }
libusb_device_handle* handle_of(usb_handle* h) { return reinterpret_cast<libusb_device_handle*>(h); }

class LibusbBus : public UsbBus {
public:
    int init() override { return libusb_init(nullptr); }
    void exit() override { libusb_exit(nullptr); }

    // Returns the device count or a negative libusb code, in which case devs is empty. Each device
    // in devs carries a reference until free_device_list is called.
    int get_device_list(std::vector<usb_device*>& devs) override
    {
        devs.clear();
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(nullptr, &list);
        if (n < 0)
            return static_cast<int>(n);
        devs.reserve(static_cast<size_t>(n));
        for (ssize_t i = 0; i < n; ++i)
            devs.push_back(reinterpret_cast<usb_device*>(list[i]));
        // The vector holds the references now; free_device_list drops them.
        libusb_free_device_list(list, 0);
        return static_cast<int>(n);
    }

    // Pointers copied from devs may dangle after this. A handle opened earlier stays usable,
    // because libusb_open takes its own reference to the device.
    void free_device_list(std::vector<usb_device*>& devs) override
    {
        for (usb_device* d : devs)
            libusb_unref_device(dev_of(d));
        devs.clear();
    }

    uint8_t get_bus_number(usb_device* dev) override { return libusb_get_bus_number(dev_of(dev)); }
    uint8_t get_device_address(usb_device* dev) override { return libusb_get_device_address(dev_of(dev)); }

    int get_device_descriptor(usb_device* dev, usb_descriptor& desc) override
    {
        libusb_device_descriptor d{};
        const int r = libusb_get_device_descriptor(dev_of(dev), &d);
        if (r != LIBUSB_SUCCESS)
            return r;
        desc.vid = d.idVendor;
        desc.pid = d.idProduct;
        // These three are indexes of string descriptors, not text; get_string_descriptor_ascii
        // fetches the text through an open handle. Index 0 means the device has no such string.
        desc.manufacturer = d.iManufacturer;
        desc.product = d.iProduct;
        desc.serial = d.iSerialNumber;
        return LIBUSB_SUCCESS;
    }

    int open(usb_device* dev, usb_handle*& handle) override
    {
        libusb_device_handle* h = nullptr;
        const int r = libusb_open(dev_of(dev), &h);
        // A failed open gives a null handle, so the caller never keeps an old value.
        handle = r == LIBUSB_SUCCESS ? reinterpret_cast<usb_handle*>(h) : nullptr;
        return r;
    }

    usb_handle* open_device_with_vid_pid(uint16_t vid, uint16_t pid) override
    {
        // Null covers both a device that is absent and one that could not be opened; no error code
        // tells them apart.
        return reinterpret_cast<usb_handle*>(libusb_open_device_with_vid_pid(nullptr, vid, pid));
    }

    void close(usb_handle* handle) override { libusb_close(handle_of(handle)); }

    int get_string_descriptor_ascii(usb_handle* handle, uint8_t index, unsigned char* data,
                                    int length) override
    {
        return libusb_get_string_descriptor_ascii(handle_of(handle), index, data, length);
    }

    int set_auto_detach_kernel_driver(usb_handle* handle, int enable) override
    {
        return libusb_set_auto_detach_kernel_driver(handle_of(handle), enable);
    }

    int claim_interface(usb_handle* handle, int number) override
    {
        return libusb_claim_interface(handle_of(handle), number);
    }

    int release_interface(usb_handle* handle, int number) override
    {
        return libusb_release_interface(handle_of(handle), number);
    }

    int bulk_transfer(usb_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                      int& transferred, unsigned timeout_ms) override
    {
        // Cleared first so that a transfer that fails early reports no bytes. A timed-out transfer
        // may still have moved some, so the count matters on errors too. A timeout of 0 means no
        // limit.
        transferred = 0;
        return libusb_bulk_transfer(handle_of(handle), endpoint, data, length, &transferred, timeout_ms);
    }

    int clear_halt(usb_handle* handle, unsigned char endpoint) override
    {
        return libusb_clear_halt(handle_of(handle), endpoint);
    }
};

std::mutex default_mu;
std::shared_ptr<UsbBus>& default_slot()
{
    // A function-local static is built on first use, so the slot is ready even when another file's
    // static initialisation asks for it.
    static std::shared_ptr<UsbBus> slot;
    return slot;
}

} // namespace

std::shared_ptr<UsbBus> UsbBus::libusb()
{
    // One shared instance is enough, since the class has no data of its own.
    static const std::shared_ptr<UsbBus> bus = std::make_shared<LibusbBus>();
    return bus;
}

// The caller gets shared ownership, so a bus in use outlives its replacement by set_default. The
// lock covers only the slot and is released before the fallback to libusb().
std::shared_ptr<UsbBus> UsbBus::get_default()
{
    {
        std::lock_guard<std::mutex> lock(default_mu);
        if (default_slot())
            return default_slot();
    }
    return libusb();
}

// A null bus brings back the libusb one. The replaced bus may be destroyed while the lock is held,
// so its destructor must not call get_default or set_default.
void UsbBus::set_default(std::shared_ptr<UsbBus> bus)
{
    std::lock_guard<std::mutex> lock(default_mu);
    default_slot() = std::move(bus);
}

} // namespace com
