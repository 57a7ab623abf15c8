#pragma once

// Helpers of the task tests: each case runs in a child process with a home
// of its own (the texts read the settings) and the program's one task
// thread started; the GL form puts the child on the X server with an
// OpenGL context current, which scene models need, and gives the task
// thread a context sharing it, as the 3D view does.

#include "back/Singleton.h"
#include "back/TaskMgr.h"

#include "QtPrinters.h"
#include "StartupChild.h"

#include <QOpenGLContext>
#include <QStringList>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace tasktest {

// Only a safety net against a lost signal.
constexpr int kLimitMs = 120000;

// The view's context when one is current (the task thread then gets one
// sharing it), else none.
inline void startTaskThread()
{
    Singleton<TaskMgr>::instance()->init(QOpenGLContext::currentContext());
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->isRunning());
}

inline ::testing::AssertionResult runChild(const char* childCase, bool withGl)
{
    StartupChild child;
    if (withGl)
        child.setEnv("QT_QPA_PLATFORM", "xcb");
    return child.run(childCase, kLimitMs + 60000);
}

} // namespace tasktest

#define TASK_CHILD_TEST_(suite, name, gl, makeContext)                                                           \
    void suite##_##name##_body();                                                                                \
    CHILD_TEST(suite##Child, name)                                                                               \
    {                                                                                                            \
        makeContext;                                                                                             \
        ASSERT_NO_FATAL_FAILURE(::tasktest::startTaskThread());                                                  \
        suite##_##name##_body();                                                                                 \
    }                                                                                                            \
    TEST(suite, name) { EXPECT_TRUE(::tasktest::runChild(#suite "Child." #name, gl)); }                          \
    void suite##_##name##_body()

// A case on Qt's offscreen platform; the task thread has no OpenGL context.
#define TASK_CHILD_TEST(suite, name) TASK_CHILD_TEST_(suite, name, false, (void)0)
// A case on the X server with OpenGL, for scene models (GlContext.h).
#define TASK_GL_CHILD_TEST(suite, name)                                                                          \
    TASK_CHILD_TEST_(suite, name, true,                                                                          \
                     ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under scripts/with-xvfb.sh")

namespace tasktest {

// The task thread's signals as they reach this (the GUI) thread, one line
// each: "started", "updated <percent> <text>", "finished", "aborted",
// "errored <code> <text>", "stoped".
class TaskWatch : public QObject {
public:
    TaskWatch()
    {
        TaskMgr* mgr = Singleton<TaskMgr>::instance();
        connect(mgr, &TaskMgr::taskStarted, this, [this](TaskBase*) { lines << "started"; });
        connect(mgr, &TaskMgr::taskUpdated, this, [this](TaskBase*, const TaskStatus& s) {
            lines << QString("updated %1 %2").arg(s.progress).arg(s.text);
        });
        connect(mgr, &TaskMgr::taskFinished, this, [this](TaskBase*) { lines << "finished"; });
        connect(mgr, &TaskMgr::taskAborted, this, [this](TaskBase*) { lines << "aborted"; });
        connect(mgr, &TaskMgr::taskErrored, this, [this](TaskBase*, const TaskError& e) {
            lines << QString("errored %1 %2").arg(e.code).arg(e.text);
        });
        connect(mgr, &TaskMgr::taskStoped, this, [this](TaskBase*) {
            lines << "stoped";
            ++stops;
        });
    }

    // Hands the task over and pumps events until it has stopped.
    ::testing::AssertionResult run(TaskBase& task)
    {
        const int before = stops;
        if (!Singleton<TaskMgr>::instance()->doTask(&task))
            return ::testing::AssertionFailure() << "the task thread refused the task";
        return awaitStops(before + 1);
    }
    ::testing::AssertionResult awaitStops(int n)
    {
        if (QTest::qWaitFor([&] { return stops >= n; }, kLimitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no taskStoped; seen: " << lines.join(" | ").toStdString();
    }
    // The outcome line of the last task: finished, aborted or errored ...
    QString outcome() const
    {
        for (int i = lines.size() - 1; i >= 0; --i) {
            const QString& l = lines[i];
            if (l == "finished" || l == "aborted" || l.startsWith("errored "))
                return l;
        }
        return QString();
    }
    // The texts of the progress lines, in order.
    QStringList updates() const { return lines.filter(QRegExp("^updated ")); }
    void clear()
    {
        lines.clear();
    }

    QStringList lines;
    int stops = 0;
};

} // namespace tasktest
