#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/WaitEvent.h"

#include "QtPrinters.h"
#include "StartupChild.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#include <QTest>

#include <climits>
#include <functional>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// The task thread's texts come from the text table, which reads the settings:
// every case runs in a child with a home of its own.
#define TASK_TEST(name)                                                                                          \
    void taskCase_##name();                                                                                      \
    CHILD_TEST(TaskChild, name) { taskCase_##name(); }                                                           \
    TEST(TaskMgr, name)                                                                                          \
    {                                                                                                            \
        StartupChild child;                                                                                      \
        EXPECT_TRUE(child.run("TaskChild." #name));                                                              \
    }                                                                                                            \
    void taskCase_##name()

constexpr int kLimitMs = 60000; // a safety net against a lost signal only

// A task whose run() is given by the test: it may sleep on a gate, report,
// emit and throw.
class ScriptTask : public TaskBase {
public:
    explicit ScriptTask(const char* name, std::function<void(ScriptTask&)> body = {}, bool abortable = false)
        : m_body(std::move(body)), m_abortable(abortable)
    {
        setObjectName(name);
    }

    QString description() const override { return objectName() + " work"; }
    bool canAbort() const override { return m_abortable; }
    void abort() override
    {
        abortThread = QThread::currentThread();
        gate.set(true);
    }
    void run() override
    {
        ran.set(true);
        if (m_body)
            m_body(*this);
    }
    // Sleeps until the test (or abort) opens the gate.
    void hold() { EXPECT_TRUE(gate.waitTrue(kLimitMs)); }

    WaitEvent gate{false};
    WaitEvent ran{false};
    QThread* abortThread = nullptr;

private:
    std::function<void(ScriptTask&)> m_body;
    bool m_abortable;
};

// What the windows see: the manager's signals as they arrive on this (the
// GUI) thread, one line each, and whether the manager was busy at each
// outcome.
class Listener : public QObject {
public:
    explicit Listener(TaskMgr& mgr) : m_mgr(mgr)
    {
        connect(&mgr, &TaskMgr::taskStarted, this, [this](TaskBase* t) { add("started", t); });
        connect(&mgr, &TaskMgr::taskUpdated, this, [this](TaskBase* t, const TaskStatus& s) {
            add(QString("updated %1 %2").arg(s.progress).arg(s.text), t);
        });
        connect(&mgr, &TaskMgr::taskAborted, this, [this](TaskBase* t) { outcome("aborted", t); });
        connect(&mgr, &TaskMgr::taskErrored, this, [this](TaskBase* t, const TaskError& e) {
            outcome(QString("errored %1 %2").arg(e.code).arg(e.text), t);
        });
        connect(&mgr, &TaskMgr::taskFinished, this, [this](TaskBase* t) { outcome("finished", t); });
        connect(&mgr, &TaskMgr::taskStoped, this, [this](TaskBase* t) {
            add("stoped", t);
            ++stops;
        });
    }

    // Pumps the event loop until n tasks have stopped in all.
    bool awaitStops(int n)
    {
        return QTest::qWaitFor([&] { return stops >= n; }, kLimitMs);
    }
    QStringList take()
    {
        QStringList all = lines;
        lines.clear();
        return all;
    }

    QStringList lines;
    int stops = 0;
    int busyAtOutcome = 0;
    std::function<void(TaskBase*)> onOutcome;

private:
    void add(const QString& what, TaskBase* t) { lines << (t ? t->objectName() : QString("null")) + " " + what; }
    void outcome(const QString& what, TaskBase* t)
    {
        add(what, t);
        if (m_mgr.isBusy())
            ++busyAtOutcome;
        if (onOutcome)
            onOutcome(t);
    }
    TaskMgr& m_mgr;
};

QStringList run(const char* name, const QString& outcome, const QStringList& updates = {})
{
    QStringList lines{QString(name) + " started"};
    for (const QString& u : updates)
        lines << QString(name) + " updated " + u;
    return lines << QString(name) + " " + outcome << QString(name) + " stoped";
}

} // namespace

// Each way a run can end, on one thread, one task after another: the outcome
// is exactly one signal, framed by taskStarted and taskStoped.
TASK_TEST(EachRunEndsWithOneOutcome)
{
    TaskMgr mgr;
    mgr.init(nullptr);
    Listener seen(mgr);
    struct Case {
        const char* name;
        std::function<void(ScriptTask&)> body;
        QString outcome;
        QStringList updates;
    };
    const Case cases[] = {
        {"plain", [](ScriptTask&) {}, "finished", {}},
        {"reports",
         [](ScriptTask& t) {
             TaskBase::updateCall(40, &t);
             TaskBase::updateCall(-1, &t);
             emit t.updated(TaskStatus{100, "saving x.wtp"});
         },
         "finished", {"40 reports work", "-1 reports work", "100 saving x.wtp"}},
        {"fails", [](ScriptTask& t) { emit t.errored(TaskError{5, "Load failed"}); }, "errored 5 Load failed", {}},
        {"failsTwice",
         [](ScriptTask& t) {
             emit t.errored(TaskError{5, "first"});
             emit t.errored(TaskError{8, "second"});
         },
         "errored 8 second", {}},
        {"abortsAndFails",
         [](ScriptTask& t) {
             emit t.errored(TaskError{8, "Slice failed"});
             emit t.aborted();
             emit t.errored(TaskError{4, "later"});
         },
         "aborted", {}},
        {"outOfMemory", [](ScriptTask&) { throw std::bad_alloc(); },
         "errored 3 Out of memory! Try clicking [Edit] -> [Clear Undo-Stack] to free up memory.", {}},
        {"standard", [](ScriptTask&) { throw std::runtime_error("x"); }, "errored 2 x", {}},
        {"utf8", [](ScriptTask&) { throw std::runtime_error("Größe 5 µm"); }, QString::fromUtf8("errored 2 Größe 5 µm"),
         {}},
        {"failsThenThrows",
         [](ScriptTask& t) {
             emit t.errored(TaskError{11, "Repair failed"});
             throw std::logic_error("broken");
         },
         "errored 2 broken", {}},
        {"int", [](ScriptTask&) { throw 7; }, "errored 1 Unknown error!", {}},
        {"abortsThenThrows",
         [](ScriptTask& t) {
             emit t.aborted();
             throw std::bad_alloc();
         },
         "aborted", {}},
    };
    int stops = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptTask task(c.name, c.body);
        ASSERT_TRUE(mgr.doTask(&task));
        ASSERT_TRUE(seen.awaitStops(++stops));
        EXPECT_EQ(seen.take(), run(c.name, c.outcome, c.updates));
        EXPECT_FALSE(mgr.isBusy());
    }
    EXPECT_EQ(seen.busyAtOutcome, 0);
}

TASK_TEST(ARunningTaskRefusesTheNext)
{
    TaskMgr mgr;
    mgr.init(nullptr);
    Listener seen(mgr);
    ScriptTask first("first", [](ScriptTask& t) { t.hold(); });
    ScriptTask second("second");
    EXPECT_EQ(mgr.currentTask(), nullptr);
    EXPECT_FALSE(mgr.doTask(nullptr));
    ASSERT_TRUE(mgr.doTask(&first));
    ASSERT_TRUE(first.ran.waitTrue(kLimitMs));
    EXPECT_TRUE(mgr.isBusy());
    EXPECT_EQ(mgr.currentTask(), &first);
    EXPECT_FALSE(mgr.doTask(&second));
    EXPECT_EQ(mgr.currentTask(), &first);
    first.gate.set(true);
    ASSERT_TRUE(seen.awaitStops(1));
    EXPECT_FALSE(second.ran.get());
    EXPECT_EQ(mgr.currentTask(), nullptr);
    ASSERT_TRUE(mgr.doTask(&second));
    ASSERT_TRUE(seen.awaitStops(2));
    EXPECT_EQ(seen.take(), run("first", "finished") + run("second", "finished"));
}

// The next task handed over once the busy flag has fallen, before the
// stop of the one that ran: every signal still names the task it belongs
// to. Once from the outcome handler of a window, once at the very moment
// between the fall and the stop (a handler called on the task thread).
TASK_TEST(TheNextTaskMayComeBeforeTheStop)
{
    TaskMgr mgr;
    mgr.init(nullptr);
    Listener seen(mgr);
    ScriptTask a("a");
    ScriptTask b("b", [](ScriptTask& t) { TaskBase::updateCall(10, &t); });
    ScriptTask c("c");
    seen.onOutcome = [&](TaskBase* t) {
        if (t == &a) {
            EXPECT_TRUE(mgr.doTask(&b));
        }
    };
    bool handedOn = false;
    QObject::connect(
        &mgr, &TaskMgr::taskFinished, &mgr,
        [&](TaskBase* t) {
            if (t == &b)
                handedOn = mgr.doTask(&c);
        },
        Qt::DirectConnection);
    ASSERT_TRUE(mgr.doTask(&a));
    ASSERT_TRUE(seen.awaitStops(3));
    EXPECT_TRUE(handedOn);
    EXPECT_EQ(seen.take(), run("a", "finished") + run("b", "finished", {"10 b work"}) + run("c", "finished"));
}

TASK_TEST(AbortReachesOnlyATaskThatCanAbort)
{
    TaskMgr mgr;
    mgr.init(nullptr);
    Listener seen(mgr);
    // Nothing runs: nothing to abort.
    mgr.abortTask();
    EXPECT_FALSE(mgr.canAbortTask());

    ScriptTask fixed("fixed", [](ScriptTask& t) { t.hold(); });
    ASSERT_TRUE(mgr.doTask(&fixed));
    ASSERT_TRUE(fixed.ran.waitTrue(kLimitMs));
    EXPECT_FALSE(mgr.canAbortTask());
    mgr.abortTask();
    EXPECT_EQ(fixed.abortThread, nullptr);
    fixed.gate.set(true);
    ASSERT_TRUE(seen.awaitStops(1));

    ScriptTask slice(
        "slice",
        [](ScriptTask& t) {
            t.hold();
            emit t.aborted();
        },
        true);
    ASSERT_TRUE(mgr.doTask(&slice));
    ASSERT_TRUE(slice.ran.waitTrue(kLimitMs));
    EXPECT_TRUE(mgr.canAbortTask());
    mgr.abortTask();
    // Called on the calling thread while run() goes on on the task thread.
    EXPECT_EQ(slice.abortThread, QThread::currentThread());
    ASSERT_TRUE(seen.awaitStops(2));
    EXPECT_FALSE(mgr.canAbortTask());
    EXPECT_EQ(seen.take(), run("fixed", "finished") + run("slice", "aborted"));
}

// A cancellable task, stopped by its own reports and results: a cancel
// before the run stops it at its first report; one during the work holds
// its result back (the run may carry on as a scene operation that caught
// the unwinding does) and ends it as aborted, over the error it reported;
// one that comes after the result went changes nothing: the run ends as it
// reported. The next hand-over forgets an earlier cancel.
TASK_TEST(CancelStopsAtTheNextReportOrResult)
{
    TaskMgr mgr;
    mgr.init(nullptr);
    Listener seen(mgr);
    // What the run did: reports made, results handed on.
    struct Work : TaskBase {
        Work() : TaskBase(true) { setObjectName("work"); }
        QString description() const override { return "work"; }
        void run() override
        {
            ran.set(true);
            gate.waitTrue(kLimitMs);
            steps();
        }
        std::function<void()> steps;
        WaitEvent gate{false};
        WaitEvent ran{false};
        QStringList done;
    } work;
    const auto report = [&](int percent) {
        try {
            TaskBase::updateCall(percent, &work);
            work.done << QString("report %1").arg(percent);
        } catch (const TaskCancelled&) {
            work.done << "unwound";
        }
    };
    const auto result = [&] { work.done << (TaskBase::commitResult() ? "result" : "held back"); };
    struct Case {
        const char* when;
        QStringList done;
        QString outcome;
    };
    const Case cases[] = {
        {"before the run", {"unwound", "unwound", "held back"}, "aborted"},
        {"during the work", {"report 10", "unwound", "held back"}, "aborted"},
        {"after the result", {"report 10", "report 50", "result"}, "errored 9 failed"},
        {"never", {"report 10", "report 50", "result"}, "errored 9 failed"},
    };
    EXPECT_TRUE(TaskBase::commitResult()) << "no task runs on this thread";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const QString when = c.when;
        work.done.clear();
        work.gate.set(false);
        work.ran.set(false);
        work.steps = [&] {
            report(10);
            if (when == "during the work")
                work.abort();
            report(50);
            result();
            if (when == "after the result")
                work.abort();
            emit work.errored(TaskError{9, "failed"});
        };
        if (when != "never")
            work.abort(); // an earlier run's cancel: the hand-over forgets it
        ASSERT_TRUE(mgr.doTask(&work));
        EXPECT_TRUE(mgr.canAbortTask());
        if (when == "before the run")
            mgr.abortTask();
        work.gate.set(true);
        ASSERT_TRUE(seen.awaitStops(seen.stops + 1));
        EXPECT_EQ(work.done, c.done);
        const QStringList lines = seen.take();
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[lines.size() - 2], "work " + c.outcome);
    }
}

TASK_TEST(WaitTaskReturnsWhenNoTaskRuns)
{
    TaskMgr mgr;
    mgr.init(nullptr);
    Listener seen(mgr);
    mgr.waitTask(ULONG_MAX); // idle: at once

    ScriptTask slow("slow", [](ScriptTask& t) { t.hold(); });
    ASSERT_TRUE(mgr.doTask(&slow));
    mgr.waitTask(20); // times out
    EXPECT_TRUE(mgr.isBusy());
    slow.gate.set(true);
    mgr.waitTask(ULONG_MAX);
    EXPECT_FALSE(mgr.isBusy());
    ASSERT_TRUE(seen.awaitStops(1));
    EXPECT_EQ(seen.take(), run("slow", "finished"));
}

TASK_TEST(ExitEndsAnIdleThread)
{
    TaskMgr mgr;
    mgr.init(nullptr);
    Listener seen(mgr);
    EXPECT_TRUE(mgr.isRunning());
    EXPECT_TRUE(mgr.exit(kLimitMs));
    EXPECT_TRUE(mgr.isFinished());
    // After exit no task is taken.
    EXPECT_TRUE(mgr.isBusy());
    ScriptTask late("late");
    EXPECT_FALSE(mgr.doTask(&late));
    EXPECT_EQ(mgr.currentTask(), nullptr);
    mgr.abortTask();
    QCoreApplication::processEvents();
    EXPECT_FALSE(late.ran.get());
    EXPECT_EQ(seen.take(), QStringList());
}

// exit before init: the thread is never started, and init afterwards does
// not start it either (it would find the busy flag set with no task).
TASK_TEST(ExitBeforeInitStartsNothing)
{
    TaskMgr mgr;
    EXPECT_TRUE(mgr.exit(0));
    mgr.init(nullptr);
    EXPECT_FALSE(mgr.isRunning());
    EXPECT_TRUE(mgr.isBusy());
    ScriptTask late("late");
    EXPECT_FALSE(mgr.doTask(&late));
    mgr.waitTask(ULONG_MAX);
}

// exit during a task does not cut it short: it answers false after its
// limit, the task's outcome and stop still come, and then the thread ends.
// The busy flag never falls again, so a task handed over meanwhile or
// afterwards is refused instead of being taken by no thread.
TASK_TEST(ExitDuringATaskLetsItFinish)
{
    TaskMgr mgr;
    mgr.init(nullptr);
    Listener seen(mgr);
    ScriptTask saving("saving", [](ScriptTask& t) { t.hold(); });
    ScriptTask next("next");
    ASSERT_TRUE(mgr.doTask(&saving));
    ASSERT_TRUE(saving.ran.waitTrue(kLimitMs));
    EXPECT_FALSE(mgr.exit(100));
    EXPECT_TRUE(mgr.isRunning());
    EXPECT_TRUE(mgr.isBusy());
    EXPECT_EQ(mgr.currentTask(), &saving);
    saving.gate.set(true);
    // Awaited on the thread: the busy flag does not fall any more.
    mgr.waitTask(ULONG_MAX);
    EXPECT_TRUE(mgr.isFinished());
    ASSERT_TRUE(seen.awaitStops(1));
    EXPECT_EQ(seen.take(), run("saving", "finished"));
    EXPECT_EQ(seen.busyAtOutcome, 1);
    EXPECT_TRUE(mgr.isBusy());
    EXPECT_FALSE(mgr.doTask(&next));
    EXPECT_EQ(mgr.currentTask(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(next.ran.get());
}

// The task ends just as exit comes: the thread may see the quit flag before
// or after the task; either way the flag stays set and the next task is
// refused. Many rounds, each with a manager of its own whose thread has
// already run a task, with exit a little later in each.
TASK_TEST(ExitAtTheEndOfATaskNeverLetsTheFlagFall)
{
    for (int i = 0; i < 300; ++i) {
        TaskMgr mgr;
        mgr.init(nullptr);
        ScriptTask warm("warm");
        ASSERT_TRUE(mgr.doTask(&warm));
        mgr.waitTask(ULONG_MAX);
        ScriptTask quick("quick");
        ASSERT_TRUE(mgr.doTask(&quick));
        for (volatile int spin = 0; spin < (i % 50) * 2000; ++spin) {
        }
        ASSERT_TRUE(mgr.exit(kLimitMs));
        ASSERT_TRUE(mgr.isBusy()) << "round " << i;
        ScriptTask next("next");
        ASSERT_FALSE(mgr.doTask(&next));
    }
}

TASK_TEST(TasksLiveOnTheTaskThread)
{
    ScriptTask task("task");
    EXPECT_EQ(task.thread(), Singleton<TaskMgr>::instance());
    EXPECT_EQ(task.parent(), nullptr);
    TaskMgr mgr;
    mgr.init(nullptr);
    EXPECT_NE(QMetaType::type("TaskError"), 0);
    EXPECT_NE(QMetaType::type("TaskStatus"), 0);
    // Without the view's context the thread has none.
    bool hadContext = true;
    ScriptTask probe("probe", [&](ScriptTask&) { hadContext = QOpenGLContext::currentContext() != nullptr; });
    Listener seen(mgr);
    ASSERT_TRUE(mgr.doTask(&probe));
    ASSERT_TRUE(seen.awaitStops(1));
    EXPECT_FALSE(hadContext);
}

namespace {

// A 2 x 2 texture (bottom row first) and a display list that draws it over
// the whole viewport, made on the task thread.
struct TaskGl {
    GLuint texture = 0;
    GLuint list = 0;
    QOpenGLContext* context = nullptr;
    bool sharing = false;
};

const quint32 kTexels[4] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu}; // RGBA bytes, little endian

void makeGlObjects(TaskGl& gl, QOpenGLContext* view)
{
    gl.context = QOpenGLContext::currentContext();
    if (!gl.context)
        return;
    gl.sharing = QOpenGLContext::areSharing(gl.context, view);
    glGenTextures(1, &gl.texture);
    glBindTexture(GL_TEXTURE_2D, gl.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    gl.list = glGenLists(1);
    glNewList(gl.list, GL_COMPILE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gl.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glEndList();
    // The GUI thread's context sees the objects once they are complete.
    glFinish();
}

} // namespace

// On the X server: the view's context is handed to init; a texture and a
// display list made inside a task are drawn by the GUI thread into a
// framebuffer object, pixel for pixel.
CHILD_TEST(TaskGlChild, TaskObjectsDrawInTheView)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QOpenGLWidget view;
    view.resize(64, 64);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.makeCurrent();
    QOpenGLContext* main = view.context();
    ASSERT_NE(main, nullptr);

    TaskMgr mgr;
    mgr.init(main);
    Listener seen(mgr);
    TaskGl gl;
    QOpenGLContext* again = nullptr;
    ScriptTask make("make", [&](ScriptTask&) { makeGlObjects(gl, main); });
    ScriptTask look("look", [&](ScriptTask&) { again = QOpenGLContext::currentContext(); });
    ASSERT_TRUE(mgr.doTask(&make));
    ASSERT_TRUE(seen.awaitStops(1));
    ASSERT_TRUE(mgr.doTask(&look));
    ASSERT_TRUE(seen.awaitStops(2));
    ASSERT_NE(gl.context, nullptr);
    EXPECT_NE(gl.context, main);
    EXPECT_TRUE(gl.sharing);
    EXPECT_EQ(again, gl.context); // current for the thread's life
    ASSERT_NE(gl.list, 0u);

    view.makeCurrent();
    ASSERT_TRUE(glIsList(gl.list));
    ASSERT_TRUE(glIsTexture(gl.texture));
    QOpenGLFramebufferObject fbo(2, 2);
    ASSERT_TRUE(fbo.bind());
    glViewport(0, 0, 2, 2);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(gl.list);
    glFinish();
    const QImage image = fbo.toImage(); // top row first
    fbo.release();
    const QRgb want[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 255)}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(image.pixel(x, 1 - y) & 0xffffffu, want[y][x] & 0xffffffu) << x << ", " << y;
    }
    glDeleteLists(gl.list, 1);
    glDeleteTextures(1, &gl.texture);
    view.doneCurrent();
    EXPECT_TRUE(mgr.exit(kLimitMs));
}

TEST(TaskMgr, TaskObjectsDrawInTheView)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X server (the suite runs under xvfb-run)";
    StartupChild child;
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    EXPECT_TRUE(child.run("TaskGlChild.TaskObjectsDrawInTheView"));
}
