// The collision check thread: hand-overs, results, shutdown, and what it
// holds of the models.
#include "GraphFixtures.h"

#include "TestMeshes.h"

#include "back/CollisionCheck.h"

#include "graph/MeshModel.h"

#include <zrmesh/MeshBoolean.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace graphtest;
using zrmesh::Vector3;

namespace {

CollisionCheck& cc() { return *Singleton<CollisionCheck>::instance(); }

// The test the thread runs, held on a gate when asked: records how many
// entries each test had and marks every entry as colliding when told to.
struct HeldTester {
    std::mutex lock;
    std::vector<size_t> calls;
    WaitEvent entered{false};
    WaitEvent gate{true};
    bool markAll = false;
    bool real = false;

    void install()
    {
        cc().setTester([this](std::vector<graph::CollisionInfo>& infos) {
            {
                std::lock_guard<std::mutex> hold(lock);
                calls.push_back(infos.size());
            }
            entered.set(true);
            EXPECT_TRUE(gate.waitTrue(kLimitMs));
            if (real)
                gm().collisionCheck(infos);
            for (graph::CollisionInfo& info : infos)
                info.collide = info.collide || markAll;
        });
    }
    // Holds the next test; true once it has begun.
    void holdNext()
    {
        gate.set(false);
        entered.set(false);
    }
    bool awaitEntered() { return entered.waitTrue(kLimitMs); }
    void release() { gate.set(true); }
    std::vector<size_t> seen()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
};

// The results as they leave the collision thread. Made once and kept for
// the process, so that its connection is never torn down while the thread
// may call it; it keeps no model alive.
struct Results {
    std::atomic<int> emitted{0};
    std::mutex lock;
    std::map<const graph::Model*, bool> last;
    QObject* context = new QObject;
    Results()
    {
        QObject::connect(&cc(), &CollisionCheck::checkEnded, context,
                         [this](const CollisionResult& result) {
                             std::lock_guard<std::mutex> hold(lock);
                             last.clear();
                             for (const auto& entry : result)
                                 last[entry.first.get()] = entry.second;
                             ++emitted;
                         },
                         Qt::DirectConnection);
    }
    // Waits until n results have left the thread, then lets the GUI thread
    // take them: each was posted to onCheckEnded before it was counted here.
    bool awaitTaken(int n)
    {
        if (!waitFor([&] { return emitted >= n; }))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    std::map<const graph::Model*, bool> lastResult()
    {
        std::lock_guard<std::mutex> hold(lock);
        return last;
    }
};

Results& resultsSeen()
{
    static Results* results = new Results;
    return *results;
}

QThread* s_destroyedOn = nullptr;

// Says on which thread it went.
class TrackedModel : public graph::MeshModel {
public:
    explicit TrackedModel(const std::shared_ptr<zrmesh::Mesh>& mesh) : MeshModel(mesh) {}
    ~TrackedModel() override { s_destroyedOn = QThread::currentThread(); }
};

} // namespace

// No model: nothing; one model: marked clear at once, without the thread.
GRAPH_TEST(CollisionCheck, NoneOrOneModelNeedsNoThread)
{
    gm();
    HeldTester tester;
    tester.install();
    cc().needCheck();
    auto a = box(10, 0, 0, "a");
    addModels({a});
    a->setCollide(true);
    cc().needCheck();
    EXPECT_FALSE(a->isCollide());

    Results& results = resultsSeen();
    addModels({box(10, 5, 0, "b")});
    cc().needCheck();
    ASSERT_TRUE(results.awaitTaken(1));
    EXPECT_EQ(tester.seen(), std::vector<size_t>{2});
}

// Two overlapping models: one result, both marked.
GRAPH_TEST(CollisionCheck, OverlappingModelsAreMarked)
{
    gm();
    auto a = box(10, 0, 0, "a");
    auto b = box(10, 5, 0, "b");
    auto c = box(10, 40, 0, "c");
    addModels({a, b, c});
    for (auto& m : {a, b, c})
        m->setCollide(false);
    Results& results = resultsSeen();
    cc().needCheck();
    ASSERT_TRUE(results.awaitTaken(1));
    EXPECT_EQ(results.emitted, 1);
    EXPECT_EQ(results.lastResult(),
              (std::map<const graph::Model*, bool>{{a.get(), true}, {b.get(), true}, {c.get(), false}}));
    EXPECT_TRUE(a->isCollide());
    EXPECT_TRUE(b->isCollide());
    EXPECT_FALSE(c->isCollide());
}

// Five hand-overs during one test lead to one further test, of the last;
// exit runs one more and ends the thread.
GRAPH_TEST(CollisionCheck, HandOversDuringATestCoalesce)
{
    gm();
    HeldTester tester;
    tester.install();
    Results& results = resultsSeen();
    addModels({box(5, 0, 0), box(5, 10, 0)});
    tester.holdNext();
    cc().needCheck();
    ASSERT_TRUE(tester.awaitEntered());
    for (int i = 0; i < 5; ++i) {
        addModels({box(5, 20.0f + 10 * i, 0)});
        cc().needCheck();
    }
    EXPECT_EQ(cc().collisionInfos().size(), 7u);
    tester.release();
    ASSERT_TRUE(results.awaitTaken(2));
    EXPECT_EQ(tester.seen(), (std::vector<size_t>{2, 7}));

    EXPECT_TRUE(cc().exit(kLimitMs));
    EXPECT_EQ(tester.seen(), (std::vector<size_t>{2, 7, 7}));
    EXPECT_TRUE(cc().isFinished());
}

// A box moved onto another marks both; undo clears them.
GRAPH_TEST(CollisionCheck, MovedOntoAnotherAndBack)
{
    GraphMgr& g = gm();
    auto a = box(10, 0, 0, "a");
    auto b = box(10, 30, 0, "b");
    addModels({a, b});
    ASSERT_FALSE(a->isCollide() || b->isCollide());
    g.clearPickedModel();
    g.toggleModel("b", true);
    ASSERT_EQ(g.getPickedModelCnt(), 1);
    ASSERT_TRUE(g.movePickedModel(-25, 0, 0));
    ASSERT_TRUE(waitFor([&] { return a->isCollide() && b->isCollide(); }));
    g.undoEdit();
    ASSERT_TRUE(waitFor([&] { return !a->isCollide() && !b->isCollide(); }));
}

// A result taken before a synchronous check, or before the scene fell to
// one model, is dropped; one taken after is stored.
GRAPH_TEST(CollisionCheck, StaleResultsAreDropped)
{
    GraphMgr& g = gm();
    HeldTester tester;
    tester.markAll = true; // what an earlier scene would have said
    tester.install();
    Results& results = resultsSeen();
    auto a = box(10, 0, 0, "a");
    auto b = box(10, 30, 0, "b");
    addModels({a, b});

    tester.holdNext();
    cc().needCheck();
    ASSERT_TRUE(tester.awaitEntered());
    g.collisionCheck();
    tester.release();
    ASSERT_TRUE(results.awaitTaken(1));
    EXPECT_FALSE(a->isCollide() || b->isCollide()) << "taken before the synchronous check";

    tester.holdNext();
    cc().needCheck();
    ASSERT_TRUE(tester.awaitEntered());
    tester.release();
    ASSERT_TRUE(results.awaitTaken(2));
    EXPECT_TRUE(a->isCollide() && b->isCollide()) << "the latest result is stored";

    a->setCollide(false);
    tester.holdNext();
    cc().needCheck();
    ASSERT_TRUE(tester.awaitEntered());
    ASSERT_TRUE(g.deleteModelList({b}));
    tester.release();
    ASSERT_TRUE(results.awaitTaken(3));
    EXPECT_FALSE(a->isCollide()) << "taken before the scene fell to one model";
}

// A model removed while a test runs lives on in the test's entries; it goes
// once the GUI thread has taken the result, and there.
GRAPH_TEST(CollisionCheck, RemovedModelIsFreedOnTheGuiThread)
{
    GraphMgr& g = gm();
    HeldTester tester;
    tester.real = true;
    tester.install();
    Results& results = resultsSeen();
    auto tracked = std::make_shared<TrackedModel>(testmesh::box(Vector3(0, 0, 0), Vector3(10, 10, 10)));
    std::weak_ptr<graph::Model> gone = tracked;
    addModels({tracked, box(10, 5, 0, "b"), box(10, 40, 0, "c")});

    tester.holdNext();
    cc().needCheck();
    ASSERT_TRUE(tester.awaitEntered());
    ASSERT_TRUE(g.deleteModelList({tracked}));
    g.clearUndoStack();
    tracked.reset();
    EXPECT_FALSE(gone.expired()) << "the running test holds it";
    tester.release();
    ASSERT_TRUE(waitFor([&] { return results.emitted > 0; }));
    ASSERT_TRUE(results.awaitTaken(1));
    ASSERT_TRUE(waitFor([&] { return gone.expired(); }));
    EXPECT_EQ(s_destroyedOn, QThread::currentThread());
}

// Shutdown while the collision thread is busy: the kit goes and the call
// returns after about the second it waits.
GRAPH_TEST(CollisionCheck, UninitializeWhileBusyReturnsInTime)
{
    GraphMgr& g = gm();
    ASSERT_TRUE(zrmesh::MeshBoolean::isValid()) << "the build's kit beside the program";
    HeldTester tester;
    tester.install();
    addModels({box(10, 0, 0), box(10, 5, 0)});
    tester.holdNext();
    cc().needCheck();
    ASSERT_TRUE(tester.awaitEntered());
    QElapsedTimer timer;
    timer.start();
    g.uninitialize();
    const qint64 ms = timer.elapsed();
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 30000) << "a safety bound only";
    EXPECT_FALSE(zrmesh::MeshBoolean::isValid());
    EXPECT_TRUE(cc().isRunning());
    tester.release();
    EXPECT_TRUE(cc().wait(kLimitMs));
}
