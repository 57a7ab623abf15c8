/*
 * Checks how attached printers are listed and how transports are made from the entries, mostly on
 * a fake USB bus that logs its events. Devices are added to the bus, ComFact lists them or creates
 * a transport, and the bus counters then show whether contexts, handles and device lists were
 * given back. One test uses the real bus and so accepts several outcomes.
 */
#include "sim/usb_fixture.h"

#include "com/com_fact.h"
#include "com/dev_info.h"

#include <cstring>
#include <stdexcept>

namespace {

sim::UsbDeviceSpec device(uint16_t vid, uint16_t pid, const std::string& serial, uint8_t address)
{
    sim::UsbDeviceSpec s;
    s.vid = vid;
    s.pid = pid;
    s.serial = serial;
    s.address = address;
    s.product = "Printer " + serial;
    return s;
}

class UsbListingTest : public sim::UsbTest {
protected:
    // Lists through a fresh factory and checks, whatever the result, that list_dev itself has
    // given everything back: the factory is still alive when the counters are compared.
    int list(std::vector<com::usb_dev>& devs)
    {
        com::ComFact fact(bus);
        const int r = fact.list_dev(devs);
        EXPECT_EQ(bus->inits(), bus->exits());
        EXPECT_EQ(bus->open_handles(), 0);
        EXPECT_EQ(bus->list_refs(), 0);
        return r;
    }
};

} // namespace

TEST_F(UsbListingTest, TablePrintersInBusOrderWithTheirTexts)
{
    bus->add_device(device(0x2B71, 0x0009, "A1", 4));
    bus->add_device(device(0x2B71, 0x0008, "X", 5)); // not a table printer
    bus->add_device(device(0x2A89, 0x888B, "C3", 6));
    bus->add_device(device(0x2B71, 0x0009, "A2", 7)); // a second of the same model
    // Starts with two entries to show that listing replaces the old content: the size afterwards
    // is 3, not 5.
    std::vector<com::usb_dev> devs(2);
    ASSERT_EQ(list(devs), 0);
    ASSERT_EQ(devs.size(), 3u);
    EXPECT_STREQ(devs[0].serial, "A1");
    EXPECT_STREQ(devs[1].serial, "C3");
    EXPECT_STREQ(devs[2].serial, "A2");
    EXPECT_EQ(devs[0].bus, 1);
    EXPECT_EQ(devs[0].address, 4);
    EXPECT_EQ(devs[1].vid, 0x2A89);
    EXPECT_EQ(devs[1].pid, 0x888B);
    EXPECT_STREQ(devs[1].manufacturer, "Quillmarsh");
    EXPECT_STREQ(devs[1].product, "Printer C3");
    for (const std::string& e : bus->events())
        EXPECT_NE(e, "open 1"); // the stranger is never opened
}

TEST_F(UsbListingTest, UnreadableTextsAndDevicesThatCannotOpen)
{
    sim::UsbDeviceSpec mute = device(0x2B71, 0x0001, "M", 1);
    mute.strings_fail = true;
    bus->add_device(mute);
    sim::UsbDeviceSpec closed = device(0x2B71, 0x0002, "Z", 2);
    closed.open_fails = true;
    bus->add_device(closed);
    sim::UsbDeviceSpec plain = device(0x2B71, 0x0003, "", 3);
    plain.manufacturer = "";
    plain.product = "";
    bus->add_device(plain);
    std::vector<com::usb_dev> devs;
    // A device that cannot be opened turns the result into 5 but does not end the listing. The one
    // before and the one after it are both returned.
    ASSERT_EQ(list(devs), 5);
    ASSERT_EQ(devs.size(), 2u);
    const com::usb_dev zero{};
    for (const com::usb_dev& d : devs) {
        // Every text field empty and zero-filled.
        EXPECT_EQ(std::memcmp(d.manufacturer, zero.manufacturer, sizeof d.manufacturer), 0);
        EXPECT_EQ(std::memcmp(d.product, zero.product, sizeof d.product), 0);
        EXPECT_EQ(std::memcmp(d.serial, zero.serial, sizeof d.serial), 0);
    }
    // A printer whose texts cannot be read is still listed, with its ids. Only pid 2, which
    // refused to open, is missing.
    EXPECT_EQ(devs[0].pid, 1);
    EXPECT_EQ(devs[1].pid, 3);
}

TEST_F(UsbListingTest, BusFailures)
{
    bus->add_device(device(0x2B71, 0x0001, "A", 1));
    sim::UsbDeviceSpec broken = device(0x2B71, 0x0002, "B", 2);
    broken.descriptor_fails = true;
    bus->add_device(broken);
    bus->add_device(device(0x2B71, 0x0003, "C", 3));
    std::vector<com::usb_dev> devs;
    ASSERT_EQ(list(devs), 8); // stops at the broken descriptor, keeps what came before
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_STREQ(devs[0].serial, "A");

    // Getting the device list fails with 4.
    bus->set_list_result(LIBUSB_ERROR_NO_MEM);
    EXPECT_EQ(list(devs), 4);
    // The list failure is still set, but 3 comes back, because starting the bus is the earlier
    // step.
    bus->set_init_result(LIBUSB_ERROR_OTHER);
    EXPECT_EQ(list(devs), 3);
}

TEST(UsbListing, RealBusListsOnlyTablePrinters)
{
    std::vector<com::usb_dev> devs;
    com::ComFact fact;
    const int r = fact.list_dev(devs);
    // The outcome depends on the machine: 3 if libusb cannot start, 5 if a printer is attached but
    // cannot be opened.
    EXPECT_TRUE(r == 0 || r == 3 || r == 5) << r;
    for (const com::usb_dev& d : devs)
        EXPECT_NE(com::get_dev_info(d.vid, d.pid), nullptr);
}

TEST_F(UsbListingTest, FactoryMakesUnconnectedUsbTransports)
{
    add_printer(0x0009, "A1", 0x02, 0x04);
    add_printer(0x0009, "A2", 0x02, 0x04);
    std::vector<com::usb_dev> devs;
    ASSERT_EQ(list(devs), 0);
    ASSERT_EQ(devs.size(), 2u);
    com::ComFact fact(bus);
    std::unique_ptr<com::Com> c(fact.create_com(devs[1], dir.path(), false));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->get_com_stat(), 1);
    bus->clear_log();
    ASSERT_EQ(c->connect(1000, true, false), 0);
    // Both printers have the same ids, so opening device 1 shows that the serial from the entry
    // was used.
    EXPECT_LT(index_of(bus->events(), "open 1"), bus->events().size());
    c.reset();

    c.reset(fact.create_com(0x2B71, 0x0009, dir.path(), false));
    bus->clear_log();
    ASSERT_EQ(c->connect(1000, false, false), 0);
    // Made from ids alone, the transport asks the bus for the ids directly instead of searching
    // for a serial.
    EXPECT_EQ(bus->events().front(), "open_ids 2b71:0009 0");
    c.reset();

    const com::usb_dev blank{};
    EXPECT_THROW(fact.create_com(blank, dir.path(), false), std::runtime_error);
    EXPECT_THROW(fact.create_com(0x2B71, 0, dir.path(), false), std::runtime_error);
    EXPECT_THROW(fact.create_com(devs[0], dir.file("missing"), true), std::runtime_error);
    // Holds only because the transports were destroyed above: each one keeps its context until
    // then.
    EXPECT_EQ(bus->inits(), bus->exits());
}

TEST_F(UsbListingTest, DefaultBusCanBeReplaced)
{
    bus->add_device(device(0x2B71, 0x0001, "A", 1));
    com::UsbBus::set_default(bus);
    std::vector<com::usb_dev> devs;
    EXPECT_EQ(com::ComFact().list_dev(devs), 0);
    EXPECT_EQ(devs.size(), 1u);
    // The default bus is shared by the whole process, so the real one has to be put back for other
    // tests.
    com::UsbBus::set_default(nullptr);
    EXPECT_EQ(com::UsbBus::get_default(), com::UsbBus::libusb());
}
