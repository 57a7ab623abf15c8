#include "back/GraphMgr.h"
#include "back/TaskAbortMgr.h"
#include "back/TaskLayout.h"
#include "back/TaskLoadFile.h"
#include "back/TaskRepairModel.h"
#include "back/TaskSaveFile.h"
#include "back/TaskSlice.h"
#include "back/TaskStartPrint.h"
#include "kit/MsgDlg.h"
#include "print/ConnectMgr.h"

#include "GlContext.h"
#include "MsgAnswers.h"
#include "SendTestKit.h"
#include "TaskTestKit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <climits>
#include <functional>

using tasktest::TaskWatch;

namespace {

// The windows' question: the kit's box, which the test answers by its hook.
void askThroughTheKit()
{
    TaskAbortMgr::setQuestion([](const QString& title, const QString& text) {
        return MsgDlg::question(nullptr, title, text);
    });
}

// The scene front first, then the task thread with a context sharing the
// view's, as the 3D view starts them.
void startScene()
{
    ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under scripts/with-xvfb.sh";
    Singleton<GraphMgr>::instance();
    ASSERT_NO_FATAL_FAILURE(tasktest::startTaskThread());
    askThroughTheKit();
}

#define ABORT_CHILD_TEST(name)                                                                                   \
    void TaskAbortMgr_##name##_body();                                                                           \
    CHILD_TEST(TaskAbortMgrChild, name)                                                                          \
    {                                                                                                            \
        ASSERT_NO_FATAL_FAILURE(startScene());                                                                   \
        /* made before any watcher, so it hears of a task start first */                                        \
        TaskAbortMgr::instance();                                                                                \
        TaskAbortMgr_##name##_body();                                                                            \
    }                                                                                                            \
    TEST(TaskAbortMgr, name) { EXPECT_TRUE(::tasktest::runChild("TaskAbortMgrChild." #name, true)); }            \
    void TaskAbortMgr_##name##_body()

TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
TaskAbortMgr* aborts() { return TaskAbortMgr::instance(); }

// A slice of an engine that reports once and never ends by itself.
struct EndlessSlice {
    EndlessSlice()
    {
        engine = dir.filePath("endless-engine.sh");
        QFile script(engine);
        if (script.open(QIODevice::WriteOnly))
            script.write("#!/bin/sh\necho 'progress: 0.1'\nwhile read line; do :; done\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        profile.exePath = engine;
        profile.appDir = SV_BIN_DIR;
        profile.configPath = SV_BIN_DIR "/default-dlp.cfg";
        profile.tempDir = dir.filePath("temp");
        profile.sizeX = 192.0f;
        profile.sizeY = 120.0f;
        profile.sizeZ = 200.0f;
        profile.config.raft.enable = false;
        profile.config.raftName.enable = false;
    }
    // Hands the slice over and returns once its engine runs.
    bool start(TaskWatch& watch)
    {
        QImage small, normal;
        task.setArgs({}, profile, dir.filePath("x.svgx"), small, normal);
        const int updates = watch.updates().size();
        if (!tasks()->doTask(&task))
            return false;
        return QTest::qWaitFor(
            [&] {
                const QStringList u = watch.updates().mid(updates);
                return !u.isEmpty() && u.last().section(' ', 1, 1).toInt() >= 1;
            },
            tasktest::kLimitMs);
    }

    QTemporaryDir dir;
    QString engine;
    engine::SliceProfile profile;
    TaskSlice task;
};

// Holds a task in its first progress report (on the task thread) until
// released.
struct HeldAtStart {
    explicit HeldAtStart(TaskBase& task)
    {
        connection = QObject::connect(
            &task, &TaskBase::updated, &task,
            [this](const TaskStatus&) {
                reached.set(true);
                gate.waitTrue(tasktest::kLimitMs);
            },
            Qt::DirectConnection);
    }
    ~HeldAtStart()
    {
        release();
        QObject::disconnect(connection);
    }
    bool running() { return reached.waitTrue(tasktest::kLimitMs); }
    void release() { gate.set(true); }

    WaitEvent reached{false};
    WaitEvent gate{false};
    QMetaObject::Connection connection;
};

// The manager has seen the task start (its signal is queued).
void awaitKnown(TaskWatch& watch, int started)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.lines.count("started") >= started; }, tasktest::kLimitMs));
}

const QString kSliceQuestion = "Slicing in progress, are you sure you want to cancel?";

} // namespace

// With nothing running, and while a load, repair or layout runs, the
// manager answers true without a box; those tasks are cancelled without
// being awaited.
ABORT_CHILD_TEST(NothingToAskAbout)
{
    MsgAnswers answers({0, 0, 0});
    EXPECT_TRUE(aborts()->abortAll());
    EXPECT_TRUE(aborts()->abortCom());
    TaskWatch watch;
    TaskRepairModel repair;
    repair.setModelList({});
    TaskLoadFile load;
    load.setArgs({"/nonexistent/a.stl"}, "", false);
    TaskLayout layout;
    layout.setArgs(graph::LAYOUT_3D, 2.0f, 1.0f);
    int started = 0;
    for (TaskBase* task : std::initializer_list<TaskBase*>{&repair, &load, &layout}) {
        SCOPED_TRACE(task->metaObject()->className());
        HeldAtStart held(*task);
        const int stops = watch.stops;
        ASSERT_TRUE(tasks()->doTask(task));
        ASSERT_TRUE(held.running());
        ASSERT_NO_FATAL_FAILURE(awaitKnown(watch, ++started));
        EXPECT_TRUE(aborts()->abortAll());
        EXPECT_TRUE(aborts()->abortCom());
        EXPECT_TRUE(tasks()->isBusy()) << "cancelled, not awaited";
        held.release();
        ASSERT_TRUE(watch.awaitStops(stops + 1));
        EXPECT_EQ(watch.outcome(), "aborted") << "cancelled at its first report";
    }
    EXPECT_TRUE(answers.boxes().isEmpty());
}

// A running slice: No (or closing the box) lets it go on; Yes aborts it and
// returns once the task thread is idle. The printer's question does not
// concern a slice.
ABORT_CHILD_TEST(SliceIsAskedAbout)
{
    TaskWatch watch;
    EndlessSlice slice;
    ASSERT_TRUE(slice.start(watch));
    ASSERT_NO_FATAL_FAILURE(awaitKnown(watch, 1));
    {
        MsgAnswers answers({1, 2});
        EXPECT_FALSE(aborts()->abortAll());
        EXPECT_FALSE(aborts()->abortAll()) << "the close button counts as No";
        EXPECT_TRUE(aborts()->abortCom());
        ASSERT_EQ(answers.boxes().size(), 2);
        EXPECT_EQ(answers.boxes()[0].title, "Information");
        EXPECT_EQ(answers.boxes()[0].text, kSliceQuestion);
        EXPECT_EQ(answers.boxes()[0].buttons, (QStringList{"Yes", "No"}));
    }
    QTest::qWait(20);
    EXPECT_TRUE(tasks()->isBusy()) << "the slice goes on";
    EXPECT_EQ(watch.stops, 0);

    MsgAnswers yes({0});
    EXPECT_TRUE(aborts()->abortAll());
    EXPECT_FALSE(tasks()->isBusy()) << "returned before the slice had ended";
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "aborted");
    EXPECT_EQ(yes.boxes().size(), 1);
}

// A slice that ends while the box is open is not aborted or awaited after
// Yes: not even the next run of the same task, started meanwhile.
ABORT_CHILD_TEST(SliceEndedWhileAsked)
{
    TaskWatch watch;
    EndlessSlice slice;
    ASSERT_TRUE(slice.start(watch));
    ASSERT_NO_FATAL_FAILURE(awaitKnown(watch, 1));
    bool restarted = false;
    const MsgDlg::Hook previous = MsgDlg::setHook([&](MsgDlg&) {
        tasks()->abortTask();
        EXPECT_TRUE(watch.awaitStops(1));
        restarted = slice.start(watch);
        return 0;
    });
    EXPECT_TRUE(aborts()->abortAll());
    MsgDlg::setHook(previous);
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(tasks()->isBusy()) << "the new run was cut short";
    EXPECT_EQ(watch.stops, 1);

    tasks()->abortTask();
    ASSERT_TRUE(watch.awaitStops(2));
    EXPECT_EQ(watch.outcome(), "aborted");
}

// A running save is asked about; No leaves it running. Yes cancels it and
// returns once it has stopped: the earlier file is as it was, and no
// temporary is left beside it.
ABORT_CHILD_TEST(SaveIsCancelledAndTheEarlierFileStays)
{
    QTemporaryDir dir;
    TaskWatch watch;
    emit Singleton<GraphMgr>::instance()->_modelLoaded({});
    TaskSaveFile save;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = dir.filePath("x.wtp");
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("the earlier project");
    }
    save.setFileName(picture, path, true);
    HeldAtStart held(save);
    ASSERT_TRUE(tasks()->doTask(&save));
    ASSERT_TRUE(held.running());
    ASSERT_NO_FATAL_FAILURE(awaitKnown(watch, 1));
    {
        MsgAnswers no({1});
        EXPECT_FALSE(aborts()->abortAll());
        ASSERT_EQ(no.boxes().size(), 1);
        EXPECT_EQ(no.boxes()[0].text, "Saving in progress, are you sure you want to cancel?");
    }
    EXPECT_TRUE(tasks()->isBusy());
    // The save goes on once Yes has asked for the cancel (while the call
    // waits for the stop), so that it surely meets the cancel.
    const MsgDlg::Hook previous = MsgDlg::setHook([&](MsgDlg&) {
        QTimer::singleShot(0, [&held] { held.release(); });
        return 0;
    });
    EXPECT_TRUE(aborts()->abortAll());
    MsgDlg::setHook(previous);
    EXPECT_FALSE(tasks()->isBusy()) << "stopped when the call returns";
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("the earlier project"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.wtp"});
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "aborted");
}

// A task handed over a moment ago is asked about although its start, queued
// from the task thread, has not reached the manager yet.
ABORT_CHILD_TEST(TaskJustHandedOverIsAskedAbout)
{
    QTemporaryDir dir;
    TaskWatch watch;
    emit Singleton<GraphMgr>::instance()->_modelLoaded({});
    TaskSaveFile save;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    save.setFileName(picture, dir.filePath("x.wtp"), true);
    HeldAtStart held(save);
    ASSERT_TRUE(tasks()->doTask(&save));
    // Waits on the task thread's flag only: no event reaches this thread.
    ASSERT_TRUE(held.running());
    EXPECT_EQ(watch.lines.count("started"), 0);
    {
        MsgAnswers no({1});
        EXPECT_FALSE(aborts()->abortAll());
        ASSERT_EQ(no.boxes().size(), 1);
        EXPECT_EQ(no.boxes()[0].text, "Saving in progress, are you sure you want to cancel?");
    }
    held.release();
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "finished");
}

// A running upload: disconnecting asks, and Yes breaks the upload off; the
// close asks the same. The connect dialog's disconnect asks this way too,
// and after Yes the printer is let go.
ABORT_CHILD_TEST(UploadIsAskedAboutByAll)
{
    comtest::PrinterBench bench;
    ComMgr* printer = Singleton<ComMgr>::instance();
    sendtest::SendRecorder rec;
    rec.watch(printer);
    ASSERT_TRUE(printer->connect("127.0.0.1", bench.port));
    ASSERT_TRUE(rec.waitFor("connectChanged(1)"));
    bench.slowUploads(20);
    TaskWatch watch;
    TaskStartPrint upload;
    const struct {
        const char* what;
        std::function<bool()> ask;
    } askers[] = {
        {"abortCom", [] { return aborts()->abortCom(); }},
        {"abortAll", [] { return aborts()->abortAll(); }},
        {"disconnect", [] { return Singleton<ConnectMgr>::instance()->doDisconnect(); }}, // the last
    };
    for (const auto& asker : askers) {
        SCOPED_TRACE(asker.what);
        upload.setArgs(bench.makeFile(3000000), "job.svgx", true);
        const int stops = watch.stops;
        ASSERT_TRUE(tasks()->doTask(&upload));
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.lines.count("started") > stops; }, tasktest::kLimitMs));
        {
            MsgAnswers no({1});
            EXPECT_FALSE(asker.ask());
            ASSERT_EQ(no.boxes().size(), 1);
            EXPECT_EQ(no.boxes()[0].text, "Print in progress, are you sure you want to cancel?");
        }
        EXPECT_TRUE(tasks()->isBusy());
        EXPECT_TRUE(printer->isConnect());
        MsgAnswers yes({0});
        EXPECT_TRUE(asker.ask());
        EXPECT_FALSE(tasks()->isBusy());
        ASSERT_TRUE(watch.awaitStops(stops + 1));
        EXPECT_EQ(watch.outcome(), "aborted");
    }
    EXPECT_TRUE(bench.printer.selected().empty());
    EXPECT_FALSE(printer->isConnect()) << "the disconnect waited for the end";
    // The last status and the end's signals come queued from the manager's
    // thread: wait for the last one, then look at the end's order alone.
    ASSERT_TRUE(rec.waitFor("connectChanged(0)"));
    QStringList ends;
    for (const QString& line : rec.log)
        if (line == "disconnectDone" || line.startsWith("connectChanged"))
            ends << line;
    EXPECT_EQ(ends.mid(ends.size() - 2), (QStringList{"disconnectDone", "connectChanged(0)"}));
}

// The manager made while a slice already runs (the first press of the abort
// button) knows that slice and asks about it.
TEST(TaskAbortMgr, FirstUseDuringASliceAsks)
{
    EXPECT_TRUE(::tasktest::runChild("TaskAbortMgrChild.FirstUseDuringASliceAsks", true));
}
CHILD_TEST(TaskAbortMgrChild, FirstUseDuringASliceAsks)
{
    ASSERT_TRUE(makeGlContextCurrent());
    ASSERT_NO_FATAL_FAILURE(tasktest::startTaskThread());
    askThroughTheKit();
    TaskWatch watch;
    EndlessSlice slice;
    ASSERT_TRUE(slice.start(watch));
    MsgAnswers yes({0});
    EXPECT_TRUE(aborts()->abortAll());
    ASSERT_EQ(yes.boxes().size(), 1);
    EXPECT_EQ(yes.boxes()[0].text, kSliceQuestion);
    EXPECT_FALSE(tasks()->isBusy());
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "aborted");
}
