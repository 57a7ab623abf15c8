#pragma once

#include "sim/printer_sim.h"
#include "sim/test_env.h"

#include "com/com_wifi.h"

#include <gtest/gtest.h>
#include <memory>

namespace sim {

// The network transport with its waits shortened for tests and its
// buffer state visible.
class TestWifi : public com::ComWifi {
public:
    TestWifi(unsigned short port, const std::string& log_dir, bool log = true)
        : ComWifi("127.0.0.1", port, log_dir, log)
    {
        clear_ms = 100;
        times.frame_wait_ms = 2000;
        times.reconnect_pause_ms = 50;
        times.reconnect_ms = 1000;
        times.resend_pause_ms = 50;
        times.close_pause_ms = 100;
    }
    timing& waits() { return times; }
    void set_clear_ms(int ms) { clear_ms = ms; }
    unsigned buffered() const { return data_len - read_pos; }
    int socket_fd() const { return sock; }
    const std::string& log_file_path() const { return log_path; }
    int log_descriptor() const { return log_file ? log_file->get_descriptor() : -1; }
    unsigned log_capacity() const { return log_line_cap; }
    void set_proto_version(const std::string& v) { proto_version = v; }
    void set_mac(const std::string& m) { mac_address = m; }
};

// A simulated printer on 127.0.0.1 and a network transport for it, with a
// private log folder.
class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = printer.listen();
        ASSERT_NE(port, 0);
        com.reset(new TestWifi(static_cast<unsigned short>(port), dir.path()));
    }
    void TearDown() override
    {
        com.reset();
        printer.stop();
    }
    // Connects (taking control) and forgets the connect exchange.
    void connect(bool take_control = true)
    {
        ASSERT_EQ(com->connect(1000, take_control, false), 0);
        printer.take_received();
    }

    TempDir dir;
    PrinterSim printer;
    int port = 0;
    std::unique_ptr<TestWifi> com;
};

} // namespace sim
