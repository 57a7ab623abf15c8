#pragma once

// The scene front's tests. The front is a singleton that builds the scene
// with an OpenGL context current and reads and writes the settings: every
// case runs in a child of its own (its own HOME, TMPDIR and runtime folder)
// on the X server, with a context current before the case starts.
//
//   GRAPH_TEST(GraphMgr, Name) { ... }   // the body runs in the child
//
// GRAPH_CHILD_TEST with runGraphChild gives a parent that prepares the
// child's home (a settings file) first.

#include "GlContext.h"
#include "StartupChild.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskBase.h"
#include "back/UiStateMgr.h"
#include "back/WaitEvent.h"

#include "graph/Model.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <string>

#include <gtest/gtest.h>

class GraphChildCase : public ::testing::Test {
protected:
    void SetUp() override;
};

#define GRAPH_CHILD_TEST(suite, name)                                                                           \
    GTEST_TEST_(suite, DISABLED_##name, GraphChildCase, ::testing::internal::GetTypeId<GraphChildCase>())

// Runs "Suite.Name" of GRAPH_CHILD_TEST in a child on the X server.
::testing::AssertionResult runGraphChild(const QString& childCase,
                                         const std::function<void(StartupChild&)>& prepare = {});

#define GRAPH_TEST(suite, name)                                                                                 \
    TEST(suite, name) { EXPECT_TRUE(runGraphChild(#suite "Child." #name)); }                                    \
    GRAPH_CHILD_TEST(suite##Child, name)

namespace graphtest {

// A generous net against a lost signal; no case waits on it when it works.
constexpr int kLimitMs = 60000;

inline GraphMgr& gm() { return *Singleton<GraphMgr>::instance(); }
inline UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }

// Starts the task thread with a context sharing the current one (after the
// scene front, as the 3D view does).
void startTaskThread();

// Writes the settings file of the child's home with the printer model.
void writeSettings(StartupChild& child, int machineId);

// An ASCII STL file of the box from lo to hi (mm) in the folder.
QString writeBoxStl(const QString& dir, const QString& name, float x0, float y0, float z0, float x1, float y1,
                    float z1);

// A box model standing on the platform at (x, y), named.
graph::ModelPtr box(float edge, float x, float y, const std::string& name = "box");

// Adds the models as a load does (the result slot, run at once on the GUI
// thread).
void addModels(const graph::ModelPtrs& models);

// Pumps the GUI thread's events until the condition holds; false after the
// limit.
bool waitFor(const std::function<bool()>& condition, int ms = kLimitMs);

// The public change signals of an object by name, in the order they came,
// from any thread.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // Every signal of the object's own class whose name does not begin with
    // an underscore.
    explicit SignalLog(QObject* source);
    // Logs another object's signals too, in the same list.
    void watch(QObject* source);
    QStringList take();
    QStringList peek() const;
    int count(const QString& name) const;

public slots:
    void hit();

private:
    mutable QMutex m_lock;
    QStringList m_names;
};

// A task whose run is given by the test.
class FnTask : public TaskBase {
    Q_OBJECT
public:
    explicit FnTask(std::function<void(FnTask&)> body = {}) : m_body(std::move(body)) {}
    void setBody(std::function<void(FnTask&)> body) { m_body = std::move(body); }
    void run() override
    {
        if (m_body)
            m_body(*this);
    }

private:
    std::function<void(FnTask&)> m_body;
};

// Counts the task thread's taskStoped as they come (on the task thread).
class TaskStops {
public:
    TaskStops();
    int count() const { return m_count; }
    // Pumps the GUI thread's events until n tasks have stopped.
    bool await(int n = 1);

private:
    std::atomic<int> m_count{0};
    QObject m_context;
};

// Runs the task on the task thread and pumps events until its taskStoped.
bool runTask(FnTask& task);

} // namespace graphtest
