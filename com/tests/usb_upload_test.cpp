/*
 * Runs uploads over a simulated USB bus and checks both ends: the commands and files the fake
 * printer took in, and the transfers the bus recorded. SetUp connects first, so each test starts
 * with a live connection. A successful upload sends ~M28 with size and target path, then the file
 * on endpoint 0x03 in blocks of up to 4096 bytes, then ~M29. The received text and the bus log
 * build up across uploads, so a test that checks a further upload clears both first.
 */
#include "sim/usb_fixture.h"

#include <functional>

namespace {

class UsbUploadTest : public sim::UsbTest {
protected:
    void SetUp() override
    {
        add_printer(0x0001);
        connect_ids(1);
    }
    // Each call rewrites the same job.wtz. The contents depend only on n, so a test can rebuild
    // the expected bytes with pattern_bytes(n, 11).
    std::string make_file(size_t n)
    {
        const std::string path = dir.file("job.wtz");
        sim::write_file(path, sim::pattern_bytes(n, 11));
        return path;
    }
    std::vector<sim::UsbTransfer> data_transfers() { return transfers_on(0x03); }
};

} // namespace

TEST_F(UsbUploadTest, WholeBlocksGoToTheDataEndpoint)
{
    const std::string path = make_file(8192);
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    // The folder part of dir/job.wtz does not reach the printer, which sees 0:/user/job.wtz, while
    // the checksum travels as the argument of ~M29.
    ASSERT_EQ(com->send_file(path, "dir/job.wtz", nullptr, nullptr, md5, 2000), 0);
    EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M28 8192 0:/user/job.wtz", "~M29 " + md5}));

    const std::vector<sim::UsbTransfer> data = data_transfers();
    ASSERT_EQ(data.size(), 2u); // and no third, empty one
    EXPECT_EQ(data[0].length, 4096);
    EXPECT_EQ(data[1].length, 4096);
    const std::vector<sim::Upload> ups = printer.uploads();
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].stream, 0);
    EXPECT_EQ(ups[0].data, sim::pattern_bytes(8192, 11));
    EXPECT_TRUE(ups[0].closed);

    // The reply to M29 is awaited longer: the printer may still be writing.
    const std::vector<sim::UsbTransfer> all = bus->transfers();
    size_t m29 = 0;
    while (m29 < all.size() && all[m29].bytes.compare(0, 4, "~M29") != 0)
        ++m29;
    // Covers both a missing ~M29 and one with no transfer after it, so that m29 + 1 can be
    // indexed.
    ASSERT_LT(m29 + 1, all.size());
    EXPECT_EQ(all[m29 + 1].endpoint, 0x81);
    // The timeout passed to send_file was 2000.
    EXPECT_EQ(all[m29 + 1].timeout, 12000u);
}

TEST_F(UsbUploadTest, SendPrintReportsOneHundredOnceAndSelectsTheFile)
{
    sim::ProgressLog progress;
    ASSERT_EQ(com->send_print(make_file(5000), "job.wtz", sim::ProgressLog::report, &progress, "", 2000), 0);
    const std::vector<int> p = progress.all();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), 100);
    // Checking the last value alone would miss a 100 that is reported twice.
    EXPECT_EQ(std::count(p.begin(), p.end(), 100), 1);
    EXPECT_EQ(printer.selected(), std::vector<std::string>{"0:/user/job.wtz"});
    const std::vector<sim::UsbTransfer> data = data_transfers();
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1].length, 5000 - 4096);
}

TEST_F(UsbUploadTest, FailedTransferStillClosesTheFile)
{
    struct Case {
        const char* what;
        std::function<void(sim::FakeUsbBus&)> fault;
        int expected;
        bool halt_cleared;
    };
    // 10000 bytes would need three blocks (4096, 4096, 1808), so a single data transfer shows that
    // the upload stopped at the fault. Only the stall expects a clear_halt on the endpoint.
    const Case cases[] = {
        {"time-out", [](sim::FakeUsbBus& b) { b.fail_next(0x03, LIBUSB_ERROR_TIMEOUT); }, 9, false},
        {"stall", [](sim::FakeUsbBus& b) { b.halt(0x03); }, 11, true},
        {"overflow", [](sim::FakeUsbBus& b) { b.fail_next(0x03, LIBUSB_ERROR_OVERFLOW); }, 12, false},
        {"other", [](sim::FakeUsbBus& b) { b.fail_next(0x03, LIBUSB_ERROR_IO); }, 1, false},
        {"short", [](sim::FakeUsbBus& b) { b.short_next(0x03, 100); }, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printer.take_received();
        bus->clear_log();
        // The fault is armed on the data endpoint alone, so ~M28 still gets through and the first
        // block is hit.
        c.fault(*bus);
        EXPECT_EQ(com->send_file(make_file(10000), "job.wtz", nullptr, nullptr, "", 1000), c.expected);
        EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M28 10000 0:/user/job.wtz", "~M29"}));
        EXPECT_EQ(data_transfers().size(), 1u); // nothing after the failed block
        const std::vector<std::string> ev = bus->events();
        EXPECT_EQ(index_of(ev, "clear_halt 0 0x03") < ev.size(), c.halt_cleared);
    }
    EXPECT_NE(log_text().find("com_send_file: : device has halted"), std::string::npos);
    EXPECT_NE(log_text().find("com_send_file: : short data transfer"), std::string::npos);
}

TEST_F(UsbUploadTest, PrinterGoneInTheDataKeepsTheTransferResult)
{
    sim::Faults f;
    // The first block arrives, the second transfer fails with 10 and the third is not tried.
    f.close_after_data = 4096;
    printer.set_faults(f);
    EXPECT_EQ(com->send_file(make_file(10000), "job.wtz", nullptr, nullptr, "", 1000), 10);
    EXPECT_EQ(data_transfers().size(), 2u);
}

TEST_F(UsbUploadTest, AbortDuringTheOpeningSendsNoData)
{
    // Raises the abort while the opening command is on its way, before any block. The file is
    // still closed with ~M29.
    bus->on_command([this](const std::string& bytes) {
        if (bytes.compare(0, 4, "~M28") == 0)
            com->abort_send_print();
    });
    EXPECT_EQ(com->send_file(make_file(10000), "job.wtz", nullptr, nullptr, "", 1000), 15);
    EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M28 10000 0:/user/job.wtz", "~M29"}));
    EXPECT_TRUE(data_transfers().empty());

    // The flag is cleared by the next upload.
    bus->on_command(nullptr);
    // The hook had to go first, or this upload's own ~M28 would abort it again.
    EXPECT_EQ(com->send_file(make_file(100), "job.wtz", nullptr, nullptr, "", 1000), 0);
}

TEST_F(UsbUploadTest, EmptyAndUnusableFiles)
{
    sim::write_file(dir.file("empty.wtz"), "");
    EXPECT_EQ(com->send_file(dir.file("empty.wtz"), "empty.wtz", nullptr, nullptr, "", 1000), 0);
    EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M28 0 0:/user/empty.wtz", "~M29"}));
    EXPECT_TRUE(data_transfers().empty());

    printer.take_received();
    bus->clear_log();
    EXPECT_EQ(com->send_file(dir.file("missing.wtz"), "missing.wtz", nullptr, nullptr, "", 1000), 14);
    // A line break in the name would split the command in two, so it is refused before anything is
    // sent.
    EXPECT_EQ(com->com_send_file(make_file(10), "0:/user/a\nb", nullptr, nullptr, 100, "", 1000), 2);
    EXPECT_TRUE(printer.commands().empty());
    EXPECT_TRUE(bus->transfers().empty());
}

TEST_F(UsbUploadTest, RefusedOpeningEndsBeforeAnyData)
{
    sim::Faults f;
    f.out_of_space = true;
    printer.set_faults(f);
    EXPECT_EQ(com->send_file(make_file(100), "job.wtz", nullptr, nullptr, "", 1000), 16);
    // No ~M29 follows here, unlike after a failed block, because the printer never opened a file.
    EXPECT_EQ(printer.commands(), std::vector<std::string>{"~M28 100 0:/user/job.wtz"});
    EXPECT_TRUE(data_transfers().empty());
}
