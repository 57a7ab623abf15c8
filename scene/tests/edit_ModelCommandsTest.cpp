/*
 * Runs each graph command against a small scene and checks that start and cancel undo one another.
 * The fixture builds two supported models and puts them in the shared scene; capture takes a
 * snapshot of the scene's list and the models' placements, and difference turns two snapshots into
 * one number to hold against a tolerance. One table-driven test puts the commands through start,
 * cancel, start, cancel. The later tests look at what a snapshot can't show: who owns a deleted
 * model, how far a group drops, and which factors a maximize picks.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "graph/ExtruderCommand.h"
#include "graph/MirrorCommand.h"
#include "graph/ModelListCommands.h"
#include "graph/MoveCommand.h"
#include "graph/PositionCommands.h"
#include "graph/RotateCommand.h"
#include "graph/RotationResetCommand.h"
#include "graph/ScaleCommand.h"

using namespace edittest;
using graph::ModelPtrs;

namespace {

// Everything a model command may change: the scene's list, and per model
// its placement, its parts' placements and its material slot.
struct ModelState {
    Matrix4 full;
    std::vector<Matrix4> supports;
    Matrix4 raft;
    graph::ExtruderType extruder;
};

// The raw pointers serve only to compare identity and order in the scene; they keep no model
// alive. The second list follows the models handed to capture, which need not be in the scene.
struct SceneState {
    std::vector<graph::Model*> inScene;
    std::vector<ModelState> models;
};

// Reads from two sources on purpose: the scene's list shows models added or removed, while the
// passed models are measured even when a command has taken them out of the scene.
SceneState capture(const ModelPtrs& models)
{
    SceneState state;
    for (const auto& m : scene()->getModel()) {
        state.inScene.push_back(m.get());
    }
    for (const auto& m : models) {
        // The raft starts as identity, so a model without one adds 0 to the difference between two
        // of its snapshots.
        ModelState s{m->fullTransformedMatrix(), {}, Matrix4::identity, m->extruder()};
        for (const auto& support : m->supports()) {
            s.supports.push_back(support->transformMatrix());
        }
        if (m->supportRaft()) {
            s.raft = m->supportRaft()->transformMatrix();
        }
        state.models.push_back(s);
    }
    return state;
}

// Largest matrix difference, or a huge value when lists or slots differ.
float difference(const SceneState& a, const SceneState& b)
{
    // Pointer order counts too, so a model put back at another place in the list is a difference.
    // The value 1e9 passes the "start changes something" check and fails the tolerance checks,
    // which is how adding and deleting are noticed although no matrix moves.
    if (a.inScene != b.inScene || a.models.size() != b.models.size()) {
        return 1e9f;
    }
    float worst = 0.0f;
    for (size_t i = 0; i < a.models.size(); ++i) {
        const ModelState& x = a.models[i];
        const ModelState& y = b.models[i];
        // The support counts must agree before the loop below, which runs over x's supports and
        // uses the same index in y's.
        if (x.extruder != y.extruder || x.supports.size() != y.supports.size()) {
            return 1e9f;
        }
        worst = std::max(worst, maxDifference(x.full, y.full));
        worst = std::max(worst, maxDifference(x.raft, y.raft));
        for (size_t k = 0; k < x.supports.size(); ++k) {
            worst = std::max(worst, maxDifference(x.supports[k], y.supports[k]));
        }
    }
    return worst;
}

// One row of the table: how to build the command, and what its doLimit and undoLimit must answer.
struct CommandCase {
    std::string name;
    // Returns a new command that the caller owns. It takes the models as an argument because they
    // are rebuilt for each row, after the table has been made.
    std::function<graph::Command*(const ModelPtrs& models)> make;
    bool doLimit;
    bool undoLimit;
};

class ModelCommands : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first, so that SetUp can also be called again in the middle of a test.
        resetScene();
        a = supportedBox(Vector3(-30, -10, 4), Vector3(-10, 10, 24), true);
        b = supportedBox(Vector3(10, -5, 2), Vector3(30, 5, 12), false);
        // Placed away from their initial matrices, so the resets have work.
        a->translate(Vector3(3, -2, 1), true);
        // The pivot (20, 0) is the middle of b's footprint, x 10 to 30 and y -5 to 5, and the
        // scale's pivot lies on its bottom at z = 2. Turning and growing b therefore leave it over
        // the same spot.
        b->rotate(Vector3(0, 0, 1), 0.4f, graph::ROTATE_GIVEN_POINT, Vector3(20, 0, 0));
        b->scale(Vector3(1.5f, 1.5f, 1.5f), graph::SCALE_GIVEN_POINT, Vector3(20, 0, 2));
        // Gives b a known slot, so that the table's change to EXTRUDER_SECOND is a real change.
        b->setExtruder(graph::EXTRUDER_FIRST);
        scene()->addModel(a);
        scene()->addModel(b);
        // Same order as in the scene: m[0] in the table is a and m[1] is b.
        models = {a, b};
    }
    void TearDown() override { resetScene(); }

    std::shared_ptr<graph::MeshModel> a, b;
    ModelPtrs models;
};

} // namespace

// Every command: start changes the scene, cancel restores it, a second
// start gives the first start's result and a second cancel the state before.
TEST_F(ModelCommands, StartCancelStartAgain)
{
    const std::vector<CommandCase> cases = {
        {"Add",
         [](const ModelPtrs&) {
             // This model is not in the fixture's list, so the snapshots see it through the
             // scene's list alone. The local pointer ends with the lambda, so the command has to
             // hold the model itself.
             auto fresh = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(), Vector3(1, 1, 1)));
             return new graph::AddCommand({fresh});
         },
         false, true},
        {"Delete", [](const ModelPtrs& m) { return new graph::DeleteCommand(m); }, true, false},
        {"Duplicate",
         [](const ModelPtrs& m) { return new graph::DuplicateCommand({m[0]->duplicate(), m[1]->duplicate()}); }, false,
         true},
        {"Move", [](const ModelPtrs& m) { return new graph::MoveCommand(m, Vector3(4, 5, 6)); }, false, false},
        {"PositionReset", [](const ModelPtrs& m) { return new graph::PositionResetCommand(m); }, false, false},
        {"PositionCenter", [](const ModelPtrs& m) { return new graph::PositionCenterCommand(m); }, false, false},
        {"PositionPlatform", [](const ModelPtrs& m) { return new graph::PositionPlatformCommand(m); }, false, false},
        {"PositionPlatformOne", [](const ModelPtrs& m) { return new graph::PositionPlatformCommand(m[0]); }, false,
         false},
        {"PositionPlatformInd", [](const ModelPtrs& m) { return new graph::PositionPlatformIndCommand(m); }, false,
         false},
        {"PositionCenterAndPlatform",
         [](const ModelPtrs& m) { return new graph::PositionCenterAndPlatformCommand(m); }, false, false},
        {"Rotate", [](const ModelPtrs& m) { return new graph::RotateCommand(m, Vector3(1, 0, 0), 1.1f); }, false,
         false},
        {"RotationReset", [](const ModelPtrs& m) { return new graph::RotationResetCommand(m); }, false, false},
        {"RotationResetOne", [](const ModelPtrs& m) { return new graph::RotationResetCommand(m[1]); }, false, false},
        {"Scale", [](const ModelPtrs& m) { return new graph::ScaleCommand(m, Vector3(2, 0.5f, 3)); }, false, false},
        {"ScaleReset", [](const ModelPtrs& m) { return new graph::ScaleResetCommand(m); }, false, false},
        {"ScaleMaximize",
         [](const ModelPtrs& m) { return new graph::ScaleMaximizeCommand(m, 200, 120, 150, false, 1.0f); }, false,
         false},
        {"Mirror", [](const ModelPtrs& m) { return new graph::MirrorCommand(m, graph::AXIS_Y); }, false, false},
        {"Extruder", [](const ModelPtrs& m) { return new graph::ExtruderCommand(m, graph::EXTRUDER_SECOND); }, false,
         false},
        {"ExtruderReset", [](const ModelPtrs& m) { return new graph::ExtruderResetCommand(m); }, false, false},
        {"ModelExtruderReset",
         [](const ModelPtrs& m) { return new graph::ModelExtruderResetCommand(m, graph::EXTRUDER_SECOND); }, false,
         false},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already called this once; calling it for each row gives every command fresh
        // models, not those the row before has worked on.
        SetUp();
        // Built before the first snapshot, so the comparisons cover what start and cancel do, not
        // the constructor.
        std::unique_ptr<graph::Command> command(c.make(models));
        EXPECT_EQ(command->doLimit(), c.doLimit);
        EXPECT_EQ(command->undoLimit(), c.undoLimit);
        const SceneState before = capture(models);
        command->start();
        const SceneState first = capture(models);
        EXPECT_GT(difference(before, first), 1e-3f) << "start changes nothing";
        command->cancel();
        EXPECT_LE(difference(before, capture(models)), 1e-5f);
        // Compared with the first start's result, not with the state before: a command that
        // measures the scene must come to the same placement on redo.
        command->start();
        EXPECT_LE(difference(first, capture(models)), 1e-5f);
        command->cancel();
        EXPECT_LE(difference(before, capture(models)), 1e-5f);
        // Swallows what the destructors print, as the deletion test below shows they do. The
        // capture has to be closed again in each round, since gtest allows one stdout capture at a
        // time.
        testing::internal::CaptureStdout();
        command.reset();
        testing::internal::GetCapturedStdout();
    }
}

// Follows ownership with weak pointers, which tell whether an object still exists without keeping
// it alive.
TEST_F(ModelCommands, ADeletedModelLivesInItsCommand)
{
    std::weak_ptr<graph::Model> gone = b;
    std::weak_ptr<graph::Support> post = b->supports().front();
    auto* command = new graph::DeleteCommand({b});
    command->start();
    models.clear();
    // With the list cleared above and the scene's entry removed by start, this drops the test's
    // last owner. If the model still exists, the command holds it.
    b.reset();
    ASSERT_FALSE(gone.expired());
    EXPECT_EQ(scene()->getModel().size(), 1u);
    command->cancel();
    // b was last in the list and must be last again, as the same object and not a copy.
    EXPECT_EQ(scene()->getModel().back(), gone.lock());
    // Takes the model out of the scene again; otherwise the scene would own it and it would
    // outlive the command.
    command->start();

    testing::internal::CaptureStdout();
    delete command;
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith("~DeleteCommand\n"));
    EXPECT_TRUE(gone.expired());
    // The support goes with its model, so the command's end frees both.
    EXPECT_TRUE(post.expired());

    testing::internal::CaptureStdout();
    delete new graph::AddCommand({a});
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith("Add Command\n"));
}

// The lowest point, supports included, comes to z = 0, and every redo
// drops by the height measured the first time.
TEST_F(ModelCommands, TurnLaysTheGroupDownAndRedoDropsAsFar)
{
    const float lowest = fullBox(models).min.z;
    graph::RotateCommand turn(models, Vector3(1, 0, 0), float(M_PI / 2));
    turn.start();
    EXPECT_NEAR(fullBox(models).min.z, 0.0f, 1e-4f);
    // Read after the first start, which is when the height is measured.
    const float drop = turn.dropHeight();
    turn.cancel();
    EXPECT_NEAR(fullBox(models).min.z, lowest, 1e-4f);
    // Moved along y meanwhile, which the quarter turn makes a lift: the
    // redo still drops by the first amount.
    a->translate(Vector3(0, 5, 0), true);
    b->translate(Vector3(0, 5, 0), true);
    turn.start();
    EXPECT_EQ(turn.dropHeight(), drop);
    // The quarter turn about x takes +y to +z, so 5 further along y becomes 5 higher, and the old
    // drop leaves the lowest point at 5. This needs the first pivot as well: a pivot moved along
    // with the models would bring them back to z = 0.
    EXPECT_NEAR(fullBox(models).min.z, 5.0f, 1e-4f);
}

TEST_F(ModelCommands, RotationResetDropsEachModelByItself)
{
    // Clears away the fixture's a and b. The two models here are not added to the scene; the
    // command works on the list it is given.
    resetScene();
    auto low = supportedBox(Vector3(0, 0, 1), Vector3(10, 10, 5), false);
    auto high = supportedBox(Vector3(20, 0, 10), Vector3(30, 10, 20), false);
    high->translate(Vector3(0, 0, 7), true);
    low->rotate(Vector3(0, 1, 0), 0.3f, graph::ROTATE_MODEL_CENTER, Vector3());
    graph::RotationResetCommand reset({low, high});
    reset.start();
    EXPECT_NEAR(fullBox({low}).min.z, 0.0f, 1e-4f);
    // Both reach 0 from different heights. One drop shared by the group would leave the higher
    // model hanging.
    EXPECT_NEAR(fullBox({high}).min.z, 0.0f, 1e-4f);
    reset.cancel();
    EXPECT_NEAR(fullBox({high}).min.z, 7.0f, 1e-4f);
}

TEST_F(ModelCommands, PlatformDropsByTheFullOrTheOwnBox)
{
    // The post reaches below the body: the full box drops the post's foot,
    // the one-model form the body's own lowest point.
    a->translate(Vector3(0, 0, 10), true);
    graph::PositionPlatformIndCommand full({a});
    full.start();
    EXPECT_NEAR(fullBox({a}).min.z, 0.0f, 1e-4f);
    // Puts the model back up, so the second command starts from the same height as the first.
    full.cancel();
    const graph::ModelPtr single = a;
    graph::PositionPlatformCommand own(single);
    own.start();
    EXPECT_NEAR(a->aabb().min.z, 0.0f, 1e-4f);
    // The body was built with its bottom at z = 4 and the post reaches below it, so a body resting
    // at 0 leaves the post's foot under the platform.
    EXPECT_LT(fullBox({a}).min.z, -1.0f);
}

// 10 x 20 x 5 on 100 x 60 x 150 with margin 1: 9.8, 2.9 and 30, or the
// smallest on every axis; a negative margin counts as 0.01.
TEST_F(ModelCommands, MaximizeFillsThePlatform)
{
    struct Case {
        bool keepRatio;
        float margin;
        Vector3 factors;
    };
    // The margin is taken off both sides in x and y but not in z: (100 - 2) / 10 = 9.8, (60 - 2) /
    // 20 = 2.9 and 150 / 5 = 30. With 0.01 for the margin, x gives 99.98 / 10 = 9.998 and y gives
    // 59.98 / 20 = 2.999. Keeping the ratio uses the smallest of the three.
    const Case cases[] = {
        {true, 1.0f, Vector3(2.9f, 2.9f, 2.9f)},
        {false, 1.0f, Vector3(9.8f, 2.9f, 30.0f)},
        {false, -3.0f, Vector3(9.998f, 2.999f, 30.0f)},
        {true, -3.0f, Vector3(2.999f, 2.999f, 2.999f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keepRatio << " " << c.margin);
        auto body = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(10, 20, 5)));
        graph::ScaleMaximizeCommand maximize({body}, 100, 60, 150, c.keepRatio, c.margin);
        maximize.start();
        EXPECT_NEAR(body->scaleFactor().x, c.factors.x, 1e-4f);
        EXPECT_NEAR(body->scaleFactor().y, c.factors.y, 1e-4f);
        EXPECT_NEAR(body->scaleFactor().z, c.factors.z, 1e-4f);
        EXPECT_NEAR(body->aabb().min.z, 0.0f, 1e-4f) << "the bottom centre stays";
        // The model grows where it stands and is not moved to the middle of the platform: at 9.8
        // it spans x from -44 to 54, still centred on 5.
        EXPECT_NEAR(body->aabb().getCenter().x, 5.0f, 1e-4f);
        maximize.cancel();
        EXPECT_LE(maxDifference(body->transformedMatrix(), Matrix4::identity), 1e-5f);
    }
}

// A flat group or a margin wider than the platform gives no factor on that
// axis: the axis keeps its scale instead of collapsing or flipping.
TEST_F(ModelCommands, MaximizeLeavesUnusableAxesAlone)
{
    auto plate = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(10, 20, 0)));
    graph::ScaleMaximizeCommand flat({plate}, 100, 60, 150, true, 1.0f);
    flat.start();
    EXPECT_NEAR(plate->scaleFactor().x, 2.9f, 1e-4f);
    // The plate has no height, so z offers no factor of its own, but with the ratio kept it takes
    // the 2.9 found from x and y.
    EXPECT_NEAR(plate->scaleFactor().z, 2.9f, 1e-4f);
    // Back to scale 1, so the factors below are again measured from the original size.
    flat.cancel();

    graph::ScaleMaximizeCommand wide({plate}, 100, 60, 150, false, 40.0f);
    wide.start();
    // A margin of 40 on both sides leaves 100 - 80 = 20 in x, and 20 / 10 = 2.
    EXPECT_NEAR(plate->scaleFactor().x, 2.0f, 1e-4f);
    EXPECT_NEAR(plate->scaleFactor().y, 1.0f, 1e-6f) << "60 - 80 leaves no room";
    EXPECT_NEAR(plate->scaleFactor().z, 1.0f, 1e-6f);
}

TEST_F(ModelCommands, MirrorTwiceRestores)
{
    graph::MirrorCommand mirror(models, graph::AXIS_X);
    const SceneState before = capture(models);
    mirror.start();
    const SceneState once = capture(models);
    // A second start without a cancel in between: a mirror is its own inverse, so it must lead
    // back to the beginning.
    mirror.start();
    EXPECT_LE(difference(before, capture(models)), 1e-5f);
    mirror.start();
    mirror.cancel();
    EXPECT_LE(difference(before, capture(models)), 1e-5f);
    // Makes sure the first mirror did move something; otherwise the equalities above would hold
    // for a command that does nothing.
    EXPECT_GT(difference(before, once), 1.0f);
}
