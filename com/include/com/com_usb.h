#pragma once

#include "com/com.h"

#include <cstdint>
#include <memory>
#include <string>

namespace com {

class UsbBus;
struct usb_handle;

// Printer connection over USB: interface 0, commands and replies on one pair
// of bulk endpoints, upload data on its own OUT endpoint. Only printers of
// the device table (dev_info.h) are ever opened.
class ComUsb : public Com {
public:
    // Any table device with this serial number; throws "not specify serial".
    ComUsb(const char* serial, std::string log_dir, bool log,
           std::shared_ptr<UsbBus> bus = nullptr);
    // The first device with these ids; throws "not specify vid or pid".
    ComUsb(unsigned short vid, unsigned short pid, std::string log_dir, bool log,
           std::shared_ptr<UsbBus> bus = nullptr);
    // The device with these ids and serial (an empty serial: the first one);
    // throws "not specify vid, pid or serial".
    ComUsb(const char* serial, unsigned short vid, unsigned short pid, std::string log_dir,
           bool log, std::shared_ptr<UsbBus> bus = nullptr);
    // Every constructor throws "init libusb failed" when the bus cannot start;
    // a null bus is the default one (UsbBus::get_default).
    ~ComUsb() override;

    // The third argument (the network's address check) is ignored.
    int connect(int ms, bool take_control, bool check_mac) override;
    int disconnect() override;
    int get_com_stat() override;
    // One transfer; a short one fails with 12 (written tells how much went).
    int com_write(const char* data, int len, int& written, int ms) override;
    int com_readline(char* line, int size, int& len, int ms) override;
    int com_send_file(const std::string& local_path, const std::string& remote_path,
                      progress_cb progress, void* user, int scale, const std::string& md5,
                      int ms) override;
    // One transfer straight into data.
    int com_read(char* data, int size, int& len, int ms) override;
    int com_clear_buffer(int ms) override;

protected:
    int receive_some(char* dst, int cap, int& got, int ms) override;

    std::shared_ptr<UsbBus> bus;
    usb_handle* handle = nullptr;
    char serial[132] = {};
    uint8_t ep_cmd_in = 0;
    uint8_t ep_cmd_out = 0;
    uint8_t ep_data_in = 0; // recorded; nothing reads from it
    uint8_t ep_data_out = 0;
    uint16_t vid = 0;
    uint16_t pid = 0;
    // Pause between the upload data and M29; tests shorten it.
    int close_pause_ms = 500;

private:
    void start_bus(const char* serial_text);
    int open_by_serial(uint16_t& opened_pid);
    int open_by_ids();
    int take_control(int ms);
    // Releases and closes without talking to the printer.
    void close_device();
    // Maps a libusb result of a transfer on ep; clears a halted endpoint.
    // Overflow is 12 only where overflow_is_12; tag null logs nothing.
    int transfer_result(int r, uint8_t ep, const char* tag, bool overflow_is_12);
    int bulk(uint8_t ep, char* data, int len, int& done, int ms);
    int data_phase(FileHandle& file, long long size, progress_cb progress, void* user, int scale,
                   int ms);
};

} // namespace com
