// Laying faces on the platform: picked faces, the drawing pin, the level
// plane and the bore axis, each undoable.
// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "EditTopView.h"
#include "EditManagerImpl.h"
#include "SceneManagerImpl.h"
#include "draw_Target.h"
#include "graph/BaseFrame.h"
#include "graph/DrawingPin.h"
#include "graph/HoleStructure.h"
#include "graph/LevelModelCommand.h"
#include "graph/ModelOrientationCommand.h"
#include "graph/SlcModel.h"

using namespace edittest;
using graph::ModelPtr;
using zrmesh::Vector2;

namespace {

const float kPi = 3.14159265f;

// Where the model's own point lies in the scene.
Vector3 placed(const graph::ModelPtr& model, const Vector3& local)
{
    // The full matrix takes in the initial matrix as well as the later edits, so the point is
    // given in the mesh's own coordinates.
    return model->fullTransformedMatrix() * local;
}

Vector3 placedDirection(const graph::ModelPtr& model, const Vector3& local)
{
    const Matrix4 full = model->fullTransformedMatrix();
    // Subtracting the placed origin cancels the translation, and normalising removes the length
    // that a scale would add. What is left is the pure direction.
    Vector3 d = full * local - full * Vector3::zero;
    d.normalise();
    return d;
}

// Checks each component by itself, so a failure names the axis. A tolerance of 0 asks for exact
// equality.
void expectNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Adds a small hole to the model and links both ways: the hole gets its parent, the model lists
// the hole. The caller keeps the pointer to watch how the hole moves.
graph::HoleStructurePtr drill(const ModelPtr& model, const Vector3& at, const Vector3& axis)
{
    graph::HoleParam p;
    p.size = 2.0f;
    p.depth = 3.0f;
    auto hole = std::make_shared<graph::HoleStructure>(at, axis, p);
    hole->setParentModel(model);
    model->addHole(hole);
    return hole;
}

// Shares one scene between tests but gives each its own edit manager. Tests read the recorded
// command back from the history to check its angle, axis and drop.
class EditOrient : public testing::Test {
protected:
    void SetUp() override
    {
        resetScene();
        scene()->addFrame(new graph::BaseFrame(Vector3(100, 60, 150), Vector2(100, 60), scene()));
    }
    void TearDown() override
    {
        // The drawing pin test turns picking on and ends with a pin shown. The scene is shared, so
        // both are put back before the next test.
        scene()->enableFacetPick(false);
        scene()->resetDrawingPin();
        resetScene();
    }

    // A 10 x 20 x 30 box floating 5 mm above the platform.
    static std::shared_ptr<graph::MeshModel> floatingBox()
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 5), Vector3(10, 20, 35)));
        scene()->addModel(model);
        return model;
    }

    graph::ModelOrientationCommand* lastOrientation()
    {
        // Looks at the newest undoable command. The result is null when that is a command of
        // another kind, so a test that isn't sure asserts on it first.
        return dynamic_cast<graph::ModelOrientationCommand*>(history().frontUndoCommand());
    }

    graph::EditManagerImpl edit;
};

// The face's normal decides the turn; the picked point ends on the
// platform, and undo restores the matrices.
TEST_F(EditOrient, FaceDownTurnLaysThePickedPointOnThePlatform)
{
    struct Case {
        const char* name;
        Vector3 point, normal;
        float angle;
        Vector3 axis;
    };
    // The angle lies between the normal and straight down, the axis at right angles to both. For
    // the side face, (1, 0, 0) x (0, 0, -1) = (0, 1, 0), a quarter turn about y. When the normal
    // points straight down or up that product is zero and gives no axis, so x is expected instead.
    const Case cases[] = {
        {"already down", Vector3(5, 10, 5), Vector3(0, 0, -1), 0.0f, Vector3::unitX},
        {"straight up", Vector3(5, 10, 35), Vector3(0, 0, 1), kPi, Vector3::unitX},
        {"side", Vector3(10, 10, 20), Vector3(1, 0, 0), kPi / 2, Vector3::unitY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the history along with the scene, which is why every case can expect exactly one
        // recorded command.
        resetScene();
        auto box = floatingBox();
        const Matrix4 before = box->transformedMatrix();
        ModelPtr model = box;
        // The call gets copies, so the checks after the turn still compare against the mesh's own
        // point and normal from the table.
        Vector3 point = c.point, normal = c.normal;
        ASSERT_TRUE(edit.platformModel(model, point, normal));
        ASSERT_EQ(recordedCount(), 1);
        auto* command = lastOrientation();
        ASSERT_NE(command, nullptr);
        EXPECT_NEAR(command->angle(), c.angle, 1e-5f);
        expectNear(command->axis(), c.axis, 1e-6f);

        EXPECT_NEAR(placed(box, c.point).z, 0.0f, 1e-4f);
        expectNear(placedDirection(box, c.normal), Vector3(0, 0, -1), 1e-5f);
        EXPECT_NEAR(box->aabb().min.z, 0.0f, 1e-4f);
        // The box's bottom is at z = 5, so without a turn the drop is -5, and the rotation must be
        // exactly the identity, not merely close to it.
        if (c.angle == 0.0f) {
            // Only the drop.
            expectNear(command->dropOffset(), Vector3(0, 0, -5), 1e-5f);
            EXPECT_EQ(box->rotation(), zrmesh::Matrix3::identity);
        }

        ASSERT_TRUE(edit.undo());
        EXPECT_LT(maxDifference(box->transformedMatrix(), before), 1e-5f);
        ASSERT_TRUE(edit.redo());
        EXPECT_NEAR(placed(box, c.point).z, 0.0f, 1e-4f);
    }
}

// The point and normal are the mesh's own: the model's placement applies.
TEST_F(EditOrient, FaceOfAMovedModelUsesItsPlacement)
{
    auto box = floatingBox();
    box->rotate(Vector3::unitY, kPi / 2, graph::ROTATE_MODEL_CENTER, Vector3::zero);
    box->translate(Vector3(20, 0, 7));
    // The mesh's top face now faces +x or -x; either way it ends facing down.
    ModelPtr model = box;
    Vector3 point(5, 10, 35), normal(0, 0, 1);
    ASSERT_TRUE(edit.platformModel(model, point, normal));
    // The placed normal lies level, a quarter turn from straight down. Taking the mesh's normal
    // (0, 0, 1) without the placement would give a half turn instead.
    EXPECT_NEAR(lastOrientation()->angle(), kPi / 2, 1e-4f);
    EXPECT_NEAR(placed(box, point).z, 0.0f, 1e-3f);
    expectNear(placedDirection(box, normal), Vector3(0, 0, -1), 1e-4f);
}

// Covers the refusals: a contour model, a null pointer and a scene without a bored mesh. Each call
// reports failure in its own way, false or -1, and none may leave a step in the history.
TEST_F(EditOrient, ContourModelsAreNotTurned)
{
    auto slc = std::make_shared<graph::SlcModel>();
    scene()->addModel(slc);
    ModelPtr model = slc;
    Vector3 point, normal(0, 0, 1);
    EXPECT_FALSE(edit.platformModel(model, point, normal));
    ModelPtr none;
    EXPECT_FALSE(edit.platformModel(none, point, normal));
    EXPECT_EQ(edit.levelModel(slc), -1);
    EXPECT_FALSE(edit.orientModelByHole());
    EXPECT_EQ(recordedCount(), 0);
}

// Picks need the scene's camera, which the scene manager sets up.
class EditOrientView : public edittest::TopViewTest {
};

// Picking from above hits the top face, which is turned down; a model with
// supports is refused and said so.
TEST_F(EditOrientView, OrientModelTurnsThePickedFace)
{
    // This fixture comes from another base than EditOrient, so the lookup of the last command is
    // repeated here.
    auto lastOrientation = [] {
        return dynamic_cast<graph::ModelOrientationCommand*>(history().frontUndoCommand());
    };
    // Turns a scene point into the window position that a click on it would have; orientModel
    // takes the x and y of that.
    auto window = [](const Vector3& p) { return scene()->sceneToViewport(p); };

    auto box = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(-5, -5, 0), Vector3(5, 5, 10)));
    scene()->addModel(box);
    // Starts as true on purpose: the call has to write the flag even when the click hits nothing.
    bool hasSupports = true;
    const Vector3 empty = window(Vector3(40, 20, 0));
    EXPECT_FALSE(edit.orientModel(empty.x, empty.y, hasSupports));
    EXPECT_FALSE(hasSupports);
    EXPECT_EQ(recordedCount(), 0);

    // Seen from above, this point is on the top face. Its normal is +z, so a half turn brings it
    // down, and the box, 10 high, must again span z from 0 to 10.
    const Vector3 top = window(Vector3(1, 1, 10));
    ASSERT_TRUE(edit.orientModel(top.x, top.y, hasSupports));
    EXPECT_FALSE(hasSupports);
    ASSERT_EQ(recordedCount(), 1);
    EXPECT_NEAR(lastOrientation()->angle(), kPi, 1e-4f);
    EXPECT_NEAR(box->aabb().min.z, 0.0f, 1e-4f);
    EXPECT_NEAR(box->aabb().max.z, 10.0f, 1e-4f);
    ASSERT_TRUE(edit.undo());
    EXPECT_LT(maxDifference(box->transformedMatrix(), Matrix4::identity), 1e-5f);

    resetScene();
    auto held = supportedBox(Vector3(-5, -5, 2), Vector3(5, 5, 12), false);
    scene()->addModel(held);
    const Matrix4 before = held->transformedMatrix();
    const Vector3 heldTop = window(Vector3(1, 1, 12));
    // The flag is still false from the successful call, so the true checked next must come from
    // this one.
    EXPECT_FALSE(edit.orientModel(heldTop.x, heldTop.y, hasSupports));
    EXPECT_TRUE(hasSupports);
    EXPECT_EQ(recordedCount(), 0);
    // Compared exactly, since a refused model must not be touched at all.
    EXPECT_EQ(held->transformedMatrix(), before);
}

TEST_F(EditOrient, DrawingPinTurnsItsFaceDownAndIsRemoved)
{
    auto box = floatingBox();
    // The normal is three units long, yet the expected turn is the plain quarter about y: its
    // direction counts, not its length.
    scene()->updateDrawingPin(Vector3(10, 10, 20), Vector3(3, 0, 0), box);
    // Without facet picking the pin does nothing.
    EXPECT_FALSE(edit.rotateModelByDrawingPin());
    scene()->enableFacetPick(true);
    ASSERT_TRUE(edit.rotateModelByDrawingPin());
    ASSERT_EQ(recordedCount(), 1);
    EXPECT_NEAR(lastOrientation()->angle(), kPi / 2, 1e-5f);
    expectNear(lastOrientation()->axis(), Vector3::unitY, 1e-6f);
    EXPECT_NEAR(placed(box, Vector3(10, 10, 20)).z, 0.0f, 1e-4f);
    // Using the pin removes it, so the next call finds none and returns false.
    EXPECT_FALSE(scene()->isDrawingPinShown());
    EXPECT_FALSE(edit.rotateModelByDrawingPin()) << "no pin shown";

    // On a model with supports the pin stays and nothing turns.
    resetScene();
    auto held = supportedBox(Vector3(0, 0, 2), Vector3(10, 10, 12), true);
    scene()->addModel(held);
    scene()->updateDrawingPin(Vector3(10, 5, 6), Vector3(1, 0, 0), held);
    EXPECT_FALSE(edit.rotateModelByDrawingPin());
    EXPECT_TRUE(scene()->isDrawingPinShown());
    EXPECT_EQ(recordedCount(), 0);
}

// levelModel answers -1 when it can't level and 0 when it has recorded a command, so 0 means
// success here.
TEST_F(EditOrient, LevelModelTurnsTheBasePlaneDown)
{
    auto box = floatingBox();
    EXPECT_EQ(edit.levelModel(box), -1) << "no base plane";
    EXPECT_EQ(recordedCount(), 0);

    // A plane already facing down only drops the model.
    box->getModelMesh()->setMaxPlane(Vector3(0, 0, -1), 5.0f);
    ASSERT_EQ(edit.levelModel(box), 0);
    auto* level = dynamic_cast<graph::LevelModelCommand*>(history().frontUndoCommand());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->angle(), 0.0f);
    // With no turn the axis has no natural direction; the test expects exactly x, as for a picked
    // face that already points down.
    expectNear(level->axis(), Vector3::unitX, 0.0f);
    expectNear(level->dropOffset(), Vector3(0, 0, -5), 1e-5f);
    EXPECT_EQ(box->rotation(), zrmesh::Matrix3::identity);
    EXPECT_NEAR(box->allAABB().min.z, 0.0f, 1e-5f);

    // A normal a rounding past unit length still turns by 0, not by NaN.
    box->getModelMesh()->setMaxPlane(Vector3(0, 0, -1.0000002f), 5.0f);
    ASSERT_EQ(edit.levelModel(box), 0);
    // Fetched again, because the old pointer still names the command of the first call.
    level = dynamic_cast<graph::LevelModelCommand*>(history().frontUndoCommand());
    EXPECT_EQ(level->angle(), 0.0f);
    // A cosine just above 1 has no arccosine, and a NaN angle would spread through sine and cosine
    // into the rotation. This entry would show it.
    EXPECT_FALSE(std::isnan(box->transformedMatrix()[0][0]));

    // A side plane: the model with its supports and raft rests on z 0.
    resetScene();
    auto held = supportedBox(Vector3(0, 0, 4), Vector3(10, 20, 30), true);
    scene()->addModel(held);
    // The plane is normal · p + d = 0: y - 20 = 0 is the box's side at y = 20. Its normal +y must
    // end up pointing down.
    held->getModelMesh()->setMaxPlane(Vector3(0, 1, 0), -20.0f);
    const Matrix4 before = held->transformedMatrix();
    const Matrix4 postBefore = held->supports()[0]->transformMatrix();
    // Unlike picking a face or using the pin, levelling accepts a model with supports and carries
    // them and the raft along.
    ASSERT_EQ(edit.levelModel(held), 0);
    EXPECT_NEAR(held->allAABB().min.z, 0.0f, 1e-4f);
    expectNear(placedDirection(held, Vector3(0, 1, 0)), Vector3(0, 0, -1), 1e-5f);
    ASSERT_TRUE(edit.undo());
    EXPECT_LT(maxDifference(held->transformedMatrix(), before), 1e-5f);
    EXPECT_LT(maxDifference(held->supports()[0]->transformMatrix(), postBefore), 1e-4f);
}

// Each bored model turns its bore down about its full box and stands on
// the platform; a model with supports stays; undo brings models, holes and
// raft back.
TEST_F(EditOrient, OrientByHoleTurnsBoresDown)
{
    EXPECT_FALSE(edit.orientModelByHole()) << "empty scene";

    auto bored = floatingBox();
    // The box now spans x 30 to 40 and z 7 to 37, so the hole drilled below at (40, 10, 20) sits
    // on its +x side.
    bored->translate(Vector3(30, 0, 2));
    // A mesh counts as bored once it has hole faces. The axis set next is in the mesh's own
    // coordinates.
    bored->getModelMesh()->m_holeFaces.insert(0);
    bored->getModelMesh()->m_holeAxis = Vector3(1, 0, 0);
    auto hole = drill(bored, Vector3(40, 10, 20), Vector3(1, 0, 0));
    auto raft = std::make_shared<graph::SupportRaft>();
    raft->makeRaft(graph::RAFT_RECTANGLE, bored, 1.0f, 0.5f);
    // A raft without supports doesn't keep the model from being turned; it has to follow the turn
    // and the undo.
    bored->setSupportRaft(raft);
    // Has no hole faces and so must stay where it is, while the model below has a bore but also
    // supports, and must stay for that reason.
    auto plain = floatingBox();
    auto held = supportedBox(Vector3(-40, 0, 2), Vector3(-30, 10, 12), false);
    held->getModelMesh()->m_holeFaces.insert(0);
    held->getModelMesh()->m_holeAxis = Vector3(1, 0, 0);
    // floatingBox adds its model to the scene, supportedBox doesn't.
    scene()->addModel(held);

    const Matrix4 boredBefore = bored->transformedMatrix();
    const Matrix4 holeBefore = hole->transformedMatrix();
    const Matrix4 raftBefore = raft->transformMatrix();
    const Matrix4 plainBefore = plain->transformedMatrix();
    const Matrix4 heldBefore = held->transformedMatrix();
    // Taken before the turn and with the raft included, since the full box gives the pivot.
    const Vector3 centre = bored->allAABB().getCenter();

    ASSERT_TRUE(edit.orientModelByHole());
    ASSERT_EQ(recordedCount(), 1);
    expectNear(placedDirection(bored, Vector3(1, 0, 0)), Vector3(0, 0, -1), 1e-5f);
    EXPECT_NEAR(bored->allAABB().min.z, 0.0f, 1e-4f);
    // Only x is compared, because the drop to the platform changes the height of the centre.
    EXPECT_NEAR(bored->allAABB().getCenter().x, centre.x, 1e-3f) << "turned about its full box";
    EXPECT_GT(maxDifference(hole->transformedMatrix(), holeBefore), 1.0f) << "the hole turns with it";
    EXPECT_EQ(plain->transformedMatrix(), plainBefore);
    EXPECT_EQ(held->transformedMatrix(), heldBefore);

    ASSERT_TRUE(edit.undo());
    // The model's own matrix must come back exactly; its hole and raft may differ by rounding.
    EXPECT_EQ(bored->transformedMatrix(), boredBefore);
    EXPECT_LT(maxDifference(hole->transformedMatrix(), holeBefore), 1e-4f);
    EXPECT_LT(maxDifference(raft->transformMatrix(), raftBefore), 1e-4f);
    ASSERT_TRUE(edit.redo());
    expectNear(placedDirection(bored, Vector3(1, 0, 0)), Vector3(0, 0, -1), 1e-5f);
}

// A copy carries its earlier turns in its initial matrix: the bore's
// direction in the scene counts, not that of the editing matrix alone.
TEST_F(EditOrient, OrientByHoleReadsTheWholePlacement)
{
    auto copy = floatingBox();
    zrmesh::Matrix3 quarter;
    quarter.fromAngleAxis(Vector3::unitZ, kPi / 2);
    // The quarter turn about z makes the mesh's x axis point along the scene's y. Reading the bore
    // as x would turn the copy about y, which leaves a bore along y level instead of facing down.
    copy->setInitMatrix(Matrix4(quarter));
    copy->getModelMesh()->m_holeFaces.insert(0);
    copy->getModelMesh()->m_holeAxis = Vector3(1, 0, 0);
    ASSERT_TRUE(edit.orientModelByHole());
    expectNear(placedDirection(copy, Vector3(1, 0, 0)), Vector3(0, 0, -1), 1e-5f);
    EXPECT_NEAR(copy->allAABB().min.z, 0.0f, 1e-4f);
}

TEST_F(EditOrient, GizmoChoicesAndHoverPassThrough)
{
    graph::ModelManipulation& gizmo = edit.modelManipulation();
    edit.setEnableCircle(true);
    edit.setIsSnap(true);
    EXPECT_TRUE(gizmo.isSnap());
    // Enabling the circle only allows it; it isn't shown yet.
    EXPECT_FALSE(gizmo.isRotateCircleShown());
    edit.setIsSnap(false);
    EXPECT_FALSE(gizmo.isSnap());
    edit.setEnableCircle(false);
    EXPECT_FALSE(gizmo.isCircleEnabled());
    EXPECT_FALSE(gizmo.isRotateCircleShown());

    auto box = floatingBox();
    picks()->setHoverObject(box);
    // Bit 0 of the status marks the hovered model. Resetting the hover has to clear this bit as
    // well as the picker's pointer, or the model would stay marked.
    EXPECT_EQ(box->status() & 1, 1);
    edit.resetHoverObject();
    EXPECT_EQ(picks()->hoverObject(), nullptr);
    EXPECT_EQ(box->status() & 1, 0);
}

} // namespace
