/*
 * Tests the USB transport on a fake bus whose devices are linked to printer simulators. A
 * transport is built from a serial, from ids or from both, connect() finds, opens and claims the
 * device and can take control with M601, and disconnect() undoes this. The tests read the bus log
 * and counters for the order of USB calls and for handles left open, and the simulator for the
 * commands that arrived. They also pin down which protocol result each libusb error becomes.
 */
#include "sim/usb_fixture.h"

#include "com/dev_info.h"

#include <stdexcept>

using sim::UsbTest;

namespace {

std::string file_of(const sim::TempDir& dir, size_t n)
{
    const std::string path = dir.file("part.wtz");
    sim::write_file(path, sim::pattern_bytes(n, 3));
    return path;
}

} // namespace

TEST(UsbDeviceTable, LookupStopsAtTheEndRow)
{
    int rows = 0;
    // The index is tested before the row is read, so the loop stays inside the table even if no
    // all-zero end row stops it.
    while (rows < com::zr_device_rows && (com::zr_device_list[rows].vid || com::zr_device_list[rows].pid))
        ++rows;
    EXPECT_EQ(rows, 13);
    EXPECT_EQ(com::get_dev_info(0x0315, 0x0001), &com::zr_device_list[0]);
    EXPECT_EQ(com::get_dev_info(0x2B71, 0x0001), &com::zr_device_list[1]);
    const com::dev_info* last = com::get_dev_info(0x2A89, 0x888B);
    ASSERT_EQ(last, &com::zr_device_list[12]);
    EXPECT_STREQ(last->vendor, "Halvard Tool Corporation");
    EXPECT_STREQ(last->description, "Halvard Korvex-II 3D Printer");
    EXPECT_STREQ(last->spare, "");
    // The end row itself must not be found, although its ids equal the ones asked for.
    EXPECT_EQ(com::get_dev_info(0, 0), nullptr);
    EXPECT_EQ(com::get_dev_info(0x2B71, 0x0008), nullptr);
    // This vendor is in the table with product 1 only, so vendor and product have to match as a
    // pair.
    EXPECT_EQ(com::get_dev_info(0x0315, 0x0002), nullptr);
}

TEST(UsbTransport, ConstructorsCheckTheirArgumentsAndTheBus)
{
    sim::TempDir dir;
    auto bus = std::make_shared<sim::FakeUsbBus>();
    // Runs one construction and returns the text of its runtime_error. An object that is built
    // after all is destroyed again inside the call.
    auto message = [&](const std::function<void()>& make) {
        try {
            make();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { com::ComUsb c(static_cast<const char*>(nullptr), dir.path(), false, bus); }),
              "not specify serial");
    EXPECT_EQ(message([&] { com::ComUsb c(0, 1, dir.path(), false, bus); }), "not specify vid or pid");
    EXPECT_EQ(message([&] { com::ComUsb c(0x2B71, 0, dir.path(), false, bus); }), "not specify vid or pid");
    EXPECT_EQ(message([&] { com::ComUsb c(nullptr, 0x2B71, 1, dir.path(), false, bus); }),
              "not specify vid, pid or serial");
    EXPECT_EQ(message([&] { com::ComUsb c("SN", 0x2B71, 0, dir.path(), false, bus); }),
              "not specify vid, pid or serial");
    EXPECT_EQ(bus->inits(), 0); // arguments are checked before the bus starts

    {
        com::ComUsb a("SN", dir.path(), false, bus);
        com::ComUsb b(0x2B71, 1, dir.path(), false, bus);
        EXPECT_EQ(a.get_com_stat(), 1);
        EXPECT_EQ(bus->inits(), 2);
    }
    EXPECT_EQ(bus->exits(), 2); // each object exits the context it started

    bus->set_init_result(LIBUSB_ERROR_OTHER);
    EXPECT_EQ(message([&] { com::ComUsb c(0x2B71, 1, dir.path(), false, bus); }), "init libusb failed");
    // Still 2: a context that failed to start must not be exited.
    EXPECT_EQ(bus->exits(), 2);
}

TEST_F(UsbTest, EndpointsFollowTheProductId)
{
    struct Case {
        uint16_t pid;
        uint8_t cmd_out, data_out;
    };
    // Products 4, 6, 7 and 9 take commands on 0x02 and data on 0x04, the others here on 0x01 and
    // 0x03. The input endpoints are the same for all.
    const Case cases[] = {{0x0009, 0x02, 0x04}, {0x0004, 0x02, 0x04}, {0x0006, 0x02, 0x04},
                          {0x0007, 0x02, 0x04}, {0x0001, 0x01, 0x03}, {0x0002, 0x01, 0x03},
                          {0x000A, 0x01, 0x03}, {0x0102, 0x01, 0x03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        // A fresh bus for each case, so that the new printer is device 0 and the transfer log
        // starts empty.
        bus = std::make_shared<sim::FakeUsbBus>();
        // The device takes commands only where its firmware listens.
        add_printer(c.pid, "SN0001", c.cmd_out, c.data_out);
        com.reset(new sim::TestUsb(static_cast<unsigned short>(0x2B71), c.pid, dir.path(), true, bus));
        ASSERT_EQ(com->connect(1000, true, false), 0);
        EXPECT_EQ(com->cmd_in(), 0x81);
        EXPECT_EQ(com->cmd_out(), c.cmd_out);
        EXPECT_EQ(com->data_in(), 0x83);
        EXPECT_EQ(com->data_out(), c.data_out);

        const std::vector<sim::UsbTransfer> all = bus->transfers();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all[0].endpoint, c.cmd_out);
        EXPECT_EQ(all[0].bytes, "~M601 S0\r\n");
        for (const sim::UsbTransfer& t : all) {
            // Bit 0x80 marks an input endpoint. Replies have to come in on 0x81 and not on 0x83.
            if (t.endpoint & 0x80) {
                EXPECT_EQ(t.endpoint, 0x81);
            }
        }

        ASSERT_EQ(com->send_file(file_of(dir, 100), "part.wtz", nullptr, nullptr, "", 1000), 0);
        const std::vector<sim::UsbTransfer> data = transfers_on(c.data_out);
        ASSERT_EQ(data.size(), 1u);
        // The file goes out raw in one transfer: 100 bytes with no header or padding around them.
        EXPECT_EQ(data[0].length, 100);
        EXPECT_EQ(printer.uploads().back().data, sim::pattern_bytes(100, 3));
        // Destroying the transport sends a last M602 to the shared printer, so its record is
        // emptied only afterwards.
        com.reset();
        printer.take_received();
    }
}

// With libusb, automatic detaching takes effect when the interface is claimed. Switched on after
// the claim, it would come too late for a kernel driver that holds the printer.
TEST_F(UsbTest, KernelDriverIsDetachedByTheClaim)
{
    sim::UsbDeviceSpec spec;
    spec.pid = 0x0009;
    spec.cmd_out = 0x02;
    spec.kernel_driver = true;
    bus->add_device(spec, &printer);
    com.reset(new sim::TestUsb(static_cast<unsigned short>(0x2B71), 0x0009, dir.path(), true, bus));
    ASSERT_EQ(com->connect(1000, true, false), 0);
    const std::vector<std::string> ev = bus->events();
    const size_t detach = index_of(ev, "auto_detach 0 1");
    const size_t claim = index_of(ev, "claim 0 0");
    // The first command is "~M601 S0\r\n", which is 10 bytes long.
    const size_t first_out = index_of(ev, "out 0 0x02 10");
    // A missing event gets an index past the end, so both are checked for presence before their
    // order is compared.
    ASSERT_LT(detach, ev.size());
    ASSERT_LT(claim, ev.size());
    EXPECT_LT(detach, claim);
    EXPECT_LT(claim, first_out);
    EXPECT_LT(first_out, ev.size());
    EXPECT_EQ(com->get_com_stat(), 0);
}

TEST_F(UsbTest, SerialNumberPicksThePrinter)
{
    sim::PrinterSim second;
    add_printer(0x0009, "A1", 0x02, 0x04);
    sim::UsbDeviceSpec spec;
    spec.pid = 0x0009;
    spec.serial = "B2";
    spec.cmd_out = 0x02;
    spec.data_out = 0x04;
    bus->add_device(spec, &second);

    com.reset(new sim::TestUsb("B2", static_cast<unsigned short>(0x2B71), static_cast<unsigned short>(9),
                               dir.path(), true, bus));
    ASSERT_EQ(com->connect(1000, true, false), 0);
    // The first printer was opened to read its serial, but no command may reach it.
    EXPECT_EQ(printer.commands().size(), 0u);
    EXPECT_EQ(second.commands(), std::vector<std::string>{"~M601 S0"});
    const std::vector<std::string> ev = bus->events();
    EXPECT_LT(index_of(ev, "close 0"), index_of(ev, "open 1")); // the other one was let go
    // Only the chosen printer stays open, and the device list used for the search has been freed.
    EXPECT_EQ(bus->open_handles(), 1);
    EXPECT_EQ(bus->list_refs(), 0);

    // Without ids any table printer with the serial will do.
    com.reset(new sim::TestUsb("A1", dir.path(), true, bus));
    ASSERT_EQ(com->connect(1000, false, false), 0);
    EXPECT_EQ(com->pause_print(1000), 0);
    EXPECT_EQ(printer.commands(), std::vector<std::string>{"~M25"});

    // No printer with that serial: nothing stays open.
    com.reset(new sim::TestUsb("C3", static_cast<unsigned short>(0x2B71), static_cast<unsigned short>(9),
                               dir.path(), true, bus));
    // A search by serial that matches nothing gives 10.
    EXPECT_EQ(com->connect(1000, true, false), 10);
    EXPECT_EQ(bus->open_handles(), 0);
    EXPECT_EQ(com->get_com_stat(), 1);

    // An empty serial (unreadable descriptor) takes the first printer with the ids.
    com.reset(new sim::TestUsb("", static_cast<unsigned short>(0x2B71), static_cast<unsigned short>(9),
                               dir.path(), true, bus));
    bus->clear_log();
    ASSERT_EQ(com->connect(1000, false, false), 0);
    EXPECT_EQ(bus->events().front(), "open_ids 2b71:0009 0");
    // The transport goes before the bus, because its destructor still disconnects through it.
    com.reset();
    bus.reset(); // its devices hold links into the second printer
}

TEST_F(UsbTest, OnlyTablePrintersAreOpened)
{
    add_printer(0x0008); // ids not in the device table
    // The product exists in the table, but under another vendor, so this device does not count
    // either, even though its serial matches.
    add_printer(0x0001, "SN0001", 0x01, 0x03, 0x2A89);
    com.reset(new sim::TestUsb(static_cast<unsigned short>(0x2B71), static_cast<unsigned short>(8),
                               dir.path(), true, bus));
    EXPECT_EQ(com->connect(1000, true, false), 10);
    // A search by serial alone is also limited to table printers.
    com.reset(new sim::TestUsb("SN0001", dir.path(), true, bus));
    EXPECT_EQ(com->connect(1000, true, false), 10);
    com.reset();
    // Opening a device that belongs to someone else could disturb it, so the log must not contain
    // a single attempt.
    for (const std::string& e : bus->events())
        EXPECT_NE(e.compare(0, 4, "open"), 0) << e; // not even tried
    EXPECT_EQ(bus->open_handles(), 0);
    EXPECT_TRUE(printer.commands().empty());
}

TEST_F(UsbTest, OpeningFailuresLeaveNothingOpen)
{
    struct Case {
        const char* what;
        std::function<void(sim::UsbDeviceSpec&)> edit;
        int list_result;
        const char* serial;
        int expected;
    };
    // Each row breaks one step of finding and opening the printer. A refused claim gives 5 whether
    // or not a serial is used, while a serial that cannot be read counts as no match and gives 10.
    const Case cases[] = {
        {"no such printer attached", [](sim::UsbDeviceSpec& s) { s.pid = 2; }, 0, "", 5},
        {"open refused", [](sim::UsbDeviceSpec& s) { s.open_fails = true; }, 0, "", 5},
        {"claim refused", [](sim::UsbDeviceSpec& s) { s.claim_fails = true; }, 0, "", 5},
        {"claim refused, by serial", [](sim::UsbDeviceSpec& s) { s.claim_fails = true; }, 0, "SN0001", 5},
        {"list fails", [](sim::UsbDeviceSpec&) {}, LIBUSB_ERROR_NO_MEM, "SN0001", 4},
        {"descriptor fails", [](sim::UsbDeviceSpec& s) { s.descriptor_fails = true; }, 0, "SN0001", 8},
        {"serial unreadable", [](sim::UsbDeviceSpec& s) { s.strings_fail = true; }, 0, "SN0001", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus = std::make_shared<sim::FakeUsbBus>();
        sim::UsbDeviceSpec spec;
        c.edit(spec);
        bus->add_device(spec, &printer);
        bus->set_list_result(c.list_result);
        com.reset(new sim::TestUsb(c.serial, static_cast<unsigned short>(0x2B71), static_cast<unsigned short>(1),
                                   dir.path(), true, bus));
        EXPECT_EQ(com->connect(1000, true, false), c.expected);
        EXPECT_EQ(com->get_com_stat(), 1);
        // The output endpoint is back at zero after each failure, as it is after a disconnect.
        EXPECT_EQ(com->cmd_out(), 0);
        EXPECT_EQ(bus->open_handles(), 0);
        EXPECT_EQ(bus->list_refs(), 0);
        com.reset();
    }
    EXPECT_TRUE(printer.commands().empty());
}

// A printer that refuses control was still found and claimed, so the transport counts as open and
// the handle stays until the next connect or disconnect.
TEST_F(UsbTest, ControlRefusalsKeepTheDeviceClaimedUntilDisconnect)
{
    add_printer(0x0001);
    com.reset(new sim::TestUsb(static_cast<unsigned short>(0x2B71), static_cast<unsigned short>(1),
                               dir.path(), true, bus));
    sim::Faults f;
    f.occupied = true;
    printer.set_faults(f);
    EXPECT_EQ(com->connect(1000, true, false), 17);
    EXPECT_EQ(com->get_com_stat(), 0);
    EXPECT_EQ(bus->open_handles(), 1);
    // A line left in the buffer would be read as the answer to a later command.
    EXPECT_EQ(com->buffered(), 0u); // the rest of the refusal was dropped

    f.occupied = false;
    f.wrong_ack = true;
    printer.set_faults(f);
    // Connecting again needs no disconnect in between, since connect begins with one.
    EXPECT_EQ(com->connect(1000, true, false), 13);
    // The command is echoed correctly and "ok" follows, but the middle line is not one the client
    // accepts.
    printer.set_reply("M601", "CMD M601 Received.\r\nControl maybe.\r\nok\r\n");
    printer.set_faults(sim::Faults());
    EXPECT_EQ(com->connect(1000, true, false), 13);
    printer.clear_replies();

    bus->clear_log();
    EXPECT_EQ(com->disconnect(), 0);
    const std::vector<std::string> ev = bus->events();
    // The interface has to be released while the handle is still open.
    EXPECT_LT(index_of(ev, "release 0 0"), index_of(ev, "close 0"));
    EXPECT_LT(index_of(ev, "close 0"), ev.size());
    EXPECT_EQ(bus->open_handles(), 0);

    // A silent device times out.
    bus = std::make_shared<sim::FakeUsbBus>();
    sim::UsbDeviceSpec silent;
    // No simulator is linked to this device, so nothing ever answers M601.
    bus->add_device(silent, nullptr);
    com.reset(new sim::TestUsb(static_cast<unsigned short>(0x2B71), static_cast<unsigned short>(1),
                               dir.path(), true, bus));
    EXPECT_EQ(com->connect(1000, true, false), 9);
}

TEST_F(UsbTest, DisconnectReleasesControlAndTheDevice)
{
    add_printer(0x0001);
    connect_ids(1);
    EXPECT_EQ(com->disconnect(), 0);
    // M602 gives control back. It has to go out before the device is closed.
    EXPECT_EQ(printer.commands(), std::vector<std::string>{"~M602"});
    EXPECT_EQ(com->get_com_stat(), 1);
    EXPECT_EQ(com->cmd_out(), 0);
    EXPECT_EQ(bus->open_handles(), 0);
    EXPECT_EQ(com->disconnect(), 0); // nothing open: nothing sent
    EXPECT_EQ(printer.commands().size(), 1u);

    // connect begins with a disconnect, and the destructor ends with one.
    ASSERT_EQ(com->connect(1000, true, false), 0);
    ASSERT_EQ(com->connect(1000, true, false), 0);
    EXPECT_EQ(bus->open_handles(), 1);
    com.reset();
    // The first M602 is from the disconnect above. The first connect finds nothing open and sends
    // just M601, the second sends M602 and then M601, and the destructor adds the last M602.
    EXPECT_EQ(printer.commands(),
              (std::vector<std::string>{"~M602", "~M601 S0", "~M602", "~M601 S0", "~M602"}));
    EXPECT_EQ(bus->open_handles(), 0);
    EXPECT_EQ(bus->inits(), bus->exits());
}

TEST_F(UsbTest, CommandsRunOverTheBulkEndpoints)
{
    add_printer(0x0009, "SN0001", 0x02, 0x04);
    connect_ids(9);
    std::string type, name, fw, sn, mac;
    float x = 0, y = 0, z = 0;
    int tools = 0;
    ASSERT_EQ(com->get_machine_info(type, name, fw, sn, x, y, z, tools, mac, 1000), 0);
    EXPECT_EQ(type, "Quorlan II");
    EXPECT_EQ(sn, "SN0001");
    EXPECT_EQ(tools, 1);
    for (const sim::UsbTransfer& t : bus->transfers()) {
        if (t.endpoint == 0x81) {
            EXPECT_EQ(t.length, 4096); // the line buffer is empty before each transfer here
        }
    }
    // The replies are also traced in the log under the name of the reading call.
    EXPECT_NE(log_text().find("com_readline: "), std::string::npos);
}

TEST_F(UsbTest, LibusbResultsMapToProtocolResults)
{
    add_printer(0x0001);
    connect_ids(1);
    enum Op { WRITE, READLINE, READ, CLEAR };
    struct Case {
        Op op;
        int libusb;
        int expected;
        const char* log; // null: nothing logged
    };
    // The same libusb error can map differently: an overflow is 12 for com_write and com_read, but
    // 1 for com_readline and com_clear_buffer. com_read also writes nothing to the log. The codes
    // in the texts are libusb's own, -1 for IO and -8 for OVERFLOW.
    const Case cases[] = {
        {WRITE, LIBUSB_ERROR_PIPE, 11, "com_write: : device has halted"},
        {WRITE, LIBUSB_ERROR_OVERFLOW, 12, "com_write: : device buffer overflow"},
        {WRITE, LIBUSB_ERROR_TIMEOUT, 9, "com_write: : timeout"},
        {WRITE, LIBUSB_ERROR_NO_DEVICE, 10, "com_write: : no device"},
        {WRITE, LIBUSB_ERROR_IO, 1, "com_write: : other error, error code: -1"},
        {READLINE, LIBUSB_ERROR_PIPE, 11, "com_readline: : device has halted"},
        {READLINE, LIBUSB_ERROR_OVERFLOW, 1, "com_readline: : other error, error code: -8"},
        {READLINE, LIBUSB_ERROR_TIMEOUT, 9, "com_readline: : timeout"},
        {READLINE, LIBUSB_ERROR_NO_DEVICE, 10, "com_readline: : no device"},
        {READ, LIBUSB_ERROR_OVERFLOW, 12, nullptr},
        {READ, LIBUSB_ERROR_PIPE, 11, nullptr},
        {CLEAR, LIBUSB_ERROR_OVERFLOW, 1, "com_clear_buffer: : other error, error code: -8"},
        {CLEAR, LIBUSB_ERROR_PIPE, 11, "com_clear_buffer: : device has halted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.libusb);
        // Only WRITE uses the output endpoint. The other three operations read from 0x81.
        const uint8_t ep = c.op == WRITE ? 0x01 : 0x81;
        bus->clear_log();
        bus->fail_next(ep, c.libusb);
        // The log grows over all cases, so its length is noted here and only the part added after
        // it is examined.
        const size_t log_before = log_text().size();
        char buf[128];
        int n = 0;
        // None of the expected results is -1, so an operation that did not run cannot pass.
        int r = -1;
        switch (c.op) {
        case WRITE: r = com->com_write("~M25\r\n", 6, n, 1000); break;
        case READLINE: r = com->com_readline(buf, sizeof buf, n, 1000); break;
        case READ: r = com->com_read(buf, sizeof buf, n, 1000); break;
        case CLEAR: r = com->com_clear_buffer(1000); break;
        }
        EXPECT_EQ(r, c.expected);
        const std::string logged = log_text().substr(log_before);
        if (c.log)
            EXPECT_NE(logged.find(c.log), std::string::npos) << logged;
        else
            EXPECT_EQ(logged, "");
        const std::vector<std::string> ev = bus->events();
        const bool cleared = index_of(ev, "clear_halt 0 " + std::string(ep == 0x01 ? "0x01" : "0x81")) < ev.size();
        // A halted endpoint is cleared at once, on the endpoint that failed, and no other error
        // causes a clear.
        EXPECT_EQ(cleared, c.libusb == LIBUSB_ERROR_PIPE);
    }
    printer.take_received();
    EXPECT_EQ(com->pause_print(1000), 0); // the connection still works
}

TEST_F(UsbTest, HaltedEndpointWorksAgainAfterTheClear)
{
    add_printer(0x0001);
    connect_ids(1);
    bus->halt(0x01);
    // The call that meets the halt still fails with 11. It clears the endpoint but does not repeat
    // the command, so the caller has to try again.
    EXPECT_EQ(com->pause_print(1000), 11);
    EXPECT_EQ(com->pause_print(1000), 0);
    bus->halt(0x81);
    EXPECT_EQ(com->continue_print(1000), 11);
    // Only the input side was halted, so the first M24 had already gone out. It is dropped here so
    // that just the repeated one is counted.
    printer.take_received();
    EXPECT_EQ(com->continue_print(1000), 0);
    EXPECT_EQ(printer.commands(), std::vector<std::string>{"~M24"});
}

TEST_F(UsbTest, ShortWriteIsAFailure)
{
    add_printer(0x0001);
    connect_ids(1);
    bus->short_next(0x01, 4);
    int written = -1;
    // libusb reports no error for a partial transfer, so the client has to compare lengths itself:
    // 4 of 6 bytes become result 12, and written still tells how many went out.
    EXPECT_EQ(com->com_write("~M25\r\n", 6, written, 1000), 12);
    EXPECT_EQ(written, 4);
    bus->short_next(0x01, 3);
    EXPECT_NE(com->pause_print(1000), 0);
    EXPECT_NE(log_text().find("com_write: : short write"), std::string::npos);
}

TEST_F(UsbTest, EmptyTransferIsAnEmptyLine)
{
    add_printer(0x0001);
    connect_ids(1);
    bus->short_next(0x81, 0);
    // The line and length start with values that the call has to overwrite, so leaving them
    // untouched would fail the test.
    char line[128] = "x";
    int len = -1;
    EXPECT_EQ(com->com_readline(line, sizeof line, len, 1000), 0);
    EXPECT_EQ(len, 0);
    EXPECT_STREQ(line, "");
}

TEST_F(UsbTest, ReplyBytesAreReadThroughTheLineBuffer)
{
    add_printer(0x0001);
    connect_ids(1);
    // A third line follows the "ok" that ends the answer, so there is something left to find in
    // the buffer.
    printer.set_reply("M25", "CMD M25 Received.\r\nok\r\nextra\r\n");
    ASSERT_EQ(com->pause_print(1000), 0);
    char line[128];
    int len = 0;
    // One transfer brought all three lines; the third stays buffered.
    ASSERT_EQ(com->com_readline(line, sizeof line, len, 1000), 0);
    EXPECT_STREQ(line, "extra");
    EXPECT_EQ(transfers_on(0x81).size(), 1u);

    // com_read takes the transfer straight into the caller's buffer.
    printer.set_reply("M26", "raw!");
    int written = 0;
    ASSERT_EQ(com->com_write("~M26\r\n", 6, written, 1000), 0);
    char raw[16] = {};
    ASSERT_EQ(com->com_read(raw, sizeof raw, len, 1000), 0);
    EXPECT_EQ(std::string(raw, size_t(len)), "raw!");
}

TEST_F(UsbTest, UnpluggedPrinterGivesDeviceGone)
{
    add_printer(0x0001);
    connect_ids(1);
    bus->unplug(0);
    EXPECT_EQ(com->pause_print(1000), 10);
    // Nothing can be sent any more, yet disconnect succeeds and closes the handle.
    EXPECT_EQ(com->disconnect(), 0);
    EXPECT_EQ(bus->open_handles(), 0);
    // The lookup by ids finds no device now, which is 5, unlike the 10 for one that vanishes while
    // open.
    EXPECT_EQ(com->connect(1000, true, false), 5);

    // Unopened transports refuse every transfer.
    int n = 0;
    char buf[8];
    // After the failed connect there is no open handle, so these calls give 1 and not the 10 of a
    // lost device.
    EXPECT_EQ(com->com_write("x", 1, n, 100), 1);
    EXPECT_EQ(com->com_readline(buf, sizeof buf, n, 100), 1);
    EXPECT_EQ(com->com_read(buf, sizeof buf, n, 100), 1);
    EXPECT_EQ(com->com_clear_buffer(100), 1);
}
