#include "back/TaskStartPrint.h"

#include "SendTestKit.h"
#include "TaskTestKit.h"

#include <QRegularExpression>

namespace {

using comtest::PrinterBench;

// The printer of the bench, connected through the single connection, which
// the task uses; disconnected again with the scope.
struct Connected {
    explicit Connected(PrinterBench& bench)
    {
        rec.watch(mgr);
        asked = mgr->connect("127.0.0.1", bench.port);
    }
    ~Connected()
    {
        held.release();
        if (mgr->disconnect()) {
            EXPECT_TRUE(rec.waitFor("connectChanged(0)"));
        }
    }
    bool up() { return asked && rec.waitFor("connectChanged(1)"); }

    ComMgr* mgr = Singleton<ComMgr>::instance();
    sendtest::SendRecorder rec;
    comtest::Hold held;
    bool asked = false;
};

} // namespace

TASK_CHILD_TEST(TaskStartPrint, StatusTextBySpeed)
{
    TaskStartPrint task;
    QStringList texts;
    QObject::connect(&task, &TaskBase::updated, [&](const TaskStatus& s) {
        texts << QString("%1|%2").arg(s.progress).arg(s.text);
    });
    TaskStartPrint::updateCall(0, -1.0f, &task);
    TaskStartPrint::updateCall(3, 0.0f, &task);
    TaskStartPrint::updateCall(40, 12.46f, &task);
    TaskStartPrint::updateCall(99, 1024.0f, &task);
    EXPECT_EQ(texts, (QStringList{"0|Sending print file... ", "3|Sending print file... ",
                                  "40|Sending print file... (12.5KB/S)", "99|Sending print file... (1024.0KB/S)"}));
    EXPECT_TRUE(task.canAbort());
    EXPECT_EQ(task.description(), "Sending print file...");
}

// Uploads to the simulated printer: with the start flag it prints the file,
// without it the file only lands on the card.
TASK_CHILD_TEST(TaskStartPrint, UploadsAndStartsThePrint)
{
    for (bool start : {true, false}) {
        SCOPED_TRACE(start ? "print" : "upload only");
        PrinterBench bench;
        Connected printer(bench);
        ASSERT_TRUE(printer.up());
        bench.slowUploads(2);
        const QString path = bench.makeFile(300000);
        TaskStartPrint task;
        tasktest::TaskWatch watch;
        task.setArgs(path, "job.svgx", start);
        ASSERT_TRUE(watch.run(task));
        EXPECT_EQ(watch.outcome(), "finished");
        ASSERT_FALSE(watch.updates().isEmpty());
        EXPECT_EQ(watch.updates().first(), "updated 0 Sending print file... ");
        // The upload's own reports, with their speed, come in the status.
        const QRegularExpression report("^updated \\d+ Sending print file\\.\\.\\. (\\(\\d+\\.\\dKB/S\\))?$");
        for (const QString& u : watch.updates())
            EXPECT_TRUE(report.match(u).hasMatch()) << u.toStdString();
        if (start) {
            EXPECT_TRUE(watch.updates().last().startsWith("updated 100 Sending print file... "));
        }
        const std::vector<sim::Upload> ups = bench.printer.uploads();
        ASSERT_EQ(ups.size(), 1u);
        EXPECT_EQ(ups[0].path, "0:/user/job.svgx");
        EXPECT_EQ(ups[0].data, sim::read_file(path.toStdString()));
        EXPECT_EQ(bench.printer.selected().size(), start ? 1u : 0u);
    }
}

// Without a printer nothing is sent and nothing is wrong: also after a
// connection has ended.
TASK_CHILD_TEST(TaskStartPrint, NoPrinterFinishesWithoutError)
{
    TaskStartPrint task;
    tasktest::TaskWatch watch;
    task.setArgs("/nonexistent/job.svgx", "job.svgx", true);
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.lines, (QStringList{"started", "updated 0 Sending print file... ", "finished", "stoped"}));

    PrinterBench bench;
    {
        Connected printer(bench);
        ASSERT_TRUE(printer.up());
    }
    watch.clear();
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "finished");
    EXPECT_TRUE(bench.sent("M28").empty());

    // What was dropped with the refused command does not reach a later run.
    QTest::qWait(50);
    watch.clear();
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "finished");
}

// The command's error text passes on with code 8.
TASK_CHILD_TEST(TaskStartPrint, PrinterFailuresAreCode8)
{
    const struct {
        const char* what;
        sim::Faults faults;
        const char* outcome;
    } cases[] = {
        {"full card", [] { sim::Faults f; f.out_of_space = true; return f; }(),
         "errored 8 Printer's TF card is out of space."},
        {"closed mid-data", [] { sim::Faults f; f.close_after_data = 20000; return f; }(),
         "errored 8 Failed to send print file, check connection and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterBench bench;
        Connected printer(bench);
        ASSERT_TRUE(printer.up());
        bench.printer.set_faults(c.faults);
        TaskStartPrint task;
        tasktest::TaskWatch watch;
        task.setArgs(bench.makeFile(200000), "job.svgx", true);
        ASSERT_TRUE(watch.run(task));
        EXPECT_EQ(watch.outcome(), c.outcome);
        EXPECT_TRUE(bench.printer.selected().empty());
    }
}

// A print command that its connection drops before it ran reports only an
// error: the task ends with it and the task thread takes the next task.
TASK_CHILD_TEST(TaskStartPrint, CommandDroppedUnrunEndsTheTask)
{
    PrinterBench bench;
    TaskStartPrint task;
    tasktest::TaskWatch watch;
    {
        Connected printer(bench);
        ASSERT_TRUE(printer.up());
        ASSERT_TRUE(printer.mgr->putCmd(printer.held.cmd(), 3, false));
        ASSERT_TRUE(printer.held.running());
        // Polls queued before stay; the held loop queues no more.
        const int waiting = printer.mgr->queuedCmds();
        task.setArgs(bench.makeFile(5000), "job.svgx", true);
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&task));
        // The print command waits behind the held one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return printer.mgr->queuedCmds() > waiting; }, tasktest::kLimitMs));
        ASSERT_TRUE(printer.mgr->disconnect());
        printer.held.release();
        ASSERT_TRUE(printer.rec.waitFor("connectChanged(0)"));
    }
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "errored 8 Failed to send print file, check connection and try again.");
    EXPECT_FALSE(Singleton<TaskMgr>::instance()->isBusy());
    EXPECT_TRUE(bench.sent("M28").empty());

    watch.clear();
    task.setArgs(bench.makeFile(10), "job.svgx", true);
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "finished") << "no printer now";
}

// An abort breaks off the running upload; one asked before the command
// reached the connection sends nothing at all.
TASK_CHILD_TEST(TaskStartPrint, AbortEndsAsAborted)
{
    PrinterBench bench;
    Connected printer(bench);
    ASSERT_TRUE(printer.up());
    bench.slowUploads(20);
    const size_t size = 3000000;
    TaskStartPrint task;
    tasktest::TaskWatch watch;
    TaskMgr* mgr = Singleton<TaskMgr>::instance();
    task.setArgs(bench.makeFile(size), "job.svgx", true);
    ASSERT_TRUE(mgr->doTask(&task));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.updates().size() >= 2; }, tasktest::kLimitMs));
    EXPECT_TRUE(mgr->canAbortTask());
    mgr->abortTask();
    mgr->waitTask(ULONG_MAX);
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "aborted");
    EXPECT_LT(bench.printer.uploads().back().data.size(), size);
    EXPECT_TRUE(bench.printer.selected().empty());

    const size_t m28 = bench.sent("M28").size();
    watch.clear();
    task.setArgs(bench.makeFile(5000), "job.svgx", true);
    task.abort();
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "aborted");
    EXPECT_EQ(bench.sent("M28").size(), m28);

    // setArgs clears the request.
    watch.clear();
    bench.printer.set_faults(sim::Faults());
    task.setArgs(bench.makeFile(5000), "job.svgx", true);
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "finished");
}
