/*
 * Tests the commands that query or steer a printer, the records they fill and the queue that hands
 * them out. The record tests run exec against a simulated printer, often with a prepared reply,
 * and then read the return code and the fields of result(). Their fixture installs a table of two
 * models in the process-wide provider before connecting and removes it afterwards. The queue tests
 * use commands that send nothing, so that order, waiting and deletion can be seen alone. The
 * program's own models are checked in a child process.
 */
#include "back/ComCmd.h"
#include "back/ComCmdQue.h"
#include "back/ComDataTable.h"
#include "back/ComStartPrint.h"
#include "back/ConfigMgr.h"
#include "back/Singleton.h"

#include "QtPrinters.h"
#include "StartupChild.h"
#include "ThreadWatch.h"

#include "sim/printer_fixture.h"

#include <QElapsedTimer>

#include <atomic>
#include <climits>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A printer on 127.0.0.1 and a transport for it, connected, with two
// printer models known.
class RecordTest : public sim::PrinterTest {
protected:
    void SetUp() override
    {
        // Installed before the printer is set up and connected, so the models are known to the
        // first command; TearDown goes the other way round.
        auto table = std::make_shared<ComDataTable>();
        table->addModel(4, "Quillmarsh Brisko", 0x0001);
        table->addModel(14, "QuillMarsh Palvane 6K", 0x0002);
        ComDataProvider::install(table);
        PrinterTest::SetUp();
        connect();
    }
    void TearDown() override
    {
        PrinterTest::TearDown();
        ComDataProvider::install(nullptr);
    }
    // Y differs from X and Z so that a mix-up with the middle axis shows in the flags.
    static std::string status(const std::string& machine, const std::string& move)
    {
        return "CMD M119 Received.\r\nEndstop: X-max:1 Y-max:0 Z-max:1\r\nMachineStatus: " + machine +
               "\r\nMoveMode: " + move + "\r\nStatus: S:0 L:1 J:0 F:0\r\nCurrentFile: tooth.svgx\r\nok\r\n";
    }
};

TEST_F(RecordTest, StatusTypes)
{
    struct Case {
        const char* machine;
        const char* move;
        int type;
    };
    // Homing wins over a build (BUILDING_ONBOARD with HOMING gives 3) but not over BUSYING, which
    // stays 1, nor over an unknown status, which stays 0. A build with move mode READY is 0, and
    // one with an unknown move mode counts as running, 6.
    const Case cases[] = {
        {"READY", "READY", 0},
        {"READY", "HOMING", 3},
        {"READY", "PAUSED", 1},
        {"READY", "MOVING", 1},
        {"ERROR", "READY", 2},
        {"BUILDING_FROM_SD", "WAIT_ON_TOOL", 5},
        {"BUILDING_FROM_SD", "WAIT_ON_PLATFORM", 5},
        {"BUILDING_FROM_SD", "PAUSED", 4},
        {"BUILDING_FROM_SD", "MOVING", 6},
        {"BUILDING_ONBOARD", "HOMING", 3},
        {"BUILDING_ONBOARD", "READY", 0},
        {"BUSYING", "READY", 1},
        {"BUSYING", "HOMING", 1},
        {"ready", "READY", 0},            // case matters: an unknown status
        {"BUILDING_FROM_SD", "paused", 6}, // and an unknown move mode
        {"SLEEPING", "HOMING", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " / " + c.move);
        printer.set_reply("M119", status(c.machine, c.move));
        ComGetStatus cmd;
        ComRet* r = cmd.exec(com.get());
        // exec returns a pointer to the record inside the command, so it is valid only as long as
        // the command lives.
        ASSERT_EQ(r, &cmd.result());
        ASSERT_EQ(r->code, 0);
        EXPECT_EQ(cmd.result().type, c.type);
        EXPECT_TRUE(cmd.result().xEndstop);
        EXPECT_FALSE(cmd.result().yEndstop);
        EXPECT_TRUE(cmd.result().zEndstop);
        EXPECT_FALSE(cmd.result().statusS);
        EXPECT_EQ(cmd.result().currentFile, "tooth.svgx");
    }

    // A failed query fills nothing.
    printer.set_reply("M119", "CMD M119 Received.\r\nStatus: broken\r\nok\r\n");
    ComGetStatus failed;
    EXPECT_NE(failed.exec(com.get())->code, 0);
    EXPECT_EQ(failed.result().type, 0);
    EXPECT_TRUE(failed.result().currentFile.isEmpty());
}

TEST_F(RecordTest, ProgressPercent)
{
    struct Case {
        const char* counts;
        int percent;
    };
    // The percentage is cut, not rounded: 2/3 gives 200/3 = 66. A total of 0 gives 0 instead of a
    // division by zero.
    const Case cases[] = {
        {"1/3", 33},
        {"2/3", 66},
        {"0/0", 0},
        {"5/0", 0},
        {"0/100", 0},
        {"1000001/1000001", 100},       // 99 in single precision
        {"16777217/16777217", 100},
        {"2147483647/2147483647", 100}, // x 100 beyond 32 bits
        {"999999/1000000", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        printer.set_reply("M27", std::string("CMD M27 Received.\r\nSD printing byte ") + c.counts + "\r\nok\r\n");
        ComGetPrintInfo cmd;
        ASSERT_EQ(cmd.exec(com.get())->code, 0);
        EXPECT_EQ(cmd.result().percent, c.percent);
    }
    // Capped: 2147483647 x 100 does not fit an int, so the result stops at INT_MAX instead of
    // wrapping.
    EXPECT_EQ(comPercent(INT_MAX, 1), INT_MAX);
    EXPECT_EQ(comPercent(-1, 200), 0); // truncated toward zero, not down

    // Every finished print of 1 to 200 MB reads 100.
    for (int mb = 1; mb <= 200; ++mb)
        ASSERT_EQ(comPercent(mb * 1000001, mb * 1000001), 100) << mb;
}

TEST_F(RecordTest, MachineTypeFindsTheModelByExactName)
{
    struct Case {
        const char* type;
        int code;
        int machineId;
    };
    const Case cases[] = {
        {"Quillmarsh Brisko", 0, 4},
        {"QuillMarsh Palvane 6K", 0, 14},
        {"Quillmarsh Palvane 6K", 1, -1}, // differs in letter case only
        {"Quillmarsh Briskos", 1, -1},
        {"Quillmarsh", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        sim::Identity id;
        id.type = c.type;
        id.name = "Lab 1";
        id.firmware = "v3.1";
        id.serial = "SN77";
        printer.set_identity(id);
        ComGetInfo cmd;
        // Code 1 means that the printer answered but its type matches no installed model;
        // machineId is then -1.
        EXPECT_EQ(cmd.exec(com.get())->code, c.code);
        const ComInfo& r = cmd.result();
        EXPECT_EQ(r.machineId, c.machineId);
        // The texts are filled either way.
        EXPECT_EQ(r.machineType, c.type);
        EXPECT_EQ(r.machineName, "Lab 1");
        EXPECT_EQ(r.firmware, "v3.1");
        EXPECT_EQ(r.serialNumber, "SN77");
        EXPECT_FLOAT_EQ(r.sizeX, 100.0f);
        EXPECT_FLOAT_EQ(r.sizeZ, 120.0f);
        EXPECT_EQ(r.toolCount, 1);
    }
}

TEST_F(RecordTest, PositionPopupAndControlCommands)
{
    ComGetPos pos;
    ASSERT_EQ(pos.exec(com.get())->code, 0);
    EXPECT_FLOAT_EQ(pos.result().x, 1.5f);
    EXPECT_FLOAT_EQ(pos.result().b, 0.0f);

    ComGetPopup none; // the simulator shows no popup
    ASSERT_EQ(none.exec(com.get())->code, 0);
    EXPECT_TRUE(none.result().subject.empty());
    EXPECT_EQ(none.result().percent, 0);

    printer.set_reply("M620", "CMD M620 Received.\r\nPopup Subject: TankRemainLife 12%\r\nok\r\n");
    ComGetPopup tank;
    ASSERT_EQ(tank.exec(com.get())->code, 0);
    EXPECT_EQ(tank.result().subject, "TankRemainLife");
    EXPECT_EQ(tank.result().percent, 12);

    // Empties the record of received text, so the comparison below sees only the commands from
    // here on.
    printer.take_received();
    ComRename rename("Lab 2", 1000);
    EXPECT_EQ(rename.exec(com.get())->code, 0);
    EXPECT_EQ(printer.printer_name(), "Lab 2");
    ComClosePopup close("TankRemainLife", "reset", 3000);
    EXPECT_EQ(close.exec(com.get())->code, 0);
    ComPausePrint pause;
    ComContinuePrint resume;
    ComAbortPrint stop;
    ComStopJog jog;
    for (ComCmd* c : std::initializer_list<ComCmd*>{&pause, &resume, &stop, &jog})
        EXPECT_EQ(c->exec(com.get())->code, 0);
    // Follows the order of the calls: rename, close popup, then pause, continue, abort and stop
    // jog as listed in the loop.
    EXPECT_EQ(printer.received(), "~M610 Lab 2\r\n~M621 TankRemainLife,reset\r\n~M25\r\n~M24\r\n~M26\r\n~M112\r\n");

    // A refused name is the code, not a throw.
    ComRename bad("Lab\n3", 1000);
    // The line break would end the M610 line in the middle of the name.
    EXPECT_EQ(bad.exec(com.get())->code, 2);
}

TEST(ComRecords, DefaultsAndSameness)
{
    const ComInfo info;
    EXPECT_EQ(info.code, 0);
    // 0 stands for a record not filled yet; a lookup without a match sets -1 instead.
    EXPECT_EQ(info.machineId, 0);
    EXPECT_TRUE(info.machineType.isEmpty());
    EXPECT_EQ(ComStatus().type, 0);
    EXPECT_FALSE(ComStatus().xEndstop);
    EXPECT_EQ(ComCmd::defTimeout, 3000);
    EXPECT_EQ(ComCmd::invalidFlt, 3.4028235e38f);

    struct Case {
        std::unique_ptr<ComCmd> a, b;
        bool same;
    };
    Case cases[] = {
        {std::make_unique<ComGetStatus>(), std::make_unique<ComGetStatus>(), true},
        {std::make_unique<ComGetStatus>(), std::make_unique<ComGetPopup>(), false},
        {std::make_unique<ComRename>("a", 1000), std::make_unique<ComRename>("b", 3000), true},
        {std::make_unique<ComPausePrint>(), std::make_unique<ComContinuePrint>(), false},
        {std::make_unique<ComClosePopup>("k", "none", 1), std::make_unique<ComRename>("k", 1), false},
    };
    for (const Case& c : cases) {
        // Asked both ways round because sameness must not depend on which command is asked. Names,
        // keys and timeouts do not count, as the two renames show.
        EXPECT_EQ(c.a->isSame(*c.b), c.same);
        EXPECT_EQ(c.b->isSame(*c.a), c.same);
    }
}

// A command that only knows its number, and counts its deletions.
class Numbered : public ComCmd {
public:
    Numbered(int n, std::atomic<int>* deleted = nullptr) : number(n), m_deleted(deleted) {}
    ~Numbered() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    ComRet* exec(com::Com*) override { return &m_ret; }
    const int number;

private:
    std::atomic<int>* m_deleted;
    ComRet m_ret;
};

// Behaves exactly like Numbered, so only its class can tell the two apart.
class OtherKind : public Numbered {
public:
    using Numbered::Numbered;
};

// The cast holds because these tests queue nothing but Numbered and its subclass. 0 stands for no
// command, so real numbers start at 1.
int numberOf(const QSharedPointer<ComCmd>& c) { return c ? static_cast<Numbered*>(c.data())->number : 0; }

TEST(ComCmdQue, PriorityOrderKeepsPushOrderWithinAPriority)
{
    ComCmdQue q;
    const int priorities[] = {5, 3, 5, 0, 3};
    for (int i = 0; i < 5; ++i)
        q.pushBack(QSharedPointer<ComCmd>(new Numbered(i + 1)), priorities[i], false);
    std::vector<int> order;
    // With a wait of 0 an empty queue gives null at once, which ends the loop.
    while (QSharedPointer<ComCmd> c = q.popFront(0))
        order.push_back(numberOf(c));
    // Lower numbers go first: 4 has priority 0, then 2 and 5 share 3, then 1 and 3 share 5.
    EXPECT_EQ(order, (std::vector<int>{4, 2, 5, 1, 3}));
}

TEST(ComCmdQue, DropSameComparesTheClassOnly)
{
    ComCmdQue q;
    std::atomic<int> deleted{0};
    q.pushBack(QSharedPointer<ComCmd>(new Numbered(1, &deleted)), 5, false);
    q.pushBack(QSharedPointer<ComCmd>(new OtherKind(2, &deleted)), 5, false);
    // Another Numbered, even at another priority, is already there.
    q.pushBack(QSharedPointer<ComCmd>(new Numbered(3, &deleted)), 3, true);
    // The new command is the one dropped; the queued one keeps its place and its priority 5.
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(q.size(), 2);
    q.pushBack(QSharedPointer<ComCmd>(new Numbered(4, &deleted)), 3, false);
    EXPECT_EQ(q.size(), 3);
    q.clear();
    EXPECT_EQ(q.size(), 0);
    // One dropped on the push and three by clear: the queue held the last reference to each.
    EXPECT_EQ(deleted.load(), 4);
}

TEST(ComCmdQue, PopWaitsAndAPushEndsTheWait)
{
    ComCmdQue q;
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(q.popFront(100).isNull());
    // A little under 100 ms, to allow for coarse timers.
    EXPECT_GE(t.elapsed(), 95);

    // The consumer sleeps in popFront; a push during the wait ends it at
    // once with that command (the long limit is only a safety net).
    std::atomic<pid_t> tid{0};
    QSharedPointer<ComCmd> got;
    std::thread consumer([&] {
        // Lets the main thread watch this one until it sleeps.
        tid = currentThreadId();
        got = q.popFront(60000);
    });
    while (tid.load() == 0)
        std::this_thread::yield();
    // The push must come during the wait: a command queued before it would not end it, as the last
    // part of this test shows.
    ASSERT_TRUE(awaitBlocked(tid.load()));
    t.restart();
    q.pushBack(QSharedPointer<ComCmd>(new Numbered(7)), 3, false);
    consumer.join();
    EXPECT_EQ(numberOf(got), 7);
    EXPECT_LT(t.elapsed(), 30000);

    // Queued commands are taken only after the wait.
    q.pushBack(QSharedPointer<ComCmd>(new Numbered(8)), 3, false);
    q.pushBack(QSharedPointer<ComCmd>(new Numbered(9)), 3, false);
    t.restart();
    // The full 100 ms pass although two commands are ready, so the argument is a real pause and
    // not just a limit for an empty queue.
    EXPECT_EQ(numberOf(q.popFront(100)), 8);
    EXPECT_GE(t.elapsed(), 95);
}

// The program's own models answer by their full names.
CHILD_TEST(ComRecordsChild, ProgramModels)
{
    // Creating the ConfigMgr is what makes the program's models known to the provider.
    Singleton<ConfigMgr>::instance();
    const std::shared_ptr<const ComDataProvider> p = ComDataProvider::current();
    EXPECT_EQ(p->machineId("Quillmarsh Brisko"), 4);
    EXPECT_EQ(p->machineId("QuillMarsh Palvane 6K"), 14);
    EXPECT_EQ(p->machineId("Quillmarsh Palvane 6K"), -1);
    EXPECT_EQ(p->machineId("Brisko"), -1); // the name shown is not the machine type
    EXPECT_EQ(p->machineId(""), -1);
    EXPECT_FALSE(p->tempDir().isEmpty());
}

TEST(ComRecords, ProgramModels)
{
    StartupChild child;
    // The text must match the suite and test name of the child test above.
    EXPECT_TRUE(child.run("ComRecordsChild.ProgramModels"));
}

} // namespace
