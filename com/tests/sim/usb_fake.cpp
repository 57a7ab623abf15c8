/*
 * Plays the part of libusb for tests, over devices that live in memory. The opaque device and
 * handle pointers given to callers are the addresses of Device and Handle objects, and later calls
 * look them up again. Tests set results, stalls and queued faults beforehand; bulk_transfer
 * applies them, then passes bytes to or from the device's PrinterSim link and records the
 * transfer. A transfer needs an open handle with a claimed interface. One recursive mutex guards
 * the shared state, so a command hook can call back into the bus.
 */
#include "sim/usb_fake.h"

#include "sim/printer_sim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace sim {

// Stays in the devices list until the bus is destroyed, even when unplugged, so indexes and the
// pointers held by handles remain valid.
struct FakeUsbBus::Device {
    int index = 0;
    UsbDeviceSpec spec;
    PrinterSim* printer = nullptr;
    // Session number from open_link; stays -1 for a device without a printer.
    int link = -1;
    bool unplugged = false;
};

// State of one open. The claim belongs to the handle, not the device, and is a single flag
// whatever the interface number.
struct FakeUsbBus::Handle {
    Device* device = nullptr;
    bool auto_detach = false;
    bool claimed = false;
};

namespace {

std::string hex_ep(uint8_t ep)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", ep);
    return text;
}

// String descriptor indexes: 0 when the device has no such text.
uint8_t index_of(const std::string& text, uint8_t index) { return text.empty() ? 0 : index; }

} // namespace

FakeUsbBus::FakeUsbBus() = default;

// Closes the sessions that add_device opened, so a printer has to outlive the bus. UsbTest ensures
// this by declaring printer before bus.
FakeUsbBus::~FakeUsbBus()
{
    for (auto& d : devices)
        if (d->printer && d->link >= 0)
            d->printer->close_link(d->link);
}

int FakeUsbBus::add_device(const UsbDeviceSpec& spec, PrinterSim* printer)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    std::unique_ptr<Device> d(new Device);
    d->index = static_cast<int>(devices.size());
    d->spec = spec;
    d->printer = printer;
    // A session per device, so several devices can share one printer without mixing their
    // channels.
    if (printer)
        d->link = printer->open_link();
    devices.push_back(std::move(d));
    return static_cast<int>(devices.size()) - 1;
}

void FakeUsbBus::unplug(int device)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    // at() throws std::out_of_range for an unknown index; a negative one becomes a huge size_t and
    // throws too.
    devices.at(static_cast<size_t>(device))->unplugged = true;
}

void FakeUsbBus::fail_next(uint8_t endpoint, int result, int times)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    // Each entry uses up one transfer. LIBUSB_SUCCESS with no limit lets a transfer pass, so
    // queueing two of those and then LIBUSB_ERROR_IO makes the third transfer fail. Queues are
    // keyed by endpoint alone and so are shared by all devices on the bus.
    for (int i = 0; i < times; ++i)
        faults[endpoint].push_back(Fault{result, -1});
}

void FakeUsbBus::short_next(uint8_t endpoint, int n)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    // Goes into the same queue as fail_next, so the two kinds take effect in the order they were
    // requested.
    faults[endpoint].push_back(Fault{LIBUSB_SUCCESS, n});
}

void FakeUsbBus::halt(uint8_t endpoint)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    // Keyed by endpoint alone: the stall applies to this endpoint on all devices.
    halted[endpoint] = true;
}

void FakeUsbBus::set_init_result(int r)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    init_result = r;
}

void FakeUsbBus::set_list_result(int r)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    list_result = r;
}

void FakeUsbBus::set_list_delay(int ms)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    list_delay_ms = ms;
}

int FakeUsbBus::max_active()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    return most_active;
}

void FakeUsbBus::on_command(std::function<void(const std::string&)> hook)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    command_hook = std::move(hook);
}

std::vector<std::string> FakeUsbBus::events()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    return log;
}

std::vector<UsbTransfer> FakeUsbBus::transfers()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    return done;
}

// Forgets the events and transfers only; the init, exit and reference counts carry on.
void FakeUsbBus::clear_log()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    log.clear();
    done.clear();
}

int FakeUsbBus::inits()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    return init_count;
}

int FakeUsbBus::exits()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    return exit_count;
}

int FakeUsbBus::open_handles()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    return static_cast<int>(handles.size());
}

int FakeUsbBus::list_refs()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    return refs;
}

void FakeUsbBus::note(const std::string& event) { log.push_back(event); }

// Compares addresses without reading through dev, so null or an unknown pointer yields null.
FakeUsbBus::Device* FakeUsbBus::device_of(com::usb_device* dev)
{
    Device* d = reinterpret_cast<Device*>(dev);
    for (auto& own : devices)
        if (own.get() == d)
            return d;
    return nullptr;
}

// Searches by address and reads nothing through h. close erases the entry, which is how a closed
// handle stops being found.
FakeUsbBus::Handle* FakeUsbBus::handle_of(com::usb_handle* h)
{
    auto it = handles.find(reinterpret_cast<Handle*>(h));
    return it == handles.end() ? nullptr : it->first;
}

int FakeUsbBus::init()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    note("init");
    if (init_result != LIBUSB_SUCCESS)
        return init_result;
    // A failed init is logged but not counted, so it must not be paired with an exit.
    ++init_count;
    // A peak that exit never lowers: init, init, exit, init has 1, 2, 1, 2 contexts active and
    // leaves 2.
    most_active = std::max(most_active, init_count - exit_count);
    return LIBUSB_SUCCESS;
}

void FakeUsbBus::exit()
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    note("exit");
    ++exit_count;
}

int FakeUsbBus::get_device_list(std::vector<com::usb_device*>& devs)
{
    int delay = 0;
    {
        // The delay is copied under a short lock and slept without it, so other threads can use
        // the bus meanwhile. What they change during the sleep shows in this listing.
        std::lock_guard<std::recursive_mutex> lock(mu);
        delay = list_delay_ms;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::lock_guard<std::recursive_mutex> lock(mu);
    note("list");
    devs.clear();
    // Only a negative value replaces the listing. It leaves devs empty and adds no references.
    if (list_result < 0)
        return list_result;
    for (auto& d : devices)
        devs.push_back(reinterpret_cast<com::usb_device*>(d.get()));
    // Unplugged devices are listed and counted as well.
    refs += static_cast<int>(devs.size());
    return static_cast<int>(devs.size());
}

void FakeUsbBus::free_device_list(std::vector<com::usb_device*>& devs)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    note("free");
    // Subtracts the size of the vector passed in, so the count balances only if the caller returns
    // the list at its original length. Clearing it makes a second free subtract 0.
    refs -= static_cast<int>(devs.size());
    devs.clear();
}

uint8_t FakeUsbBus::get_bus_number(com::usb_device* dev)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Device* d = device_of(dev);
    return d ? d->spec.bus : 0;
}

uint8_t FakeUsbBus::get_device_address(com::usb_device* dev)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Device* d = device_of(dev);
    return d ? d->spec.address : 0;
}

int FakeUsbBus::get_device_descriptor(com::usb_device* dev, com::usb_descriptor& desc)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Device* d = device_of(dev);
    if (!d)
        return LIBUSB_ERROR_INVALID_PARAM;
    note("descriptor " + std::to_string(d->index));
    // Fails before desc is touched, so the caller's values stay as they were.
    if (d->spec.descriptor_fails)
        return LIBUSB_ERROR_IO;
    desc.vid = d->spec.vid;
    desc.pid = d->spec.pid;
    // Indexes 1, 2 and 3 must match the choice in get_string_descriptor_ascii; an empty text gives
    // 0, which that method refuses.
    desc.manufacturer = index_of(d->spec.manufacturer, 1);
    desc.product = index_of(d->spec.product, 2);
    desc.serial = index_of(d->spec.serial, 3);
    return LIBUSB_SUCCESS;
}

// Shared by both ways of opening; the caller holds mu and writes the event. The handle is null on
// failure, and a refused open takes precedence over an unplugged device.
int FakeUsbBus::open_locked(Device& d, com::usb_handle*& handle)
{
    handle = nullptr;
    if (d.spec.open_fails)
        return LIBUSB_ERROR_ACCESS;
    if (d.unplugged)
        return LIBUSB_ERROR_NO_DEVICE;
    std::unique_ptr<Handle> h(new Handle);
    h->device = &d;
    // The address is taken before the move empties h; it serves as both the map key and the
    // caller's opaque handle.
    Handle* raw = h.get();
    handles[raw] = std::move(h);
    handle = reinterpret_cast<com::usb_handle*>(raw);
    return LIBUSB_SUCCESS;
}

int FakeUsbBus::open(com::usb_device* dev, com::usb_handle*& handle)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Device* d = device_of(dev);
    if (!d)
        return LIBUSB_ERROR_INVALID_PARAM;
    note("open " + std::to_string(d->index));
    return open_locked(*d, handle);
}

com::usb_handle* FakeUsbBus::open_device_with_vid_pid(uint16_t vid, uint16_t pid)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", vid, pid);
    // As libusb: the first device with the ids, and no other when it fails.
    for (auto& d : devices) {
        if (d->spec.vid != vid || d->spec.pid != pid)
            continue;
        com::usb_handle* h = nullptr;
        open_locked(*d, h);
        // Logged after the attempt because the event carries its outcome: the device index, or
        // "none" when the open failed.
        note(std::string("open_ids ") + ids + " " + (h ? std::to_string(d->index) : "none"));
        return h;
    }
    note(std::string("open_ids ") + ids + " none");
    return nullptr;
}

void FakeUsbBus::close(com::usb_handle* handle)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Handle* h = handle_of(handle);
    if (!h)
        return;
    // Logged before the erase, which destroys the Handle and any claim it holds.
    note("close " + std::to_string(h->device->index));
    handles.erase(h);
}

int FakeUsbBus::get_string_descriptor_ascii(com::usb_handle* handle, uint8_t index,
                                            unsigned char* data, int length)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Handle* h = handle_of(handle);
    if (!h)
        return LIBUSB_ERROR_INVALID_PARAM;
    const UsbDeviceSpec& spec = h->device->spec;
    note("string " + std::to_string(h->device->index) + " " + std::to_string(index));
    if (index == 0 || length < 1)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (spec.strings_fail)
        return LIBUSB_ERROR_PIPE;
    if (index > 3)
        return LIBUSB_ERROR_PIPE;
    const std::string& text = index == 1 ? spec.manufacturer : index == 2 ? spec.product : spec.serial;
    // One byte is kept for the terminator, which the result leaves out: "Varnel" with length 4
    // gives "Var" and returns 3.
    const size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
    std::memcpy(data, text.data(), n);
    data[n] = 0;
    return static_cast<int>(n);
}

int FakeUsbBus::set_auto_detach_kernel_driver(com::usb_handle* handle, int enable)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Handle* h = handle_of(handle);
    if (!h)
        return LIBUSB_ERROR_INVALID_PARAM;
    note("auto_detach " + std::to_string(h->device->index) + " " + std::to_string(enable));
    // Read by claim_interface, so it has to be set before the claim to matter.
    h->auto_detach = enable != 0;
    return LIBUSB_SUCCESS;
}

int FakeUsbBus::claim_interface(com::usb_handle* handle, int number)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Handle* h = handle_of(handle);
    if (!h)
        return LIBUSB_ERROR_INVALID_PARAM;
    note("claim " + std::to_string(h->device->index) + " " + std::to_string(number));
    if (h->device->spec.claim_fails)
        return LIBUSB_ERROR_ACCESS;
    // Reached only when claim_fails is off, so that setting gives LIBUSB_ERROR_ACCESS even with a
    // driver bound.
    if (h->device->spec.kernel_driver && !h->auto_detach)
        return LIBUSB_ERROR_BUSY;
    h->claimed = true;
    return LIBUSB_SUCCESS;
}

int FakeUsbBus::release_interface(com::usb_handle* handle, int number)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Handle* h = handle_of(handle);
    if (!h)
        return LIBUSB_ERROR_INVALID_PARAM;
    note("release " + std::to_string(h->device->index) + " " + std::to_string(number));
    // A second release, or one without a claim, is logged and gives LIBUSB_ERROR_NOT_FOUND.
    if (!h->claimed)
        return LIBUSB_ERROR_NOT_FOUND;
    h->claimed = false;
    return LIBUSB_SUCCESS;
}

// The checks run in a fixed order: handle, claim, device presence, stall, queued fault, endpoint.
// The first that fails decides the result. An unknown handle returns before anything is recorded.
int FakeUsbBus::bulk_transfer(com::usb_handle* handle, unsigned char endpoint, unsigned char* data,
                              int length, int& transferred, unsigned timeout_ms)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    transferred = 0;
    Handle* h = handle_of(handle);
    if (!h)
        return LIBUSB_ERROR_INVALID_PARAM;
    Device& d = *h->device;
    // Bit 7 of an endpoint address is the direction: 0x81 is IN, 0x03 is OUT.
    const bool in = (endpoint & 0x80) != 0;
    note(std::string(in ? "in " : "out ") + std::to_string(d.index) + " " + hex_ep(endpoint) + " " +
         std::to_string(length));
    UsbTransfer t;
    t.device = d.index;
    t.endpoint = endpoint;
    t.length = length;
    t.timeout = timeout_ms;
    // Copies t into the record as it stands, so transferred and t.bytes must be set before the
    // call.
    auto finish = [&](int result) {
        t.result = result;
        t.transferred = transferred;
        done.push_back(t);
        return result;
    };
    if (!h->claimed)
        return finish(LIBUSB_ERROR_IO);
    // A session ended by the printer looks to the caller like a device that has gone.
    if (d.unplugged || (d.printer && d.printer->link_closed(d.link)))
        return finish(LIBUSB_ERROR_NO_DEVICE);
    // Tested before the queue, so transfers on a stalled endpoint use up no queued faults.
    if (halted[endpoint])
        return finish(LIBUSB_ERROR_PIPE);
    int limit = length;
    auto& queue = faults[endpoint];
    if (!queue.empty()) {
        // A copy, because the erase destroys the queue's front element.
        const Fault f = queue.front();
        queue.erase(queue.begin());
        if (f.result != LIBUSB_SUCCESS)
            return finish(f.result);
        // A limit can only shorten the transfer: 10 on a 4-byte request leaves 4.
        if (f.limit >= 0 && f.limit < limit)
            limit = f.limit;
    }
    if (in) {
        if (endpoint != 0x81)
            return finish(LIBUSB_ERROR_NOT_FOUND);
        // Without this early return, a limit of 0 would find no reply and be reported as a
        // timeout.
        if (limit == 0)
            return finish(LIBUSB_SUCCESS); // an empty transfer
        // What exceeds the limit waits for the next read: a 25-byte reply read 10 at a time comes
        // as 10, 10 and 5.
        const std::string reply = d.printer ? d.printer->link_take_output(d.link, size_t(limit)) : "";
        if (reply.empty())
            return finish(LIBUSB_ERROR_TIMEOUT); // nothing within any limit: the fake never waits
        std::memcpy(data, reply.data(), reply.size());
        transferred = static_cast<int>(reply.size());
        t.bytes = reply;
        return finish(LIBUSB_SUCCESS);
    }
    if (endpoint != d.spec.cmd_out && endpoint != d.spec.data_out)
        return finish(LIBUSB_ERROR_NOT_FOUND);
    // Only the first limit bytes reach the printer. With length 10 and a limit of 4, transferred
    // is 4 and the caller has to send the other 6 again.
    const std::string bytes(reinterpret_cast<const char*>(data), size_t(limit));
    transferred = limit;
    t.bytes = bytes;
    // Recorded before the printer acts, so a hook that calls transfers() finds this one. If the
    // command makes the printer end the session, this transfer still succeeds and the next gives
    // LIBUSB_ERROR_NO_DEVICE.
    finish(LIBUSB_SUCCESS);
    if (d.printer) {
        // If both OUT endpoints have the same number, the bytes count as a command.
        if (endpoint == d.spec.cmd_out)
            d.printer->link_command(d.link, bytes);
        else
            d.printer->link_data(d.link, bytes);
    }
    // Runs on the calling thread with mu held. The hook may use the bus itself, but must not wait
    // for another thread that needs it.
    if (endpoint == d.spec.cmd_out && command_hook)
        command_hook(bytes);
    return LIBUSB_SUCCESS;
}

int FakeUsbBus::clear_halt(com::usb_handle* handle, unsigned char endpoint)
{
    std::lock_guard<std::recursive_mutex> lock(mu);
    Handle* h = handle_of(handle);
    if (!h)
        return LIBUSB_ERROR_INVALID_PARAM;
    note("clear_halt " + std::to_string(h->device->index) + " " + hex_ep(endpoint));
    // Lifts the stall for all devices, needs no claim and leaves queued faults in place.
    halted[endpoint] = false;
    return LIBUSB_SUCCESS;
}

} // namespace sim
