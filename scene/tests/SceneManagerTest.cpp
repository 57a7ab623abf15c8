// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include "SceneManagerImpl.h"
#include "TestCommands.h"
#include "TestMeshes.h"
#include "TestModels.h"
#include "TestParts.h"
#include "draw_Target.h"
#include "graph/CommandManager.h"
#include "graph/DataCache.h"
#include "graph/DrawingPin.h"
#include "graph/HoleReplaceCommand.h"
#include "graph/MeshModel.h"
#include "graph/ModelManipulation.h"
#include "graph/ModelMeshUpdateCommand.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SupportReplaceCommand.h"

using graph::SceneManagerImpl;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// SV_TEST_DATA_DIR has to be a string literal, because it is joined to the rest of the path at
// compile time.
const QString kPinPath = QStringLiteral(SV_TEST_DATA_DIR "/../../data/drawingpin.stl");

// The tests prepare and inspect this shared scene directly, while the manager under test works on
// the same object.
graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}
graph::CommandManager* commands()
{
    return graph::Singleton<graph::CommandManager>::instance();
}
graph::DataCache* cache()
{
    return graph::Singleton<graph::DataCache>::instance();
}
graph::PickContainer* picks()
{
    return graph::Singleton<graph::PickContainer>::instance();
}
// Each render mode has an undo stack of its own. callCommand, undo and redo act on the stack of
// the current mode, so tests name the mode here when they look at another one.
graph::CommandStack& history(graph::RenderMode mode)
{
    return commands()->stack(mode);
}

// The singletons outlive each test: every test starts and ends on an empty
// scene in model mode with empty histories.
void resetSingletons()
{
    // googletest allows one stdout capture at a time and aborts on a second, so this function must
    // not be called while a test is capturing.
    testing::internal::CaptureStdout();
    graph::Scene* s = scene();
    s->clearModel();
    // This goes to the scene and not to the manager, whose own mode switch could record the stay
    // as a step in the model history.
    s->setRenderMode(graph::RENDER_MODE_MODEL, true);
    // Test gizmos are locals handed over as bare pointers. An ASSERT that fails returns from the
    // test before its own reset, and this line then drops the pointer left behind.
    s->setModelManipulation(nullptr);
    s->enableFacetPick(false);
    s->resetDrawingPin();
    s->showPickedFacet(false);
    s->setPreviewFontModel(nullptr);
    // The loop counter is cast to a render mode, so the modes that own a history must have the
    // values from 0 up to kHistoryCount - 1.
    for (int m = 0; m < graph::CommandManager::kHistoryCount; ++m) {
        history(static_cast<graph::RenderMode>(m)).clearCommand();
    }
    cache()->clearCachedSupport();
    cache()->clearUnattachedSupport();
    cache()->clearCachedHole();
    cache()->clearFontModelMeshes();
    picks()->reset();
    picks()->setPickMode(graph::PICK_SINGLE);
    // The pixel numbers in the tests rest on this size: (400, 300) is the centre, a drag of 800
    // spans the width, and y is flipped by subtracting it from 600.
    s->setViewPort(0, 0, 800, 600);
    s->setScale(1.0f, Vector3::zero);
    s->setTranslate(Vector3::zero);
    s->setView(graph::VIEW_HOME);
    // Once it has face images the cube would take clicks meant for models.
    s->setViewBoxVisible(false);
    testing::internal::GetCapturedStdout();
}

// Gives each test a fresh manager on top of the shared singletons. SetUp needs a working GL
// context; if that assertion fails, googletest skips the test body but still runs TearDown.
class SceneManagerGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        manager.initialize(192, 120, 200, 192, 120, {}, kPinPath);
        testing::internal::GetCapturedStdout();
        // The reset comes after initialize, so that the test starts from the known view, scale and
        // pick mode whatever start-up or an earlier test has set.
        resetSingletons();
    }
    void TearDown() override { resetSingletons(); }

    // The box goes straight into the scene, without a command. The model history therefore stays
    // empty, and tests can count the undo steps that the manager adds. The returned pointer shares
    // ownership with the scene.
    std::shared_ptr<graph::MeshModel> addBox(const Vector3& lo, const Vector3& hi)
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        scene()->addModel(model);
        return model;
    }
    // The window point (whole pixels) of a scene point.
    static Vector2 window(const Vector3& p)
    {
        // The y value is used as it comes from sceneToViewport, which is also how pointPick
        // expects it. Rounding happens here because the callers cast to int, and a cast alone
        // would cut 399.9 down to 399.
        const Vector3 w = scene()->sceneToViewport(p);
        return Vector2(std::round(w.x), std::round(w.y));
    }

    SceneManagerImpl manager;
};

// A gizmo that reports how the rings were asked to show.
struct RingGizmo : graph::ModelManipulation {
    // These count calls and not a state: three changes that each leave something selected make
    // shown 3, even if the rings were visible all along.
    int shown = 0, hidden = 0;
    void showRotateCircle() override { ++shown; }
    void hideRotateCircle() override { ++hidden; }
};

} // namespace

// --- start-up --------------------------------------------------------------

TEST_F(SceneManagerGl, InitializeLoadsThePinAndReportsBothEnds)
{
    SceneManagerImpl fresh;
    // SetUp has already loaded a pin into the shared scene. Removing that mesh first proves that
    // the one examined below comes from this call.
    scene()->drawingPin()->setMesh(nullptr);
    testing::internal::CaptureStdout();
    fresh.initialize(192, 120, 200, 192, 120, {}, kPinPath);
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t begin = out.find("Begin Initialize Scene!");
    const size_t success = out.find("Success Initialize Scene!");
    ASSERT_NE(begin, std::string::npos) << out;
    ASSERT_NE(success, std::string::npos) << out;
    EXPECT_LT(begin, success);
    EXPECT_EQ(out.find("load drawing pin mesh error"), std::string::npos);
    EXPECT_EQ(out.find("glewInit error"), std::string::npos);
    EXPECT_TRUE(fresh.isInitialized());
    EXPECT_TRUE(graph::vboSupported);

    // Our pin: its point at the origin, the shaft up +Z.
    const std::shared_ptr<zrmesh::Mesh> pin = scene()->drawingPin()->mesh();
    ASSERT_TRUE(pin);
    pin->updateBoundingBox();
    EXPECT_FLOAT_EQ(pin->m_boundingBox.min.z, 0.0f);
    EXPECT_GT(pin->m_boundingBox.max.z, 5.0f);
    for (const Vector3& v : pin->m_vertices) {
        // With min.z at 0, this makes the pin rest on its point: a vertex lower than 1e-6 must lie
        // within 1e-6 of the z axis. A flat foot or a mesh shifted sideways would fail.
        if (v.z < 1e-6f) {
            EXPECT_LT(std::hypot(v.x, v.y), 1e-6f) << "only the point touches z = 0";
        }
    }
}

TEST_F(SceneManagerGl, AMissingPinFileIsReportedAndStartUpGoesOn)
{
    SceneManagerImpl fresh;
    testing::internal::CaptureStdout();
    fresh.initialize(192, 120, 200, 192, 120, {}, QStringLiteral("/nonexistent/drawingpin.stl"));
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t error = out.find("load drawing pin mesh error");
    ASSERT_NE(error, std::string::npos) << out;
    EXPECT_GT(out.find("Success Initialize Scene!"), error);
    EXPECT_TRUE(fresh.isInitialized());
    // The pin had a mesh from SetUp, so a null mesh here shows that a failed load also takes the
    // old one away.
    EXPECT_FALSE(scene()->drawingPin()->mesh());
    // Nothing is drawn for a pin without mesh, but it still stands on models.
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    scene()->updateDrawingPin(Vector3(1, 2, 3), Vector3::unitZ, model);
    EXPECT_TRUE(scene()->isDrawingPinShown());
    fresh.render();
}

// --- views -----------------------------------------------------------------

TEST_F(SceneManagerGl, ADragAcrossTheWholeWidthYawsFourHundredEightyDegrees)
{
    // The viewport is 800 pixels wide, so 480 degrees for the full width comes to 0.6 degrees per
    // pixel.
    manager.mouseRotate(800, 0);
    const zrmesh::Matrix4 dragged = scene()->rotation();

    // The reference turn must start from the same home view as the drag, otherwise the two
    // rotations would add up.
    resetSingletons();
    scene()->rotate(Vector3(0, 0, 480), Vector3::zero, graph::ROTATE_SPACE_SCENE);
    const zrmesh::Matrix4 expected = scene()->rotation();
    // The index runs over the 4 x 4 matrix row by row: i = 6 is row 1, column 2.
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(dragged[i / 4][i % 4], expected[i / 4][i % 4], 1e-5f) << i;
    }
    // 480 and 120 degrees are the same turn; 360 would be none.
    resetSingletons();
    scene()->rotate(Vector3(0, 0, 120), Vector3::zero, graph::ROTATE_SPACE_SCENE);
    EXPECT_NEAR(scene()->rotation()[0][1], expected[0][1], 1e-5f);
}

TEST_F(SceneManagerGl, CentredMeansTheBoxCentreWithinHalfAMillimetre)
{
    // The limit belongs to the centred range: 0.5 still counts and 0.5001 does not. Each axis is
    // tried on its own and in both directions across the cases, so a check of x alone or without
    // the absolute value would fail.
    const struct {
        float x, y;
        bool centred;
    } cases[] = {
        {0.5f, 0.0f, true}, {0.5001f, 0.0f, false}, {-0.5f, 0.0f, true},
        {0.0f, 0.5f, true}, {0.0f, -0.5001f, false}, {0.0f, 0.0f, true},
    };
    for (const auto& c : cases) {
        // A model left over from the previous case would widen the box of the scene and move its
        // centre.
        resetSingletons();
        // The box is 10 wide around the wanted centre. For x = 0.5 it reaches from -4.5 to 5.5,
        // whose middle is 0.5 again.
        auto model = std::make_shared<testmodel::BoxModel>(Vector3(c.x - 5.0f, c.y - 5.0f, 0.0f),
                                                           Vector3(c.x + 5.0f, c.y + 5.0f, 10.0f));
        scene()->addModel(model);
        // Starting from the opposite answer makes the check fail if the call returns true without
        // writing its result.
        bool centred = !c.centred;
        EXPECT_TRUE(manager.isModelInFrame(centred)) << c.x << ", " << c.y;
        EXPECT_EQ(centred, c.centred) << c.x << ", " << c.y;
    }
}

TEST_F(SceneManagerGl, QueriesOfAnEmptySelection)
{
    // Odd starting values show that a failed query leaves both outputs as they were.
    int x = -7, y = -9;
    EXPECT_FALSE(manager.getPickedModelScreenPos(x, y));
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -9);
    EXPECT_EQ(manager.getSupportMaxTipSize(), 0.0f);
    EXPECT_EQ(manager.getSupportCount(), 0);

    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    model->setSupportRaft(std::make_shared<graph::SupportRaft>());
    model->addSupport(std::make_shared<testpart::FakeSupport>());
    cache()->addUnattachedSupport(std::make_shared<testpart::FakeSupport>());
    // The three are the raft, the support attached to the model and the unattached one, which is
    // held by the cache and not by a model.
    EXPECT_EQ(manager.getSupportCount(), 3);

    picks()->addModel(model);
    ASSERT_TRUE(manager.getPickedModelScreenPos(x, y));
    const Vector3 w = scene()->sceneToViewport(model->allAABB().getCenter());
    // The position is cut to whole pixels, not rounded, so the expected values use the same cast.
    // A viewport y of 200.0 becomes 400 on the window.
    EXPECT_EQ(x, static_cast<int>(w.x));
    EXPECT_EQ(y, static_cast<int>(600.0f - w.y)) << "window y grows downwards";
}

// --- the mode switch -------------------------------------------------------

TEST_F(SceneManagerGl, TheSameModeReturnsFalseAndHidesThePickedFacet)
{
    // The facet is shown first because the refused switch still has an effect: it returns false
    // and hides the facet. The second half repeats this in the preview, so the effect is not tied
    // to the model mode.
    scene()->showPickedFacet(true);
    EXPECT_FALSE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    EXPECT_FALSE(scene()->pickedFacet().isVisible());

    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_PREVIEW, true));
    scene()->showPickedFacet(true);
    EXPECT_FALSE(manager.setRenderMode(graph::RENDER_MODE_PREVIEW, true));
    EXPECT_FALSE(scene()->pickedFacet().isVisible());
    EXPECT_EQ(manager.getRenderMode(), graph::RENDER_MODE_PREVIEW);
}

TEST_F(SceneManagerGl, LeavingAnEditModeClearsItsHistory)
{
    for (graph::RenderMode mode : {graph::RENDER_MODE_SUPPORT, graph::RENDER_MODE_HOLE, graph::RENDER_MODE_LABEL}) {
        resetSingletons();
        ASSERT_TRUE(manager.setRenderMode(mode, true));
        // The counting command writes its id here when it is destroyed. The history owns the
        // command passed to callCommand, so a list of exactly {1} after the switch shows that it
        // was deleted, and only once.
        testcommand::Log log;
        ASSERT_TRUE(commands()->callCommand(new testcommand::CountingCommand(log, 1, true), true));
        EXPECT_EQ(history(mode).undoCount(), 1);
        ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
        EXPECT_EQ(log.deleted, std::vector<int>{1}) << mode;
        EXPECT_FALSE(history(mode).canUndo()) << mode;
        EXPECT_FALSE(history(graph::RENDER_MODE_MODEL).canUndo()) << "an empty scene records no stay, mode " << mode;
    }
}

TEST_F(SceneManagerGl, LeavingLabelEditingRecordsTheReplacedMeshesAsOneStep)
{
    // The three boxes cover the three outcomes of a label stay: a mesh that was swapped, a mesh
    // that gains an attached label, and a model that nobody touched.
    auto engraved = addBox(Vector3(-20, -10, 0), Vector3(-5, 10, 20));
    auto labelled = addBox(Vector3(5, -10, 0), Vector3(20, 10, 20));
    auto untouched = addBox(Vector3(30, -10, 0), Vector3(40, 10, 20));
    // The meshes are kept as pointers and compared by identity later, so undo has to bring back
    // the very same mesh object and not an equal copy.
    const auto engravedBefore = engraved->getModelMesh();
    const auto labelledBefore = labelled->getModelMesh();
    const auto untouchedBefore = untouched->getModelMesh();

    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_LABEL, true));
    // Entering the label mode takes a snapshot with one entry per model. Leaving it again compares
    // against this snapshot to find what has changed.
    EXPECT_EQ(cache()->fontModelMeshes().size(), 3u);
    // What an engraving and a raised label leave in the label mode.
    const auto cut = testmesh::box(Vector3(-20, -10, 0), Vector3(-5, 10, 19));
    // The new box is 19 high instead of 20, which lets the volume tell the two meshes apart after
    // undo and redo.
    engraved->setModelMesh(cut);
    labelled->addFontModel(std::make_shared<testpart::FakeLabel>(testmesh::box(Vector3(8, 10, 5), Vector3(12, 11, 8))));
    // A preview label is not attached to a model. Leaving the mode has to drop it, and it must not
    // turn up in a mesh or in the recorded step.
    scene()->setPreviewFontModel(std::make_shared<testpart::FakeLabel>());

    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    ASSERT_EQ(history(graph::RENDER_MODE_MODEL).undoCount(), 1);
    auto* command = dynamic_cast<graph::ModelMeshUpdateCommand*>(commands()->frontUndoCommand());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->meshes().size(), 2u) << "the untouched model is not in the step";
    EXPECT_EQ(engraved->getModelMesh(), cut) << "the command was run";
    // The label is a box with 8 vertices, and they are appended to those of the model. The old
    // mesh object must stay unchanged, since undo puts it back.
    EXPECT_EQ(labelled->getModelMesh()->m_vertices.size(), labelledBefore->m_vertices.size() + 8);
    EXPECT_TRUE(labelled->fontModels().empty()) << "the label is in the mesh now";
    EXPECT_EQ(untouched->getModelMesh(), untouchedBefore);
    EXPECT_FALSE(scene()->previewFontModel());
    EXPECT_TRUE(cache()->fontModelMeshes().empty());

    // The manager is back in the model mode, so this undo works on the model history and takes
    // back both meshes in one step.
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(engraved->getModelMesh(), engravedBefore);
    EXPECT_EQ(labelled->getModelMesh(), labelledBefore);
    // 15 x 20 x 20 is 6000, the box without its label. The volume has to follow the mesh that is
    // put back and not keep the value of the merged one.
    EXPECT_NEAR(labelled->volume(), 15.0f * 20.0f * 20.0f, 0.01f);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(engraved->getModelMesh(), cut);
    EXPECT_NEAR(engraved->volume(), 15.0f * 20.0f * 19.0f, 0.01f);
}

TEST_F(SceneManagerGl, LeavingLabelEditingWithoutChangesRecordsNothing)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    // The mesh pointer is kept to show that a stay without work neither records a step nor
    // replaces the mesh by a copy.
    const auto before = model->getModelMesh();
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_LABEL, true));
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    EXPECT_FALSE(history(graph::RENDER_MODE_MODEL).canUndo());
    EXPECT_EQ(model->getModelMesh(), before);
}

TEST_F(SceneManagerGl, ModelMeshUpdateStartAndCancelExchange)
{
    auto a = addBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto b = addBox(Vector3(0, 0, 0), Vector3(2, 2, 2));
    const auto a0 = a->getModelMesh(), b0 = b->getModelMesh();
    const auto a1 = testmesh::box(Vector3(0, 0, 0), Vector3(3, 3, 3));
    const auto b1 = testmesh::box(Vector3(0, 0, 0), Vector3(4, 4, 4));
    // The command is given the new mesh for each model. It is driven by hand here, without a
    // history, so that start and cancel can be checked on their own.
    graph::ModelMeshUpdateCommand command({{a, a1}, {b, b1}});
    EXPECT_FALSE(command.doLimit());
    EXPECT_FALSE(command.undoLimit());
    command.start();
    EXPECT_EQ(a->getModelMesh(), a1);
    EXPECT_EQ(b->getModelMesh(), b1);
    // The cube of side 3 has volume 27. After the cancel, b is back at side 2 and volume 8, so the
    // volume is right after an exchange in either direction.
    EXPECT_NEAR(a->volume(), 27.0f, 1e-3f);
    command.cancel();
    EXPECT_EQ(a->getModelMesh(), a0);
    EXPECT_EQ(b->getModelMesh(), b0);
    EXPECT_NEAR(b->volume(), 8.0f, 1e-3f);
    // After one start and one cancel the map holds the new meshes again, so the command is ready
    // for another start.
    EXPECT_EQ(command.meshes().at(a), a1);
    EXPECT_EQ(command.meshes().at(b), b1);
}

TEST_F(SceneManagerGl, LeavingSupportEditingRecordsTheStayWithoutRunningIt)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    // This raft is on the model before the stay begins, so it is the one that the snapshot on
    // entry keeps.
    auto firstRaft = std::make_shared<graph::SupportRaft>();
    model->setSupportRaft(firstRaft);
    graph::SupportParam committed;
    committed.raftHeight = 1.5f;
    cache()->setSupportParam(committed);

    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_SUPPORT, true));
    // Entering the mode copies the committed parameters, so the stay begins with the raft height
    // of 1.5 and can change it without touching the committed set.
    EXPECT_EQ(cache()->modeSupportParam().raftHeight, 1.5f);
    // The work of the stay: a new raft, a lift, parameters in force, and an
    // unattached support that found a model.
    auto lastRaft = std::make_shared<graph::SupportRaft>();
    model->setSupportRaft(lastRaft);
    model->translate(Vector3(0, 0, 2));
    graph::SupportParam used;
    used.raftHeight = 3.0f;
    cache()->setModeSupportParam(used);
    auto placed = std::make_shared<testpart::FakeSupport>();
    auto loose = std::make_shared<testpart::FakeSupport>();
    cache()->addUnattachedSupport(placed);
    cache()->addUnattachedSupport(loose);
    // Having a parent model is what separates the two unattached supports: this one is recorded as
    // added, while the loose one is dropped when the stay ends.
    placed->setParentModel(model);

    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    ASSERT_EQ(history(graph::RENDER_MODE_MODEL).undoCount(), 1);
    auto* command = dynamic_cast<graph::SupportReplaceCommand*>(commands()->frontUndoCommand());
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->doLimit());
    EXPECT_EQ(command->added(), graph::SupportPtrs{placed});
    EXPECT_TRUE(command->removed().empty());
    ASSERT_EQ(command->rafts().size(), 1u);
    // The command keeps the raft from before the stay, because the new one is already on the
    // model. Running the command at this point would put the old raft back, which the next check
    // rules out.
    EXPECT_EQ(command->rafts().at(model), firstRaft);
    EXPECT_EQ(model->supportRaft(), lastRaft) << "recorded, not run";
    ASSERT_EQ(command->modelLift().size(), 1u);
    // The box stood at z = 0 on entry and was moved up by 2, so the lift and the recorded height
    // both come to 2.
    EXPECT_NEAR(command->modelLift()[0], 2.0f, 1e-5f);
    EXPECT_NEAR(command->modelZ()[0], 2.0f, 1e-5f);
    // The parameters changed places before the command read them.
    EXPECT_EQ(command->newParam().raftHeight, 3.0f);
    EXPECT_EQ(command->oldParam().raftHeight, 1.5f);
    EXPECT_EQ(cache()->supportParam().raftHeight, 3.0f);
    EXPECT_EQ(cache()->modeSupportParam().raftHeight, 1.5f);
    // The stay leaves nothing behind in the cache. The loose support goes too, although the
    // command does not mention it.
    EXPECT_TRUE(cache()->unattachedSupports().empty());
    EXPECT_TRUE(cache()->cachedRafts().empty());
    EXPECT_TRUE(cache()->getSupportModelZCached().empty());
}

TEST_F(SceneManagerGl, AnUnchangedSupportStayIsRecordedWithModelsAndNotWithout)
{
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_SUPPORT, true));
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    EXPECT_FALSE(history(graph::RENDER_MODE_MODEL).canUndo()) << "no model, no first height: nothing recorded";

    // Models taken out during the stay: the snapshot still names them.
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_SUPPORT, true));
    // The model is taken out through the scene and not by a command, so the one step counted below
    // can only come from the stay.
    scene()->removeModel(model);
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    ASSERT_EQ(history(graph::RENDER_MODE_MODEL).undoCount(), 1);
    auto* command = dynamic_cast<graph::SupportReplaceCommand*>(commands()->frontUndoCommand());
    ASSERT_TRUE(command);
    // The snapshot is enough for a step to be recorded, but a model that has left the scene gets
    // no entry for its lift.
    EXPECT_TRUE(command->modelLift().empty());
}

// Follows one model through supports, holes, labels, supports and the preview without stopping in
// the model mode. Each switch must finish the old stay, with its history, snapshot and step,
// before it sets up the new one. The count of steps in the model history goes 1, 1, 2, 3, as the
// stay with holes changes nothing.
TEST_F(SceneManagerGl, SwitchingStraightBetweenEditModesCommitsTheStayFirst)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    model->addHole(std::make_shared<testpart::FakeHole>());

    // Supports to holes.
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_SUPPORT, true));
    // The command lands in the support history, not in the model history, so it must be deleted by
    // the switch and must not add to the steps counted below.
    testcommand::Log log;
    ASSERT_TRUE(commands()->callCommand(new testcommand::CountingCommand(log, 1, true), true));
    cache()->addUnattachedSupport(std::make_shared<testpart::FakeSupport>());
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_HOLE, true));
    EXPECT_EQ(manager.getRenderMode(), graph::RENDER_MODE_HOLE);
    EXPECT_EQ(log.deleted, std::vector<int>{1});
    EXPECT_TRUE(cache()->unattachedSupports().empty()) << "no longer drawn and counted";
    EXPECT_TRUE(cache()->cachedRafts().empty());
    EXPECT_EQ(manager.getSupportCount(), 0);
    // The one step is the support stay. The unattached support had no parent model and is
    // discarded, which is why the support count is 0.
    ASSERT_EQ(history(graph::RENDER_MODE_MODEL).undoCount(), 1);
    EXPECT_TRUE(dynamic_cast<graph::SupportReplaceCommand*>(history(graph::RENDER_MODE_MODEL).frontUndoCommand()));
    EXPECT_EQ(cache()->cachedModels(), graph::ModelPtrs{model});
    EXPECT_EQ(cache()->cachedHoles().size(), 1u);

    // Holes to labels: the hole snapshot goes, the label snapshot comes.
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_LABEL, true));
    EXPECT_TRUE(cache()->cachedHoles().empty());
    EXPECT_TRUE(cache()->cachedModels().empty());
    EXPECT_EQ(cache()->sceneModels(), graph::ModelPtrs{model});
    EXPECT_EQ(cache()->fontModelMeshes().size(), 1u);

    // Labels to supports: the label work becomes a step of its own.
    const auto cut = testmesh::box(Vector3(-10, -10, 0), Vector3(10, 10, 19));
    model->setModelMesh(cut);
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_SUPPORT, true));
    EXPECT_TRUE(cache()->fontModelMeshes().empty());
    // The second step is the label work. The stay in the hole mode before it changed nothing and
    // added none.
    ASSERT_EQ(history(graph::RENDER_MODE_MODEL).undoCount(), 2);
    EXPECT_TRUE(dynamic_cast<graph::ModelMeshUpdateCommand*>(history(graph::RENDER_MODE_MODEL).frontUndoCommand()));
    EXPECT_EQ(model->getModelMesh(), cut);
    EXPECT_EQ(cache()->cachedRafts().size(), 1u) << "a fresh support snapshot";

    // Supports to the preview goes through the model mode as well.
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_PREVIEW, true));
    // The third step is the second support stay. Nothing was changed during it, but a stay with a
    // model in the scene is recorded all the same.
    EXPECT_EQ(history(graph::RENDER_MODE_MODEL).undoCount(), 3);
    EXPECT_TRUE(cache()->cachedRafts().empty());
}

TEST_F(SceneManagerGl, EnteringAndLeavingSupportEditingSwitchesHighlightingAndPreview)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_SUPPORT, true));
    EXPECT_FALSE(model->isHighlightEnabled());
    // A preview belongs to the edit mode that shows it, so leaving the mode must clear it. The
    // hole preview further down follows the same rule.
    scene()->setPreviewSupport(std::make_shared<testpart::FakeSupport>());
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    EXPECT_TRUE(model->isHighlightEnabled());
    EXPECT_FALSE(scene()->getPreviewSupport());

    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_HOLE, true));
    EXPECT_FALSE(model->isHighlightEnabled());
    scene()->setPreviewHole(std::make_shared<testpart::FakeHole>());
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    EXPECT_FALSE(scene()->previewHole());
    EXPECT_EQ(history(graph::RENDER_MODE_MODEL).undoCount(), 1) << "the support stay; no hole work, no step";
}

// --- picks -----------------------------------------------------------------

TEST_F(SceneManagerGl, ModelModeClicksAndHoversOnEmptySpace)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    // This is the middle of the box side that faces -Y, which the home view shows. The later
    // checks on the pin rely on that side being hit.
    const Vector2 onModel = window(Vector3(0, -10, 10));
    // The start value differs from the expected one, so the check also proves that pointPick
    // writes it.
    graph::UpdateType u = graph::UPDATE_SCENE;
    ASSERT_TRUE(manager.pointPick(u, static_cast<int>(onModel.x), static_cast<int>(onModel.y), false));
    EXPECT_EQ(u, graph::UPDATE_MODEL);
    ASSERT_EQ(picks()->getModel(), graph::ModelPtrs{model});

    // Facet picking: a hover stands the pin on the model.
    scene()->enableFacetPick(true);
    ASSERT_TRUE(manager.pointPick(u, static_cast<int>(onModel.x), static_cast<int>(onModel.y), true));
    EXPECT_EQ(picks()->hoverObject(), model);
    const auto pin = scene()->drawingPin();
    EXPECT_EQ(pin->model(), model);
    // The pin stands on the side at y = -10 and points along its outward normal, (0, -1, 0).
    EXPECT_NEAR(pin->position().y, -10.0f, 1e-3f);
    EXPECT_NEAR(pin->direction().y, -1.0f, 1e-5f);
    const Vector3 position = pin->position(), direction = pin->direction();

    // Empty space: a hover clears the hover object, a click keeps the selection.
    ASSERT_FALSE(manager.pointPick(u, 3, 3, true));
    EXPECT_FALSE(picks()->hoverObject());
    // The pin is put up again first, so that its disappearance below can only be due to the click
    // on empty space.
    ASSERT_TRUE(manager.pointPick(u, static_cast<int>(onModel.x), static_cast<int>(onModel.y), true));
    ASSERT_TRUE(scene()->isDrawingPinShown());
    EXPECT_FALSE(manager.pointPick(u, 3, 3, false));
    EXPECT_EQ(picks()->getModel(), graph::ModelPtrs{model});
    EXPECT_FALSE(scene()->isDrawingPinShown()) << "the pin is reset";
    EXPECT_EQ(pin->position(), position) << "and keeps where it stood";
    EXPECT_EQ(pin->direction(), direction);
}

// The cube answers before the models: a hover reports it without turning the
// view, a click turns the view to the face under the point.
TEST_F(SceneManagerGl, TheViewCubeIsPickedBeforeTheModels)
{
    drawtest::Target target(800, 600);
    QImage normal[6], highlighted[6];
    // Each face gets a red value of its own, from 0 to 200 in steps of 40. The highlighted
    // pictures are equal to the normal ones, since this test looks at picks and not at colours.
    for (int i = 0; i < 6; ++i) {
        normal[i] = QImage(8, 8, QImage::Format_RGB888);
        normal[i].fill(QColor(40 * i, 200, 100));
        highlighted[i] = normal[i];
    }
    // Centred on the viewport, over a model standing there too.
    addBox(Vector3(-50, -50, 0), Vector3(50, 50, 100));
    manager.setViewBoxVisible(true);
    manager.setViewBoxPosition(0, 0);
    manager.updateViewBoxTexture(normal, highlighted);
    // The scene is marked as changed before each draw, so that render produces a new picture after
    // the view has turned.
    auto draw = [] {
        scene()->needRerender(graph::UPDATE_SCENE);
        scene()->render();
    };
    draw();
    const Vector2 centre(400, 300);
    const int frontOn = scene()->pointPickViewBox(centre);
    // The home view shows the cube from a corner: a point off the centre
    // lies on another face.
    int other = 0, dy = 0;
    // Searches along a vertical line for a face other than the one at the centre. A result of 0
    // means that no face was hit, so the search goes on for 0 as well as for the same face.
    for (dy = 10; dy <= 35 && (other == 0 || other == frontOn); dy += 5) {
        other = scene()->pointPickViewBox(Vector2(400, 300 + dy));
    }
    // The loop adds 5 once more after the hit: a face found at dy = 20 leaves dy at 25. This
    // returns to the offset that was tested, since the clicks below use it.
    dy -= 5;
    ASSERT_NE(frontOn, 0);
    ASSERT_NE(other, 0);
    ASSERT_NE(other, frontOn);
    // The whole matrix is kept, because a hover must leave the view exactly as it was.
    const zrmesh::Matrix4 before = scene()->getFullViewMatrix();

    graph::UpdateType u = graph::UPDATE_NONE;
    ASSERT_TRUE(manager.pointPick(u, 400, 300 + dy, true));
    EXPECT_EQ(u, graph::UPDATE_VIEW_BOX);
    EXPECT_EQ(scene()->getFullViewMatrix(), before) << "a hover keeps the view";
    EXPECT_TRUE(picks()->getModel().empty()) << "the model behind the cube is not picked";

    ASSERT_TRUE(manager.pointPick(u, 400, 300 + dy, false));
    EXPECT_EQ(u, graph::UPDATE_VIEW_BOX);
    EXPECT_TRUE(picks()->getModel().empty());
    draw();
    EXPECT_EQ(scene()->pointPickViewBox(centre), other) << "the click turned the view onto that face";
}

TEST_F(SceneManagerGl, APinOnlyStandsOnAModelWithoutSupports)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    // The support is the only difference from the earlier hover that did stand a pin on such a
    // box. The hover still finds the model, but the pin stays hidden.
    model->addSupport(std::make_shared<testpart::FakeSupport>());
    scene()->enableFacetPick(true);
    const Vector2 onModel = window(Vector3(0, -10, 10));
    graph::UpdateType u = graph::UPDATE_NONE;
    ASSERT_TRUE(manager.pointPick(u, static_cast<int>(onModel.x), static_cast<int>(onModel.y), true));
    EXPECT_EQ(picks()->hoverObject(), model);
    EXPECT_FALSE(scene()->isDrawingPinShown());
}

TEST_F(SceneManagerGl, PreviewAndLabelModesPickNothing)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    const Vector2 onModel = window(Vector3(0, -10, 10));
    for (graph::RenderMode mode : {graph::RENDER_MODE_PREVIEW, graph::RENDER_MODE_LABEL}) {
        ASSERT_TRUE(manager.setRenderMode(mode, true));
        for (bool hover : {true, false}) {
            graph::UpdateType u = graph::UPDATE_SCENE;
            // In these modes a return of true does not mean that something was found. The update
            // type is set to UPDATE_NONE and the selection stays empty, whereas pickAll reports
            // false for the same situation.
            EXPECT_TRUE(manager.pointPick(u, static_cast<int>(onModel.x), static_cast<int>(onModel.y), hover));
            EXPECT_EQ(u, graph::UPDATE_NONE) << mode;
            EXPECT_TRUE(picks()->getModel().empty()) << mode;
            EXPECT_FALSE(picks()->hoverObject()) << mode;
        }
        graph::UpdateType u = graph::UPDATE_SCENE;
        EXPECT_FALSE(manager.pickAll(u)) << mode;
        EXPECT_EQ(u, graph::UPDATE_NONE);
        ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    }
}

TEST_F(SceneManagerGl, ToggleLeavesMultiPickAndTheRingsFollowTheSelection)
{
    auto a = addBox(Vector3(-30, -10, 0), Vector3(-10, 10, 20));
    auto b = addBox(Vector3(10, -10, 0), Vector3(30, 10, 20));
    // The scene keeps only a bare pointer to this local, so it has to be taken out again before
    // the test ends.
    RingGizmo gizmo;
    scene()->setModelManipulation(&gizmo);
    manager.toggleModel(a);
    manager.toggleModel(b);
    // The reset left the pick mode at single. Toggling switches to multi, which is why b joins a
    // instead of replacing it.
    EXPECT_EQ(picks()->getPickMode(), graph::PICK_MULTI);
    EXPECT_EQ(picks()->getModel(), (graph::ModelPtrs{a, b}));
    manager.toggleModel(a);
    EXPECT_EQ(picks()->getModel(), graph::ModelPtrs{b});
    // Adding a, adding b and removing a each leave a selection, so the rings were asked to show
    // three times. Removing b empties the selection and hides them once.
    EXPECT_EQ(gizmo.shown, 3);
    manager.toggleModel(b);
    EXPECT_EQ(gizmo.hidden, 1);
    scene()->setModelManipulation(nullptr);
}

TEST_F(SceneManagerGl, PickAllAndPickModelsKeepOrRestoreThePickMode)
{
    graph::UpdateType u = graph::UPDATE_SCENE;
    manager.setPickMode(graph::PICK_SINGLE);
    EXPECT_FALSE(manager.pickAll(u)) << "no models";
    EXPECT_EQ(picks()->getPickMode(), graph::PICK_SINGLE);

    auto a = addBox(Vector3(-30, -10, 0), Vector3(-10, 10, 20));
    auto b = addBox(Vector3(10, -10, 0), Vector3(30, 10, 20));
    picks()->addModel(b);
    ASSERT_TRUE(manager.pickAll(u));
    // The model that was already selected stays first and the missing one is appended. Picking all
    // does not rebuild the list in scene order, which would give a before b.
    EXPECT_EQ(picks()->getModel(), (graph::ModelPtrs{b, a}));
    EXPECT_EQ(picks()->getPickMode(), graph::PICK_SINGLE);

    EXPECT_FALSE(manager.pickModels(u, {}));
    EXPECT_EQ(picks()->getModel().size(), 2u) << "an empty list keeps the selection";
    ASSERT_TRUE(manager.pickModels(u, {a}));
    EXPECT_EQ(u, graph::UPDATE_MODEL);
    // The given list replaces the selection, although the pick mode is left at PICK_ADD
    // afterwards. Unlike pickAll, this call does not restore the mode that was set before.
    EXPECT_EQ(picks()->getModel(), graph::ModelPtrs{a});
    EXPECT_EQ(picks()->getPickMode(), graph::PICK_ADD);
}

TEST_F(SceneManagerGl, ClearingTheHighlightTakesTheHoverFirst)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    const Vector2 onModel = window(Vector3(0, -10, 10));
    ASSERT_TRUE(manager.highlightPickedFacet(onModel.x, onModel.y));
    EXPECT_TRUE(scene()->pickedFacet().isVisible());
    EXPECT_EQ(scene()->pickedFacet().model(), model);

    picks()->setHoverObject(model);
    // The result tells whether a hover object was removed. With one present, the call clears it,
    // returns true and leaves the facet alone; the next call finds none, hides the facet and
    // returns false.
    EXPECT_TRUE(manager.clearHighlightStatus());
    EXPECT_FALSE(picks()->hoverObject());
    EXPECT_TRUE(scene()->pickedFacet().isVisible()) << "the facet stays";
    EXPECT_FALSE(manager.clearHighlightStatus());
    EXPECT_FALSE(scene()->pickedFacet().isVisible());

    ASSERT_TRUE(manager.highlightPickedFacet(onModel.x, onModel.y));
    // A miss is not ignored: the facet lit by the line above is hidden again.
    EXPECT_FALSE(manager.highlightPickedFacet(3, 3));
    EXPECT_FALSE(scene()->pickedFacet().isVisible());
}

TEST_F(SceneManagerGl, AModelModeClickOnASupportPicksItsModelAndMovesIt)
{
    // The box is placed to the side of the point clicked below, while its fake support is set to
    // report a hit near the origin. The pick therefore goes through the support to its parent
    // model.
    auto model = addBox(Vector3(80, 45, 0), Vector3(90, 55, 10));
    auto support = std::make_shared<testpart::FakeSupport>();
    support->hits = true;
    support->hitPoint = Vector3(0, 0, 1);
    model->addSupport(support);
    RingGizmo gizmo;
    scene()->setModelManipulation(&gizmo);
    graph::UpdateType u = graph::UPDATE_NONE;
    ASSERT_TRUE(manager.pointPick(u, 400, 300, false));
    EXPECT_EQ(picks()->getModel(), graph::ModelPtrs{model});
    EXPECT_TRUE(picks()->getSupport().empty()) << "the model, not the support";
    // The click does more than select: it also sets the gizmo to translate, so that a drag can
    // move the model.
    EXPECT_EQ(gizmo.draggingMode(), graph::DRAGGING_TRANSLATE);
    EXPECT_EQ(u, graph::UPDATE_MODEL);
    scene()->setModelManipulation(nullptr);
}

TEST_F(SceneManagerGl, AClickOnARotationRingStartsTurningAndPicksNothing)
{
    struct OnRing : RingGizmo {
        // Reports an axis for every point, as if a ring lay under the whole window. The click on
        // the box below therefore meets the ring first.
        int pickRotateAxis(float, float) override { return 1; }
    } gizmo;
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 20));
    scene()->setModelManipulation(&gizmo);
    const Vector2 onModel = window(Vector3(0, -10, 10));
    graph::UpdateType u = graph::UPDATE_NONE;
    // The return value is true because the ring took the click, although the selection stays
    // empty.
    EXPECT_TRUE(manager.pointPick(u, static_cast<int>(onModel.x), static_cast<int>(onModel.y), false));
    EXPECT_EQ(gizmo.draggingMode(), graph::DRAGGING_ROTATE);
    EXPECT_TRUE(picks()->getModel().empty());
    EXPECT_FALSE(manager.setViewMode(400, 300)) << "the rings take the click";
    // A hover over the rings still finds the model under them.
    EXPECT_TRUE(manager.pointPick(u, static_cast<int>(onModel.x), static_cast<int>(onModel.y), true));
    EXPECT_EQ(picks()->hoverObject(), model);
    scene()->setModelManipulation(nullptr);
}

TEST_F(SceneManagerGl, ARectangleOverTwoSupportsOfOneModelAddsItOnce)
{
    auto other = addBox(Vector3(60, 40, 0), Vector3(70, 50, 10));
    auto model = std::make_shared<testmodel::BoxModel>(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    scene()->addModel(model);
    for (int i = 0; i < 2; ++i) {
        auto support = std::make_shared<testpart::FakeSupport>();
        // Both supports count as touched by the rectangle and as lying wholly inside it, so the
        // same model is reached through each of them.
        support->inRectangle = support->whole = true;
        model->addSupport(support);
    }
    picks()->addModel(other);
    // In single mode a click would replace the selection. It is set here to show that the
    // rectangle extends the selection even so, and that the mode is the same afterwards.
    manager.setPickMode(graph::PICK_SINGLE);
    graph::UpdateType u = graph::UPDATE_NONE;
    // Two opposite points of the box span the rectangle, and 5 pixels are added on each side so
    // that rounding cannot cut off an edge.
    const Vector2 lo = window(Vector3(-10, 0, 0)), hi = window(Vector3(10, 0, 10));
    ASSERT_TRUE(manager.rectanglePick(u, static_cast<int>(lo.x) - 5, static_cast<int>(lo.y) - 5,
                                      static_cast<int>(hi.x) + 5, static_cast<int>(hi.y) + 5));
    EXPECT_EQ(u, graph::UPDATE_MODEL);
    EXPECT_EQ(picks()->getModel(), (graph::ModelPtrs{other, model})) << "extended, not replaced";
    EXPECT_EQ(picks()->getPickMode(), graph::PICK_SINGLE);
}

TEST_F(SceneManagerGl, AClickOnAFenceSelectsItsViewUnlessAModelIsInFront)
{
    scene()->setView(graph::VIEW_FRONT);
    // A scale of 2 is set beforehand, so that finding 1 after the click proves that the view was
    // built anew and not just turned.
    scene()->setScale(2.0f, Vector3::zero);
    ASSERT_TRUE(manager.setViewMode(400, 300));
    EXPECT_FLOAT_EQ(scene()->scaleFactor(), 1.0f) << "the standard view from scratch";

    // This box is 100 high and stands across the middle of the view, so the same click now meets
    // the model before the fence and is refused.
    addBox(Vector3(-20, -20, 0), Vector3(20, 20, 100));
    EXPECT_FALSE(manager.setViewMode(400, 300));
    EXPECT_FALSE(manager.setViewMode(0, 0)) << "no fence at the corner";
}
