// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "EditTopView.h"
#include "EditManagerImpl.h"
#include "SceneManagerImpl.h"
#include "draw_Target.h"
#include "graph/MoveCommand.h"

using namespace edittest;
using zrmesh::Vector2;

namespace {

class EditDrag : public TopViewTest {
};

} // namespace

// The first movement starts the drag at the press point; the end records
// one move, which undoes in one step.
TEST_F(EditDrag, TheFirstMovementStartsTheDragAtThePress)
{
    // The box's left face at x = -5 is what the aabb check further down measures the drag from.
    auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(-5, -5, 0), Vector3(5, 5, 10)));
    scene()->addModel(model);
    picks()->addModel(model);
    edit.setDraggingMode(graph::DRAGGING_TRANSLATE);
    const Vector2 press = window(Vector3::zero);
    const int x = int(press.x), y = int(press.y);

    edit.beginDragPickedModel(x, y);
    // A drag call at the press pixel itself is no movement, so nothing starts yet.
    edit.dragPickedModel(x, y, false);
    EXPECT_FALSE(edit.isDragStarted());
    edit.dragPickedModel(x + 40, y, false);
    EXPECT_TRUE(edit.isDragStarted());
    // The expected shift is the distance on the z = 0 plane between the points under the two
    // pixels, 40 apart in x.
    const float moved = scene()->getPointOnXYPlane(Vector2(float(x + 40), float(y)), 0.0f, true).point.x -
                        scene()->getPointOnXYPlane(press, 0.0f, true).point.x;
    // Without a real shift, the check below would pass for a model that had stayed where it was.
    ASSERT_GT(moved, 1.0f);
    EXPECT_NEAR(model->aabb().min.x, -5.0f + moved, 1e-3f);
    graph::TextInfo tx, ty, tz;
    edit.getDragTextInfo(tx, ty, tz);
    EXPECT_TRUE(tx.text.startsWith(QStringLiteral("X = ")));

    edit.endDragPickedModel();
    EXPECT_FALSE(edit.isDragStarted());
    // Fatal, because the next line looks at the front command.
    ASSERT_EQ(history().undoCount(), 1);
    EXPECT_NE(dynamic_cast<graph::MoveCommand*>(history().frontUndoCommand()), nullptr);
    ASSERT_TRUE(edit.undo());
    EXPECT_LE(maxDifference(model->transformedMatrix(), Matrix4::identity), 1e-5f);

    // Nothing picked: the drag does nothing.
    picks()->reset();
    // The same pixels and the same model, still in the scene: just the pick is gone. The undo
    // above took the one move out, so the count must stay at 0.
    edit.beginDragPickedModel(x, y);
    edit.dragPickedModel(x + 40, y, false);
    EXPECT_FALSE(edit.isDragStarted());
    edit.endDragPickedModel();
    EXPECT_EQ(history().undoCount(), 0);
}
