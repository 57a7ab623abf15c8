// The scene front's start and shutdown: a manager that cannot be made stops
// the start, and the shutdown waits for a running task before the boolean
// kit goes. Allocations are made to fail one at a time by a replaced
// operator new that is idle unless a case arms it on its thread.
#include "GraphFixtures.h"

#include "TestMeshes.h"
#include "ThreadWatch.h"

#include "back/TaskMgr.h"

#include "graph/Scene.h"
#include "graph/Singleton.h"

#include <zrmesh/MeshBoolean.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <thread>

// A thread sanitizer brings its own allocator, which Qt's memory calls must
// reach to be left out (tsan.supp): there the sweep is left out.
#if !defined(__SANITIZE_THREAD__)
#define SV_FAILING_NEW 1
#endif

#if defined(SV_FAILING_NEW)
namespace {

thread_local long long t_failIn = -1; // allocations to go before one fails

void* allocate(std::size_t size)
{
    if (t_failIn >= 0 && t_failIn-- == 0)
        throw std::bad_alloc();
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The forms that return null come from the same allocator as the rest, or a
// sanitizer's own would be freed here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

using namespace graphtest;

// Each allocation of the start in turn fails once, until each of the five
// managers has failed to be made: every failure leaves the start with the
// exception (the factory prints which manager), the holder stays empty, and
// the next use builds the front.
#if defined(SV_FAILING_NEW)
GRAPH_CHILD_TEST(GraphStartChild, AManagerThatCannotBeMadeStopsTheStart)
{
    const char* const kinds[] = {"Exception When New SceneManager!", "Exception When New MaterialManager!",
                                 "Exception When New ModelManagerImpl!", "Exception When New ProjectorManager!",
                                 "Exception When New EditManager!"};
    // The task objects, made at program start, have made the task thread's
    // object before.
    Singleton<TaskMgr>::instance();
    std::set<std::string> failed;
    // One try: true when it threw where it was armed; said is what it printed.
    auto attempt = [&](long long n, std::string& said) {
        testing::internal::CaptureStdout();
        bool threw = false;
        t_failIn = n;
        try {
            Singleton<GraphMgr>::instance();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool reached = t_failIn < 0;
        t_failIn = -1;
        said = testing::internal::GetCapturedStdout();
        for (const char* kind : kinds) {
            if (said.find(kind) != std::string::npos)
                failed.insert(kind);
        }
        return threw && reached;
    };
    for (long long n = 0; n < 100000 && failed.size() < 5; ++n) {
        // The first tries also make what is made once (type registrations):
        // the same count is tried again until it fails at the same place.
        std::string said, before;
        for (int tries = 0; tries < 5 && (tries == 0 || said != before); ++tries) {
            before = said;
            ASSERT_TRUE(attempt(n, said)) << "built, or a failure swallowed, at allocation " << n << " with "
                                          << failed.size() << " managers failed: " << said;
        }
    }
    EXPECT_EQ(failed.size(), 5u);
    GraphMgr* g = Singleton<GraphMgr>::instance();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getModelCnt(), 0);
    addModels({box(10, 0, 0)});
    EXPECT_EQ(g->getModelCnt(), 1);
}
#endif

TEST(GraphStart, AManagerThatCannotBeMadeStopsTheStart)
{
#if defined(SV_FAILING_NEW)
    EXPECT_TRUE(runGraphChild("GraphStartChild.AManagerThatCannotBeMadeStopsTheStart"));
#else
    GTEST_SKIP() << "the failing allocator is left out of a thread sanitizer build";
#endif
}

// The close during an erase: uninitialize returns only after the task has
// stopped, then the kit is gone; the result still reaches the scene.
GRAPH_TEST(GraphStart, UninitializeWaitsForTheRunningTask)
{
    startTaskThread();
    GraphMgr& g = gm();
    ASSERT_TRUE(zrmesh::MeshBoolean::isValid()) << "the build's kit beside the program";
    auto a = box(10, 0, 0, "a");
    addModels({a});
    const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> brush = {
        testmesh::box(zrmesh::Vector3(-2, -2, -2), zrmesh::Vector3(2, 2, 12)), zrmesh::Matrix4::identity};

    std::atomic<int> order{0};
    std::atomic<int> stoppedAt{-1};
    QObject context;
    QObject::connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStoped, &context,
                     [&](TaskBase*) { stoppedAt = order++; }, Qt::DirectConnection);
    WaitEvent started(false);
    WaitEvent go(false);
    int result = -1;
    bool kitDuringErase = false;
    FnTask erase([&](FnTask& self) {
        started.set(true);
        EXPECT_TRUE(go.waitTrue(kLimitMs));
        kitDuringErase = zrmesh::MeshBoolean::isValid();
        result = g.eraseModel({a}, brush, graph::EraserParam(), TaskBase::updateCall, &self);
    });
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&erase));
    // A task handed over but not yet begun is dropped by the task thread's
    // exit: the close comes while it runs.
    ASSERT_TRUE(started.waitTrue(kLimitMs));
    const pid_t gui = currentThreadId();
    std::thread opener([&] {
        // Once the GUI thread waits in uninitialize, the erase may go on.
        awaitBlocked(gui);
        go.set(true);
    });
    g.uninitialize();
    const int returnedAt = order++;
    opener.join();
    EXPECT_GE(stoppedAt.load(), 0);
    EXPECT_LT(stoppedAt.load(), returnedAt);
    EXPECT_TRUE(kitDuringErase);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(zrmesh::MeshBoolean::isValid());
    EXPECT_TRUE(Singleton<TaskMgr>::instance()->isFinished());

    SignalLog log(&g);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.take().contains("projEdited"));
    EXPECT_NE(graph::Singleton<graph::Scene>::instance()->getModel().front(), a) << "replaced by the erased model";
}

// The scene is built by the front's first use: on the GUI thread, with the
// view's context current, before the task thread starts. Anything else
// stops the program at once.
CHILD_TEST(GraphOrderChild, BuiltWithoutAContext)
{
    Singleton<GraphMgr>::instance();
}

GRAPH_CHILD_TEST(GraphOrderGlChild, BuiltAfterTheTaskThread)
{
    Singleton<TaskMgr>::instance()->init(nullptr);
    Singleton<GraphMgr>::instance();
}

TEST(GraphStart, BuiltOnlyInTheRightOrder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"GraphOrderChild.BuiltWithoutAContext", "the 3D view's context must be current"},
        {"GraphOrderGlChild.BuiltAfterTheTaskThread", "the scene comes before TaskMgr::init"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        StartupChild child;
        if (QByteArray(c.first).contains("Gl"))
            child.setEnv("QT_QPA_PLATFORM", "xcb");
        EXPECT_FALSE(child.run(c.first));
        EXPECT_TRUE(child.output().contains(c.second)) << child.output().constData();
    }
}
