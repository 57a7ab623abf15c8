/*
 * Drives the edit manager through its public calls and checks results in the shared scene,
 * selection and undo histories. Each render mode has its own history, so many cases switch the
 * mode first and then count the steps recorded there. Refused or failed calls must leave models,
 * outputs and histories as they were, while successful ones must undo and redo exactly. Since the
 * scene outlives a test, the fixture resets it before and after each one. Some tests also capture
 * standard output, because commands print a line when they are destroyed and failures print their
 * reason.
 */
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zrmesh/MeshBoolean.h>

#include "EditFixtures.h"
#include "EditManagerImpl.h"
#include "graph/BaseFrame.h"
#include "graph/ModelListCommands.h"
#include "graph/MoveCommand.h"
#include "graph/RotateCommand.h"

using namespace edittest;
using graph::ModelPtr;
using graph::ModelPtrs;
using zrmesh::Vector2;

namespace {

// A model whose copy fails the way the test asks.
class FailingCopyModel : public graph::MeshModel {
public:
    // The callback runs inside duplicate, so it can throw there, or return normally and let the
    // copy come out null.
    explicit FailingCopyModel(std::function<void()> fail)
        : MeshModel(testmesh::box(Vector3(0, 0, 0), Vector3(5, 5, 5))), m_fail(std::move(fail))
    {
    }
    // Reached with a callback that doesn't throw, this gives the case of a model that yields no
    // copy.
    std::shared_ptr<graph::Model> duplicate() const override
    {
        m_fail();
        return nullptr;
    }

private:
    std::function<void()> m_fail;
};

class EditManager : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears whatever an earlier test left in the shared scene, selection and histories.
        resetScene();
        // The platform measures 100 by 60 by 150; the maximize test derives its expected factors
        // from these numbers.
        scene()->addFrame(new graph::BaseFrame(Vector3(100, 60, 150), Vector2(100, 60), scene()));
    }
    void TearDown() override { resetScene(); }

    // The box comes with a support post, so its full bounds reach below the body. Naming follows
    // adding, and the sequence number continues per name: a second box called "tooth" gets 1.
    std::shared_ptr<graph::MeshModel> addBox(const Vector3& lo, const Vector3& hi, const std::string& name = "box")
    {
        auto model = supportedBox(lo, hi, false);
        scene()->addModel(model);
        scene()->setModelFileInfo(model, name, -1);
        return model;
    }

    graph::EditManagerImpl edit;
};

} // namespace

// The binding belongs to the process, not to one manager. A second manager may initialize again
// and succeeds, and one uninitialize call unbinds the kit for both.
TEST_F(EditManager, InitializeBindsTheKit)
{
    // A failed load must leave the boolean operations invalid rather than half bound.
    EXPECT_FALSE(edit.initialize(QStringLiteral(SV_BIN_DIR "/no-such-kit.so")));
    EXPECT_FALSE(zrmesh::MeshBoolean::isValid());
    ASSERT_TRUE(edit.initialize(QStringLiteral(SV_BIN_DIR "/rovivozoriv.so")));
    EXPECT_TRUE(zrmesh::MeshBoolean::isValid());
    graph::EditManagerImpl second;
    EXPECT_TRUE(second.initialize(QStringLiteral(SV_BIN_DIR "/rovivozoriv.so"))) << "bound once per process";
    edit.uninitialize();
    EXPECT_FALSE(zrmesh::MeshBoolean::isValid());
}

// Operations on the picked models refuse outside mode 0 or with nothing
// picked, record nothing and move nothing.
TEST_F(EditManager, RefusalsRecordNothing)
{
    // The refusal value differs by call: duplicate returns a code where 0 means success, so it
    // refuses with 1, while the others give false or a count of 0.
    struct Op {
        std::string name;
        std::function<int(graph::EditManagerImpl&)> call;
        int refused;
    };
    // Marker values captured by reference in the size and position calls. Any write on refusal
    // would replace the -7.
    float x = -7, y = -7, z = -7;
    const std::vector<Op> ops = {
        {"duplicate", [](auto& e) { return e.duplicatePickedModel(); }, 1},
        {"delete", [](auto& e) { return int(e.deletePickedModel()); }, 0},
        {"translate", [](auto& e) { return int(e.translatePickedModel(1, 2, 3)); }, 0},
        {"rotate", [](auto& e) { return int(e.rotatePickedModel(1, 0, 0, 30)); }, 0},
        {"platform", [](auto& e) { return int(e.platformPickedModel()); }, 0},
        {"platformInd", [](auto& e) { return int(e.platformPickedModelInd()); }, 0},
        {"center", [](auto& e) { return int(e.centerPickedModel()); }, 0},
        {"maximize", [](auto& e) { return int(e.maximizePickedModel(true, 1)); }, 0},
        {"scale", [](auto& e) { return int(e.scalePickedModel(2, 2, 2)); }, 0},
        {"resetPosition", [](auto& e) { return int(e.resetPickedModelPosition()); }, 0},
        {"resetRotation", [](auto& e) { return int(e.resetPickedModelRotation()); }, 0},
        {"resetScale", [](auto& e) { return int(e.resetPickedModelScale()); }, 0},
        {"setExtruder", [](auto& e) { return int(e.setPickedModelExtruder(graph::EXTRUDER_SECOND)); }, 0},
        {"resetExtruder", [](auto& e) { return int(e.resetPickedModelExtruder()); }, 0},
        {"size", [&](auto& e) { return e.getPickedModelSize(x, y, z); }, 0},
        {"position", [&](auto& e) { return e.getPickedModelPosition(x, y, z); }, 0},
    };
    struct Situation {
        graph::RenderMode mode;
        bool picked;
    };
    // Each row breaks just one condition: the first has the right mode but no selection, the rest
    // have a selection but the wrong mode.
    const Situation situations[] = {{graph::RENDER_MODE_MODEL, false},
                                    {graph::RENDER_MODE_PREVIEW, true},
                                    {graph::RENDER_MODE_SUPPORT, true},
                                    {graph::RENDER_MODE_HOLE, true},
                                    {graph::RENDER_MODE_LABEL, true}};
    auto model = addBox(Vector3(-5, -5, 3), Vector3(5, 5, 8));
    // Moves the box off its starting place, so a position reset or a drop to the platform that
    // wrongly ran would change the matrix.
    model->translate(Vector3(1, 1, 1), true);
    const Matrix4 placed = model->fullTransformedMatrix();
    for (const Situation& s : situations) {
        picks()->reset();
        if (s.picked) {
            picks()->addModel(model);
        }
        scene()->setRenderMode(s.mode, true);
        for (const Op& op : ops) {
            SCOPED_TRACE(testing::Message() << op.name << " in mode " << s.mode << " picked " << s.picked);
            EXPECT_EQ(op.call(edit), op.refused);
            EXPECT_EQ(recordedCount(), 0);
            // Still one model, so neither the duplicate nor the delete went through.
            EXPECT_EQ(scene()->getModel().size(), 1u);
            // Compared with no tolerance, because a refused call must not even rewrite the
            // transform with rounding.
            EXPECT_EQ(maxDifference(model->fullTransformedMatrix(), placed), 0.0f);
            EXPECT_EQ(x, -7.0f) << "outputs untouched";
        }
        // In model mode these two calls would succeed with nothing picked, so they are tried here
        // only in the other modes.
        if (s.mode != graph::RENDER_MODE_MODEL) {
            ModelPtr one = model;
            EXPECT_FALSE(edit.platformModel(one));
            EXPECT_FALSE(edit.resetModelRotation(one));
            EXPECT_EQ(recordedCount(), 0);
        }
        // Back to model mode, so that the next round makes its selection there before switching.
        scene()->setRenderMode(graph::RENDER_MODE_MODEL, true);
    }
    // The one-model forms look at the mode only, not at the selection.
    picks()->reset();
    ModelPtr one = model;
    ASSERT_TRUE(edit.platformModel(one));
    EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-5f);
    ASSERT_TRUE(edit.resetModelRotation(one));
    // The rotation reset is recorded even though the model was never turned: success means a step
    // in the history, not a visible change.
    EXPECT_EQ(history().undoCount(), 2);
    // Empties the history so that the final count covers only the refusals that follow.
    history().clearCommand();
    ModelPtr none;
    EXPECT_FALSE(edit.platformModel(none));
    EXPECT_FALSE(edit.resetModelRotation(none));
    // An empty list is refused just like a null model and leaves no empty undo step behind.
    EXPECT_FALSE(edit.addModel({}, graph::EXTRUDER_NONE, true));
    EXPECT_FALSE(edit.deleteModel({}));
    EXPECT_FALSE(edit.centerModel({}));
    EXPECT_FALSE(edit.centerAndPlatformModel({}));
    EXPECT_EQ(recordedCount(), 0);
}

// Mirroring refuses only with nothing picked, in every mode.
TEST_F(EditManager, MirrorWorksInEveryMode)
{
    auto model = addBox(Vector3(0, 0, 0), Vector3(10, 4, 2));
    // There is one history per render mode, so the history count also serves as the range of
    // modes.
    for (int m = 0; m < graph::CommandManager::kHistoryCount; ++m) {
        const auto mode = graph::RenderMode(m);
        SCOPED_TRACE(m);
        scene()->setRenderMode(mode, true);
        picks()->reset();
        // The refusal here is -1, as 0 is this call's success value.
        EXPECT_EQ(edit.mirrorPickedModel(graph::AXIS_X), -1);
        EXPECT_EQ(recordedCount(), 0);
        picks()->addModel(model);
        EXPECT_EQ(edit.mirrorPickedModel(graph::AXIS_X), 0);
        EXPECT_EQ(history(mode).undoCount(), 1);
        // The mirror is stored as a negative scale factor on its axis, so the sign shows whether
        // it is applied.
        EXPECT_LT(model->scaleFactor().x, 0.0f);
        // Goes to the history directly because the manager's own undo refuses in the preview,
        // which is one of the modes in this loop.
        history(mode).undo();
        EXPECT_GT(model->scaleFactor().x, 0.0f);
        history(mode).clearCommand();
    }
}

// Gives the model and preview histories one undo and one redo step each, so that a refusal in the
// preview can't be mistaken for an empty history.
TEST_F(EditManager, UndoAndRedoRefuseInThePreview)
{
    auto model = addBox(Vector3(0, 0, 0), Vector3(10, 4, 2));
    picks()->addModel(model);
    ASSERT_TRUE(edit.translatePickedModel(1, 0, 0));
    ASSERT_TRUE(edit.translatePickedModel(2, 0, 0));
    // The model has moved by 1 and then 2; this takes back the 2 and leaves it at x = 1 with one
    // step to redo.
    ASSERT_TRUE(edit.undo());
    history(graph::RENDER_MODE_PREVIEW).callCommand(new graph::MoveCommand({model}, Vector3(0, 5, 0)), false);
    history(graph::RENDER_MODE_PREVIEW).callCommand(new graph::MoveCommand({model}, Vector3(0, 5, 0)), false);
    history(graph::RENDER_MODE_PREVIEW).undo();

    scene()->setRenderMode(graph::RENDER_MODE_PREVIEW, true);
    const float before = model->aabb().min.x;
    // The two queries only tell whether steps exist. They stay true in the preview although undo
    // and redo themselves refuse there.
    EXPECT_TRUE(edit.canUndo());
    EXPECT_TRUE(edit.canRedo());
    EXPECT_FALSE(edit.undo());
    EXPECT_FALSE(edit.redo());
    EXPECT_EQ(model->aabb().min.x, before);
    // Neither history has lost or gained a step through the refused calls.
    for (auto mode : {graph::RENDER_MODE_MODEL, graph::RENDER_MODE_PREVIEW}) {
        EXPECT_EQ(history(mode).undoCount(), 1);
        EXPECT_EQ(history(mode).redoCount(), 1);
    }
    scene()->setRenderMode(graph::RENDER_MODE_MODEL, true);
    EXPECT_TRUE(edit.redo());
    // Back in model mode the waiting move of 2 is applied again: 1 + 2 = 3.
    EXPECT_NEAR(model->aabb().min.x, 3.0f, 1e-5f);
    edit.clearCommandStack();
    EXPECT_FALSE(edit.canUndo());
    EXPECT_EQ(history(graph::RENDER_MODE_PREVIEW).undoCount(), 1) << "only the active history is cleared";
}

// New models join the selection whatever the pick mode, which stays.
TEST_F(EditManager, AddModelKeepsThePickMode)
{
    for (auto mode : {graph::PICK_SINGLE, graph::PICK_MULTI, graph::PICK_ADD}) {
        SCOPED_TRACE(mode);
        resetScene();
        auto old = addBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
        picks()->addModel(old);
        picks()->setPickMode(mode);
        auto b = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(), Vector3(2, 2, 2)));
        auto c = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(), Vector3(3, 3, 3)));
        // Both models go in as one command, take the given extruder and, because of the last
        // argument, join the selection.
        ASSERT_TRUE(edit.addModel({b, c}, graph::EXTRUDER_SECOND, true));
        EXPECT_EQ(picks()->getPickMode(), mode);
        EXPECT_EQ(picks()->getModel(), (ModelPtrs{old, b, c}));
        EXPECT_EQ(scene()->getModel(), (ModelPtrs{old, b, c}));
        EXPECT_EQ(b->extruder(), graph::EXTRUDER_SECOND);
        // A single undo removes both added models and leaves the one that was there before.
        ASSERT_TRUE(edit.undo());
        EXPECT_EQ(scene()->getModel(), (ModelPtrs{old}));
        testing::internal::CaptureStdout();
        // The undone command still waits for redo, and clearing destroys it too. Its line appears
        // once, which confirms that the two models shared one command.
        history().clearCommand();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Add Command\n");
    }
    auto lone = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(), Vector3(2, 2, 2)));
    picks()->reset();
    // With the last argument false the model is added but the selection stays empty.
    ASSERT_TRUE(edit.addModel({lone}, graph::EXTRUDER_NONE, false));
    EXPECT_TRUE(picks()->getModel().empty());
}

TEST_F(EditManager, DuplicateOffsetsCopiesTogetherAndNumbersThem)
{
    auto a = addBox(Vector3(-10, -5, 0), Vector3(0, 5, 10), "tooth");
    auto b = addBox(Vector3(5, -5, 2), Vector3(15, 5, 6), "tooth");
    // The pick mode must be additive, or the second pick would not join the first.
    picks()->setPickMode(graph::PICK_ADD);
    picks()->addModel(a);
    picks()->addModel(b);
    ASSERT_EQ(b->sequence(), 1);

    ASSERT_EQ(edit.duplicatePickedModel(), 0);
    ASSERT_EQ(scene()->getModel().size(), 4u);
    // Copies are appended behind the originals in the order of the selection.
    const ModelPtr ca = scene()->getModel()[2];
    const ModelPtr cb = scene()->getModel()[3];
    EXPECT_EQ(picks()->getModel(), (ModelPtrs{ca, cb})) << "the copies are the picked models";
    EXPECT_FALSE(a->isPicked());
    EXPECT_EQ(ca->pureName(), "tooth");
    // The copies continue the numbering of their name: b has 1, so they get 2 and 3.
    EXPECT_EQ(ca->sequence(), 2);
    EXPECT_EQ(cb->sequence(), 3);
    EXPECT_EQ(ca->supports().size(), 1u);
    // The offsets are measured on bounds that include the supports, and must be equal so that the
    // group keeps its layout.
    const Vector3 da = ca->allAABB().min - a->allAABB().min;
    const Vector3 db = cb->allAABB().min - b->allAABB().min;
    EXPECT_NEAR(da.x, db.x, 1e-4f);
    EXPECT_NEAR(da.y, db.y, 1e-4f);
    // The shift in the plane has to exceed 10, the width of one body, while the height stays the
    // same, so b's copy still hangs 2 above the platform.
    EXPECT_GT(std::abs(da.x) + std::abs(da.y), 10.0f);
    EXPECT_NEAR(da.z, 0.0f, 1e-5f);
    EXPECT_NEAR(db.z, 0.0f, 1e-5f);
    EXPECT_NE(dynamic_cast<graph::DuplicateCommand*>(history().frontUndoCommand()), nullptr);

    // The copy's place is its own: a position reset keeps it there.
    const zrmesh::AABB placed = cb->aabb();
    picks()->reset();
    picks()->addModel(cb);
    ASSERT_TRUE(edit.resetPickedModelPosition());
    EXPECT_NEAR(cb->aabb().min.x, placed.min.x, 1e-4f);
    EXPECT_NEAR(cb->aabb().min.y, placed.min.y, 1e-4f);

    // The first undo takes back the position reset, the second the duplication.
    ASSERT_TRUE(edit.undo());
    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(scene()->getModel(), (ModelPtrs{a, b}));
}

// A failing copy records nothing and adds nothing; the code and line say
// what failed.
TEST_F(EditManager, DuplicateFailuresAreCodes)
{
    // The thrown exception, the code it becomes and the start of the printed output.
    struct Case {
        std::function<void()> fail;
        int code;
        std::string line;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, 2, "Bad Alloc: std::bad_alloc\n"},
        {[] { throw std::runtime_error("disk"); }, 3, "Runtime Error: disk\n"},
        {[] { throw std::logic_error("odd"); }, 3, "Unknown Error: odd\n"},
        {[] { throw 7; }, 1, "Unknown Error!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetScene();
        auto good = addBox(Vector3(0, 0, 0), Vector3(1, 1, 1), "good");
        auto bad = std::make_shared<FailingCopyModel>(c.fail);
        scene()->addModel(bad);
        // The good model is picked before the bad one, so its copy already exists when the second
        // copy throws and has to be dropped.
        picks()->setPickMode(graph::PICK_ADD);
        picks()->addModel(good);
        picks()->addModel(bad);
        testing::internal::CaptureStdout();
        EXPECT_EQ(edit.duplicatePickedModel(), c.code);
        // The dropped copy of the good model says goodbye after the line.
        EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith(c.line));
        EXPECT_EQ(scene()->getModel().size(), 2u);
        EXPECT_EQ(recordedCount(), 0);
        // The good copy made before the failure took no number.
        auto next = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(), Vector3(1, 1, 1)));
        // The original "good" came first, so the next model of that name gets 1. A higher number
        // would mean that the dropped copy had used one up.
        scene()->setModelFileInfo(next, "good", -1);
        EXPECT_EQ(next->sequence(), 1);
    }
    // No copy at all: nothing done.
    resetScene();
    // The callback returns, so duplicate gives null. With no copy made, the result is 1, the same
    // as for a refusal.
    auto empty = std::make_shared<FailingCopyModel>([] {});
    scene()->addModel(empty);
    picks()->addModel(empty);
    EXPECT_EQ(edit.duplicatePickedModel(), 1);
    EXPECT_EQ(recordedCount(), 0);
}

// A turn about x leaves the lowest point, supports included, on the
// platform; undo restores, redo drops by the same height.
TEST_F(EditManager, TurnedModelsRestOnThePlatform)
{
    // The body spans z = 3 to 13 and its post reaches down to 0, for a full height of 13. After a
    // quarter turn about x that height lies along y.
    auto a = addBox(Vector3(-10, -5, 3), Vector3(0, 5, 13));
    picks()->addModel(a);
    const Matrix4 before = a->fullTransformedMatrix();
    ASSERT_TRUE(edit.rotatePickedModel(1, 0, 0, 90));
    EXPECT_NEAR(fullBox({a}).min.z, 0.0f, 1e-4f);
    EXPECT_NEAR(a->allAABB().getSize().y, 13.0f, 1e-4f) << "the post now lies along y";
    auto* turn = dynamic_cast<graph::RotateCommand*>(history().frontUndoCommand());
    ASSERT_NE(turn, nullptr);
    // Kept before the undo, so that the redone command can be compared with it exactly. Redo has
    // to reuse the stored height, not work out a new one.
    const float drop = turn->dropHeight();
    ASSERT_TRUE(edit.undo());
    EXPECT_LE(maxDifference(a->fullTransformedMatrix(), before), 1e-5f);
    ASSERT_TRUE(edit.redo());
    EXPECT_EQ(turn->dropHeight(), drop);
    EXPECT_NEAR(fullBox({a}).min.z, 0.0f, 1e-4f);
}

TEST_F(EditManager, MaximizeUsesThePlatformFrame)
{
    // Built without supports, so the factors below depend on the 10 by 20 by 5 body alone.
    auto body = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(10, 20, 5)));
    scene()->addModel(body);
    picks()->addModel(body);
    ASSERT_TRUE(edit.maximizePickedModel(false, 1.0f));
    // The margin of 1 comes off both sides in the plane but not off the height: (100 - 2) / 10 =
    // 9.8, (60 - 2) / 20 = 2.9 and 150 / 5 = 30.
    EXPECT_NEAR(body->scaleFactor().x, 9.8f, 1e-4f);
    EXPECT_NEAR(body->scaleFactor().y, 2.9f, 1e-4f);
    EXPECT_NEAR(body->scaleFactor().z, 30.0f, 1e-3f);
    ASSERT_TRUE(edit.undo());
    ASSERT_TRUE(edit.maximizePickedModel(true, 1.0f));
    // A uniform scale takes the smallest of the three factors, so the height also gets 2.9 and the
    // body fits in every direction.
    EXPECT_NEAR(body->scaleFactor().z, 2.9f, 1e-4f);

    // Without a platform there is nothing to fill.
    scene()->addFrame(nullptr);
    // Drops the earlier maximize from the history, so the count below speaks for the refused call
    // alone.
    history().clearCommand();
    EXPECT_FALSE(edit.maximizePickedModel(true, 1.0f));
    EXPECT_EQ(recordedCount(), 0);
}

TEST_F(EditManager, PickedModelQueries)
{
    auto a = supportedBox(Vector3(-10, -4, 2), Vector3(0, 4, 12), true);
    scene()->addModel(a);
    auto b = addBox(Vector3(10, -2, 5), Vector3(20, 2, 7));
    picks()->setPickMode(graph::PICK_ADD);
    picks()->addModel(a);
    picks()->addModel(b);
    const zrmesh::AABB box = fullBox({a, b});
    float x = 0, y = 0, z = 0;
    // The return value is the number of picked models. The size covers all of them together,
    // supports included.
    EXPECT_EQ(edit.getPickedModelSize(x, y, z), 2);
    EXPECT_NEAR(x, box.getSize().x, 1e-5f);
    EXPECT_NEAR(z, box.getSize().z, 1e-5f);
    EXPECT_EQ(edit.getPickedModelPosition(x, y, z), 2);
    // The position is a mixed point: the centre of the joint box in x and y, but its bottom in z.
    EXPECT_NEAR(x, box.getCenter().x, 1e-5f);
    EXPECT_NEAR(y, box.getCenter().y, 1e-5f);
    EXPECT_NEAR(z, box.min.z, 1e-5f);
    EXPECT_NEAR(z, 0.0f, 1e-5f) << "the posts stand on the platform, the bodies higher";
    EXPECT_EQ(edit.getPickedModelSupportCount(), 3) << "two posts and a raft";
    // Unlike size and position, which refuse outside model mode, the two counts also answer in the
    // support mode.
    scene()->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    EXPECT_EQ(edit.getPickedModelCount(), 2);
    EXPECT_EQ(edit.getPickedModelSupportCount(), 3);
}

TEST_F(EditManager, ExtruderSlotsUndoPerModel)
{
    // With an empty scene there is no model to change, so the call refuses.
    EXPECT_FALSE(edit.resetModelExtruder(graph::EXTRUDER_SECOND));
    auto a = addBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto b = addBox(Vector3(2, 0, 0), Vector3(3, 1, 1));
    a->setExtruder(graph::EXTRUDER_FIRST);
    // This form covers the whole scene and needs no selection.
    EXPECT_TRUE(edit.resetModelExtruder(graph::EXTRUDER_SECOND));
    EXPECT_EQ(a->extruder(), graph::EXTRUDER_SECOND);
    EXPECT_EQ(b->extruder(), graph::EXTRUDER_SECOND);
    ASSERT_TRUE(edit.undo());
    // The command remembers each model's earlier slot. One shared old value could not give back
    // the first slot to a and none to b.
    EXPECT_EQ(a->extruder(), graph::EXTRUDER_FIRST);
    EXPECT_EQ(b->extruder(), graph::EXTRUDER_NONE);

    picks()->addModel(a);
    EXPECT_TRUE(edit.resetPickedModelExtruder());
    EXPECT_EQ(a->extruder(), graph::EXTRUDER_NONE);
    EXPECT_TRUE(edit.setPickedModelExtruder(graph::EXTRUDER_SECOND));
    EXPECT_EQ(a->extruder(), graph::EXTRUDER_SECOND);
    // The picked form changes a only; b keeps what the undo gave it.
    EXPECT_EQ(b->extruder(), graph::EXTRUDER_NONE);
}

TEST_F(EditManager, GivenModelsMoveInAnyMode)
{
    auto a = addBox(Vector3(10, 10, 4), Vector3(20, 20, 8));
    scene()->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    // Centring and dropping together count as one step. With the centring and the deletion that
    // follow, the support history ends with three.
    ASSERT_TRUE(edit.centerAndPlatformModel({a}));
    EXPECT_NEAR(fullBox({a}).getCenter().x, 0.0f, 1e-5f);
    EXPECT_NEAR(fullBox({a}).min.z, 0.0f, 1e-5f);
    // The model is already centred, yet the call succeeds and is recorded.
    ASSERT_TRUE(edit.centerModel({a}));
    ASSERT_TRUE(edit.deleteModel({a}));
    EXPECT_TRUE(scene()->getModel().empty());
    EXPECT_EQ(history(graph::RENDER_MODE_SUPPORT).undoCount(), 3);
    // Clearing destroys the commands, which may print; the capture keeps that out of the test
    // output and its text is dropped.
    testing::internal::CaptureStdout();
    history(graph::RENDER_MODE_SUPPORT).clearCommand();
    testing::internal::GetCapturedStdout();
}

// A press without movement never starts a drag; ending it does nothing.
TEST_F(EditManager, APressWithoutMovementIsNoDrag)
{
    auto a = addBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
    picks()->addModel(a);
    edit.beginDragPickedModel(10, 10);
    // The pointer has moved from 10 to 20, but without a dragging mode this must not start a drag.
    edit.dragPickedModel(20, 20, false);
    EXPECT_FALSE(edit.isDragStarted()) << "no dragging mode";

    edit.setDraggingMode(graph::DRAGGING_TRANSLATE);
    EXPECT_EQ(edit.draggingMode(), graph::DRAGGING_TRANSLATE);
    // Choosing a mode also hands the manager's manipulator to the scene.
    EXPECT_EQ(scene()->modelManipulation(), &edit.modelManipulation());
    edit.beginDragPickedModel(10, 10);
    // The same point as the press, so there is no movement although the mode is set.
    edit.dragPickedModel(10, 10, false);
    EXPECT_FALSE(edit.isDragStarted());
    edit.endDragPickedModel();
    EXPECT_EQ(recordedCount(), 0);

    graph::TextInfo tx, ty, tz;
    tx.text = QStringLiteral("kept");
    // This value installs a cut plane instead of a manipulator, and the manager then reports no
    // dragging mode.
    edit.setDraggingMode(graph::DraggingMode(4));
    EXPECT_EQ(edit.draggingMode(), graph::DRAGGING_NONE);
    EXPECT_EQ(scene()->modelManipulation(), nullptr);
    EXPECT_NE(scene()->cutPlane(), nullptr);
    edit.getDragTextInfo(tx, ty, tz);
    // With no drag mode active the text outputs are left as the caller passed them.
    EXPECT_EQ(tx.text, QStringLiteral("kept"));
    edit.setDraggingMode(graph::DRAGGING_NONE);
    // Leaving the mode takes the cut plane out of the scene again.
    EXPECT_EQ(scene()->cutPlane(), nullptr);
}
