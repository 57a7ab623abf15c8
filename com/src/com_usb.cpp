/*
 * Talks to a printer by USB bulk transfers through a UsbBus. The constructors record how to find
 * the device and start the bus; connect opens it, chooses the endpoints, claims interface 0 and
 * can take control with ~M601, and disconnect gives control back with ~M602 and closes. A null
 * handle means closed. Lines are cut by the base class from what receive_some delivers, while
 * com_read transfers straight into the caller's memory. transfer_result turns libusb codes into
 * COM_ codes for all of them.
 */
#include "com/com_usb.h"

#include "com/dev_info.h"
#include "com/usb_bus.h"

#include "log_tags.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace com {

namespace {

using detail::tag_clear;
using detail::tag_readline;
using detail::tag_write;
const char* const tag_connect = "connect: ";

constexpr int transfer_cap = 4096;
// Reply transfers ask for whole high-speed packets, so that a device never
// has more to give than the transfer takes (libusb's overflow).
constexpr int packet = 512;

// Product ids whose firmware takes commands on 0x02 and data on 0x04.
bool second_endpoint_pair(uint16_t pid)
{
    switch (pid) {
    case 4: case 6: case 7: case 9: case 12: case 0xEE:
        return true;
    default:
        return false;
    }
}

} // namespace

ComUsb::ComUsb(const char* serial_text, std::string log_dir, bool log, std::shared_ptr<UsbBus> b)
    : Com(log_dir, log), bus(b ? std::move(b) : UsbBus::get_default())
{
    if (!serial_text)
        throw std::runtime_error("not specify serial");
    start_bus(serial_text);
}

ComUsb::ComUsb(unsigned short vid_, unsigned short pid_, std::string log_dir, bool log,
               std::shared_ptr<UsbBus> b)
    : Com(log_dir, log), bus(b ? std::move(b) : UsbBus::get_default())
{
    if (vid_ == 0 || pid_ == 0)
        throw std::runtime_error("not specify vid or pid");
    vid = vid_;
    pid = pid_;
    // An empty serial makes connect open the device by vid and pid.
    start_bus("");
}

ComUsb::ComUsb(const char* serial_text, unsigned short vid_, unsigned short pid_,
               std::string log_dir, bool log, std::shared_ptr<UsbBus> b)
    : Com(log_dir, log), bus(b ? std::move(b) : UsbBus::get_default())
{
    if (!serial_text || vid_ == 0 || pid_ == 0)
        throw std::runtime_error("not specify vid, pid or serial");
    vid = vid_;
    pid = pid_;
    start_bus(serial_text);
}

// Last step of each constructor, pairing with the exit in the destructor. If init fails, the
// exception keeps the destructor from running, so no unmatched exit follows.
void ComUsb::start_bus(const char* serial_text)
{
    if (bus->init() != LIBUSB_SUCCESS)
        throw std::runtime_error("init libusb failed");
    // strncpy writes no terminator when the text fills the space, hence the next line; a longer
    // serial is cut.
    std::strncpy(serial, serial_text, sizeof serial - 1);
    serial[sizeof serial - 1] = '\0';
}

ComUsb::~ComUsb()
{
    // disconnect can throw when a log line cannot be written. The bus is left last, because
    // closing the device still needs it.
    quietly([this] { disconnect(); });
    close_device(); // in case logging cut the disconnect short
    bus->exit();
}

void ComUsb::close_device()
{
    if (handle) {
        bus->release_interface(handle, 0);
        bus->close(handle);
    }
    handle = nullptr;
    ep_cmd_in = ep_cmd_out = ep_data_in = ep_data_out = 0;
    // Bytes of a closed device must not be read as replies on the next.
    empty_buffer();
}

// Looks for a known printer whose serial text equals serial; vid and pid narrow the search only
// when they are not 0. On a match the open handle is kept in handle, and opened_pid tells connect
// which endpoints to use. Printers that cannot be opened or give no serial text are passed over,
// but an unreadable device descriptor ends the search with COM_ACCESS.
int ComUsb::open_by_serial(uint16_t& opened_pid)
{
    std::vector<usb_device*> devs;
    if (bus->get_device_list(devs) < 0) {
        log_msg(tag_connect, "get device list failed");
        return COM_LIST_DEV;
    }
    int result = COM_DISCONNECTED;
    for (usb_device* d : devs) {
        usb_descriptor desc;
        if (bus->get_device_descriptor(d, desc) != LIBUSB_SUCCESS) {
            result = COM_ACCESS;
            break;
        }
        if (!get_dev_info(desc.vid, desc.pid) || (vid != 0 && desc.vid != vid) ||
            (pid != 0 && desc.pid != pid))
            continue;
        usb_handle* h = nullptr;
        if (bus->open(d, h) != LIBUSB_SUCCESS || !h)
            continue;
        unsigned char text[128] = {};
        const int n = bus->get_string_descriptor_ascii(h, desc.serial, text, sizeof text);
        const size_t len = n > 0 ? strnlen(reinterpret_cast<char*>(text), static_cast<size_t>(n)) : 0;
        // Comparing the lengths first rules out a match on a common beginning: AB12 is not AB123.
        if (len == 0 || std::strlen(serial) != len || std::memcmp(text, serial, len) != 0) {
            bus->close(h);
            continue;
        }
        handle = h;
        opened_pid = desc.pid;
        result = COM_OK;
        break;
    }
    bus->free_device_list(devs);
    if (result != COM_OK)
        log_msg(tag_connect, "no device with this serial number");
    return result;
}

int ComUsb::open_by_ids()
{
    if (vid == 0 || pid == 0 || !get_dev_info(vid, pid)) {
        log_msg(tag_connect, "not a known printer");
        return COM_DISCONNECTED;
    }
    // libusb takes the first device with these ids, so two printers of the same model can be told
    // apart only by serial.
    handle = bus->open_device_with_vid_pid(vid, pid);
    if (!handle) {
        log_msg(tag_connect, "open device failed");
        return COM_CONNECT;
    }
    return COM_OK;
}

int ComUsb::connect(int ms, bool control, bool)
{
    // An open device is closed first, so a repeated call starts afresh and does not leak the old
    // handle.
    disconnect();
    uint16_t opened_pid = pid;
    int r = serial[0] ? open_by_serial(opened_pid) : open_by_ids();
    if (r != COM_OK)
        return r;
    ep_cmd_in = 0x81;
    ep_data_in = 0x83;
    // Product id 4 takes commands on 0x02 and data on 0x04, id 3 on 0x01 and 0x03. Replies come
    // from 0x81 for both; the bit 0x80 marks an endpoint that sends to the host.
    const bool second = second_endpoint_pair(opened_pid);
    ep_cmd_out = second ? 0x02 : 0x01;
    ep_data_out = second ? 0x04 : 0x03;
    // Detaching must be on before the claim: a bound kernel driver makes the
    // claim itself fail. Buses without the feature still claim.
    bus->set_auto_detach_kernel_driver(handle, 1);
    if (bus->claim_interface(handle, 0) != LIBUSB_SUCCESS) {
        // Closed by hand and not through close_device, because an interface that was never claimed
        // must not be released.
        bus->close(handle);
        handle = nullptr;
        ep_cmd_in = ep_cmd_out = ep_data_in = ep_data_out = 0;
        log_msg(tag_connect, "claim interface failed");
        return COM_CONNECT;
    }
    if (!control)
        return COM_OK;
    // A failed exchange leaves the device claimed until disconnect.
    return take_control(ms);
}

// Expects the acknowledgement of M601, then the verdict, then the final ok. "Control failed."
// becomes COM_OCCUPIED, so a caller can tell a refusal from an answer that makes no sense, which
// is COM_CMD_FAILURE.
int ComUsb::take_control(int ms)
{
    int r = write_line("~M601 S0\r\n", 10, ms);
    if (r != COM_OK)
        return r;
    if ((r = expect_ack("M601", ms)) != COM_OK)
        return r;
    char reply[reply_cap];
    if ((r = read_reply(reply, ms)) != COM_OK)
        return r;
    if (std::strcmp(reply, "Control Success.") != 0) {
        const bool refused = std::strcmp(reply, "Control failed.") == 0;
        // Reads away what may be left of this answer, so that the next command does not take it
        // for its own reply.
        com_clear_buffer(clear_ms);
        return refused ? COM_OCCUPIED : COM_CMD_FAILURE;
    }
    return expect_ok(ms);
}

// Closes the device whatever the printer answers: a failed write or an unexpected reply only cuts
// the release exchange short, and the result is still COM_OK. The release is sent even if control
// was never taken, and each of its steps may wait up to 1000 ms.
int ComUsb::disconnect()
{
    if (!handle)
        return COM_OK;
    try {
        if (write_line("~M602\r\n", 7, 1000) == COM_OK) {
            const char* const expected[] = {"CMD M602 Received.", "Control Release.", "ok"};
            for (const char* want : expected) {
                char reply[reply_cap];
                if (read_reply(reply, 1000) != COM_OK)
                    break;
                if (std::strcmp(reply, want) != 0) {
                    com_clear_buffer(clear_ms);
                    break;
                }
            }
        }
    } catch (...) {
        // A failing log write can throw in the middle of the exchange; without this the device
        // would stay open and claimed.
        close_device();
        throw;
    }
    close_device();
    return COM_OK;
}

int ComUsb::get_com_stat() { return handle ? 0 : 1; }

int ComUsb::bulk(uint8_t ep, char* data, int len, int& done, int ms)
{
    done = 0;
    // libusb takes a time-out of 0 as no limit, so a negative ms also waits without end.
    return bus->bulk_transfer(handle, ep, reinterpret_cast<unsigned char*>(data), len, done,
                              ms > 0 ? static_cast<unsigned>(ms) : 0u);
}

// Translates a libusb result and logs it, unless tag is null. With overflow_is_12 false an
// overflow is not singled out: it ends in the last branch as COM_UNKNOWN, with the libusb code in
// the message.
int ComUsb::transfer_result(int r, uint8_t ep, const char* tag, bool overflow_is_12)
{
    if (r == LIBUSB_SUCCESS)
        return COM_OK;
    char other[64];
    const char* message = other;
    int code = COM_UNKNOWN;
    if (r == LIBUSB_ERROR_PIPE) {
        // A halted endpoint refuses further transfers until the halt is cleared. The current call
        // still fails with COM_HALTED, but a later one can work.
        bus->clear_halt(handle, ep);
        code = COM_HALTED;
        message = "device has halted";
    } else if (r == LIBUSB_ERROR_OVERFLOW && overflow_is_12) {
        code = COM_OVERFLOW;
        message = "device buffer overflow";
    } else if (r == LIBUSB_ERROR_TIMEOUT) {
        code = COM_TIMEOUT;
        message = "timeout";
    } else if (r == LIBUSB_ERROR_NO_DEVICE) {
        code = COM_DISCONNECTED;
        message = "no device";
    } else {
        std::snprintf(other, sizeof other, "other error, error code: %d", r);
    }
    if (tag)
        log_msg(tag, message);
    return code;
}

// Sends data as one transfer. Unlike the serial version, it sets written after a failure too, to
// the number of bytes that did go out.
int ComUsb::com_write(const char* data, int len, int& written, int ms)
{
    written = 0;
    if (!handle) {
        log_msg(tag_write, "device not opened");
        return COM_UNKNOWN;
    }
    if (len < 1)
        return COM_OK;
    int done = 0;
    // An OUT transfer only reads the buffer.
    const int r = bulk(ep_cmd_out, const_cast<char*>(data), len, done, ms);
    written = done;
    if (r != LIBUSB_SUCCESS)
        return transfer_result(r, ep_cmd_out, tag_write, true);
    log_bytes(tag_write, data, done);
    if (done < len) {
        // The printer got a cut command: never a success.
        log_msg(tag_write, "short write");
        return COM_OVERFLOW;
    }
    return COM_OK;
}

int ComUsb::receive_some(char* dst, int cap, int& got, int ms)
{
    int ask = cap < transfer_cap ? cap : transfer_cap;
    // Rounds down to whole packets: room for 1500 bytes asks for 1024. With less than one packet
    // of room, say 300 bytes, the request stays at 300.
    if (ask >= packet)
        ask -= ask % packet;
    const int r = bulk(ep_cmd_in, dst, ask, got, ms);
    // Bytes that came before a time-out are part of the reply.
    if (r == LIBUSB_SUCCESS || (r == LIBUSB_ERROR_TIMEOUT && got > 0))
        return COM_OK;
    got = 0;
    return transfer_result(r, ep_cmd_in, tag_readline, false);
}

int ComUsb::com_readline(char* line, int size, int& len, int ms)
{
    if (!handle) {
        log_msg(tag_readline, "device not opened");
        return COM_UNKNOWN;
    }
    return buffered_readline(line, size, len, ms, tag_readline);
}

// One transfer straight into data, past the line buffer, so bytes already held for com_readline
// are not returned here. Failures are reported by the result alone and leave no log entry.
int ComUsb::com_read(char* data, int size, int& len, int ms)
{
    len = 0;
    if (!handle)
        return COM_UNKNOWN;
    if (size < 1)
        return COM_OK;
    int done = 0;
    const int r = bulk(ep_cmd_in, data, size, done, ms);
    if (r != LIBUSB_SUCCESS)
        return transfer_result(r, ep_cmd_in, nullptr, true);
    len = done;
    return COM_OK;
}

// Empties the line buffer and then discards a single transfer of at most 4096 bytes. Unlike the
// serial version it does not go on until the device is silent, so COM_OK does not mean that
// nothing more will come.
int ComUsb::com_clear_buffer(int ms)
{
    empty_buffer();
    if (!handle) {
        log_msg(tag_clear, "device not opened");
        return COM_UNKNOWN;
    }
    char scratch[transfer_cap];
    int got = 0;
    const int r = bulk(ep_cmd_in, scratch, sizeof scratch, got, ms);
    if (r != LIBUSB_SUCCESS)
        return transfer_result(r, ep_cmd_in, tag_clear, false);
    log_bytes(tag_clear, scratch, got);
    return COM_OK;
}

} // namespace com
