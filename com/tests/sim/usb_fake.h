#pragma once

#include "com/usb_bus.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class PrinterSim;

// One device on the fake bus.
struct UsbDeviceSpec {
    uint8_t bus = 1;
    uint8_t address = 1;
    uint16_t vid = 0x2B71;
    uint16_t pid = 0x0001;
    std::string manufacturer = "Quillmarsh"; // an empty text has no string descriptor
    std::string product = "Varnel";
    std::string serial = "SN0001";
    uint8_t cmd_out = 0x01;       // the OUT endpoints this printer's firmware reads
    uint8_t data_out = 0x03;
    bool kernel_driver = false;   // a bound driver: the claim is busy unless detaching is on
    bool descriptor_fails = false;
    bool open_fails = false;
    bool claim_fails = false;
    bool strings_fail = false;    // every string descriptor read fails
};

// One bulk transfer as the bus saw it.
struct UsbTransfer {
    int device = -1;
    uint8_t endpoint = 0;
    int length = 0;      // asked for
    int transferred = 0;
    int result = 0;
    unsigned timeout = 0;
    std::string bytes;   // what went out (OUT) or came in (IN)
};

// A USB bus without hardware: devices whose command and data endpoints are
// wired to a printer simulator's session, with libusb's results, faults and
// short transfers on demand, and a record of every call.
class FakeUsbBus : public com::UsbBus {
public:
    FakeUsbBus();
    ~FakeUsbBus() override;

    // Adds a device at the end of the bus, answering as printer (null: a
    // device that takes everything and never answers). Returns its index.
    int add_device(const UsbDeviceSpec& spec, PrinterSim* printer = nullptr);
    // Every later transfer on the device fails with no device.
    void unplug(int device);
    // The next transfers on the endpoint give result and move nothing.
    void fail_next(uint8_t endpoint, int result, int times = 1);
    // The next transfer on the endpoint moves at most n bytes (IN with 0:
    // an empty transfer).
    void short_next(uint8_t endpoint, int n);
    // The endpoint stalls: its transfers give a halted pipe until cleared.
    void halt(uint8_t endpoint);
    void set_init_result(int r);
    void set_list_result(int r);
    // Listing the bus takes this long (outside the bus's own lock).
    void set_list_delay(int ms);
    // Sees the bytes of every command transfer once the printer has them.
    void on_command(std::function<void(const std::string&)> hook);

    // "init", "exit", "list", "open 0", "open_ids 2b71:0001 0" (or "none"),
    // "close 0", "string 0 3", "auto_detach 0 1", "claim 0 0", "release 0 0",
    // "clear_halt 0 0x81", "out 0 0x01 10", "in 0 0x81 4096"; in call order.
    std::vector<std::string> events();
    std::vector<UsbTransfer> transfers();
    void clear_log();
    int inits();
    int exits();
    int open_handles();
    int list_refs(); // device references handed out and not freed
    int max_active(); // most contexts started and not yet exited at one time

    int init() override;
    void exit() override;
    int get_device_list(std::vector<com::usb_device*>& devs) override;
    void free_device_list(std::vector<com::usb_device*>& devs) override;
    uint8_t get_bus_number(com::usb_device* dev) override;
    uint8_t get_device_address(com::usb_device* dev) override;
    int get_device_descriptor(com::usb_device* dev, com::usb_descriptor& desc) override;
    int open(com::usb_device* dev, com::usb_handle*& handle) override;
    com::usb_handle* open_device_with_vid_pid(uint16_t vid, uint16_t pid) override;
    void close(com::usb_handle* handle) override;
    int get_string_descriptor_ascii(com::usb_handle* handle, uint8_t index, unsigned char* data,
                                    int length) override;
    int set_auto_detach_kernel_driver(com::usb_handle* handle, int enable) override;
    int claim_interface(com::usb_handle* handle, int number) override;
    int release_interface(com::usb_handle* handle, int number) override;
    int bulk_transfer(com::usb_handle* handle, unsigned char endpoint, unsigned char* data,
                      int length, int& transferred, unsigned timeout_ms) override;
    int clear_halt(com::usb_handle* handle, unsigned char endpoint) override;

private:
    struct Device;
    struct Handle;
    struct Fault {
        int result = 0;
        int limit = -1; // bytes; -1: no limit
    };
    Device* device_of(com::usb_device* dev);
    Handle* handle_of(com::usb_handle* h);
    int open_locked(Device& d, com::usb_handle*& handle);
    void note(const std::string& event);

    std::recursive_mutex mu;
    std::vector<std::unique_ptr<Device>> devices;
    std::map<Handle*, std::unique_ptr<Handle>> handles;
    std::map<uint8_t, std::vector<Fault>> faults;
    std::map<uint8_t, bool> halted;
    std::function<void(const std::string&)> command_hook;
    std::vector<std::string> log;
    std::vector<UsbTransfer> done;
    int init_result = 0;
    int list_result = 0;
    int init_count = 0;
    int exit_count = 0;
    int refs = 0;
    int list_delay_ms = 0;
    int most_active = 0;
};

} // namespace sim
