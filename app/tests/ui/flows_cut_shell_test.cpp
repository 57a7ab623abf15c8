#include "dialogs/ExtractShellDlg.h"
#include "flows/CutDlgMgr.h"
#include "flows/ExtractShellDlgMgr.h"

#include "FlowTest.h"
#include "ModalAnswer.h"

#include "back/ConfigMgr.h"
#include "back/TaskCut.h"
#include "back/TaskEraseModel.h"
#include "back/TaskExtractShell.h"
#include "back/UiStateMgr.h"

#include "graph/HoleStructure.h"
#include "graph/MeshModel.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using flowtest::gm;
using tasktest::TaskWatch;

namespace {

CutDlgMgr& cuts() { return *Singleton<CutDlgMgr>::instance(); }
ExtractShellDlgMgr& shells() { return *Singleton<ExtractShellDlgMgr>::instance(); }
UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }

graph::ModelPtrs sceneModels()
{
    graph::ModelPtrs models;
    gm().getModelList(models);
    return models;
}

// The x ranges of the scene's models, lowest first.
std::vector<std::pair<float, float>> xRanges()
{
    std::vector<std::pair<float, float>> out;
    for (const graph::ModelPtr& m : sceneModels())
        out.emplace_back(m->aabb().min.x, m->aabb().max.x);
    std::sort(out.begin(), out.end());
    return out;
}

size_t faceCount(const graph::ModelPtr& m)
{
    return std::static_pointer_cast<graph::MeshModel>(m)->getModelMesh()->faceCount();
}

// A closed plate of 20 x 20 mm and the thickness, on the platform.
graph::ModelPtr plate(float thickness)
{
    return flowtest::boxModel({-10, -10, 0}, {10, 10, thickness}, "plate");
}

const QString busy = "Working on previous task, please wait...";

// Picks the one model of that name.
void pickOnly(const QString& name)
{
    gm().clearPickedModel();
    gm().toggleModel(name, true);
    ASSERT_EQ(gm().getPickedModelCnt(), 1);
}

} // namespace

// The plane cut's checks: a drawn direction needs a drawn plane, a busy
// task thread keeps the plane for the next OK, an axis needs none; once
// handed over the plane leaves the scene and the flag falls, whatever the
// cut's outcome.
SCENE_TEST(CutDlgMgr, StartChecks)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({scenetest::box(10, 0, -5, "box")});
    gm().pickAll();
    ui().setCutKeepPartsPos(true, nullptr);
    TaskWatch watch;
    MsgAnswers boxes;

    ui().setModelCutDir(ModelCutDraw, nullptr);
    cuts().processStartCut();
    EXPECT_EQ(flowtest::boxTexts(boxes), QStringList{"Left-click and drag to draw cut plane, then use the cut function."});
    EXPECT_EQ(boxes.boxes()[0].title, "Information");
    EXPECT_FALSE(cuts().isReadyDrawPlane());
    EXPECT_EQ(watch.lines.count("started"), 0);

    // A plane drawn (placed here as the view places it), then a busy thread.
    gm().addCutPlane(graph::CPT_AXIS_X);
    gm().setCutPlaneDist(3.0f);
    cuts().setReadyDrawPlane(true);
    flowtest::HoldTask hold;
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
    cuts().processStartCut();
    EXPECT_EQ(flowtest::boxTexts(boxes).mid(1), QStringList{busy});
    EXPECT_TRUE(cuts().isReadyDrawPlane()) << "the drawn plane stays usable";
    EXPECT_FLOAT_EQ(gm().getCutPlaneDist(), 3.0f);
    hold.release();
    ASSERT_TRUE(watch.awaitStops(1));

    cuts().processStartCut();
    EXPECT_FALSE(cuts().isReadyDrawPlane());
    EXPECT_EQ(gm().getCutPlaneDist(), 0.0f) << "the plane left the scene";
    ASSERT_TRUE(watch.awaitStops(2));
    EXPECT_EQ(watch.outcome(), "finished");
    const std::vector<std::pair<float, float>> halves = {{0.0f, 3.0f}, {3.0f, 10.0f}};
    EXPECT_EQ(xRanges(), halves);

    // An axis direction cuts without a drawn plane.
    ui().setModelCutDir(ModelCutZ, nullptr);
    gm().pickAll();
    gm().addCutPlane(graph::CPT_AXIS_Z);
    gm().setCutPlaneDist(4.0f);
    cuts().processStartCut();
    EXPECT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(gm().getCutPlaneDist(), 0.0f);
    ASSERT_TRUE(watch.awaitStops(3));
    EXPECT_EQ(watch.outcome(), "finished");
    for (const graph::ModelPtr& m : sceneModels())
        EXPECT_NEAR(m->aabb().max.z - m->aabb().min.z, 6.0f, 1e-3) << "the part above the plane, on the platform";

    // A reset without a plane only clears the flag.
    cuts().setReadyDrawPlane(true);
    cuts().resetCutPlane();
    EXPECT_FALSE(cuts().isReadyDrawPlane());
    EXPECT_EQ(gm().getCutPlaneDist(), 0.0f);
    EXPECT_EQ(boxes.boxes().size(), 2);
}

// The cut runs with the plane and its kind as they were at the hand-over,
// whatever the view places while it runs.
SCENE_TEST(CutDlgMgr, PlaneCopiedAtHandOver)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({scenetest::box(10, 0, -5, "box")});
    gm().pickAll();
    ui().setCutKeepPartsPos(true, nullptr);
    ui().setModelCutDir(ModelCutX, nullptr);
    gm().addCutPlane(graph::CPT_AXIS_X);
    gm().setCutPlaneDist(3.0f);
    TaskWatch watch;
    MsgAnswers boxes;
    {
        flowtest::HoldNextTask hold;
        cuts().processStartCut();
        ASSERT_TRUE(hold.held());
        // A horizontal plane of its own kind (it trims the bottom) placed
        // while the cut waits to run.
        gm().addCutPlane(graph::CPT_AXIS_Z);
        gm().setCutPlaneDist(7.0f);
    }
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "finished");
    const std::vector<std::pair<float, float>> halves = {{0.0f, 3.0f}, {3.0f, 10.0f}};
    EXPECT_EQ(xRanges(), halves);
    for (const graph::ModelPtr& m : sceneModels())
        EXPECT_NEAR(m->aabb().max.z, 10.0f, 1e-3) << "nothing trimmed";
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// The eraser: refused while busy; otherwise its task gets the picked models.
SCENE_TEST(CutDlgMgr, Eraser)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    const graph::ModelPtr box = scenetest::box(10, 0, -5, "box");
    scenetest::addModels({box});
    gm().pickAll();
    gm().showEraser(graph::EraserParam{0, 0, 4.0f, 1.0f});
    TaskWatch watch;
    MsgAnswers boxes;
    {
        flowtest::HoldTask hold;
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
        cuts().processStartErase();
        EXPECT_EQ(flowtest::boxTexts(boxes), QStringList{busy});
        hold.release();
        ASSERT_TRUE(watch.awaitStops(1));
    }
    TaskBase* started = nullptr;
    graph::ModelPtrs given;
    QObject::connect(
        Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted, Singleton<TaskMgr>::instance(),
        [&](TaskBase* task) {
            started = task;
            if (auto* erase = dynamic_cast<TaskEraseModel*>(task))
                given = erase->models();
        },
        Qt::DirectConnection);
    cuts().processStartErase();
    ASSERT_TRUE(watch.awaitStops(2));
    EXPECT_EQ(started, &CutDlgMgr::eraseTask());
    EXPECT_EQ(given, graph::ModelPtrs{box});
    EXPECT_EQ(boxes.boxes().size(), 1);
}

// Confirming the dialog hollows the picked models with the options just
// confirmed and says so once per success; the dialog runs only when it is
// registered.
SCENE_TEST(ExtractShellDlgMgr, ConfirmedOptions)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    TaskWatch watch;
    MsgAnswers boxes;
    {
        ModalAnswer none([](QWidget* w) { w->close(); });
        shells().exec();
        EXPECT_EQ(none.count(), 0) << "no dialog registered";
    }
    ExtractShellDlg dlg;
    shells().setOptDlg(&dlg);
    const auto confirm = [&](double thickness, double precision) {
        ModalAnswer answer([&](QWidget*) {
            dlg.thicknessBox()->setValue(thickness);
            dlg.precisionBox()->setValue(precision);
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        });
        shells().exec();
        EXPECT_EQ(answer.count(), 1);
    };
    const QString done = "Shell extraction completed.";

    const graph::ModelPtr box = scenetest::box(20, -10, -10, "box");
    scenetest::addModels({box});
    gm().pickAll();
    confirm(1.5, 0.5);
    EXPECT_DOUBLE_EQ(Singleton<ConfigMgr>::instance()->extractShell.shellThickness, 1.5);
    EXPECT_DOUBLE_EQ(Singleton<ConfigMgr>::instance()->extractShell.precision, 0.5);
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "finished");
    ASSERT_TRUE(flowtest::waitFor([&] { return boxes.boxes().size() == 1; }));
    EXPECT_EQ(flowtest::boxTexts(boxes), QStringList{done});
    EXPECT_EQ(boxes.boxes()[0].title, "Information");
    ASSERT_EQ(sceneModels().size(), 1u);
    EXPECT_NE(sceneModels().front(), box);
    EXPECT_GT(faceCount(sceneModels().front()), faceCount(box)) << "a shell inside";

    // A second success says so once more.
    const graph::ModelPtr second = scenetest::box(20, 30, -10, "second");
    scenetest::addModels({second});
    ASSERT_NO_FATAL_FAILURE(pickOnly("second"));
    confirm(2.0, 0.5);
    ASSERT_TRUE(watch.awaitStops(2));
    EXPECT_EQ(watch.outcome(), "finished");
    EXPECT_EQ(flowtest::boxTexts(boxes), QStringList({done, done}));

    // The confirmed thickness is the one used: a wall thicker than half a
    // 10 mm box leaves no room for a shell.
    const graph::ModelPtr small = scenetest::box(10, -60, -10, "small");
    scenetest::addModels({small});
    ASSERT_NO_FATAL_FAILURE(pickOnly("small"));
    confirm(6.0, 0.5);
    ASSERT_TRUE(watch.awaitStops(3));
    EXPECT_EQ(watch.outcome(), "errored 15 Error extracting shells.");
    EXPECT_EQ(flowtest::boxTexts(boxes), QStringList({done, done}));
}

// Supports or drain holes on a picked model are warned about; No starts
// nothing. A second confirmation while the first runs is refused without a
// word.
SCENE_TEST(ExtractShellDlgMgr, QuestionAndRefusal)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    TaskWatch watch;
    const graph::ModelPtr drilled = scenetest::box(20, -10, -10, "drilled");
    drilled->addHole(std::make_shared<graph::HoleStructure>(zrmesh::Vector3(0, 0, 20), zrmesh::Vector3(0, 0, 1),
                                                            graph::HoleParam()));
    scenetest::addModels({drilled});
    gm().pickAll();
    ASSERT_EQ(gm().getPickedModelHoleCnt(), 1);
    const QString question = "Drain holes or supports may be deleted when extracting shell. Continue?";
    {
        MsgAnswers boxes({1});
        EXPECT_FALSE(shells().startExtractShell());
        EXPECT_EQ(flowtest::boxTexts(boxes), QStringList{question});
        EXPECT_EQ(boxes.boxes()[0].buttons, QStringList({"Yes", "No"}));
        EXPECT_FALSE(Singleton<TaskMgr>::instance()->isBusy());
        EXPECT_EQ(watch.lines.count("started"), 0);
    }
    {
        MsgAnswers boxes({0, 0});
        flowtest::HoldNextTask hold;
        EXPECT_TRUE(shells().startExtractShell());
        ASSERT_TRUE(hold.held());
        EXPECT_FALSE(shells().startExtractShell()) << "the first still runs";
        EXPECT_EQ(flowtest::boxTexts(boxes), QStringList({question, question}));
        hold.release();
        ASSERT_TRUE(watch.awaitStops(1));
        EXPECT_EQ(watch.lines.count("started"), 1);
        ASSERT_TRUE(flowtest::waitFor([&] { return boxes.boxes().size() == 3; }));
        EXPECT_EQ(boxes.boxes()[2].text, "Shell extraction completed.");
    }
    // Without supports or holes nothing is asked.
    scenetest::addModels({scenetest::box(20, 30, -10, "plain")});
    ASSERT_NO_FATAL_FAILURE(pickOnly("plain"));
    MsgAnswers boxes;
    EXPECT_TRUE(shells().startExtractShell());
    ASSERT_TRUE(watch.awaitStops(2));
    ASSERT_TRUE(flowtest::waitFor([&] { return boxes.boxes().size() == 1; }));
    EXPECT_EQ(flowtest::boxTexts(boxes), QStringList{"Shell extraction completed."});
}

// A plate thinner than its wall gets no shell: the extraction fails with
// its code and text, the model stays as it was, and nothing says it was
// done.
SCENE_TEST(ExtractShellDlgMgr, PlateTooThinForTheWall)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    const graph::ModelPtr thin = plate(1.0f);
    scenetest::addModels({thin});
    gm().pickAll();
    const bool undo = gm().canUndoEdit();
    const size_t faces = faceCount(thin);
    Singleton<ConfigMgr>::instance()->extractShell = CfgExtractShell{2.0, 0.1};
    TaskWatch watch;
    MsgAnswers boxes;
    ASSERT_TRUE(shells().startExtractShell());
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_EQ(watch.outcome(), "errored 15 Error extracting shells.");
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(sceneModels(), graph::ModelPtrs{thin});
    EXPECT_EQ(faceCount(thin), faces);
    EXPECT_EQ(gm().canUndoEdit(), undo);
}
