/*
 * Drives ComMgr through whole connections to a simulated printer and compares the signals it sends
 * with the commands the printer received. A test usually sets up a PrinterBench as the printer and
 * a Single with the manager, a log of its signals and a held command. It connects, waits for up(),
 * changes the printer's replies or queues commands while the connection's thread is held, releases
 * it and waits for down(). Results are waited for, not read at once, because the connection works
 * on its own thread. Four refusals in a row end a connection; a network printer is reconnected up
 * to five times first.
 */
#include "SendTestKit.h"

#include "back/ComDatMgr.h"
#include "back/ComReconnect.h"
#include "back/UiStateMgr.h"

#include "sim/usb_fixture.h"

#include <QSignalSpy>

#include <atomic>

using namespace sendtest;

namespace {

// A command that notes its own deletion.
class Noted : public ComCmdWith<ComRet> {
public:
    // The flag must outlive the command. It is atomic because an accepted command can be deleted
    // on the connection's thread while the test reads the flag.
    explicit Noted(std::atomic<bool>* deleted) : m_deleted(deleted) {}
    ~Noted() override { m_deleted->store(true); }
    ComRet* exec(com::Com*) override { return done(0); }

private:
    std::atomic<bool>* m_deleted;
};

// The wrong acknowledgement for every polled query.
void failPolls(sim::PrinterSim& p)
{
    // One poll round asks these three codes. The connect itself, M601, is not among them, so a
    // reconnect can still be accepted while every poll fails.
    for (const char* code : {"M119", "M620", "M27"})
        p.set_reply(code, wrongAck());
}

// Connects to the network printer, then makes it refuse every polled query
// (and, with refuseControl, every connect) until the connection has ended
// with the network error. before: the printer's command count when the
// refusals began.
::testing::AssertionResult failUntilTheEnd(Single& s, PrinterBench& bench, int pauseMs, bool refuseControl,
                                           size_t& before)
{
    s.mgr->setReconnectPause(pauseMs);
    // With the connection held, no poll can slip in between the changes below, so the first
    // command after the release is already a refused one.
    if (!s.upAndHeld(bench.port))
        return ::testing::AssertionFailure() << "no connection";
    failPolls(bench.printer);
    sim::Faults f;
    f.occupied = refuseControl;
    bench.printer.set_faults(f);
    // Must be read before the release: index before in the printer's command list is then the
    // first refused query.
    before = bench.printer.commands().size();
    s.held.release();
    if (!s.down() || !s.endedByFailure())
        return ::testing::AssertionFailure() << s.rec.log.join(' ').toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

COM_CHILD_TEST(ComMgr, ConnectsReadsThePrinterAndDisconnectsOnRequest)
{
    PrinterBench bench;
    Single s;
    EXPECT_FALSE(s.mgr->isConnect());
    EXPECT_FALSE(s.mgr->disconnect());
    std::atomic<bool> deleted{false};
    // putCmd takes ownership even when it refuses: with no connection it returns false and the
    // command is already deleted when it returns.
    EXPECT_FALSE(s.mgr->putCmd(new Noted(&deleted), 3, false));
    EXPECT_TRUE(deleted.load());

    ASSERT_TRUE(s.mgr->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(s.up());
    // The first reading is announced before the outcome.
    EXPECT_EQ(s.rec.log.mid(0, 7), (QStringList{"info(4,Lab 1)", "pos", "printInfo(40)", "status(0,)", "popup",
                                               "connectDone(1)", "connectChanged(1)"}));
    EXPECT_TRUE(s.mgr->isConnect());
    com::usb_dev usb{};
    // The 9 shows that isConnectUsb writes its argument even when it answers false: it comes back
    // as 0.
    usb.bus = 9;
    EXPECT_FALSE(s.mgr->isConnectUsb(usb));
    EXPECT_EQ(usb.bus, 0); // the stored record, never set
    // A second request while connected changes nothing.
    EXPECT_FALSE(s.mgr->connect("127.0.0.2", 1));
    EXPECT_FALSE(s.mgr->connect(usb));
    // Polled once a second, each query once.
    ASSERT_TRUE(s.rec.waitForCount("printInfo(40)", 2));
    // The second printInfo(40) ends the first poll round, because M27 is the last query of a
    // round. All the codes compared below have been received by then.
    const std::vector<std::string> first = codes(bench.printer);
    const auto pos = std::find(first.begin(), first.end(), "M114");
    // Also catches a missing M114, where the distance would be 0, and keeps pos + 7 inside the
    // list.
    ASSERT_GE(first.end() - pos, 7);
    // M115, M114, M27, M119 and M620 are the first reading, in the order of the five records
    // logged before connectDone. M119, M620 and M27 are the first poll round, which has its own
    // order and leaves out the two codes for identity and position.
    EXPECT_EQ(std::vector<std::string>(pos - 1, pos + 7),
              (std::vector<std::string>{"M115", "M114", "M27", "M119", "M620", "M119", "M620", "M27"}));

    deleted = false;
    EXPECT_TRUE(s.mgr->putCmd(new Noted(&deleted), 3, false));
    ASSERT_TRUE(spinUntil([&] { return deleted.load(); }));

    ASSERT_TRUE(s.mgr->disconnect());
    ASSERT_TRUE(s.down());
    EXPECT_EQ(s.rec.log.mid(s.rec.log.size() - 2), (QStringList{"disconnectDone", "connectChanged(0)"}));
    EXPECT_FALSE(s.mgr->isConnect());
    EXPECT_EQ(codes(bench.printer).back(), "M602");
    // The printer notices the closed connection on its own time, so the session count is waited
    // for.
    EXPECT_TRUE(sim::wait_until([&] { return bench.printer.open_sessions() == 0; }, kLimitMs));

    // Served again by the next request, by USB this time.
    const com::usb_dev dev = bench.attachUsb();
    s.rec.log.clear();
    ASSERT_TRUE(s.mgr->connect(dev));
    ASSERT_TRUE(s.up());
    EXPECT_TRUE(s.mgr->isConnectUsb(usb));
    EXPECT_EQ(usb.address, 7);
    ASSERT_TRUE(s.mgr->disconnect());
    ASSERT_TRUE(s.down());
    EXPECT_FALSE(s.mgr->isConnectUsb(usb));
    // The record of the last USB printer outlives the connection: the answer is false, yet address
    // 7 is still written.
    EXPECT_EQ(usb.address, 7);
    // An idle thread ends at once.
    EXPECT_TRUE(s.mgr->exit(kLimitMs));
}

COM_CHILD_TEST(ComMgr, AFailedConnectIsOnlyItsOutcome)
{
    struct Case {
        const char* what;
        void (*setup)(PrinterBench&);
        QStringList log; // the records accepted before the refusal are announced
    };
    const QStringList none{"connectDone(0)"};
    // The third case fails late: info, position, print progress and status are already announced
    // when M620 is refused, so only the popup is missing before connectDone(0). The others fail
    // before the first record.
    const Case cases[] = {
        {"refuses control",
         [](PrinterBench& b) {
             sim::Faults f;
             f.occupied = true;
             b.printer.set_faults(f);
         },
         none},
        {"of no known model",
         [](PrinterBench& b) {
             sim::Identity id;
             id.type = "Quillmarsh Nonesuch";
             b.printer.set_identity(id);
         },
         none},
        {"a first reply refused", [](PrinterBench& b) { b.printer.set_reply("M620", wrongAck()); },
         {"info(4,Lab 1)", "pos", "printInfo(40)", "status(0,)", "connectDone(0)"}},
        {"nobody listening", [](PrinterBench& b) { b.printer.stop(); }, none},
    };
    // One manager serves all four cases, so each failed connect must also leave it ready to accept
    // the next request.
    Single s;
    for (const Case& c : cases) {
        PrinterBench bench;
        c.setup(bench);
        s.rec.log.clear();
        ASSERT_TRUE(s.mgr->connect("127.0.0.1", bench.port)) << c.what;
        ASSERT_TRUE(s.rec.waitFor("connectDone(0)")) << c.what;
        // The whole log is compared, which also proves that no connectChanged is sent for a
        // connection that never came up.
        EXPECT_EQ(s.rec.log, c.log) << c.what;
        EXPECT_FALSE(s.mgr->isConnect()) << c.what;
        EXPECT_TRUE(sim::wait_until([&] { return bench.printer.open_sessions() == 0; }, kLimitMs)) << c.what;
    }
}

COM_CHILD_TEST(ComMgr, UsbEndsAtTheFourthRefusal)
{
    PrinterBench bench;
    const com::usb_dev dev = bench.attachUsb();
    Single s;
    ASSERT_TRUE(s.upAndHeld(dev));
    // From here on every reply times out.
    bench.bus->fail_next(0x81, LIBUSB_ERROR_TIMEOUT, 1000);
    // Counted while the connection is held, so the queries from this index on are those that time
    // out.
    const size_t before = bench.printer.commands().size();
    s.held.release();
    ASSERT_TRUE(s.down());
    EXPECT_TRUE(s.endedByFailure()) << s.rec.log.join(' ').toStdString();
    // Four queries asked and refused, no reconnect on USB.
    std::vector<std::string> asked = codes(bench.printer, before);
    // M602 lets the printer go at the end and is not a query, so it is taken out before the
    // comparison.
    asked.erase(std::remove(asked.begin(), asked.end(), "M602"), asked.end());
    // The first round gives refusals one to three, and the M119 of the next round is the fourth. A
    // fifth query or a repeated one would show here.
    EXPECT_EQ(asked, (std::vector<std::string>{"M119", "M620", "M27", "M119"}));
    EXPECT_FALSE(s.mgr->isConnect());
}

COM_CHILD_TEST(ComMgr, ACancelledCommandCountsAsAccepted)
{
    PrinterBench bench;
    const com::usb_dev dev = bench.attachUsb();
    Single s;
    ASSERT_TRUE(s.upAndHeld(dev));
    // Ahead of every poll, in this order: three refusals, a cancel, four
    // refusals. Only the last four are four in a row.
    auto tally = std::make_shared<Tally>();
    // The count of refusals runs 1, 2, 3, falls back to 0 at the cancel (15), then runs 1, 2, 3,
    // 4.
    for (int code : {13, 9, 13, 15, 13, 13, 13, 13})
        ASSERT_TRUE(s.mgr->putCmd(new ScriptCmd(code, tally), 2, false));
    s.held.release();
    ASSERT_TRUE(s.down());
    // Tells the possible rules apart: a cancel counted as a refusal would end the connection after
    // 4 commands, and one that left the count alone after 5.
    EXPECT_EQ(tally->ran.load(), 8);
    EXPECT_TRUE(s.endedByFailure());
}

COM_CHILD_TEST(ComMgr, NetworkPrinterRefusingControlIsReconnectedFiveTimes)
{
    PrinterBench bench;
    Single s;
    size_t before = 0;
    ASSERT_TRUE(failUntilTheEnd(s, bench, 400, true, before));
    const std::vector<sim::Received> lines = bench.printer.timed_commands();
    std::vector<std::string> asked = codes(bench.printer, before);
    // Four refused queries, then each refused reconnect after its pause.
    ASSERT_GE(asked.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 4),
              (std::vector<std::string>{"M119", "M620", "M27", "M119"}));
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "M601"), 5);
    // After the fourth refusal only connects and releases may reach the printer. A poll in between
    // would mean that a refused reconnect was taken for a connection.
    for (size_t i = before + 4; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].line.compare(0, 5, "~M601") == 0 || lines[i].line == "~M602") << lines[i].line;
    // Nothing at all is sent in the pause before each reconnect.
    long long last = lines[before + 3].ms;
    for (size_t i = before + 4; i < lines.size(); ++i) {
        if (lines[i].line.compare(0, 5, "~M601") != 0)
            continue;
        // Measured from the fourth refused query for the first reconnect and from the previous
        // M601 for the later ones. If that query came at 1000 ms, the first M601 may not come
        // before 1400 ms.
        EXPECT_GE(lines[i].ms - last, 400) << i;
        last = lines[i].ms;
    }
}

COM_CHILD_TEST(ComMgr, APrinterThatOnlyTakesTheConnectIsNotReconnectedForever)
{
    PrinterBench bench;
    Single s;
    size_t before = 0;
    ASSERT_TRUE(failUntilTheEnd(s, bench, 250, false, before));
    // Every reconnect is taken; four refusals follow each.
    const std::vector<std::string> asked = codes(bench.printer, before);
    // An accepted M601 must not restart the count of reconnects; if it did, this printer would be
    // reconnected without end and down() would never come.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "M601"), 5);
    const auto polls = std::count_if(asked.begin(), asked.end(),
                                     [](const std::string& c) { return c == "M119" || c == "M620" || c == "M27"; });
    // 24 polls: four before the first reconnect and four after each of the five. So the count of
    // refusals does start again with each accepted reconnect.
    EXPECT_EQ(polls, 6 * 4);
}

COM_CHILD_TEST(ComMgr, LeavingHomingAsksForThePositionOnce)
{
    PrinterBench bench;
    Single s;
    ComDatMgr& dat = *Singleton<ComDatMgr>::instance();
    // READY with move mode HOMING is read as homing, logged as status(3,). The empty CurrentFile
    // leaves the part after the comma empty.
    const std::string homing = "CMD M119 Received.\r\nEndstop: X-max:0 Y-max:0 Z-max:0\r\nMachineStatus: READY\r\n"
                               "MoveMode: HOMING\r\nStatus: S:0 L:0 J:0 F:0\r\nCurrentFile: \r\nok\r\n";
    bench.printer.set_reply("M119", homing);
    ASSERT_TRUE(s.mgr->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(s.up());
    // Homing for two polls, then ready for two more.
    ASSERT_TRUE(spinUntil([&] { return dat.status.type == StatusHoming && s.rec.count("status(3,)") >= 2; }));
    // Counts over everything received since the start, so the position query of the first reading
    // is included.
    const auto positions = [&] {
        const std::vector<std::string> c = codes(bench.printer);
        return std::count(c.begin(), c.end(), "M114");
    };
    EXPECT_EQ(positions(), 1); // the first reading's
    // The simulator goes back to its own M119 reply, which reads as ready: the step out of homing.
    bench.printer.clear_replies();
    ASSERT_TRUE(s.rec.waitForCount("status(0,)", 2));
    // The query may reach the printer a little after the status is announced, so it is waited for.
    ASSERT_TRUE(spinUntil([&] { return positions() == 2; }));
    ASSERT_TRUE(s.rec.waitForCount("status(0,)", 3));
    // One more ready status has passed without another M114: the change of status asks for the
    // position, not the ready status itself.
    EXPECT_EQ(positions(), 2);
    EXPECT_EQ(dat.status.type, StatusReady);
    EXPECT_EQ(dat.info.machineName, "Lab 1");
}

COM_GL_CHILD_TEST(ComMgr, ThePrintersModelBecomesCurrent)
{
    PrinterBench bench;
    sim::Identity id;
    // The capital M matters: a model is found by its exact name, and an unknown one would make the
    // connect fail.
    id.type = "QuillMarsh Palvane 6K";
    id.name = "Lab 6";
    bench.printer.set_identity(id);
    Single s;
    UiStateMgr& ui = *Singleton<UiStateMgr>::instance();
    ComDatMgr* dat = Singleton<ComDatMgr>::instance();
    // Attached before the connect so that the change cannot be missed.
    QSignalSpy changed(&ui, &UiStateMgr::machineIdChanged);
    ASSERT_EQ(ui.machineId(), MachineBrisko);
    ASSERT_TRUE(s.mgr->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(s.up());
    ASSERT_TRUE(spinUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(ui.machineId(), MachinePalvane6K);
    // Argument 1 is the machine that was current before the change, argument 2 the object it came
    // from, here the ComDatMgr.
    EXPECT_EQ(changed[0][1].toInt(), int(MachineBrisko));
    EXPECT_EQ(changed[0][2].value<QObject*>(), dat);
    EXPECT_EQ(dat->info.machineName, "Lab 6");
}

// The status before a print start is the manager's own last status marked
// busy. The windows' record is replaced on the GUI thread meanwhile, here
// as fast as it can be; the connection's thread does not read it (a thread
// sanitizer run checks that).
COM_CHILD_TEST(ComMgr, APrintStartIsAnnouncedBusyFirst)
{
    PrinterBench bench;
    bench.printer.set_reply("M119", "CMD M119 Received.\r\nEndstop: X-max:0 Y-max:0 Z-max:0\r\nMachineStatus: READY\r\n"
                                    "MoveMode: READY\r\nStatus: S:0 L:0 J:0 F:0\r\nCurrentFile: lab.svgx\r\nok\r\n");
    Single s;
    ComDatMgr& dat = *Singleton<ComDatMgr>::instance();
    std::atomic<long long> busyAt{0};
    // The direct connection runs the lambda on the thread that sends the signal, so the time is
    // taken at the moment of sending and not when an event loop gets to it. That is why busyAt is
    // atomic. Only the first busy status of a round is kept.
    QObject::connect(
        s.mgr, &ComMgr::statusUpdated, s.mgr,
        [&](const ComStatus& st) {
            if (st.type == StatusBusy && busyAt.load() == 0)
                busyAt.store(sim::now_ms());
        },
        Qt::DirectConnection);
    ASSERT_TRUE(s.mgr->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(s.up());
    // By the second such status the manager's own last status surely names lab.svgx, which the
    // busy status must repeat.
    ASSERT_TRUE(s.rec.waitForCount("status(0,lab.svgx)", 2));
    const QString file = bench.makeFile(20000);
    ComStatus other;
    other.currentFile = "elsewhere.svgx";
    for (int round = 0; round < 3; ++round) {
        // The previous round ended with a ready status, so the next busy one belongs to this
        // round.
        busyAt = 0;
        s.rec.log.clear();
        Hold held;
        // Holds the connection's thread so that the print start waits in the queue and its busy
        // status cannot come before the loop below is about to run.
        ASSERT_TRUE(s.mgr->putCmd(held.cmd(), 1, false) && held.running());
        ASSERT_TRUE(s.mgr->putCmd(new ComStartPrint(file, QString("job%1.svgx").arg(round), false, nullptr, nullptr),
                                  3, false));
        held.release();
        // Keeps overwriting the windows' record with another file name right up to the busy
        // status. A manager that built its status from that record would announce elsewhere.svgx.
        while (busyAt.load() == 0)
            dat.onStatusUpdated(other);
        ASSERT_TRUE(s.rec.waitFor("status(1,lab.svgx)"));
        ASSERT_TRUE(spinUntil([&] { return bench.printer.uploads().size() == size_t(round + 1); }));
        ASSERT_TRUE(s.rec.waitFor("status(0,lab.svgx)"));
        EXPECT_FALSE(s.rec.has("status(1,elsewhere.svgx)"));
        // The next polled status replaces the last value written by the loop, so every round
        // starts from the same record.
        ASSERT_TRUE(spinUntil([&] { return dat.status.currentFile == "lab.svgx"; }));
        const std::vector<sim::Received> m28 = bench.sent("M28");
        // The printer is kept for all rounds, so its M28 commands add up: one after round 0, three
        // after round 2.
        ASSERT_EQ(m28.size(), size_t(round + 1));
        // M28 opens the upload; the busy status must have gone out by then.
        EXPECT_LE(busyAt.load(), m28.back().ms);
        EXPECT_EQ(bench.printer.uploads().back().data.size(), 20000u);
    }
}

COM_CHILD_TEST(ComMgr, FirmwareUpdate)
{
    PrinterBench bench;
    Single s;
    sim::PrinterSim varnel, tamsel; // the bus holds links into them: it goes first
    auto bus = std::make_shared<sim::FakeUsbBus>();
    com::UsbBus::set_default(bus);
    sim::UsbDeviceSpec spec;
    spec.vid = 0x2B71;
    spec.pid = 0x0001;
    spec.serial = "V";
    bus->add_device(spec, &varnel);
    spec.pid = 0x0004;
    spec.serial = "T";
    spec.cmd_out = 0x02; // its firmware's endpoints
    spec.data_out = 0x04;
    bus->add_device(spec, &tamsel);
    const std::string path = bench.files.file("fw.bin");
    sim::write_file(path, std::string(9000, 'f'));
    const QString fw = QString::fromStdString(path);
    // Counts every event that begins with open, failed lookups included. A result of 0 means that
    // no printer was even looked for.
    const auto opened = [&] {
        int n = 0;
        for (const std::string& e : bus->events())
            n += e.compare(0, 4, "open") == 0;
        return n;
    };

    // Refused before any printer is opened: a connection open, a type
    // without a firmware file.
    ASSERT_TRUE(s.mgr->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(s.up());
    EXPECT_EQ(s.mgr->updateFirmware(fw, 4, nullptr, nullptr), 1);
    ASSERT_TRUE(s.mgr->disconnect());
    ASSERT_TRUE(s.down());
    // updateFirmware answers 1 for a refusal and 0 for success; these types are turned down before
    // the bus is touched.
    for (int type : {8, 0, 11, -1})
        EXPECT_EQ(s.mgr->updateFirmware(fw, type, nullptr, nullptr), 1) << type;
    EXPECT_EQ(opened(), 0);
    // A file that cannot be read: the printer is let go untouched.
    EXPECT_EQ(s.mgr->updateFirmware(QString::fromStdString(bench.files.file("missing.bin")), 4, nullptr, nullptr), 1);
    EXPECT_TRUE(tamsel.uploads().empty());

    // Type 1 looks for the second vendor first.
    bus->clear_log();
    EXPECT_EQ(s.mgr->updateFirmware(fw, 1, nullptr, nullptr), 0);
    const std::vector<std::string> ev = bus->events();
    // An event that is not found gives the length of the list, so if the second vendor was never
    // looked for, the comparison fails.
    const auto at = [&](const std::string& e) { return std::find(ev.begin(), ev.end(), e) - ev.begin(); };
    EXPECT_LT(at("open_ids 0315:0001 none"), at("open_ids 2b71:0001 0"));
    ASSERT_EQ(varnel.uploads().size(), 1u);
    EXPECT_EQ(varnel.uploads()[0].path, "0:/sys/varnel.bin");

    sim::ProgressLog progress;
    EXPECT_EQ(s.mgr->updateFirmware(fw, 4, sim::ProgressLog::report, &progress), 0);
    ASSERT_EQ(tamsel.uploads().size(), 1u);
    EXPECT_EQ(tamsel.uploads()[0].path, "0:/sys/tamsel2.bin");
    EXPECT_EQ(tamsel.uploads()[0].data.size(), 9000u);
    const std::vector<std::string> sent = codes(tamsel);
    const auto m29 = std::find(sent.begin(), sent.end(), "M29");
    ASSERT_NE(m29, sent.end());
    ASSERT_NE(m29 + 1, sent.end());
    // M600 must follow M29, the end of the upload, with no other command between them.
    EXPECT_EQ(*(m29 + 1), "M600");
    const std::vector<int> percents = progress.all();
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // With the checks around it: 100 is reported once, as the last value, and anything earlier
    // stays at 99 or below, so progress cannot look finished too soon.
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1);
    for (int p : percents)
        EXPECT_TRUE(p <= 99 || p == 100) << p;
    // Covers all the updates above, including the one whose file was missing.
    EXPECT_EQ(bus->open_handles(), 0);
    // The default bus is process-wide and links to the two local printers, so it is taken away
    // before they go out of scope.
    com::UsbBus::set_default(nullptr);
}

// An exception in the loop ends the connection, lets the printer go and
// leaves the manager ready for the next request.
COM_CHILD_TEST(ComMgr, AnExceptionEndsTheConnectionCleanly)
{
    PrinterBench bench;
    Single s;
    ASSERT_TRUE(s.mgr->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(s.up());
    auto tally = std::make_shared<Tally>();
    ASSERT_TRUE(s.mgr->putCmd(new ScriptCmd(0, tally, nullptr, true), 3, false));
    ASSERT_TRUE(s.rec.waitFor("comErrored(boom)"));
    // The order matters to listeners: the connection is already reported as gone when the error
    // text arrives.
    EXPECT_EQ(s.rec.log.mid(s.rec.log.size() - 2), (QStringList{"connectChanged(0)", "comErrored(boom)"}));
    // A listener waiting only for disconnectDone would not hear of this end.
    EXPECT_FALSE(s.rec.has("disconnectDone"));
    EXPECT_FALSE(s.mgr->isConnect());
    EXPECT_TRUE(sim::wait_until([&] { return bench.printer.open_sessions() == 0; }, kLimitMs));
    EXPECT_EQ(codes(bench.printer).back(), "M602");

    s.rec.log.clear();
    ASSERT_TRUE(s.mgr->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(s.up());
    EXPECT_TRUE(s.mgr->isConnect());
}
