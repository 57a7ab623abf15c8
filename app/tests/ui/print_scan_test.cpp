// The printing dialog's scan: discovery and the printer simulator answer
// inside network namespaces of the test's own. The child enters the client
// namespace before it makes the dialog, so the scan thread, discovery and
// every connection thread (all started from the GUI thread afterwards) live
// there; nothing of the scan leaves the two namespaces.

#include "DialogDriver.h"
#include "MsgAnswers.h"
#include "SendTestKit.h"

#include "back/ConfigMgr.h"
#include "print/ConnectResDlg.h"
#include "print/PrintingDlg.h"

#include "sim/discovery_sim.h"
#include "sim/netns.h"

#include "com/com_fact.h"

#include <QTreeWidget>

using namespace sendtest;

// A COM_GL_CHILD_TEST whose child runs inside the client end of a namespace
// pair the parent made; the child finds the names in its environment.
#define SCAN_CHILD_TEST(suite, name)                                                                             \
    void suite##_##name##_body();                                                                                \
    CHILD_TEST(suite##Child, name)                                                                               \
    {                                                                                                            \
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under scripts/with-xvfb.sh";             \
        ASSERT_TRUE(sim::enter_netns(qEnvironmentVariable("SV_NETNS_CLIENT").toStdString()));                   \
        suite##_##name##_body();                                                                                 \
    }                                                                                                            \
    TEST(suite, name)                                                                                            \
    {                                                                                                            \
        sim::NetnsPair ns;                                                                                       \
        if (!ns.ok())                                                                                            \
            GTEST_SKIP() << "network namespaces unavailable: " << ns.error();                                   \
        StartupChild child;                                                                                      \
        child.setEnv("QT_QPA_PLATFORM", "xcb");                                                                  \
        child.setEnv("SV_NETNS_CLIENT", QString::fromStdString(ns.client));                                     \
        child.setEnv("SV_NETNS_PRINTER", QString::fromStdString(ns.printer));                                   \
        EXPECT_TRUE(child.run(#suite "Child." #name));                                                           \
    }                                                                                                            \
    void suite##_##name##_body()

namespace {

MultiComMgr& coms() { return Fleet::coms(); }

const QString kPrinterIp = sim::NetnsPair::printer_ip;

// A printer of the current model in the printer namespace, answering the
// discovery and the line protocol there. The fleet (without printers of its
// own) installs the model table and ends the connections first.
struct NetPrinter {
    NetPrinter()
    {
        sim::Identity id;
        id.type = kBrisko;
        id.name = "Bench printer";
        printer.set_identity(id);
        port = static_cast<unsigned short>(printer.listen_in(printerNs(), sim::NetnsPair::printer_ip));
        // The responder answers from a thread of its own: on a loaded
        // machine it may answer well after the half second a scan waits.
        com::ComFact::set_discovery_wait_ms(3000);
    }
    ~NetPrinter() { com::ComFact::set_discovery_wait_ms(500); }

    static std::string printerNs() { return qEnvironmentVariable("SV_NETNS_PRINTER").toStdString(); }

    // Answers the discovery under that name.
    bool answer(const std::string& name)
    {
        responder.stop();
        sim::DiscoveryReply reply;
        reply.name = name;
        reply.port = port;
        reply.pid = 0x0001; // the current model's
        return responder.start(printerNs(), sim::NetnsPair::printer_ip, reply);
    }

    QString address() const { return kPrinterIp + ":" + QString::number(port); }

    sim::PrinterSim printer;
    unsigned short port = 0;
    sim::DiscoverySim responder;
    Fleet fleet{0};
};

// Counts the dialog's finished scans. The thread ends before the rows are
// built, but a test looks only between its own event loop turns, which a
// scan (with its nested waits) does not return to before it is done.
struct ScanCount {
    explicit ScanCount(PrintingDlg& d)
    {
        QObject::connect(d.scanThread(), &QThread::finished, &d, [this] { ++done; });
    }
    bool await(int n) { return spinUntil([&] { return done >= n; }); }
    int done = 0;
};

// Opens the dialog again in the list mode, which rescans.
void reopen(PrintingDlg& d)
{
    d.hide();
    d.show();
}

// Opens the dialog with the printer answering the discovery; its scan lists
// that printer alone.
::testing::AssertionResult openOnPrinter(PrintingDlg& d, ScanCount& scans, NetPrinter& p)
{
    if (p.port == 0)
        return ::testing::AssertionFailure() << "the printer does not listen";
    if (!p.answer("Bench printer"))
        return ::testing::AssertionFailure() << p.responder.error();
    d.show();
    if (!scans.await(scans.done + 1))
        return ::testing::AssertionFailure() << "no scan";
    if (d.machineList()->count() != 1)
        return ::testing::AssertionFailure() << d.machineList()->count() << " rows";
    return ::testing::AssertionSuccess();
}

} // namespace

// Every opening rescans; a printer connected before keeps its connection,
// its entry when it stops answering the discovery, and merges with a found
// printer of the same address, which names it.
SCAN_CHILD_TEST(PrintingDlgScan, RescansKeepConnectedPrinters)
{
    NetPrinter p;
    ASSERT_EQ(Singleton<ConfigMgr>::instance()->connectMode, 0);
    PrintingDlg d(nullptr);
    ScanCount scans(d);
    ASSERT_TRUE(openOnPrinter(d, scans, p));
    MachineItemWgt* row = d.machineRow(0);
    EXPECT_EQ(row->machineStatus(), MachineConnected);
    EXPECT_EQ(row->machineName(), "Bench printer");
    EXPECT_EQ(row->addressLabel()->text(), p.address());
    const int id = row->connectId();
    EXPECT_TRUE(coms().isConnected(id));
    EXPECT_EQ(d.machineRows().count(id), 1u);
    ASSERT_TRUE(spinUntil([&] { return d.deviceRows().count(id) == 1; }));
    EXPECT_EQ(d.deviceRows().at(id)->addressLabel()->text(), p.address());
    EXPECT_EQ(p.printer.sessions(), 1);

    const struct {
        const char* step;
        const char* answersAs; // null: the printer no longer answers the discovery
        const char* shownAs;
    } steps[] = {
        {"reopened", "Bench printer", "Bench printer"},
        {"silent", nullptr, "Bench printer"},
        {"renamed", "Front desk", "Front desk"},
    };
    int n = 1;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.answersAs)
            ASSERT_TRUE(p.answer(s.answersAs)) << p.responder.error();
        else
            p.responder.stop();
        reopen(d);
        ASSERT_TRUE(scans.await(++n));
        ASSERT_EQ(d.machineList()->count(), 1);
        row = d.machineRow(0);
        EXPECT_EQ(row->machineStatus(), MachineConnected);
        EXPECT_EQ(row->connectId(), id);
        EXPECT_EQ(row->machineName(), s.shownAs);
        EXPECT_EQ(row->addressLabel()->text(), p.address());
        EXPECT_EQ(d.machineRows().size(), 1u);
        EXPECT_EQ(coms().getConnectionCnt(), 1);
        EXPECT_EQ(p.printer.sessions(), 1) << "not reopened";
    }
}

// A printer held by another host: its row reads "Occupied" and the results
// list it under "Occupied"; one that does not answer is listed under
// "Connect Failed" with its cause and can be connected by hand; once free,
// the next opening connects it.
SCAN_CHILD_TEST(PrintingDlgScan, OccupiedPrinterListedAsFailed)
{
    NetPrinter p;
    ASSERT_NE(p.port, 0);
    sim::Faults held;
    held.occupied = true;
    p.printer.set_faults(held);
    ASSERT_TRUE(p.answer("Bench printer")) << p.responder.error();
    PrintingDlg d(nullptr);
    ScanCount scans(d);
    QStringList shown;
    OnModal<ConnectResDlg> results([&](ConnectResDlg& r) {
        for (int i = 0; i < r.tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* branch = r.tree()->topLevelItem(i);
            shown << branch->text(0);
            for (int j = 0; j < branch->childCount(); ++j)
                shown << "  " + branch->child(j)->text(0);
        }
        r.okBtn()->click();
    });
    d.show();
    ASSERT_TRUE(scans.await(1));
    EXPECT_EQ(results.count(), 1);
    EXPECT_EQ(shown, (QStringList{"Occupied", "  Bench printer - IP: " + p.address()}));
    ASSERT_EQ(d.machineList()->count(), 1);
    MachineItemWgt* row = d.machineRow(0);
    EXPECT_EQ(row->machineStatus(), MachineOccupied);
    EXPECT_EQ(row->statusLabel()->text(), "Occupied");
    EXPECT_TRUE(d.machineRows().empty());
    d.machineList()->setCurrentRow(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.connectBtn()->isEnabled()) << "only an unconnected row is connected by hand";
    EXPECT_FALSE(d.sendBtn()->isEnabled());

    sim::Faults silent;
    silent.silent = true;
    p.printer.set_faults(silent);
    shown.clear();
    reopen(d);
    ASSERT_TRUE(scans.await(2));
    EXPECT_EQ(results.count(), 2);
    EXPECT_EQ(shown, (QStringList{"Connect Failed", "  Bench printer - IP: " + p.address() +
                                                        ": The printer did not answer M601 within the time limit."}));
    row = d.machineRow(0);
    EXPECT_EQ(row->machineStatus(), MachineUnconnected);
    d.machineList()->setCurrentRow(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.connectBtn()->isEnabled()) << "to be tried again";

    p.printer.set_faults(sim::Faults());
    reopen(d);
    ASSERT_TRUE(scans.await(3));
    EXPECT_EQ(results.count(), 2) << "nothing failed";
    ASSERT_EQ(d.machineList()->count(), 1);
    row = d.machineRow(0);
    EXPECT_EQ(row->machineStatus(), MachineConnected);
    EXPECT_EQ(d.machineRows().count(row->connectId()), 1u);
}

// Connect on a scanned network row that went unconnected: it connects again
// and becomes the current connection; with nothing listening any more the
// failure names the row's address.
SCAN_CHILD_TEST(PrintingDlgScan, ConnectOnAListedPrinter)
{
    NetPrinter p;
    PrintingDlg d(nullptr);
    ScanCount scans(d);
    ASSERT_TRUE(openOnPrinter(d, scans, p));
    MachineItemWgt* row = d.machineRow(0);
    ASSERT_EQ(row->machineStatus(), MachineConnected);
    const int first = row->connectId();
    const auto dropped = [&](int id) {
        coms().closeConnection(id);
        return spinUntil([&] { return row->machineStatus() == MachineUnconnected && d.deviceRows().empty(); });
    };
    ASSERT_TRUE(dropped(first));
    EXPECT_TRUE(d.machineRows().empty());

    d.machineList()->setCurrentRow(0);
    ASSERT_TRUE(spinUntil([&] { return d.connectBtn()->isEnabled(); }));
    {
        MsgAnswers boxes;
        d.connectBtn()->click();
        EXPECT_TRUE(boxes.boxes().isEmpty());
    }
    EXPECT_EQ(row->machineStatus(), MachineConnected);
    const int second = row->connectId();
    EXPECT_NE(second, first);
    EXPECT_EQ(coms().getCurrentConnection(), second);
    EXPECT_EQ(d.machineRows().count(second), 1u);
    EXPECT_EQ(p.printer.sessions(), 2);
    EXPECT_EQ(Singleton<ConfigMgr>::instance()->connectMode, 0);
    EXPECT_EQ(d.connectTypeBox()->currentIndex(), 0);

    ASSERT_TRUE(dropped(second));
    p.printer.stop();
    ASSERT_TRUE(spinUntil([&] { return d.connectBtn()->isEnabled(); }));
    MsgAnswers boxes;
    d.connectBtn()->click();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, "Content");
    EXPECT_EQ(boxes.boxes()[0].text, "Connect failed(" + kPrinterIp + ")!\nNothing listens at that address and port.");
    EXPECT_EQ(row->machineStatus(), MachineUnconnected);
    EXPECT_EQ(coms().getConnectionCnt(), 0);
    EXPECT_TRUE(d.connectBtn()->isEnabled()) << "offered again";
    EXPECT_TRUE(d.scanBtn()->isEnabled());
}

// A typed address of a listed printer connects that printer's row instead
// of adding a second one; the box stays in the manual mode.
SCAN_CHILD_TEST(PrintingDlgScan, TypedAddressOfAListedPrinter)
{
    NetPrinter p;
    PrintingDlg d(nullptr);
    ScanCount scans(d);
    ASSERT_TRUE(openOnPrinter(d, scans, p));
    MachineItemWgt* row = d.machineRow(0);
    const int first = row->connectId();
    coms().closeConnection(first);
    ASSERT_TRUE(spinUntil([&] { return row->machineStatus() == MachineUnconnected; }));

    d.connectTypeBox()->setCurrentIndex(1);
    EXPECT_FALSE(d.machineList()->isHidden()) << "beside the address field";
    EXPECT_TRUE(d.scanBtn()->isHidden());
    d.ipEdit()->setText(p.address());
    {
        MsgAnswers boxes;
        d.connectBtn()->click();
        EXPECT_TRUE(boxes.boxes().isEmpty());
    }
    ASSERT_EQ(d.machineList()->count(), 1) << "no second row";
    EXPECT_EQ(d.machineRow(0), row);
    EXPECT_EQ(row->machineStatus(), MachineConnected);
    EXPECT_NE(row->connectId(), first);
    EXPECT_EQ(d.machineRows().count(row->connectId()), 1u);
    EXPECT_TRUE(coms().isConnected(row->connectId()));
    EXPECT_EQ(d.connectTypeBox()->currentIndex(), 1);
    EXPECT_FALSE(d.machineList()->isHidden());
    EXPECT_EQ(scans.done, 1) << "no scan";
}

namespace {

// Printers on a fake USB bus, the bus unset again after the connections.
struct UsbPrinters {
    explicit UsbPrinters(int n) : printers(size_t(n))
    {
        for (int i = 0; i < n; ++i) {
            sim::Identity id;
            id.type = kBrisko;
            id.name = "Desk " + std::to_string(i);
            printers[size_t(i)].set_identity(id);
            sim::UsbDeviceSpec spec;
            spec.bus = 1;
            spec.address = uint8_t(3 + i);
            spec.product = "Brisko " + std::to_string(i);
            spec.serial = "SN" + std::to_string(i);
            specs.push_back(spec);
            bus->add_device(spec, &printers[size_t(i)]);
        }
        com::UsbBus::set_default(bus);
    }
    ~UsbPrinters() { com::UsbBus::set_default(nullptr); }

    std::vector<sim::PrinterSim> printers;
    std::vector<sim::UsbDeviceSpec> specs;
    std::shared_ptr<sim::FakeUsbBus> bus = std::make_shared<sim::FakeUsbBus>();
};

} // namespace

// USB printers from the scan (which also runs the discovery, hence the
// namespace): rows without an address; one that cannot be connected reads
// "Unconnected" and is not reported; Connect on a row connects it, and
// says so when another window holds that printer already.
SCAN_CHILD_TEST(PrintingDlgScan, UsbPrinters)
{
    UsbPrinters usb(2);
    sim::Faults held;
    held.occupied = true;
    usb.printers[1].set_faults(held);
    Fleet fleet(0);
    PrintingDlg d(nullptr);
    ScanCount scans(d);
    OnModal<ConnectResDlg> results([](ConnectResDlg& r) { r.okBtn()->click(); });
    d.show();
    ASSERT_TRUE(scans.await(1));
    EXPECT_EQ(results.count(), 0);
    ASSERT_EQ(d.machineList()->count(), 2);
    const struct {
        const char* name;
        MachineStatus status;
        const char* text;
    } rows[] = {{"Brisko 0", MachineConnected, "Idle"}, {"Brisko 1", MachineUnconnected, "Unconnected"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        MachineItemWgt* row = d.machineRow(i);
        EXPECT_EQ(row->index(), i);
        EXPECT_EQ(row->machineName(), rows[i].name);
        EXPECT_EQ(row->machineStatus(), rows[i].status);
        EXPECT_EQ(row->statusLabel()->text(), rows[i].text);
        EXPECT_TRUE(row->addressLabel()->isHidden());
    }
    MachineItemWgt* row = d.machineRow(0);
    int id = row->connectId();
    ASSERT_TRUE(spinUntil([&] { return d.deviceRows().count(id) == 1; }));
    EXPECT_EQ(d.deviceRows().at(id)->addressLabel()->text(), "");
    EXPECT_EQ(d.deviceRows().at(id)->nameLabel()->text(), "Desk 0");

    // Disconnected, the row is unconnected; Connect on it connects again.
    coms().closeConnection(id);
    ASSERT_TRUE(spinUntil([&] { return row->machineStatus() == MachineUnconnected; }));
    d.machineList()->setCurrentRow(0);
    ASSERT_TRUE(spinUntil([&] { return d.connectBtn()->isEnabled(); }));
    {
        MsgAnswers boxes;
        d.connectBtn()->click();
        EXPECT_TRUE(boxes.boxes().isEmpty());
    }
    EXPECT_EQ(row->machineStatus(), MachineConnected);
    EXPECT_NE(row->connectId(), id);
    id = row->connectId();
    EXPECT_EQ(d.machineRows().count(id), 1u);
    EXPECT_TRUE(coms().isConnected(id));

    // Another window connects the printer the row shows unconnected.
    coms().closeConnection(id);
    ASSERT_TRUE(spinUntil([&] { return row->machineStatus() == MachineUnconnected; }));
    int other = -1;
    coms().openConnection(usbRecord(usb.specs[0]));
    ASSERT_TRUE(coms().isConnected(usbRecord(usb.specs[0]), other));
    ASSERT_TRUE(spinUntil([&] { return d.connectBtn()->isEnabled(); }));
    MsgAnswers boxes;
    d.connectBtn()->click();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, "Connect");
    EXPECT_EQ(boxes.boxes()[0].text, "Machine is already connected.");
    EXPECT_EQ(row->machineStatus(), MachineUnconnected);
    EXPECT_EQ(coms().getConnectionCnt(), 1);
}
