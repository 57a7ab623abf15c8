#pragma once

#include <cstdint>
#include <libusb.h>
#include <memory>
#include <vector>

namespace com {

// Opaque to the protocol code: whatever the bus implementation hands out.
struct usb_device;
struct usb_handle;

// What the protocol reads of a device descriptor.
struct usb_descriptor {
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint8_t manufacturer = 0; // string descriptor indexes, 0 = none
    uint8_t product = 0;
    uint8_t serial = 0;
};

// The part of libusb that the USB transport and the listing use, always on
// libusb's default context. Results are libusb's codes (0 or LIBUSB_ERROR_*),
// so the code above behaves the same on the real bus and on a fake one.
class UsbBus {
public:
    virtual ~UsbBus() = default;

    // One init per user; each is matched by one exit.
    virtual int init() = 0;
    virtual void exit() = 0;

    // Referenced devices in bus order; free_device_list drops the references
    // (open handles keep their own).
    virtual int get_device_list(std::vector<usb_device*>& devs) = 0;
    virtual void free_device_list(std::vector<usb_device*>& devs) = 0;
    virtual uint8_t get_bus_number(usb_device* dev) = 0;
    virtual uint8_t get_device_address(usb_device* dev) = 0;
    virtual int get_device_descriptor(usb_device* dev, usb_descriptor& desc) = 0;

    virtual int open(usb_device* dev, usb_handle*& handle) = 0;
    // The first device with these ids, opened; null when there is none or it
    // cannot be opened.
    virtual usb_handle* open_device_with_vid_pid(uint16_t vid, uint16_t pid) = 0;
    virtual void close(usb_handle* handle) = 0;
    // Length of the text written into data (zero-terminated), or an error.
    virtual int get_string_descriptor_ascii(usb_handle* handle, uint8_t index, unsigned char* data,
                                            int length) = 0;

    virtual int set_auto_detach_kernel_driver(usb_handle* handle, int enable) = 0;
    virtual int claim_interface(usb_handle* handle, int number) = 0;
    virtual int release_interface(usb_handle* handle, int number) = 0;
    // timeout_ms 0: no limit.
    virtual int bulk_transfer(usb_handle* handle, unsigned char endpoint, unsigned char* data,
                              int length, int& transferred, unsigned timeout_ms) = 0;
    virtual int clear_halt(usb_handle* handle, unsigned char endpoint) = 0;

    // The process's libusb.
    static std::shared_ptr<UsbBus> libusb();
    // The bus used where none is named: libusb unless one was set (tests).
    static std::shared_ptr<UsbBus> get_default();
    // Null restores libusb.
    static void set_default(std::shared_ptr<UsbBus> bus);
};

} // namespace com
