/*
 * Checks how ComUtils lists and describes printers and sends them firmware, with a fake USB bus,
 * simulated printers and a discovery responder in place of hardware. The fixture installs a model
 * table and the bus as process-wide defaults, which the ComUtils singleton then works with; a test
 * adds devices, makes a call and reads the outcome from the bus's event log and from the commands
 * and uploads the printer recorded. Because that state is global, the defaults must be set before
 * a call and taken back after the test.
 */
#include "back/ComDataTable.h"
#include "back/ComUtils.h"
#include "back/Singleton.h"

#include "sim/discovery_sim.h"
#include "sim/netns.h"
#include "sim/printer_sim.h"
#include "sim/test_env.h"
#include "sim/usb_fake.h"
#include "sim/usb_fixture.h"

#include "com/com_fact.h"
#include "com/usb_bus.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Two printer models (USB product ids 1 and 9) and a fake USB bus as the
// program's defaults.
class ComUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto table = std::make_shared<ComDataTable>();
        table->addModel(1, "Varnel", 0x0001);
        table->addModel(2, "Tamsel II S", 0x0009);
        table->setTempDir(QString::fromStdString(dir.path()));
        ComDataProvider::install(table);
        com::UsbBus::set_default(bus);
    }
    void TearDown() override
    {
        // The default goes before the fixture's own reference, so that reset() can destroy the bus
        // while the printer its devices point into is still there.
        com::UsbBus::set_default(nullptr);
        ComDataProvider::install(nullptr);
        bus.reset();
        printer.stop();
    }
    ComUtils& utils() { return *Singleton<ComUtils>::instance(); }

    // Returns add_device's result. Without p the device has no simulated printer behind it, which
    // is enough for listings.
    int add(uint16_t vid, uint16_t pid, const std::string& serial, sim::PrinterSim* p = nullptr)
    {
        sim::UsbDeviceSpec s;
        s.vid = vid;
        s.pid = pid;
        s.serial = serial;
        s.product = "Model " + serial;
        // Tamsel II S firmware reads commands on 0x02 and data on 0x04.
        if (pid == 0x0009) {
            s.cmd_out = 0x02;
            s.data_out = 0x04;
        }
        return bus->add_device(s, p);
    }
    // An event that did not happen gives events().size(), a position behind those that did;
    // has_event relies on this.
    size_t index_of(const std::string& e)
    {
        const std::vector<std::string> ev = bus->events();
        return size_t(std::find(ev.begin(), ev.end(), e) - ev.begin());
    }
    bool has_event(const std::string& e) { return index_of(e) < bus->events().size(); }
    std::vector<std::string> logs()
    {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir.path().c_str())) {
            while (dirent* e = readdir(d))
                if (std::strncmp(e->d_name, "libcom-", 7) == 0)
                    out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }

    sim::TempDir dir;
    sim::PrinterSim printer;
    std::shared_ptr<sim::FakeUsbBus> bus = std::make_shared<sim::FakeUsbBus>();
};

com::wifi_dev wifi(const char* name, const char* ip, uint16_t port)
{
    // Zeroed first and filled to one byte less than the array, so name and ip end in a zero even
    // when cut short.
    com::wifi_dev d{};
    std::strncpy(d.name, name, sizeof d.name - 1);
    std::strncpy(d.ip, ip, sizeof d.ip - 1);
    d.port = port;
    return d;
}

} // namespace

TEST_F(ComUtilsTest, UsbListingKeepsKnownModelsInBusOrder)
{
    add(0x2B71, 0x0009, "A");
    add(0x2B71, 0x0002, "B"); // a table printer of no known model
    add(0x2B71, 0x0001, "C");
    add(0x2B71, 0x0009, "D"); // a second of the first model
    // Five entries beforehand, three expected: the listing has to replace the contents, not add to
    // them. The order A, C, D is that of the bus, as the table names product id 1 before 9.
    std::vector<com::usb_dev> devs(5);
    utils().listDev(devs);
    ASSERT_EQ(devs.size(), 3u);
    EXPECT_STREQ(devs[0].serial, "A");
    EXPECT_STREQ(devs[1].serial, "C");
    EXPECT_STREQ(devs[2].serial, "D");
    EXPECT_EQ(utils().getDevDescription(devs[1]), "USB: Model C");

    com::usb_dev blank{};
    EXPECT_EQ(utils().getDevDescription(blank), "USB: ");
    // The full 132 bytes are text, so the description has to stop at the array's end and not look
    // for a zero.
    std::memset(blank.product, 'P', sizeof blank.product); // no terminator
    EXPECT_EQ(utils().getDevDescription(blank), "USB: " + QString(132, 'P'));
    blank.product[0] = char(0xE9); // Latin-1
    blank.product[1] = 0;
    EXPECT_EQ(utils().getDevDescription(blank), QString::fromUtf8("USB: \xC3\xA9"));

    // With no known model nothing is listed.
    ComDataProvider::install(nullptr);
    utils().listDev(devs);
    EXPECT_TRUE(devs.empty());
}

TEST_F(ComUtilsTest, ListingsRunOneAtATime)
{
    add(0x2B71, 0x0001, "A");
    // The delay keeps a listing open long enough for the threads to overlap if nothing serialised
    // them; max_active would then exceed 1.
    bus->set_list_delay(40);
    std::vector<std::thread> threads;
    // Sized before the threads start: every thread writes its own element, so no lock is needed,
    // and the values are read after the joins.
    std::vector<size_t> counts(3, 0);
    for (size_t i = 0; i < counts.size(); ++i)
        threads.emplace_back([&, i] {
            std::vector<com::usb_dev> devs;
            utils().listDev(devs);
            counts[i] = devs.size();
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bus->max_active(), 1);
    EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 1}));

    // Serial devices come unfiltered, as the library lists them.
    std::vector<com::serial_dev> mine, theirs;
    utils().listDev(mine);
    com::ComFact().list_dev(theirs);
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t i = 0; i < mine.size(); ++i)
        EXPECT_STREQ(mine[i].path, theirs[i].path);
}

TEST_F(ComUtilsTest, KnownProductIds)
{
    EXPECT_TRUE(utils().isValidPid(1));
    EXPECT_TRUE(utils().isValidPid(9));
    EXPECT_FALSE(utils().isValidPid(2));
    EXPECT_FALSE(utils().isValidPid(0));
    auto table = std::make_shared<ComDataTable>();
    table->addModel(7, "Zero", 0);
    ComDataProvider::install(table);
    // Product id 0 is an ordinary entry: false above while no model had it, true once the new
    // table does.
    EXPECT_TRUE(utils().isValidPid(0));
    ComDataProvider::install(nullptr);
    EXPECT_FALSE(utils().isValidPid(1));
}

TEST_F(ComUtilsTest, NetworkDescriptions)
{
    EXPECT_EQ(utils().getDevDescription(wifi("Lab 1", "192.168.1.20", 8899)), "Lab 1 - IP: 192.168.1.20:8899");
    EXPECT_EQ(utils().getDevDescription(wifi("", "192.168.1.20", 8899)), "IP: 192.168.1.20:8899");
    // Placeholders inside a name stay text.
    EXPECT_EQ(utils().getDevDescription(wifi("A%2%3", "10.0.0.1", 1)), "A%2%3 - IP: 10.0.0.1:1");
    // The literal is split because a hex escape takes in following hex digits, and the c of ck is
    // one.
    EXPECT_EQ(utils().getDevDescription(wifi("Dr\xC3\xBC""ck", "10.0.0.2", 80)),
              QString::fromUtf8("Dr\xC3\xBC""ck - IP: 10.0.0.2:80"));
}

TEST_F(ComUtilsTest, NetworkListingKeepsKnownModels)
{
    sim::NetnsPair ns;
    if (!ns.ok())
        GTEST_SKIP() << "network namespaces unavailable: " << ns.error();
    // The responder's thread may answer late on a loaded machine.
    com::ComFact::set_discovery_wait_ms(3000);
    // A destructor puts the wait back to 500, as a failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { com::ComFact::set_discovery_wait_ms(500); }
    } restore;
    // The listing runs in a thread of its own because a network namespace is entered per thread;
    // the test's thread stays where it was. If entering fails, devs keeps its two blank entries
    // and both size checks below fail.
    auto discover = [&] {
        std::vector<com::wifi_dev> devs(2);
        std::thread client([&] {
            if (sim::enter_netns(ns.client))
                utils().listDev(devs);
        });
        client.join();
        return devs;
    };
    for (uint16_t pid : {uint16_t(0x0009), uint16_t(0x0002)}) {
        SCOPED_TRACE(pid);
        sim::DiscoverySim responder;
        sim::DiscoveryReply reply;
        reply.name = "Lab 1";
        reply.pid = pid;
        ASSERT_TRUE(responder.start(ns.printer, sim::NetnsPair::printer_ip, reply)) << responder.error();
        const std::vector<com::wifi_dev> devs = discover();
        if (pid == 0x0009) {
            ASSERT_EQ(devs.size(), 1u);
            EXPECT_EQ(utils().getDevDescription(devs[0]), "Lab 1 - IP: 198.51.100.2:8899");
        } else {
            EXPECT_TRUE(devs.empty());
        }
        responder.stop();
    }
}

TEST_F(ComUtilsTest, FirmwareOfOneByteTriesBothVendorsForId1)
{
    // Just the second vendor's device is plugged in, so the search has to miss 0315 before it
    // finds 2b71.
    add(0x2B71, 0x0001, "A", &printer);
    const std::string path = dir.file("varnel.bin");
    sim::write_file(path, "F");
    const std::string md5 = QCryptographicHash::hash("F", QCryptographicHash::Md5).toHex().toStdString();
    ASSERT_EQ(md5.size(), 32u);

    sim::ProgressLog progress;
    ASSERT_EQ(utils().updateFirmware(QString::fromStdString(path), 1, sim::ProgressLog::report, &progress), 0);
    // An absent second event would also satisfy this comparison, since index_of then gives the
    // size; hence the has_event check after it.
    EXPECT_LT(index_of("open_ids 0315:0001 none"), index_of("open_ids 2b71:0001 0"));
    EXPECT_TRUE(has_event("open_ids 2b71:0001 0"));
    // M28 carries the length, 1 for the single byte, and the target path; M29 carries the MD5 of
    // the data.
    EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M601 S0", "~M28 1 0:/sys/varnel.bin",
                                                            "~M29 " + md5, "~M600", "~M602"}));
    EXPECT_EQ(printer.uploads().back().data, "F");
    const std::vector<int> percents = progress.all();
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // 100 marks completion: it has to come once, as the last report, with the others at 99 or
    // below.
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1);
    for (size_t i = 0; i + 1 < percents.size(); ++i)
        EXPECT_LE(percents[i], 99);
    EXPECT_EQ(bus->open_handles(), 0);
    EXPECT_EQ(bus->inits(), bus->exits());
    // Logged into the program's temporary folder. Each vendor tried opens its
    // own log named by the second it opened in, so a busy machine may show two.
    const size_t logCount = logs().size();
    EXPECT_GE(logCount, 1u);
    EXPECT_LE(logCount, 2u);
}

TEST_F(ComUtilsTest, FirmwareForId1PrefersTheFirstVendor)
{
    sim::PrinterSim other;
    // The 2b71 printer joins the bus first, yet the 0315 one must be chosen: vendor order decides,
    // not bus order.
    add(0x2B71, 0x0001, "B", &other);
    add(0x0315, 0x0001, "A", &printer);
    const std::string path = dir.file("fw.bin");
    sim::write_file(path, "FW");
    ASSERT_EQ(utils().updateFirmware(QString::fromStdString(path), 1, nullptr, nullptr), 0);
    EXPECT_FALSE(has_event("open_ids 2b71:0001 0"));
    EXPECT_EQ(printer.uploads().back().path, "0:/sys/varnel.bin");
    EXPECT_TRUE(other.commands().empty());
    // The bus holds a link into the second printer: it goes first.
    com::UsbBus::set_default(nullptr);
    // other is a local and dies before TearDown runs, so the bus cannot wait for the fixture's
    // reset.
    bus.reset();
}

TEST_F(ComUtilsTest, FirmwarePathsByModel)
{
    add(0x2B71, 0x0009, "A", &printer);
    const std::string path = dir.file("fw.bin");
    sim::write_file(path, std::string(5000, 'x'));
    ASSERT_EQ(utils().updateFirmware(QString::fromStdString(path), 9, nullptr, nullptr), 0);
    EXPECT_FALSE(has_event("open_ids 0315:0001 none")); // only id 1 has a second vendor
    ASSERT_EQ(printer.uploads().size(), 1u);
    EXPECT_EQ(printer.uploads()[0].path, "0:/sys/tamsel2s.bin");
    EXPECT_EQ(printer.uploads()[0].data.size(), 5000u);
}

TEST_F(ComUtilsTest, FirmwareRefusals)
{
    // The three devices share one printer, so traffic to whichever is opened shows in its
    // commands.
    add(0x2B71, 0x0102, "W", &printer); // a table printer without a firmware path
    add(0x2B71, 0x000E, "H", &printer); // a firmware path, but not a table printer
    add(0x2B71, 0x0001, "A", &printer);
    const std::string path = dir.file("fw.bin");
    sim::write_file(path, "F");
    const QString file = QString::fromStdString(path);

    // Connected and released again, nothing sent.
    EXPECT_EQ(utils().updateFirmware(file, 0x0102, nullptr, nullptr), 1);
    EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M601 S0", "~M602"}));
    // Never opened.
    printer.take_received();
    bus->clear_log();
    EXPECT_EQ(utils().updateFirmware(file, 14, nullptr, nullptr), 1);
    for (const std::string& e : bus->events())
        EXPECT_NE(e.compare(0, 4, "open"), 0) << e;
    EXPECT_TRUE(printer.commands().empty());
    EXPECT_EQ(utils().updateFirmware(file, 0, nullptr, nullptr), 1);
    // Cut to 16 bits, 0x10001 would be 1, a printer that is plugged in; it has to be refused
    // whole.
    EXPECT_EQ(utils().updateFirmware(file, 0x10001, nullptr, nullptr), 1);
    // A missing file: connected, released, nothing sent.
    EXPECT_EQ(utils().updateFirmware(QString::fromStdString(dir.file("missing.bin")), 1, nullptr, nullptr), 1);
    // Exactly one M601 and one M602 also show that ids 0 and 0x10001 sent nothing.
    EXPECT_EQ(printer.commands(), (std::vector<std::string>{"~M601 S0", "~M602"}));
    // A printer under another client's control.
    sim::Faults f;
    f.occupied = true;
    printer.set_faults(f);
    printer.take_received();
    EXPECT_EQ(utils().updateFirmware(file, 1, nullptr, nullptr), 1);
    EXPECT_TRUE(printer.uploads().empty());
    // A failed upload gives the upload's own result.
    f.occupied = false;
    // occupied has to be cleared first: it would end the call with 1 before the upload, where 16
    // comes from.
    f.out_of_space = true;
    printer.set_faults(f);
    EXPECT_EQ(utils().updateFirmware(file, 1, nullptr, nullptr), 16);
    EXPECT_EQ(bus->open_handles(), 0);
    EXPECT_EQ(bus->inits(), bus->exits());
}
