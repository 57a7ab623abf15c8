#include "workspace/RepairDlgMgr.h"
#include "workspace/RepairTipMgr.h"

#include "FlowTest.h"
#include "MenuTest.h"
#include "MsgAnswers.h"

#include "back/ConfigMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"

#include <QSignalSpy>
#include <QTest>

using menutest::addMenu;
using scenetest::gm;
using viewtest::ui;

namespace {

RepairTipMgr& tipMgr() { return *Singleton<RepairTipMgr>::instance(); }

// A box with its top face left out: two open triangles' worth of edges.
graph::ModelPtr openBox(float x, const std::string& name)
{
    graph::ModelPtr model = scenetest::box(10, x, 0, name);
    auto mesh = std::static_pointer_cast<graph::MeshModel>(model)->getModelMesh();
    // The third and fourth triangles close the top (z = edge).
    mesh->m_indices.erase(mesh->m_indices.begin() + 6, mesh->m_indices.begin() + 12);
    mesh->generateNormal();
    mesh->updateBoundingBox();
    auto open = std::make_shared<graph::MeshModel>(mesh);
    open->setName(name);
    // Checked as a load checks it.
    EXPECT_TRUE(gm().isModelError(open));
    return open;
}

RepairTipWgt* onlyTip()
{
    return tipMgr().tips().size() == 1 ? tipMgr().tips().begin()->second : nullptr;
}

// The middle of the tip's bottom edge sits on the model's centre.
::testing::AssertionResult onModel(RepairTipWgt* tip)
{
    int x = 0, y = 0;
    gm().getModelScreenPos(tip->model(), x, y);
    const QPoint want(x - tip->width() / 2, y - tip->height());
    if (tip->pos() == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << tip->x() << "," << tip->y() << ", want " << want.x() << ","
                                         << want.y();
}

} // namespace

VIEW_TEST(RepairTipMgr, TipsOverFaultyModels)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    OverlayMenu& menu = addMenu(*this);
    tipMgr();
    scenetest::addModels({openBox(0, "open")});
    ASSERT_EQ([] {
        graph::ModelPtrs faulty;
        gm().getErrorModelList(faulty, true);
        return faulty.size();
    }(), 1u);
    EXPECT_TRUE(tipMgr().tips().empty()) << "hints are off by default";

    Singleton<ConfigMgr>::instance()->repairHints = true;
    EXPECT_TRUE(tipMgr().tips().empty()) << "nothing before the next count change";
    scenetest::addModels({scenetest::box(10, 30, 0, "closed")});
    RepairTipWgt* tip = onlyTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->model()->name(), "open");
    EXPECT_EQ(tip->parentWidget(), &menu);
    EXPECT_EQ(tip->textLabel()->text(), "Tip: model not repaired.");
    EXPECT_EQ(tip->repairButton()->text(), "Repair");
    EXPECT_EQ(tip->toolTip(), "The mesh is not closed or not consistently oriented: 4 open edges (holes in the "
                              "surface). Repair the model (Edit > Repair Model).");
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->height(), 32);
    EXPECT_TRUE(onModel(tip));

    // The camera turns: the tip follows.
    const QPoint before = tip->pos();
    gm().setBottomView();
    frame();
    EXPECT_NE(tip->pos(), before);
    EXPECT_TRUE(onModel(tip));

    ui().setUiMode(UiModeSupports, nullptr);
    EXPECT_FALSE(tip->isVisible());
    ui().setUiMode(UiModeModels, nullptr);
    EXPECT_TRUE(tip->isVisible());
    // Entering support editing started the support preparation: let it end.
    ASSERT_TRUE(flowtest::waitFor([] { return !Singleton<TaskMgr>::instance()->isBusy(); }));

    MsgAnswers boxes;
    {
        flowtest::HoldTask hold;
        // The task thread reports in order: once the held task's own stop
        // arrives, everything reported before it (its start, the
        // preparation's end) has been delivered too.
        bool holdStopped = false;
        QObject stopWatch;
        QObject::connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStoped, &stopWatch,
                         [&](TaskBase* task) { holdStopped = holdStopped || task == &hold; });
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
        tip->repairButton()->click();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].text, "Working on previous task, please wait...");
        EXPECT_EQ(onlyTip(), tip) << "the tip stays";
        hold.release();
        ASSERT_TRUE(flowtest::waitFor([&] { return holdStopped; }));
    }

    tasktest::TaskWatch watch;
    QSignalSpy repaired(&gm(), &GraphMgr::modelRepaired);
    tip->repairButton()->click();
    EXPECT_TRUE(tipMgr().tips().empty()) << "removed as the repair starts";
    ASSERT_TRUE(watch.awaitStops(1));
    ASSERT_EQ(watch.outcome(), "finished");
    ASSERT_TRUE(flowtest::waitFor([&] { return repaired.count() == 1; }));
    EXPECT_TRUE(tipMgr().tips().empty()) << "a repaired model gets none";
    EXPECT_EQ(boxes.boxes().size(), 1) << "no success message without the repair manager";

    // With the repair manager, every successful repair is told.
    Singleton<RepairDlgMgr>::instance();
    scenetest::addModels({openBox(60, "second")});
    ASSERT_NE(onlyTip(), nullptr);
    onlyTip()->repairButton()->click();
    ASSERT_TRUE(watch.awaitStops(2));
    ASSERT_TRUE(flowtest::waitFor([&] { return boxes.boxes().size() == 2; }));
    EXPECT_EQ(boxes.boxes()[1].text, "Model repaired successfully.\nsecond: 1 hole filled.");
    EXPECT_TRUE(tipMgr().tips().empty());
}
