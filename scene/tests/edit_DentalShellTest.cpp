// The edit manager's dental base, shell and hole-splitting operations: the
// task-side failure codes and the undoable replacement in the drain-hole
// mode.
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DentalScans.h"
#include "EditFixtures.h"
#include "EditManagerImpl.h"
#include "graph/DataCache.h"
#include "graph/HoleStructure.h"

using namespace edittest;
using graph::ModelPtr;
using graph::ModelPtrs;

namespace {

// Only the hole-splitting replacement test loads this library. The failure cases reach their
// throw, and the base and shell cases finish, without a call to initialize.
const QString kKit = QStringLiteral(SV_BIN_DIR "/rovivozoriv.so");

graph::DataCache* cache()
{
    return graph::Singleton<graph::DataCache>::instance();
}

// One way for a task to fail: what is thrown, the code the operation must return for it, and the
// text it must print.
struct Failure {
    std::function<void()> raise;
    int code;
    // The text after the code's prefix; the "other" prefix is the operation's.
    bool other;
    std::string line;
};

// The logic error shares code 3 with the runtime error, so only the printed prefix tells them
// apart. The thrown int is not a std::exception and has no message to print, which leaves code 1
// and a fixed line.
const Failure kFailures[] = {
    {[] { throw std::bad_alloc(); }, 2, false, "Bad Alloc: std::bad_alloc\n"},
    {[] { throw std::runtime_error("disk"); }, 3, false, "Runtime Error: disk\n"},
    {[] { throw std::logic_error("odd"); }, 3, true, "odd\n"},
    {[] { throw 7; }, 1, false, "Unknown Error!\n"},
};

// The failure the current case raises, reached through a progress callback.
const Failure* g_failure = nullptr;
// Both arguments are ignored, so the first progress report already ends the task with the chosen
// exception.
void failingProgress(int, void*)
{
    g_failure->raise();
}

// A scan whose display name throws once its base has been built.
class FailingScan : public graph::MeshModel {
public:
    // The same scan as in the successful base test below, so the throwing name is the only
    // difference between the two runs.
    FailingScan() : MeshModel(dentalscan::scan(dentalscan::polygon(32, 12.0f), Vector3(), 20.0f, 5)) {}
    // The base case passes null for its progress callback, so the exception has to come from the
    // model instead. The return is never reached, but the compiler can't know that raise throws.
    std::string name() const override
    {
        g_failure->raise();
        return {};
    }
};

graph::DentalBaseParam baseRequest()
{
    graph::DentalBaseParam p;
    p.holePosition = 2;
    p.smooth = false;
    return p;
}

support::SimpleHollowParam hollowing()
{
    support::SimpleHollowParam p;
    p.precision = 0.5f;
    p.shellThickness = 2.0f;
    return p;
}

// Spans x to x + 20, and 0 to 20 in y and z. The volume is calculated here because the tests
// compare results against it.
std::shared_ptr<graph::MeshModel> cube(float x)
{
    auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(x, 0, 0), Vector3(x + 20, 20, 20)));
    model->setName("cube");
    model->calcVolume();
    return model;
}

// Puts the hole on the cube's top face at z = 20 and links both sides: the hole names its parent
// and the model lists the hole. The tests read that list to see whether a split or its undo
// touched it.
graph::HoleStructurePtr drill(const ModelPtr& model, float x, float y)
{
    graph::HoleParam p;
    p.size = 4.0f;
    p.depth = 8.0f;
    auto hole = std::make_shared<graph::HoleStructure>(Vector3(x, y, 20.0f), Vector3(0, 0, 1), p);
    hole->setParentModel(model);
    model->addHole(hole);
    return hole;
}

class EditDentalShell : public testing::Test {
protected:
    void SetUp() override { resetScene(); }
    // The cache is a singleton and outlives the fixture, so hole lists left in it would show up in
    // the next test.
    void TearDown() override
    {
        cache()->clearCachedHole();
        resetScene();
    }
    graph::EditManagerImpl edit;
};

// Runs three operations against four failures. Each run builds its own models, so nothing a failed
// task leaves behind reaches the next one.
TEST_F(EditDentalShell, TaskFailuresBecomeCodes)
{
    struct Operation {
        const char* name;
        const char* otherPrefix;
        std::function<int(graph::EditManagerImpl&)> run;
    };
    const Operation operations[] = {
        {"generateBase", "Unknown Error: ",
         [](graph::EditManagerImpl& e) {
             ModelPtrs old, made;
             std::vector<Vector3> centres, directions;
             std::vector<bool> open;
             const int code = e.generateBase({std::make_shared<FailingScan>()}, old, made, centres, directions,
                                             open, baseRequest(), nullptr, nullptr);
             // A failed task must not hand out a half-made base.
             EXPECT_TRUE(made.empty());
             return code;
         }},
        {"extractShellModel", "Exception: ",
         [](graph::EditManagerImpl& e) {
             ModelPtrs out;
             return e.extractShellModel({cube(0)}, out, hollowing(), failingProgress, nullptr);
         }},
        {"splitModelHoles", "Exception: ",
         [](graph::EditManagerImpl& e) {
             auto model = cube(0);
             drill(model, 10, 10);
             std::vector<ModelPtrs> out;
             const int code = e.splitModelHoles({model}, out, failingProgress, nullptr);
             // The source keeps its hole when the split fails, since only the later replacement
             // may take holes away.
             EXPECT_EQ(model->holes().size(), 1u);
             return code;
         }},
    };
    for (const Operation& op : operations) {
        for (const Failure& f : kFailures) {
            SCOPED_TRACE(std::string(op.name) + ": " + f.line);
            // Must be set before the run: the failing scan and the progress callback both go
            // through this pointer.
            g_failure = &f;
            testing::internal::CaptureStdout();
            EXPECT_EQ(op.run(edit), f.code);
            // A substring match, as the operation may print other things too. The logic error
            // reads "Unknown Error: odd" from generateBase but "Exception: odd" from the other
            // two.
            EXPECT_THAT(testing::internal::GetCapturedStdout(),
                        testing::HasSubstr(f.other ? op.otherPrefix + f.line : f.line));
            EXPECT_EQ(recordedCount(), 0);
        }
    }
    g_failure = nullptr;
}

TEST_F(EditDentalShell, BaseAndShellComputeWithoutTouchingTheScene)
{
    auto jaw = std::make_shared<graph::MeshModel>(dentalscan::scan(dentalscan::polygon(32, 12.0f), Vector3(), 20.0f, 5));
    scene()->addModel(jaw);
    ModelPtrs old, made;
    std::vector<Vector3> centres, directions;
    std::vector<bool> open;
    ASSERT_EQ(edit.generateBase({jaw}, old, made, centres, directions, open, baseRequest(), nullptr, nullptr), 0);
    EXPECT_EQ(old, ModelPtrs{jaw});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_GT(made[0]->volume(), 0.0f);
    // One model in gives one direction and one open flag out.
    EXPECT_EQ(directions, std::vector<Vector3>{Vector3(0, 0, -1)});
    EXPECT_EQ(open, std::vector<bool>{false});

    auto solid = cube(0);
    ModelPtrs hollow;
    ASSERT_EQ(edit.extractShellModel({solid}, hollow, hollowing(), nullptr, nullptr), 0);
    ASSERT_EQ(hollow.size(), 1u);
    // A wall of 2 all round a 20 cube leaves a cavity of 16, so 8000 - 4096 = 3904 remains, about
    // 0.49 of the solid. The limit of 0.75 leaves room for a coarse result.
    EXPECT_LT(hollow[0]->volume(), 0.75f * solid->volume());

    // Both operations only return models. The base has not replaced the jaw, and the solid, which
    // was never added, has not entered the scene.
    EXPECT_EQ(scene()->getModel(), ModelPtrs{jaw});
    EXPECT_EQ(recordedCount(), 0);
}

// In the drain-hole mode: the cut models replace their sources, and the
// mode's cache lists follow the replacement, its undo and its redo. A model
// without holes stays and is listed neither way.
TEST_F(EditDentalShell, SplitHolesReplaceInTheHoleModeWithUndo)
{
    ASSERT_TRUE(edit.initialize(kKit));
    auto bored = cube(0);
    auto bare = cube(40);
    auto h1 = drill(bored, 6, 10);
    auto h2 = drill(bored, 14, 10);
    scene()->addModel(bored);
    scene()->addModel(bare);
    // The mode decides which history records the replacement, so it is set before the split; the
    // cache lists are then started empty for this session.
    scene()->setRenderMode(graph::RENDER_MODE_HOLE, true);
    cache()->initCachedHole();

    std::vector<ModelPtrs> lists;
    ASSERT_EQ(edit.splitModelHoles({bored, bare}, lists, nullptr, nullptr), 0);
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0].size(), 1u);
    const ModelPtr cut = lists[0][0];
    // The result has one list per input, in input order. A model without holes comes back as
    // itself.
    EXPECT_EQ(lists[1], ModelPtrs{bare});
    // Two cylinders 4 wide and 8 deep would remove about 201, so 100 is a loose lower limit.
    EXPECT_LT(cut->volume(), bored->volume() - 100.0f);

    // Two empty lists mean that no model has a replacement, so no undo step may appear.
    std::vector<ModelPtrs> none(2);
    edit.replaceSplitedHoleModels({bored, bare}, none);
    EXPECT_EQ(recordedCount(), 0);

    edit.replaceSplitedHoleModels({bored, bare}, lists);
    EXPECT_EQ(history(graph::RENDER_MODE_HOLE).undoCount(), 1);
    EXPECT_EQ(recordedCount(), 1);

    // Run after the replacement and again after the redo, so both must end in the same state. The
    // cut model takes its source's slot in the scene, ahead of the bare one.
    auto expectReplaced = [&] {
        EXPECT_EQ(scene()->getModel(), (ModelPtrs{cut, bare}));
        EXPECT_TRUE(bored->holes().empty());
        EXPECT_EQ(cache()->addedModels(), ModelPtrs{cut});
        EXPECT_EQ(cache()->removedModels(), ModelPtrs{bored});
        EXPECT_EQ(cache()->removedHoles(), (graph::HoleStructurePtrs{h1, h2}));
        EXPECT_TRUE(cache()->addedHoles().empty());
    };
    {
        SCOPED_TRACE("replaced");
        expectReplaced();
    }
    // Undo brings back the same hole objects in their old order and empties the cache lists, as if
    // the split had not been applied.
    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(scene()->getModel(), (ModelPtrs{bored, bare}));
    EXPECT_EQ(bored->holes(), (graph::HoleStructurePtrs{h1, h2}));
    EXPECT_TRUE(cache()->addedModels().empty());
    EXPECT_TRUE(cache()->removedModels().empty());
    EXPECT_TRUE(cache()->removedHoles().empty());
    EXPECT_TRUE(cache()->addedHoles().empty());
    ASSERT_TRUE(edit.redo());
    {
        SCOPED_TRACE("redone");
        expectReplaced();
    }
    edit.uninitialize();
}

} // namespace
