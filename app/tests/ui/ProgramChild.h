#pragma once

// Whole-program cases: the program's start-up function runs in a child of
// its own on the X server (fresh HOME, TMPDIR and runtime folder), with
// hooks answering every box and file dialog and a driver acting once the
// window is on screen. The child makes no application object before the
// start-up does.
//
//   PROGRAM_CHILD_TEST(ProgramChild, Name) {
//       ProgramRun run;
//       run.args = {archPath()};
//       run.answer = [](MsgDlg& box) { return 0; };
//       run.hooks.driver = [&](MainWindow& w) { ...; w.close(); };
//       EXPECT_EQ(run.exec(), 0);
//   }
//   TEST(Program, Name) { StartupChild child; EXPECT_TRUE(runSceneChild(child, "ProgramChild.Name")); }

#include "SceneChild.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "kit/MsgDlg.h"
#include "main/MainWindow.h"
#include "main/Startup.h"

#include "graph/MeshModel.h"

#include <QFile>
#include <QSemaphore>
#include <QStringList>
#include <QTest>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

class ProgramChildCase : public ::testing::Test {};

#define PROGRAM_CHILD_TEST(suite, name)                                                                         \
    GTEST_TEST_(suite, DISABLED_##name, ProgramChildCase, ::testing::internal::GetTypeId<ProgramChildCase>())

namespace programtest {

// A safety net against a lost signal only.
constexpr int kWaitMs = 120000;

inline QString archPath() { return QStringLiteral(SV_SAMPLES_DIR "/arch.stl"); }

inline bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }

// No task runs and no loaded model awaits its mark: the load's test ends
// on the task thread and marks its models on the GUI thread after.
inline bool idle()
{
    if (Singleton<TaskMgr>::instance()->isBusy())
        return false;
    graph::ModelPtrs models;
    Singleton<GraphMgr>::instance()->getModelList(models);
    return std::none_of(models.begin(), models.end(), [](const graph::ModelPtr& m) {
        const auto mesh = std::dynamic_pointer_cast<graph::MeshModel>(m);
        return mesh && mesh->meshCheckPending();
    });
}

inline int modelCount() { return Singleton<GraphMgr>::instance()->getModelCnt(); }

// Holds the next task at its start on the task thread until released, so
// that what a test does "during a task" surely comes during it.
class TaskStartHold {
public:
    void arm()
    {
        TaskMgr* tasks = Singleton<TaskMgr>::instance();
        m_connection = QObject::connect(
            tasks, &TaskMgr::taskStarted, tasks,
            [this](TaskBase*) {
                m_started.release();
                m_released.acquire();
            },
            Qt::DirectConnection);
    }
    // Waits until the task is held, then takes the start's queued signals
    // the GUI thread's watchers were sent before it. The window goes on
    // meanwhile: what starts the task may open once the click that asked
    // for it has been handled.
    bool awaitStart()
    {
        if (!QTest::qWaitFor([this] { return m_started.tryAcquire(); }, kWaitMs))
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        return true;
    }
    void release()
    {
        if (!m_connection)
            return;
        QObject::disconnect(m_connection);
        m_connection = {};
        m_released.release();
    }
    ~TaskStartHold() { release(); }

private:
    QSemaphore m_started, m_released;
    QMetaObject::Connection m_connection;
};

// Failures inside a run are written with the program's output into its
// log; this copies them to standard error as they come, for the parent.
class FailureEcho : public ::testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.failed())
            std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?",
                         result.line_number(), result.message());
    }
};

// One run of the program; the boxes it asked, as "title|text".
struct ProgramRun {
    QStringList args;
    StartupHooks hooks;
    // The answer to each box; closed (2) unless set.
    std::function<int(MsgDlg& box)> answer;
    QStringList boxes;
    // The printer model choice of fresh settings opens; else it is left
    // out, so that the driver starts with no dialog open.
    bool modelChoice = false;

    int exec()
    {
        if (!modelChoice)
            MainWindow::setMachineDlgMaker([](QWidget*) { return nullptr; });
        hooks.message = [this](MsgDlg& box) {
            boxes << box.title() + "|" + box.text();
            return answer ? answer(box) : 2;
        };
        if (hooks.driver) {
            auto driver = hooks.driver;
            hooks.driver = [driver](MainWindow& w) {
                driver(w);
                // A failed step leaves the window open: end the run.
                if (::testing::Test::HasFailure())
                    QCoreApplication::exit(3);
            };
        }
        std::vector<QByteArray> storage{QByteArray("Sorrelvaunt")};
        for (const QString& a : args)
            storage.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = int(storage.size());
        // The program sends standard output to its log; the case's report
        // goes back to the parent's pipe afterwards.
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
        auto* echo = new FailureEcho;
        listeners.Append(echo);
        const int code = startProgram(argc, argv.data(), hooks);
        delete listeners.Release(echo);
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        return code;
    }
};

} // namespace programtest
