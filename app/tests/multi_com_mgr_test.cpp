/*
 * Runs a MultiComMgr against simulated printers on the local host and checks the ids it gives out,
 * the records it keeps and the order of its signals. Each case sets up a PrinterBench, then a
 * Managed whose Recorder turns signals into text lines such as "connectStateChanged(0,1)".
 * Connections come up and end asynchronously, so a case waits for a line before it reads records
 * or compares the log. Clearing the log marks the point from which later lines count.
 */
#include "ComTestKit.h"

#include <QFileInfo>

using namespace comtest;

namespace {

// The name the printer reports plus its address. It is also the start of the connectionError
// texts, so both are checked against this one string.
const QString kLab1 = "Lab 1 - (IP: 127.0.0.1)";

// A manager of its own with its signals recorded.
struct Managed {
    // Watching starts before any connection is opened, so the first signals of id 0 are in the log
    // too.
    Managed() { rec.watch(&mgr); }
    // All benches share the loopback address and differ only in their port. The result is the id
    // the manager gave the connection.
    int open(PrinterBench& bench) { return mgr.openConnection("127.0.0.1", bench.port); }
    bool up(int id) { return rec.waitFor(QString("connectStateChanged(%1,1)").arg(id)); }
    bool gone(int id) { return rec.waitFor(QString("connectStateChanged(%1,0)").arg(id)); }

    // Declared before the recorder, so it is built first and destroyed last.
    MultiComMgr mgr;
    Recorder rec;
};

// Tells the record handed out for an id that is not open from a real one. Status type 0 alone
// would not do, as a ready printer has it too; the bench printer differs by its machine id 4, its
// name and its percent of 40.
bool isDefault(const ComDat& d)
{
    return d.info.machineId == 0 && d.info.machineName.isEmpty() && d.status.type == 0 && d.printInfo.percent == 0 &&
           d.popup.subject.empty();
}

} // namespace

COM_CHILD_TEST(MultiComMgr, IdsCountUpAndAreNeverReused)
{
    PrinterBench a, b;
    Managed m;
    EXPECT_EQ(m.open(a), 0);
    EXPECT_EQ(m.open(b), 1);
    ASSERT_TRUE(m.up(0));
    ASSERT_TRUE(m.up(1));
    EXPECT_EQ(m.mgr.getConnectionCnt(), 2);
    // The -5 already in the vector shows that getReadyConnections appends and does not clear,
    // which is why the vector is emptied before it is used again below.
    std::vector<int> ready{-5};
    m.mgr.getReadyConnections(ready);
    EXPECT_EQ(ready, (std::vector<int>{-5, 0, 1}));

    bool found = false;
    const ComDat& d = m.mgr.dat(1, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(d.info.machineId, 4);
    EXPECT_EQ(d.printInfo.percent, 40);
    EXPECT_EQ(m.mgr.getConnectionName(1), "Lab 1");
    EXPECT_EQ(m.mgr.getConnectionDescription(1), kLab1);
    EXPECT_EQ(m.mgr.getProtocolVersion(1), "2.0");
    int id = -1;
    EXPECT_TRUE(m.mgr.isConnected("127.0.0.1", b.port, id));
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(m.mgr.isConnected("127.0.0.2", b.port, id));

    // The call only starts the closing of printer 0; its end is known once the signal arrives.
    // Connection 1 is still open, so isCloseAll stays false.
    EXPECT_TRUE(m.mgr.closeConnection(0));
    EXPECT_FALSE(m.mgr.isCloseAll());
    ASSERT_TRUE(m.gone(0));
    EXPECT_EQ(m.rec.from("disconnectFinished(0)"), (QStringList{"disconnectFinished(0)", "connectStateChanged(0,0)"}));
    EXPECT_FALSE(m.mgr.isConnected(0));
    EXPECT_FALSE(m.mgr.closeConnection(0));
    EXPECT_EQ(m.mgr.getConnectionCnt(), 1);
    // Id 0 is free by now, yet the same printer comes back as 2: an old id can't come to mean a
    // newer connection.
    EXPECT_EQ(m.open(a), 2);
    ASSERT_TRUE(m.up(2));
    ready.clear();
    m.mgr.getReadyConnections(ready);
    EXPECT_EQ(ready, (std::vector<int>{1, 2}));

    EXPECT_TRUE(m.mgr.closeAllConnection());
    // True right after the call, before the closing signals of 1 and 2 have been waited for.
    EXPECT_TRUE(m.mgr.isCloseAll());
    ASSERT_TRUE(m.gone(1));
    ASSERT_TRUE(m.gone(2));
    EXPECT_EQ(m.mgr.getConnectionCnt(), 0);
    EXPECT_FALSE(m.mgr.closeAllConnection());
}

COM_CHILD_TEST(MultiComMgr, CurrentConnection)
{
    PrinterBench a, b;
    Managed m;
    m.open(a);
    m.open(b);
    ASSERT_TRUE(m.up(0));
    ASSERT_TRUE(m.up(1));
    // Starts as true so that the false below must have been written by the call. Two open
    // connections do not make either of them current.
    bool found = true;
    EXPECT_TRUE(isDefault(m.mgr.datCurrent(&found)));
    EXPECT_FALSE(found);

    m.rec.log.clear();
    EXPECT_TRUE(m.mgr.setCurrentConnection(1));
    // Compared without waiting: the announcements are made inside setCurrentConnection, with the
    // change of id last.
    EXPECT_EQ(m.rec.log, (QStringList{"current", "current", "current", "current", "current",
                                      "currentConnectionChanged(1)"}));
    EXPECT_EQ(m.mgr.getCurrentConnection(), 1);
    EXPECT_EQ(m.mgr.datCurrent(&found).info.machineName, "Lab 1");
    EXPECT_TRUE(found);
    m.rec.log.clear();
    EXPECT_TRUE(m.mgr.setCurrentConnection(1)); // already current: nothing
    EXPECT_FALSE(m.mgr.setCurrentConnection(7));
    EXPECT_EQ(m.mgr.getCurrentConnection(), 1);
    EXPECT_TRUE(m.rec.log.isEmpty());

    // Records of the current printer are also announced as current.
    ASSERT_TRUE(m.rec.waitFor("datStatusUpdated(1):0"));
    ASSERT_TRUE(m.rec.waitFor("current"));

    // Closing the current one: it is no longer current before it is gone.
    m.rec.log.clear();
    m.mgr.closeConnection(1);
    ASSERT_TRUE(m.gone(1));
    EXPECT_EQ(m.rec.from("disconnectFinished(1)"),
              (QStringList{"disconnectFinished(1)", "currentConnectionChanged(-1)", "connectStateChanged(1,0)"}));
    EXPECT_EQ(m.mgr.getCurrentConnection(), -1);
}

COM_CHILD_TEST(MultiComMgr, UsbConnectionIsFoundByItsRecord)
{
    PrinterBench bench;
    const com::usb_dev dev = bench.attachUsb();
    Managed m;
    EXPECT_EQ(m.mgr.openConnection(dev), 0);
    ASSERT_TRUE(m.up(0));
    int id = -1;
    EXPECT_TRUE(m.mgr.isConnected(dev, id));
    EXPECT_EQ(id, 0);
    // Differs from the open device in its address alone, which is enough for no match; the id
    // passed in then keeps its -1.
    com::usb_dev other = dev;
    other.address = 8;
    id = -1;
    EXPECT_FALSE(m.mgr.isConnected(other, id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(m.mgr.isConnected("127.0.0.1", bench.port, id));
    ComConnectionInfo info;
    ASSERT_TRUE(m.mgr.getConnectionInfo(0, info));
    EXPECT_TRUE(info.isUsb);
    EXPECT_EQ(info.dev.bus, 2);
    EXPECT_EQ(m.mgr.getConnectionDescription(0), "Lab 1 - (USB: Brisko)");
    EXPECT_FALSE(m.mgr.getConnectionInfo(1, info));
}

COM_CHILD_TEST(MultiComMgr, StatusChangesAndTheUploadMark)
{
    PrinterBench bench;
    Managed m;
    m.open(bench);
    ASSERT_TRUE(m.up(0));
    // Sets the answer to the M119 status poll. Machine status and move mode together decide the
    // type: BUILDING_FROM_SD gives 6 with MOVING but 4 with PAUSED.
    const auto reply = [&](const char* machine, const char* move) {
        bench.printer.set_reply("M119", std::string("CMD M119 Received.\r\nEndstop: X-max:0 Y-max:0 Z-max:0\r\n"
                                                    "MachineStatus: ") +
                                            machine + "\r\nMoveMode: " + move +
                                            "\r\nStatus: S:1 L:0 J:0 F:0\r\nCurrentFile: a.svgx\r\nok\r\n");
    };
    reply("BUILDING_FROM_SD", "MOVING");
    ASSERT_TRUE(m.rec.waitFor("datStatusUpdated(0):6"));
    // Takes the first two lines from the update on, so the task change must follow it directly
    // with nothing in between.
    EXPECT_EQ(m.rec.from("datStatusUpdated(0):6").mid(0, 2),
              (QStringList{"datStatusUpdated(0):6", "datTaskStatusChanged(0)"}));

    reply("BUILDING_FROM_SD", "PAUSED");
    ASSERT_TRUE(m.rec.waitFor("datStatusUpdated(0):4"));
    EXPECT_EQ(m.rec.from("datStatusUpdated(0):4").mid(0, 2),
              (QStringList{"datStatusUpdated(0):4", "datTaskStatusChanged(0)"}));
    // The same again: only the update.
    m.rec.log.clear();
    ASSERT_TRUE(m.rec.waitFor("datStatusUpdated(0):4"));
    EXPECT_TRUE(m.rec.matching("datTaskStatusChanged").isEmpty());
    EXPECT_EQ(m.mgr.dat(0).status.currentFile, "a.svgx");

    // An upload start marks the printer as sending until the next poll.
    reply("READY", "READY");
    ASSERT_TRUE(m.rec.waitFor("datStatusUpdated(0):0"));
    bench.slowUploads();
    m.rec.log.clear();
    const QString path = bench.makeFile(400000);
    ComStartPrint* cmd = new ComStartPrint(path, QFileInfo(path).fileName(), true, nullptr, nullptr);
    // Watched before it is queued, so that none of its own signals is missed.
    m.rec.watch(cmd);
    ASSERT_TRUE(m.mgr.putCmd(0, cmd));
    // Waits for any result code and checks for 0 afterwards, so a failed send shows its code
    // instead of running into the time limit.
    ASSERT_TRUE(m.rec.waitForPrefix("sendGcodeDone(0,"));
    EXPECT_TRUE(m.rec.has("sendGcodeDone(0,0)"));
    // The mark itself is no task change; the next poll replaces it.
    const QStringList after = m.rec.from("datStatusUpdated(0):7");
    ASSERT_GE(after.size(), 2);
    EXPECT_NE(after[1], "datTaskStatusChanged(0)");
    EXPECT_EQ(m.rec.count("datTaskStatusChanged(0)"), 0);
    ASSERT_TRUE(m.rec.waitFor("datTaskStatusChanged(0)"));
    EXPECT_EQ(m.rec.from("datStatusUpdated(0):7").mid(0, 1), QStringList{"datStatusUpdated(0):7"});
    // Compares the lengths of two log tails: if 5 lines remain from the task change on, 6 must
    // remain from the first type 0 update, which puts the update exactly one line earlier.
    EXPECT_EQ(m.rec.from("datTaskStatusChanged(0)").size() + 1,
              m.rec.from("datStatusUpdated(0):0").size()); // right after the poll's update
    EXPECT_EQ(m.mgr.dat(0).status.type, 0);

    // Commands for an id that is not open are refused.
    EXPECT_FALSE(m.mgr.putCmd(5, new ComGetPos));
    EXPECT_FALSE(m.mgr.putCmdCurrent(new ComGetPos));
    EXPECT_FALSE(m.mgr.abortStartPrint(5));
}

COM_CHILD_TEST(MultiComMgr, AbortCancelsAQueuedPrintStart)
{
    PrinterBench bench;
    Hold hold;
    Managed m;
    m.open(bench);
    ASSERT_TRUE(m.up(0));
    // Keeps the connection's queue occupied, so the print start behind it is still waiting when it
    // is aborted. Releasing the hold before the abort would let the upload begin.
    ASSERT_TRUE(m.mgr.putCmd(0, hold.cmd()));
    ASSERT_TRUE(hold.running());
    const QString path = bench.makeFile(50000);
    ComStartPrint* cmd = new ComStartPrint(path, QFileInfo(path).fileName(), true, nullptr, nullptr);
    m.rec.watch(cmd);
    ASSERT_TRUE(m.mgr.putCmd(0, cmd));
    EXPECT_TRUE(m.mgr.abortStartPrint(0));
    hold.release();
    ASSERT_TRUE(m.rec.waitForPrefix("sendGcodeDone(0,"));
    // Code 15 reports the cancelled start. No M28 was sent and the status never went to 7, so the
    // printer saw nothing of it.
    EXPECT_TRUE(m.rec.has("sendGcodeDone(0,15)"));
    EXPECT_TRUE(bench.sent("M28").empty());
    EXPECT_FALSE(m.rec.has("execStarted"));
    EXPECT_FALSE(m.rec.has("datStatusUpdated(0):7"));
}

COM_CHILD_TEST(MultiComMgr, PrinterGoneAway)
{
    PrinterBench bench;
    Managed m;
    m.open(bench);
    ASSERT_TRUE(m.up(0));
    ASSERT_TRUE(m.mgr.setCurrentConnection(0));
    m.rec.log.clear();
    bench.printer.stop(); // the printer closes its socket
    ASSERT_TRUE(m.gone(0));
    // The error comes first, then the loss of the current connection, then the state change, after
    // which the id reads as default records and empty strings.
    EXPECT_EQ(m.rec.from("connectionError"),
              (QStringList{"connectionError(0," + kLab1 + " Network error!)", "currentConnectionChanged(-1)",
                           "connectStateChanged(0,0)"}));
    bool found = true;
    EXPECT_TRUE(isDefault(m.mgr.dat(0, &found)));
    EXPECT_FALSE(found);
    EXPECT_TRUE(m.mgr.getConnectionDescription(0).isEmpty());
    EXPECT_TRUE(m.mgr.getConnectionName(0).isEmpty());
    EXPECT_TRUE(m.mgr.getProtocolVersion(0).isEmpty());
    EXPECT_FALSE(m.mgr.isConnected(0));
    EXPECT_EQ(m.mgr.getConnectionCnt(), 0);
}

COM_CHILD_TEST(MultiComMgr, ExceptionReachesTheWindows)
{
    PrinterBench bench;
    Managed m;
    m.open(bench);
    ASSERT_TRUE(m.up(0));
    auto tally = std::make_shared<Tally>();
    ASSERT_TRUE(m.mgr.putCmd(0, new ScriptCmd(0, tally, nullptr, true)));
    ASSERT_TRUE(m.gone(0));
    // The text "boom" is appended to the network error, and the connection ends as it does when a
    // printer goes away. It was not current, so no change of the current one is announced.
    EXPECT_EQ(m.rec.from("connectionError"),
              (QStringList{"connectionError(0," + kLab1 + " Network error! : boom)", "connectStateChanged(0,0)"}));
}

COM_CHILD_TEST(MultiComMgr, FailedStartIsOnlyReported)
{
    PrinterBench bench;
    sim::Faults f;
    f.occupied = true;
    bench.printer.set_faults(f);
    Managed m;
    EXPECT_EQ(m.open(bench), 0);
    EXPECT_TRUE(m.mgr.isConnected(0)); // open while it starts
    ASSERT_TRUE(m.rec.waitFor("connectFinished(0,0,1)"));
    EXPECT_FALSE(m.mgr.isConnected(0));
    // Delivers whatever is still queued, so the exact comparison proves that a failed start emits
    // neither a state change nor an error.
    QCoreApplication::processEvents();
    EXPECT_EQ(m.rec.log, (QStringList{"connectFinished(0,0,1)"}));

    // exit stops every connection within its limit.
    bench.printer.set_faults(sim::Faults());
    // The failed start has used up id 0.
    EXPECT_EQ(m.open(bench), 1);
    ASSERT_TRUE(m.up(1));
    m.mgr.exit(10000);
    EXPECT_TRUE(m.mgr.isCloseAll());
    ASSERT_TRUE(m.gone(1));
}
