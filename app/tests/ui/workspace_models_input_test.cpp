// Mouse and wheel input of the 3D view in model editing: picking, moving
// models, the camera, the pick rectangle, "Select Base", the cut tool.
#include "ViewTest.h"

#include "flows/CutDlgMgr.h"

#include "graph/CutPlane.h"
#include "graph/CutPlaneType.h"
#include "graph/Eraser.h"
#include "graph/PickContainer.h"

#include <QFocusEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <zrmesh/Matrix3.h>
#include <zrmesh/Vector3.h>

#include <functional>
#include <string>
#include <vector>

using namespace viewtest;

namespace {

bool same(const zrmesh::Vector3& a, const zrmesh::Vector3& b, float tolerance = 1e-4f)
{
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
}

bool same(const zrmesh::Matrix3& a, const zrmesh::Matrix3& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a[r][c] - b[r][c]) > 1e-5f)
                return false;
    return true;
}

bool same(const zrmesh::Matrix4& a, const zrmesh::Matrix4& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(a[r][c] - b[r][c]) > 1e-5f)
                return false;
    return true;
}

// What a row of input changes: the selection, the cube, the camera.
struct Seen {
    int picked = 0;
    zrmesh::Vector3 cubeMin;
    zrmesh::Vector3 panned; // the scene's translation
    zrmesh::Matrix4 turned; // the scene's rotation
};

Seen look(const graph::ModelPtr& cube)
{
    return {gm().getPickedModelCnt(), cube->aabb().min, scene()->translation(), scene()->rotation()};
}

// Empties the scene and puts the camera home.
void clearScene()
{
    graph::ModelPtrs models;
    gm().getModelList(models);
    if (!models.empty())
        gm().deleteModelList(models);
    gm().clearUndoStack();
    gm().setHomeView();
}

} // namespace

// The scene rectangle follows the viewport, and positions reach the scene
// library from the bottom left: a cube in the upper half is picked by a
// click on it, not by one at the mirrored height.
VIEW_TEST(GraphicsView, ScenePositionsCountFromTheBottom)
{
    EXPECT_EQ(gscene()->sceneRect(), QRectF(0, 0, 800, 600));
    const int* vp = scene()->viewport();
    EXPECT_EQ((std::vector<int>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<int>{0, 0, 800, 600}));
    EXPECT_EQ(gscene()->getGLPos({10, 20}), QPointF(10, 580));

    view()->resize(640, 480);
    ASSERT_TRUE(waitFor([&] { return viewport()->size() == QSize(640, 480); }));
    EXPECT_EQ(gscene()->sceneRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(scene()->viewport()[2], 640);
    EXPECT_EQ(scene()->viewport()[3], 480);
    view()->resize(800, 600);
    ASSERT_TRUE(waitFor([&] { return scene()->viewport()[3] == 600; }));

    // High above the platform: the upper half of the view.
    auto cube = box(10, -5, -5, "high");
    cube->translate(zrmesh::Vector3(0, 0, 120));
    addModels({cube});
    gm().clearPickedModel();
    frame();
    const QPoint p = screenPos(cube);
    ASSERT_LT(p.y(), 250) << "the case needs the cube well inside the upper half";
    click({p.x(), 600 - p.y()});
    EXPECT_EQ(gm().getPickedModelCnt(), 0) << "nothing at the mirrored height";
    click(p);
    EXPECT_EQ(gm().getPickedModelCnt(), 1);
}

TEST(GraphicsView, DistIsEuclidean)
{
    EXPECT_FLOAT_EQ(GraphicsView::dist({0, 0}, {3, 4}), 5.0f);
    EXPECT_FLOAT_EQ(GraphicsView::dist({3, 4}, {0, 0}), 5.0f);
    EXPECT_FLOAT_EQ(GraphicsView::dist({-1, 2}, {-1, 2}), 0.0f);
    EXPECT_FLOAT_EQ(GraphicsView::dist({0.5, 0}, {0, 1.2}), 1.3f);
}

// One table of model-editing input: each row starts with one picked cube on
// the platform, the camera at home and the task thread idle.
VIEW_TEST(SceneInput, ModelEditing)
{
    const QPoint empty(120, 520); // on no model, frame face or ring
    struct Row {
        std::string name;
        std::function<void(ViewChildCase&, const QPoint& cube)> input;
        std::function<void(const Seen& before, const Seen& after)> expect;
    };
    auto pickedCnt = [](int n) {
        return [n](const Seen&, const Seen& after) { EXPECT_EQ(after.picked, n); };
    };
    const std::vector<Row> rows = {
        {"a click on empty space clears the selection", [&](auto& t, auto) { t.click(empty); }, pickedCnt(0)},
        {"a one-pixel move between press and release keeps it",
         [&](auto& t, auto) {
             t.press(empty);
             t.moveTo(empty + QPoint(1, 0), Qt::LeftButton);
             t.release(empty + QPoint(1, 0));
         },
         pickedCnt(1)},
        {"Control keeps it", [&](auto& t, auto) { t.click(empty, Qt::LeftButton, Qt::ControlModifier); },
         pickedCnt(1)},
        {"Control and Shift together are no Control",
         [&](auto& t, auto) { t.click(empty, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier); },
         pickedCnt(0)},
        {"a drag of the picked cube moves it across the platform",
         [&](auto& t, const QPoint& c) { t.drag(c, c + QPoint(80, 0)); },
         [](const Seen& b, const Seen& a) {
             EXPECT_GT(std::abs(a.cubeMin.x - b.cubeMin.x) + std::abs(a.cubeMin.y - b.cubeMin.y), 5.0f);
             EXPECT_NEAR(a.cubeMin.z, b.cubeMin.z, 1e-4f);
             EXPECT_TRUE(same(a.panned, b.panned) && same(a.turned, b.turned)) << "the camera stays";
         }},
        {"with Shift it goes up",
         [&](auto& t, const QPoint& c) { t.drag(c, c - QPoint(0, 80), Qt::LeftButton, Qt::ShiftModifier); },
         [](const Seen& b, const Seen& a) {
             EXPECT_GT(a.cubeMin.z, b.cubeMin.z + 5.0f);
             EXPECT_NEAR(a.cubeMin.x, b.cubeMin.x, 1e-3f);
             EXPECT_NEAR(a.cubeMin.y, b.cubeMin.y, 1e-3f);
         }},
        {"a left drag on empty space pans", [&](auto& t, auto) { t.drag(empty, empty + QPoint(60, -40)); },
         [](const Seen& b, const Seen& a) {
             EXPECT_FALSE(same(a.panned, b.panned));
             EXPECT_TRUE(same(a.turned, b.turned));
             EXPECT_TRUE(same(a.cubeMin, b.cubeMin));
             EXPECT_EQ(a.picked, 1) << "a drag is no click";
         }},
        {"with Shift it orbits",
         [&](auto& t, auto) { t.drag(empty, empty + QPoint(60, -40), Qt::LeftButton, Qt::ShiftModifier); },
         [](const Seen& b, const Seen& a) {
             EXPECT_FALSE(same(a.turned, b.turned));
             EXPECT_TRUE(same(a.cubeMin, b.cubeMin));
         }},
        {"the right button orbits, also from the cube",
         [&](auto& t, const QPoint& c) { t.drag(c, c + QPoint(60, 30), Qt::RightButton); },
         [](const Seen& b, const Seen& a) {
             EXPECT_FALSE(same(a.turned, b.turned));
             EXPECT_TRUE(same(a.cubeMin, b.cubeMin));
         }},
        {"Shift with the right button pans",
         [&](auto& t, auto) { t.drag(empty, empty + QPoint(60, 30), Qt::RightButton, Qt::ShiftModifier); },
         [](const Seen& b, const Seen& a) {
             EXPECT_FALSE(same(a.panned, b.panned));
             EXPECT_TRUE(same(a.turned, b.turned));
         }},
        {"the middle button pans, also from the cube",
         [&](auto& t, const QPoint& c) { t.drag(c, c + QPoint(60, 30), Qt::MiddleButton); },
         [](const Seen& b, const Seen& a) {
             EXPECT_FALSE(same(a.panned, b.panned));
             EXPECT_TRUE(same(a.turned, b.turned));
             EXPECT_TRUE(same(a.cubeMin, b.cubeMin));
         }},
        {"while a task runs no model moves",
         [&](auto& t, const QPoint& c) {
             BusyScope busy;
             t.drag(c, c + QPoint(80, 0));
         },
         [](const Seen& b, const Seen& a) {
             EXPECT_TRUE(same(a.cubeMin, b.cubeMin));
             EXPECT_TRUE(same(a.panned, b.panned) && same(a.turned, b.turned));
         }},
        {"but the camera does",
         [&](auto& t, const QPoint& c) {
             BusyScope busy;
             t.drag(c, c + QPoint(60, 30), Qt::RightButton);
             t.drag(empty, empty + QPoint(60, 30));
         },
         [](const Seen& b, const Seen& a) {
             EXPECT_FALSE(same(a.turned, b.turned));
             EXPECT_FALSE(same(a.panned, b.panned));
             EXPECT_TRUE(same(a.cubeMin, b.cubeMin));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearScene();
        auto cube = box(10, -5, -5, "cube");
        addModels({cube});
        gm().pickAll();
        frame();
        ASSERT_EQ(gm().getPickedModelCnt(), 1);
        const QPoint c = screenPos(cube);
        const Seen before = look(cube);
        row.input(*this, c);
        row.expect(before, look(cube));
        EXPECT_FALSE(gscene()->painter().isDrawingPickRect());
        EXPECT_FALSE(gscene()->painter().isDrawingCutLine());
    }
}

// Later steps of a Shift drag go up and down only while the picked models
// carry no supports; the first step follows Shift either way (a vertical
// drag's first step only takes its start height: nothing moves).
VIEW_TEST(SceneInput, ShiftDragLiftsOnlyWithoutSupports)
{
    // A support needs room below its point.
    auto cube = box(10, -5, -5, "cube");
    cube->translate(zrmesh::Vector3(0, 0, 5));
    addModels({cube});
    frame();
    auto shiftDrag = [&](const QPoint& from, int steps) {
        press(from, Qt::LeftButton, Qt::ShiftModifier);
        std::vector<zrmesh::Vector3> seen{cube->aabb().min};
        for (int i = 1; i <= steps; ++i) {
            moveTo(from - QPoint(0, 30 * i), Qt::LeftButton, Qt::ShiftModifier);
            seen.push_back(cube->aabb().min);
        }
        release(from - QPoint(0, 30 * steps), Qt::LeftButton, Qt::ShiftModifier);
        return seen;
    };
    gm().pickAll();
    std::vector<zrmesh::Vector3> seen = shiftDrag(screenPos(cube), 3);
    EXPECT_TRUE(same(seen[1], seen[0])) << "the first step: vertical";
    EXPECT_GT(seen[3].z, seen[0].z + 2.0f) << "then up";
    EXPECT_NEAR(seen[3].x, seen[0].x, 1e-3f);
    EXPECT_NEAR(seen[3].y, seen[0].y, 1e-3f);
    gm().undoEdit();
    ASSERT_TRUE(same(cube->aabb().min, seen[0]));

    enterSupportEditing();
    const QPoint below = fromBelow(cube);
    ASSERT_TRUE(gm().addSupport(below.x(), 600 - below.y(), GraphicsScene::getSupportParam(), false));
    ui().setUiMode(UiModeModels, nullptr);
    gm().setHomeView();
    frame();
    ASSERT_GT(cube->supports().size(), 0u);
    gm().pickAll();
    ASSERT_GT(gm().getPickedModelSupportCnt(), 0);
    seen = shiftDrag(screenPos(cube), 3);
    EXPECT_TRUE(same(seen[1], seen[0])) << "the first step follows Shift with supports too";
    EXPECT_NEAR(seen[3].z, seen[0].z, 1e-3f) << "later steps keep the height";
    EXPECT_GT(std::abs(seen[3].x - seen[0].x) + std::abs(seen[3].y - seen[0].y), 2.0f) << "and go across";
}

// "Select Base": a click on a facet of the picked cube lays it on that facet;
// pressing, moving and releasing on it does not, nor does it move the cube.
VIEW_TEST(SceneInput, SelectBaseLaysTheCubeOnTheClickedFacet)
{
    auto cube = box(10, -5, -5, "cube");
    addModels({cube});
    frame();
    ui().setModelRotateMode(ModelRotateSelectBase, nullptr);
    const QPoint c = screenPos(cube);
    const zrmesh::Matrix3 upright = cube->rotation();
    const zrmesh::Vector3 place = cube->aabb().min;

    press(c);
    moveTo(c + QPoint(1, 0), Qt::LeftButton);
    moveTo(c + QPoint(40, 0), Qt::LeftButton);
    release(c + QPoint(40, 0));
    EXPECT_TRUE(same(cube->rotation(), upright)) << "a drag lays nothing down";
    EXPECT_TRUE(same(cube->aabb().min, place)) << "nor moves it";

    moveTo(c);
    click(c);
    EXPECT_FALSE(same(cube->rotation(), upright));
    EXPECT_NEAR(cube->aabb().min.z, 0.0f, 1e-3f) << "on the platform";
}

// A Control drag draws the pick rectangle from the press point and picks
// the cubes inside it on release.
VIEW_TEST(SceneInput, ControlDragPicksInsideTheRectangle)
{
    auto left = box(10, -40, -5, "left");
    auto right = box(10, 30, -5, "right");
    addModels({left, right});
    gm().clearPickedModel();
    frame();
    const QPoint a = screenPos(left);
    const QPoint b = screenPos(right);
    ASSERT_LT(a.x() + 30, b.x());
    const QPoint from(a.x() - 40, std::min(a.y(), b.y()) - 40);
    const QPoint to(b.x() + 40, std::max(a.y(), b.y()) + 40);

    press(from, Qt::LeftButton, Qt::ControlModifier);
    moveTo(from + QPoint(10, 10), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(gscene()->painter().isDrawingPickRect());
    EXPECT_EQ(gscene()->painter().pickRectStartPos(), gscene()->getGLPos(from)) << "from the press point";
    moveTo(to, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(gscene()->painter().pickRectEndPos(), gscene()->getGLPos(to));
    release(to, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(gscene()->painter().isDrawingPickRect());
    EXPECT_EQ(gm().getPickedModelCnt(), 2);

    gm().clearPickedModel();
    drag(from, QPoint((a.x() + b.x()) / 2, to.y()), Qt::LeftButton, Qt::ControlModifier);
    graph::ModelPtrs picked;
    gm().getPickedModelList(picked);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front(), left);
}

// The wheel zooms about the cursor by 1.1 per notch and never scrolls.
VIEW_TEST(SceneInput, WheelScalesTheScene)
{
    auto wheel = [&](int delta) {
        const QPoint at(400, 300);
        QWheelEvent e(QPointF(at), QPointF(viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &e);
        return e.isAccepted();
    };
    struct Case {
        int delta;
        float factor;
    };
    for (const Case& c : std::vector<Case>{{120, 1.1f}, {-240, 0.8264463f}, {60, 1.0488088f}}) {
        SCOPED_TRACE(c.delta);
        const float before = scene()->scaleFactor();
        EXPECT_TRUE(wheel(c.delta));
        EXPECT_NEAR(scene()->scaleFactor() / before, c.factor, 1e-4f);
    }
    EXPECT_EQ(view()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view()->mapToScene(0, 0), QPointF(0, 0)) << "the view never scrolls";
}

// The cut tool with "Draw With Mouse": a left drag over a picked model
// draws the cut line and its release adds the plane; a click adds none;
// without a picked model a left drag does nothing but the other buttons
// still move the camera.
VIEW_TEST(SceneInput, CutToolDrawsThePlaneWithTheMouse)
{
    auto cube = box(10, -5, -5, "cube");
    addModels({cube});
    gm().pickAll();
    frame();
    ui().setModelEditMode(ModelEditCut, nullptr);
    ui().setModelCutMode(ModelCutPlane, nullptr);
    ui().setModelCutDir(ModelCutDraw, nullptr);
    CutDlgMgr& cut = *Singleton<CutDlgMgr>::instance();
    const QPoint c = screenPos(cube);
    const QPoint from = c + QPoint(-80, -60), to = c + QPoint(80, 60);

    click(from);
    EXPECT_FALSE(cut.isReadyDrawPlane());
    EXPECT_EQ(scene()->cutPlane(), nullptr) << "a click adds no plane";
    EXPECT_EQ(gm().getPickedModelCnt(), 0) << "but empties the selection";
    gm().pickAll();

    press(from);
    moveTo(from + (to - from) / 2, Qt::LeftButton);
    EXPECT_TRUE(gscene()->painter().isDrawingCutLine());
    EXPECT_EQ(gscene()->painter().cutLineStartPos(), gscene()->getGLPos(from));
    moveTo(to, Qt::LeftButton);
    release(to);
    EXPECT_FALSE(gscene()->painter().isDrawingCutLine());
    EXPECT_TRUE(cut.isReadyDrawPlane());
    EXPECT_NE(scene()->cutPlane(), nullptr);

    cut.resetCutPlane();
    gm().clearPickedModel();
    ASSERT_EQ(gm().getPickedModelCnt(), 0);
    const Seen before = look(cube);
    drag(from, to);
    EXPECT_FALSE(cut.isReadyDrawPlane());
    EXPECT_EQ(scene()->cutPlane(), nullptr);
    Seen after = look(cube);
    EXPECT_TRUE(same(after.panned, before.panned) && same(after.turned, before.turned))
        << "the left button moves no camera in the cut tool";
    drag(from, to, Qt::RightButton);
    drag(from, to, Qt::MiddleButton);
    after = look(cube);
    EXPECT_FALSE(same(after.turned, before.turned));
    EXPECT_FALSE(same(after.panned, before.panned));
}

// Losing the focus ends a drawn line or rectangle without its action.
VIEW_TEST(SceneInput, FocusOutDropsLineAndRectangle)
{
    auto cube = box(10, -5, -5, "cube");
    addModels({cube});
    gm().pickAll();
    frame();
    const QPoint c = screenPos(cube);
    auto focusOut = [&] {
        QFocusEvent e(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(gscene(), &e);
    };

    ui().setModelEditMode(ModelEditCut, nullptr);
    press(c + QPoint(-80, -60));
    moveTo(c + QPoint(80, 60), Qt::LeftButton);
    ASSERT_TRUE(gscene()->painter().isDrawingCutLine());
    focusOut();
    EXPECT_FALSE(gscene()->painter().isDrawingCutLine());
    release(c + QPoint(80, 60));
    EXPECT_FALSE(Singleton<CutDlgMgr>::instance()->isReadyDrawPlane());
    EXPECT_EQ(scene()->cutPlane(), nullptr);

    ui().setModelEditMode(ModelEditNone, nullptr);
    gm().clearPickedModel();
    press(c + QPoint(-60, -60), Qt::LeftButton, Qt::ControlModifier);
    moveTo(c + QPoint(60, 60), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(gscene()->painter().isDrawingPickRect());
    focusOut();
    EXPECT_FALSE(gscene()->painter().isDrawingPickRect());
    release(c + QPoint(60, 60), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(gm().getPickedModelCnt(), 0) << "nothing picked";

    // A model drag ends: its read-outs go.
    click(c);
    press(c);
    moveTo(c + QPoint(40, 0), Qt::LeftButton);
    QVector<graph::TextInfo> texts;
    gm().getDragText(texts);
    EXPECT_FALSE(texts.isEmpty()) << "a drag runs";
    focusOut();
    texts.clear();
    gm().getDragText(texts);
    EXPECT_TRUE(texts.isEmpty());
    release(c + QPoint(40, 0));
}

// A double click on a face of the platform frame looks at it from scratch
// in every UI mode; on a model it keeps the view.
VIEW_TEST(SceneInput, DoubleClickLooksAtTheFrameFace)
{
    const QPoint centre(400, 300); // the back face, seen from the front
    for (const UiMode mode : {UiModeModels, UiModeSupports, UiModeHoles, UiModeLabels, UiModeModels}) {
        SCOPED_TRACE(int(mode));
        ui().setUiMode(mode, nullptr);
        gm().setFrontView();
        gm().mouseScale(centre.x(), centre.y(), 2.0f);
        frame();
        ASSERT_NEAR(scene()->scaleFactor(), 2.0f, 1e-4f);
        doubleClick(centre);
        EXPECT_NEAR(scene()->scaleFactor(), 1.0f, 1e-4f);
    }

    // On a model: its press picks it and the view stays.
    auto cube = box(10, -5, -5, "cube");
    addModels({cube});
    gm().setFrontView();
    gm().mouseScale(centre.x(), centre.y(), 2.0f);
    frame();
    doubleClick(screenPos(cube));
    EXPECT_NEAR(scene()->scaleFactor(), 2.0f, 1e-4f) << "a double click on a model keeps the view";
    EXPECT_EQ(gm().getPickedModelCnt(), 1);
}

namespace {

// Where a scene point is on the viewport (from the top left).
QPoint onViewport(const zrmesh::Vector3& p)
{
    const zrmesh::Vector3 w = scene()->sceneToViewport(p);
    return {int(w.x), 600 - int(w.y)};
}

} // namespace

// In the cut tool a press on the cut plane drags it and one on the eraser
// drags the eraser; the loss of focus ends either drag. The plane is no
// model: a press on it finds none, yet keeps the selection.
VIEW_TEST(SceneInput, CutPlaneAndEraserDrags)
{
    auto cube = box(20, -10, -10, "cube");
    addModels({cube});
    gm().pickAll();
    ui().setModelEditMode(ModelEditCut, nullptr);
    ui().setModelCutMode(ModelCutPlane, nullptr);
    ui().setModelCutDir(ModelCutX, nullptr);
    gm().addCutPlane(graph::CPT_AXIS_X);
    frame();
    auto focusOut = [&] {
        QFocusEvent e(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(gscene(), &e);
    };

    // On the disc in front of the cube.
    const QPoint onPlane = onViewport(zrmesh::Vector3(0, -16, 10));
    const float start = gm().getCutPlaneDist();
    press(onPlane);
    moveTo(onPlane + QPoint(20, 0), Qt::LeftButton);
    moveTo(onPlane + QPoint(40, 0), Qt::LeftButton);
    const float dragged = gm().getCutPlaneDist();
    EXPECT_GT(std::abs(dragged - start), 2.0f) << "the plane follows";
    focusOut();
    const Seen before = look(cube);
    moveTo(onPlane + QPoint(80, 0), Qt::LeftButton);
    release(onPlane + QPoint(80, 0));
    EXPECT_FLOAT_EQ(gm().getCutPlaneDist(), dragged) << "no drag after the focus went";
    EXPECT_TRUE(same(look(cube).turned, before.turned) && same(look(cube).panned, before.panned))
        << "nor does the camera move in the cut tool";
    const QPoint onMovedPlane = onViewport(zrmesh::Vector3(dragged, -16, 10));
    click(onMovedPlane);
    EXPECT_EQ(gm().getPickedModelCnt(), 1) << "a click on the plane keeps the models it cuts";
    EXPECT_TRUE(scene()->cutPlane()->isPicked());

    ui().setModelCutMode(ModelCutEraser, nullptr);
    graph::EraserParam eraser;
    eraser.shape = 0;
    eraser.size = 6;
    eraser.height = 6;
    gm().showEraser(eraser);
    ASSERT_TRUE(scene()->eraser());
    frame();
    const zrmesh::Vector3 at = scene()->eraser()->position();
    const QPoint onEraser = onViewport(at);
    press(onEraser);
    moveTo(onEraser + QPoint(20, 0), Qt::LeftButton);
    moveTo(onEraser + QPoint(40, 0), Qt::LeftButton);
    const zrmesh::Vector3 moved = scene()->eraser()->position();
    EXPECT_GT((moved - at).length(), 2.0f) << "the eraser follows";
    EXPECT_NEAR(moved.z, at.z, 1e-4f) << "across, at its height";
    focusOut();
    moveTo(onEraser + QPoint(80, 0), Qt::LeftButton);
    release(onEraser + QPoint(80, 0));
    EXPECT_TRUE(same(scene()->eraser()->position(), moved)) << "no drag after the focus went";
    EXPECT_EQ(gm().getPickedModelCnt(), 1) << "a drag picks nothing off";
}

// Hovering in model editing marks the model under the cursor without
// picking it; the cut plane tool leaves the mark alone.
VIEW_TEST(SceneInput, HoverMarksTheModelUnderTheCursor)
{
    auto cube = box(10, -5, -5, "cube");
    addModels({cube});
    gm().clearPickedModel();
    frame();
    graph::PickContainer* picks = graph::Singleton<graph::PickContainer>::instance();
    const QPoint c = screenPos(cube);
    moveTo(c);
    EXPECT_EQ(picks->hoverObject(), cube);
    EXPECT_EQ(gm().getPickedModelCnt(), 0) << "a hover picks nothing";
    moveTo(QPoint(120, 520));
    EXPECT_FALSE(picks->hoverObject());

    ui().setModelEditMode(ModelEditCut, nullptr);
    ui().setModelCutMode(ModelCutPlane, nullptr);
    moveTo(c);
    EXPECT_FALSE(picks->hoverObject());
}
