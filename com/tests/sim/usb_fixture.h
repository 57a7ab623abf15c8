#pragma once

#include "sim/printer_sim.h"
#include "sim/test_env.h"
#include "sim/usb_fake.h"

#include "com/com_usb.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <utility>

namespace sim {

// The USB transport with its pauses shortened and its state visible.
class TestUsb : public com::ComUsb {
public:
    template <class... Args>
    explicit TestUsb(Args&&... args) : ComUsb(std::forward<Args>(args)...)
    {
        clear_ms = 50;
        close_pause_ms = 20;
    }
    uint8_t cmd_in() const { return ep_cmd_in; }
    uint8_t cmd_out() const { return ep_cmd_out; }
    uint8_t data_in() const { return ep_data_in; }
    uint8_t data_out() const { return ep_data_out; }
    unsigned buffered() const { return data_len - read_pos; }
    const std::string& log_file_path() const { return log_path; }
};

// Records the progress reports of one operation.
struct ProgressLog {
    std::mutex mu;
    std::vector<int> percents;

    static void report(int percent, float, void* user)
    {
        ProgressLog* p = static_cast<ProgressLog*>(user);
        std::lock_guard<std::mutex> lock(p->mu);
        p->percents.push_back(percent);
    }
    std::vector<int> all()
    {
        std::lock_guard<std::mutex> lock(mu);
        return percents;
    }
};

// A fake USB bus with a simulated printer, and a private log folder.
class UsbTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        com.reset();
        printer.stop();
    }
    // A printer device wired to the simulator, with the endpoints its
    // firmware reads.
    int add_printer(uint16_t pid, const std::string& serial = "SN0001", uint8_t cmd_out = 0x01,
                    uint8_t data_out = 0x03, uint16_t vid = 0x2B71)
    {
        UsbDeviceSpec spec;
        spec.vid = vid;
        spec.pid = pid;
        spec.serial = serial;
        spec.cmd_out = cmd_out;
        spec.data_out = data_out;
        return bus->add_device(spec, &printer);
    }
    // A transport for the first printer with these ids, connected with control.
    void connect_ids(uint16_t pid, uint16_t vid = 0x2B71)
    {
        com.reset(new TestUsb(vid, pid, dir.path(), true, bus));
        ASSERT_EQ(com->connect(1000, true, false), 0);
        printer.take_received();
        bus->clear_log();
    }
    size_t index_of(const std::vector<std::string>& events, const std::string& e)
    {
        return size_t(std::find(events.begin(), events.end(), e) - events.begin());
    }
    std::vector<UsbTransfer> transfers_on(uint8_t ep)
    {
        std::vector<UsbTransfer> out;
        for (const UsbTransfer& t : bus->transfers())
            if (t.endpoint == ep)
                out.push_back(t);
        return out;
    }
    std::string log_text() { return read_file(com->log_file_path()); }

    TempDir dir;
    PrinterSim printer;
    std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
    std::unique_ptr<TestUsb> com;
};

} // namespace sim
