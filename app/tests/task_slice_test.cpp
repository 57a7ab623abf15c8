#include "back/TaskSlice.h"
#include "engine/Caller.h"

#include "EngineFixtures.h"
#include "GlContext.h"
#include "TaskTestKit.h"

#include <signal.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

using enginetest::cubeModel;
using enginetest::engineProfile;
using enginetest::processesNaming;

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Pumps events until the running slice has reported a percentage of at
// least 1, that is until its engine runs.
bool awaitEngineReport(const tasktest::TaskWatch& watch)
{
    return QTest::qWaitFor(
        [&] {
            for (const QString& line : watch.updates())
                if (line.section(' ', 1, 1).toInt() >= 1)
                    return true;
            return false;
        },
        tasktest::kLimitMs);
}

// A profile of the real engine, quick: 1 mm layers.
engine::SliceProfile quickProfile(const QTemporaryDir& dir)
{
    engine::SliceProfile profile = engineProfile(dir.filePath("temp"));
    profile.config.layerHeight = 1.0f;
    return profile;
}

// A profile whose engine reports once and never ends by itself.
engine::SliceProfile endlessProfile(const QTemporaryDir& dir)
{
    engine::SliceProfile profile = engineProfile(dir.filePath("temp"));
    profile.exePath = enginetest::blockingEngine(dir.path());
    return profile;
}

} // namespace

// A slice that ends well writes the file, swaps the thumbnails and lets go
// of the models; the next one hands back the pictures the first one took.
TASK_GL_CHILD_TEST(TaskSlice, SlicesSwapsThumbnailsAndReleasesModels)
{
    QTemporaryDir dir;
    const engine::SliceProfile profile = quickProfile(dir);
    TaskSlice task;
    tasktest::TaskWatch watch;

    graph::ModelPtr cube = cubeModel();
    const std::weak_ptr<graph::Model> watched = cube;
    QImage small = filled(44, 44, Qt::red);
    QImage normal = filled(200, 240, Qt::green);
    task.setArgs({cube}, profile, dir.filePath("a.svgx"), small, normal);
    cube.reset();
    EXPECT_TRUE(small.isNull());
    EXPECT_TRUE(normal.isNull());
    EXPECT_EQ(task.smallThumb().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(task.normalThumb().size(), QSize(200, 240));

    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "finished") << watch.lines.join(" | ").toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("a.svgx")).size() > 28);
    ASSERT_FALSE(watch.updates().isEmpty());
    EXPECT_EQ(watch.updates().first(), "updated 0 Slicing...");
    EXPECT_EQ(watch.updates().last(), "updated 100 Slicing...");
    EXPECT_TRUE(task.models().empty());
    EXPECT_TRUE(watched.expired()) << "the task kept the model";

    QImage small2 = filled(44, 44, Qt::blue);
    QImage normal2 = filled(200, 240, Qt::yellow);
    task.setArgs({cubeModel()}, profile, dir.filePath("b.svgx"), small2, normal2);
    EXPECT_EQ(small2.pixelColor(0, 0), QColor(Qt::red)) << "the caller gets the task's previous picture";
    EXPECT_EQ(normal2.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(task.smallThumb().pixelColor(0, 0), QColor(Qt::blue));
}

// Every failure other than an abort reads "Slicing error." with code 8: an
// engine that is missing, and one killed while it runs. The models are let
// go of either way.
TASK_GL_CHILD_TEST(TaskSlice, FailuresAreSlicingErrors)
{
    QTemporaryDir dir;
    TaskSlice task;
    tasktest::TaskWatch watch;
    QImage small, normal;

    engine::SliceProfile missing = engineProfile(dir.filePath("temp"));
    missing.exePath = dir.filePath("no-such-engine");
    graph::ModelPtr cube = cubeModel();
    std::weak_ptr<graph::Model> watched = cube;
    task.setArgs({cube}, missing, dir.filePath("x.svgx"), small, normal);
    cube.reset();
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "errored 8 Slicing error.");
    EXPECT_TRUE(watched.expired());

    const engine::SliceProfile endless = endlessProfile(dir);
    const enginetest::KillGuard guard(endless.exePath, 120);
    cube = cubeModel();
    watched = cube;
    task.setArgs({cube}, endless, dir.filePath("x.svgx"), small, normal);
    cube.reset();
    watch.clear();
    const int stops = watch.stops;
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&task));
    ASSERT_TRUE(awaitEngineReport(watch));
    const std::vector<int> engines = processesNaming(endless.exePath);
    ASSERT_EQ(engines.size(), 1u);
    ::kill(engines.front(), SIGKILL);
    ASSERT_TRUE(watch.awaitStops(stops + 1));
    EXPECT_EQ(watch.outcome(), "errored 8 Slicing error.");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.svgx")));
    EXPECT_TRUE(watched.expired());
}

// An abort while the engine runs ends the task as aborted, without an
// error, and stops the engine; a later slice is not touched by it.
TASK_GL_CHILD_TEST(TaskSlice, AbortMidRunStopsTheEngine)
{
    QTemporaryDir dir;
    const engine::SliceProfile endless = endlessProfile(dir);
    const enginetest::KillGuard guard(endless.exePath, 120);
    TaskSlice task;
    tasktest::TaskWatch watch;
    QImage small, normal;
    task.setArgs({cubeModel()}, endless, dir.filePath("x.svgx"), small, normal);
    TaskMgr* mgr = Singleton<TaskMgr>::instance();
    ASSERT_TRUE(mgr->doTask(&task));
    ASSERT_TRUE(awaitEngineReport(watch));
    EXPECT_TRUE(mgr->canAbortTask());
    QElapsedTimer clock;
    clock.start();
    mgr->abortTask();
    mgr->waitTask(ULONG_MAX); // as the question after Yes does
    EXPECT_LT(clock.elapsed(), 30000) << "the slice went on after the abort";
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "aborted");
    EXPECT_TRUE(processesNaming(endless.exePath).empty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.svgx")));

    const engine::SliceProfile profile = quickProfile(dir);
    task.setArgs({cubeModel()}, profile, dir.filePath("y.svgx"), small, normal);
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "finished");
}

// An abort that comes before the slice has made its engine (asked before
// the hand-over, or at once after it) still stops the slice: the request is
// kept until the engine of this slice can take it. The engine here never
// ends by itself, so a lost abort would hang the task.
TASK_GL_CHILD_TEST(TaskSlice, AbortBeforeTheEngineExistsIsKept)
{
    QTemporaryDir dir;
    const engine::SliceProfile endless = endlessProfile(dir);
    const enginetest::KillGuard guard(endless.exePath, 300);
    TaskSlice task;
    tasktest::TaskWatch watch;
    TaskMgr* mgr = Singleton<TaskMgr>::instance();
    QImage small, normal;

    task.setArgs({cubeModel()}, endless, dir.filePath("x.svgx"), small, normal);
    task.abort(); // what the manager calls, before the task thread has it
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "aborted");
    EXPECT_TRUE(processesNaming(endless.exePath).empty());

    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        task.setArgs({cubeModel()}, endless, dir.filePath("x.svgx"), small, normal);
        const int stops = watch.stops;
        ASSERT_TRUE(mgr->doTask(&task));
        mgr->abortTask();
        mgr->waitTask(ULONG_MAX);
        ASSERT_TRUE(watch.awaitStops(stops + 1));
        EXPECT_EQ(watch.outcome(), "aborted");
        EXPECT_TRUE(processesNaming(endless.exePath).empty());
    }

    // setArgs clears the request of the run before.
    const engine::SliceProfile profile = quickProfile(dir);
    task.abort();
    task.setArgs({cubeModel()}, profile, dir.filePath("y.svgx"), small, normal);
    ASSERT_TRUE(watch.run(task));
    EXPECT_EQ(watch.outcome(), "finished");
}

// Thumbnails that follow the hand-over: the engine runs at once, while the
// window still draws them, and the slice packs them when they come; an
// abort while it waits for them ends the slice without a file.
TASK_GL_CHILD_TEST(TaskSlice, ThumbnailsThatFollowAreAwaitedBeforePacking)
{
    QTemporaryDir dir;
    const engine::SliceProfile profile = quickProfile(dir);
    TaskSlice task;
    tasktest::TaskWatch watch;
    TaskMgr* mgr = Singleton<TaskMgr>::instance();
    std::atomic<int> engines{0};
    const engine::Caller::StartedHook previous = engine::Caller::setStartedHook([&](qint64) { ++engines; });
    // The engine has ended and the run waits: it reported 99.
    const auto waitsAtPacking = [&] {
        return QTest::qWaitFor([&] { return watch.updates().filter(QRegExp("^updated 99 ")).size() > 0; },
                               tasktest::kLimitMs);
    };

    task.setArgs({cubeModel()}, profile, dir.filePath("a.svgx"));
    ASSERT_TRUE(mgr->doTask(&task));
    ASSERT_TRUE(waitsAtPacking()) << watch.lines.join(" | ").toStdString();
    EXPECT_EQ(engines.load(), 1) << "the engine does not wait for the pictures";
    EXPECT_TRUE(mgr->isBusy()) << "the slice waits for the pictures";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.svgx")));
    QImage small = filled(44, 44, Qt::red);
    QImage normal = filled(200, 240, Qt::green);
    task.setThumbnails(small, normal);
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "finished") << watch.lines.join(" | ").toStdString();
    QStringList percents;
    for (const QString& line : watch.updates())
        percents << line.section(' ', 1, 1);
    percents.removeDuplicates();
    EXPECT_EQ(percents.first(), "0");
    EXPECT_EQ(percents.last(), "100") << "the order of progress stays";
    QFile packed(dir.filePath("a.svgx"));
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    const QByteArray head = packed.read(32);
    ASSERT_EQ(head.size(), 32);
    const auto offset = [&](int at) { return quint32(quint8(head[at])) | quint32(quint8(head[at + 1])) << 8 |
                                             quint32(quint8(head[at + 2])) << 16 | quint32(quint8(head[at + 3])) << 24; };
    EXPECT_GT(offset(20), offset(16)) << "the small thumbnail is packed";
    EXPECT_GT(offset(24), offset(20)) << "the normal thumbnail is packed";

    task.setArgs({cubeModel()}, profile, dir.filePath("b.svgx"));
    watch.clear();
    ASSERT_TRUE(mgr->doTask(&task));
    ASSERT_TRUE(waitsAtPacking());
    mgr->abortTask();
    ASSERT_TRUE(watch.awaitStops(2));
    EXPECT_EQ(watch.outcome(), "aborted");
    EXPECT_EQ(engines.load(), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("b.svgx")));
    engine::Caller::setStartedHook(previous);
}
