// The 3D view outside plain model editing: support editing, drain holes and
// labels by hand, the right-click windows, files dropped on the view, and a
// frame that runs out of memory.
#include "FlowTest.h"
#include "MsgAnswers.h"
#include "ViewTest.h"

#include "back/ConfigMgr.h"

#include "graph/MeshModel.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <new>

using namespace viewtest;

namespace {

// A cube high enough for supports below it, in support editing, seen from
// below; where its box centre is on the viewport.
QPoint supportEditingOnRaisedCube(ViewChildCase& t, graph::ModelPtr& cube)
{
    cube = box(10, -5, -5, "cube");
    cube->translate(zrmesh::Vector3(0, 0, 5));
    addModels({cube});
    t.frame();
    t.enterSupportEditing();
    return t.fromBelow(cube);
}

void sendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent e(type, key, modifiers);
    QApplication::sendEvent(to, &e);
}

} // namespace

// A click on a model adds a support, a click on it removes it, a click
// beside every model clears the support selection; Control + click toggles
// the support under the cursor; a busy task thread takes no press.
VIEW_TEST(SceneInput, SupportEditingClicks)
{
    graph::ModelPtr cube;
    const QPoint p = supportEditingOnRaisedCube(*this, cube);
    const QPoint beside(120, 520);
    ASSERT_TRUE(cube->supports().empty());

    click(p);
    ASSERT_EQ(cube->supports().size(), 1u) << "added where the cursor is on the model";
    click(p);
    EXPECT_TRUE(cube->supports().empty()) << "removed by a click on it";

    click(p);
    ASSERT_EQ(cube->supports().size(), 1u);
    click(p, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(gm().getPickedSupportCnt(), 1) << "Control + click picks the support";
    click(p, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(gm().getPickedSupportCnt(), 0) << "and picks it off again";
    EXPECT_EQ(cube->supports().size(), 1u) << "without adding or removing one";

    // A Control drag from beside the supports picks by rectangle and
    // leaves the press's hit clear: a click beside empties the selection.
    drag(p - QPoint(40, 40), p + QPoint(40, 40), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(gm().getPickedSupportCnt(), 1);
    click(beside);
    EXPECT_EQ(gm().getPickedSupportCnt(), 0) << "a click beside clears the selection";
    EXPECT_EQ(cube->supports().size(), 1u);

    {
        BusyScope busy;
        click(p);
        EXPECT_EQ(cube->supports().size(), 1u) << "no press while a task runs";
        moveTo(p + QPoint(0, 10));
        EXPECT_FALSE(scene()->getPreviewSupport()) << "nor a preview";
    }
}

// Hovering a model shows where a click would add a support; Control takes
// the preview away at once, as does hovering a support.
VIEW_TEST(SceneInput, SupportPreviewFollowsTheCursor)
{
    graph::ModelPtr cube;
    const QPoint p = supportEditingOnRaisedCube(*this, cube);
    moveTo(p + QPoint(0, 10));
    EXPECT_TRUE(scene()->getPreviewSupport()) << "a preview on the model";
    sendKey(view(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(scene()->getPreviewSupport()) << "Control removes it";
    moveTo(p + QPoint(0, 12), Qt::NoButton, Qt::ControlModifier);
    EXPECT_FALSE(scene()->getPreviewSupport()) << "and none follows with Control held";
    sendKey(view(), QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);

    moveTo(p + QPoint(0, 10));
    ASSERT_TRUE(scene()->getPreviewSupport());
    click(p + QPoint(0, 10));
    ASSERT_EQ(cube->supports().size(), 1u);
    moveTo(p + QPoint(0, 10));
    EXPECT_FALSE(scene()->getPreviewSupport()) << "none over a support";
}

// A right click opens the support dialog on a support and, in model
// editing, the model menu only on a picked model and while no task runs.
VIEW_TEST(SceneInput, RightClickWindows)
{
    graph::ModelPtr cube;
    const QPoint p = supportEditingOnRaisedCube(*this, cube);
    click(p);
    ASSERT_EQ(cube->supports().size(), 1u);
    int pickedAtDialog = -1;
    RunCounter runs([&] { pickedAtDialog = gm().getPickedSupportCnt(); });
    click(QPoint(120, 520), Qt::RightButton);
    EXPECT_EQ(runs.dialogRuns, 0) << "nothing beside the models";
    click(p, Qt::RightButton);
    EXPECT_EQ(runs.dialogRuns, 1);
    EXPECT_EQ(pickedAtDialog, 1) << "for the support clicked";
    EXPECT_EQ(runs.menuRuns, 0);

    ui().setUiMode(UiModeModels, nullptr);
    gm().setHomeView();
    gm().clearPickedModel();
    frame();
    const QPoint c = screenPos(cube);
    click(c, Qt::RightButton);
    EXPECT_EQ(runs.menuRuns, 0) << "a model not picked opens nothing";
    gm().pickAll();
    {
        BusyScope busy;
        click(c, Qt::RightButton);
        EXPECT_EQ(runs.menuRuns, 0) << "nor while a task runs";
    }
    click(c, Qt::RightButton);
    EXPECT_EQ(runs.menuRuns, 1);
    EXPECT_EQ(runs.dialogRuns, 1);
    const zrmesh::Matrix4 turned = scene()->rotation();
    drag(c, c + QPoint(40, 0), Qt::RightButton);
    EXPECT_EQ(runs.menuRuns, 1) << "a right drag turns the view and opens nothing";
    EXPECT_NE(scene()->rotation()[0][0], turned[0][0]);
}

// In add mode a preview hole follows the cursor and a click drills one; in
// delete mode a click on it removes it.
VIEW_TEST(SceneInput, DrainHoles)
{
    CfgMakeHole& cfg = Singleton<ConfigMgr>::instance()->makeHole;
    cfg.holeShape = 0;
    cfg.holeSize = 2.0;
    cfg.holeBottomSize = 2.0;
    cfg.holeDepth = 2.0;
    cfg.holeDirection = 0;
    auto cube = box(20, -10, -10, "cube");
    addModels({cube});
    frame();
    ui().setUiMode(UiModeHoles, nullptr);
    ui().setMakeHoleMode(MakeHoleAdd, nullptr);
    frame();
    const QPoint c = screenPos(cube);

    moveTo(c);
    ASSERT_TRUE(scene()->previewHole()) << "a preview on the model";
    const zrmesh::Vector3 first = scene()->previewHole()->position();
    moveTo(c + QPoint(15, 0));
    ASSERT_TRUE(scene()->previewHole());
    EXPECT_GT((scene()->previewHole()->position() - first).length(), 0.5f) << "it follows";
    EXPECT_EQ(gm().getHoleCnt(), 0) << "a preview is no hole";

    click(c + QPoint(15, 0));
    EXPECT_EQ(gm().getHoleCnt(), 1);
    ui().setMakeHoleMode(MakeHoleDelete, nullptr);
    EXPECT_FALSE(scene()->previewHole()) << "leaving add mode drops the preview";
    click(QPoint(120, 520));
    EXPECT_EQ(gm().getHoleCnt(), 1);
    moveTo(c + QPoint(15, 0));
    click(c + QPoint(15, 0));
    EXPECT_EQ(gm().getHoleCnt(), 0);
}

// Each left click in label placement writes one "click" line and adds one
// label where the preview stands.
VIEW_CHILD_TEST(SceneInputChild, LabelClicks)
{
    CfgFontModel& cfg = Singleton<ConfigMgr>::instance()->fontModel;
    cfg.content = "12";
    cfg.fontHeight = 3.0f;
    cfg.reliefHeight = 0.5f;
    auto cube = box(20, -10, -10, "cube");
    addModels({cube});
    ui().setUiMode(UiModeLabels, nullptr);
    gm().setFrontView();
    frame();
    const QPoint c = screenPos(cube);
    moveTo(c - QPoint(4, 0));
    ASSERT_TRUE(scene()->previewFontModel());
    EXPECT_EQ(scene()->previewFontModel()->model(), cube);
    EXPECT_TRUE(cube->fontModels().empty()) << "a preview is no label";
    std::printf("clicks start\n");
    std::fflush(stdout);
    click(c - QPoint(4, 0));
    moveTo(c + QPoint(4, 0));
    click(c + QPoint(4, 0));
    std::printf("clicks end\n");
    std::fflush(stdout);
    EXPECT_EQ(cube->fontModels().size(), 2u);
}

TEST(SceneInput, LabelClicks)
{
    StartupChild child;
    ASSERT_TRUE(runSceneChild(child, "SceneInputChild.LabelClicks"));
    const QList<QByteArray> lines = child.output().split('\n');
    const int from = lines.indexOf("clicks start");
    const int to = lines.indexOf("clicks end");
    ASSERT_TRUE(from >= 0 && to > from);
    EXPECT_EQ(lines.mid(from + 1, to - from - 1), (QList<QByteArray>{"click", "click"}));
}

// Files dragged onto the view: what the load workflow accepts may be
// dropped and loads; anything else is refused and its drop ignored.
VIEW_TEST(GraphicsView, DroppedFiles)
{
    QTemporaryDir dir;
    const QString stl = flowtest::writeBoxStl(dir.path() + "/a.stl", 10, 20, 20);
    const QString txt = dir.path() + "/notes.txt";
    ASSERT_TRUE(flowtest::writeBytes(txt, "notes"));
    const QPoint at(400, 300);
    auto mime = [](const QString& path) {
        auto* m = new QMimeData();
        m->setUrls({QUrl::fromLocalFile(path)});
        return std::unique_ptr<QMimeData>(m);
    };
    auto enter = [&](QMimeData* m) {
        QDragEnterEvent e(at, Qt::CopyAction, m, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
        return e.isAccepted();
    };
    auto drop = [&](QMimeData* m) {
        QDropEvent e(QPointF(at), Qt::CopyAction, m, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
    };
    auto leave = [&] {
        QDragLeaveEvent e;
        QApplication::sendEvent(viewport(), &e);
    };

    const auto text = mime(txt);
    EXPECT_FALSE(enter(text.get())) << "the refuse cursor";
    EXPECT_TRUE(view()->acceptedFileList().isEmpty());
    drop(text.get());

    const auto mesh = mime(stl);
    EXPECT_TRUE(enter(mesh.get()));
    EXPECT_EQ(view()->acceptedFileList(), QStringList{stl});
    leave();
    EXPECT_TRUE(view()->acceptedFileList().isEmpty()) << "leaving clears the list";
    drop(mesh.get());
    frame();
    EXPECT_EQ(gm().getModelCnt(), 0) << "nothing loads after a leave";

    {
        MsgAnswers boxes;
        BusyScope busy;
        EXPECT_TRUE(enter(mesh.get()));
        drop(mesh.get());
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].text, "Working on previous task, please wait...");
    }
    EXPECT_EQ(gm().getModelCnt(), 0);

    EXPECT_TRUE(enter(mesh.get()));
    drop(mesh.get());
    EXPECT_TRUE(waitFor([] { return gm().getModelCnt() == 1; })) << "the dropped file loads";
}

namespace {

// Runs out of memory in its first frame and cannot be drawn from then on.
class OutOfMemoryModel : public graph::MeshModel {
public:
    using MeshModel::MeshModel;
    void render(graph::ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower) override
    {
        if (!m_failed) {
            m_failed = true;
            throw std::bad_alloc();
        }
        MeshModel::render(mode, sceneBox, upper, lower);
    }
    bool isUnrenderable() const override { return m_failed; }

private:
    bool m_failed = false;
};

} // namespace

// A frame that runs out of memory loses the models that cannot be drawn
// and shows one box after the paint; the frames after it draw the rest.
VIEW_TEST(GraphicsView, OutOfMemoryInAFrame)
{
    MsgAnswers boxes;
    auto good = box(10, -30, -5, "good");
    auto mesh = std::static_pointer_cast<graph::MeshModel>(box(10, 20, -5, "bad"))->getModelMesh();
    auto bad = std::make_shared<OutOfMemoryModel>(mesh);
    addModels({good, bad});
    ASSERT_EQ(gm().getModelCnt(), 2);
    viewport()->repaint();
    EXPECT_TRUE(boxes.boxes().isEmpty()) << "no box within the paint";
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, "Error");
    EXPECT_EQ(boxes.boxes()[0].text, "Out of memory!");
    graph::ModelPtrs left;
    gm().getModelList(left);
    EXPECT_EQ(left, graph::ModelPtrs{good});
    frame();
    frame();
    EXPECT_EQ(boxes.boxes().size(), 1) << "one box per failure";
    const QImage image = grabFrame();
    EXPECT_FALSE(image.isNull());
}
