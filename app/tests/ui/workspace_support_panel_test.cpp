/*
 * Clicks through the support panel with a task thread running and checks what gets stored, what a
 * generation is given, when it is refused and how the expert panel follows. A click on the
 * generate button hands work to the TaskMgr thread, so the tests wait for taskStoped while the
 * event loop runs, then read the parameters from the task object that SupportWgt shares
 * statically. Expert mode and the settings also live outside the widgets, so they are compared
 * separately from what the buttons show.
 */
#include "workspace/SupportWgt.h"

#include "MsgAnswers.h"
#include "SceneChild.h"
#include "SettingsFile.h"

#include "back/ConfigMgr.h"
#include "back/SupportSlnAid.h"
#include "back/TaskGenSupport.h"
#include "back/TaskMgr.h"
#include "back/WaitEvent.h"
#include "workspace/SupportExpertWgt.h"

#include <QTest>

#include <climits>

using scenetest::gm;

namespace {

TaskMgr& tasks() { return *Singleton<TaskMgr>::instance(); }
constexpr int kLimitMs = 60000;

// The panel beside its expert panel, over one picked box, with the task
// thread running.
struct Panels {
    Panels()
    {
        scenetest::addModels({scenetest::box(10, 0, 0, "box")});
        gm().pickAll();
        // The TaskMgr singleton outlives a Panels object, so its thread may still be running from
        // an earlier one and is then not started again.
        if (!tasks().isRunning())
            tasks().init(QOpenGLContext::currentContext());
    }
    // The parent is declared first so that it is destroyed last: the two panels are members, and a
    // parent going first would delete them as its children.
    QWidget parent;
    SupportExpertWgt expert{&parent};
    SupportWgt panel{&expert, &parent};
};

// Runs one generation from the panel and waits for its end.
bool generate(SupportWgt& panel)
{
    bool stopped = false;
    QObject probe;
    // Connected before the click so that an early end is not missed. The probe lives in this
    // thread, so the flag is set from the event loop here and not in the task thread, and its
    // destruction cuts the connection before the flag goes.
    QObject::connect(&tasks(), &TaskMgr::taskStoped, &probe, [&] { stopped = true; });
    QTest::mouseClick(panel.generateBtn(), Qt::LeftButton);
    return QTest::qWaitFor([&] { return stopped; }, kLimitMs);
}

// Returns the index of the first checked of three buttons, or -1 when none is, as for density in
// expert mode.
int checkedIndex(SupportWgt& w, QPushButton* (SupportWgt::*button)(int))
{
    for (int i = 0; i < 3; ++i)
        if ((w.*button)(i)->isChecked())
            return i;
    return -1;
}

// Holds the task thread until released.
class GateTask : public TaskBase {
public:
    void run() override { gate.waitTrue(ULONG_MAX); }
    WaitEvent gate{false};
};

} // namespace

// A first start shows Projection, Medium, Medium and 2.0 mm; each choice is
// stored at once.
SCENE_TEST(SupportWgt, FirstStartAndStoredChoices)
{
    Panels p;
    EXPECT_EQ(checkedIndex(p.panel, &SupportWgt::raftBtn), 0);
    EXPECT_EQ(checkedIndex(p.panel, &SupportWgt::densityBtn), 1);
    EXPECT_EQ(checkedIndex(p.panel, &SupportWgt::intensityBtn), 1);
    EXPECT_DOUBLE_EQ(p.panel.liftHeightBox()->value(), 2.0);

    QTest::mouseClick(p.panel.raftBtn(2), Qt::LeftButton);
    QTest::mouseClick(p.panel.densityBtn(2), Qt::LeftButton);
    QTest::mouseClick(p.panel.intensityBtn(0), Qt::LeftButton);
    p.panel.liftHeightBox()->setValue(3.5);
    // The button index is not the stored value for the raft: button 2 stores shape 0, while
    // density button 2 stores 2.
    EXPECT_EQ(settingsFile().value("supportDLP/RaftShape_4").toInt(), 0);
    EXPECT_EQ(settingsFile().value("supportDLP/Density_4").toInt(), 2);
    EXPECT_EQ(settingsFile().value("supportDLP/Intensity_4").toInt(), 0);
    EXPECT_FLOAT_EQ(settingsFile().value("supportDLP/LiftHeight_4").toFloat(), 3.5f);
}

// What generation is given for each density and intensity, and in expert
// mode the expert profile with the panel's lift height and raft shape; an
// expert edit after the hand-over leaves the request as it was.
SCENE_TEST(SupportWgt, GenerationParameters)
{
    Panels p;
    // 1.8f widened to double is 1.7999999523162842 and not 1.8; the exact comparisons below pass
    // only with the same rounding. Values such as 0.5 and 2.5 are exact in both types and need no
    // cast.
    const double f18 = double(1.8f);
    const struct {
        int density, intensity;
        double space, tipSize, postSize, baseSize, tipBallSize;
        bool linkPosts, yConnection;
    } cases[] = {
        {0, 0, 3.5, 0.5, double(0.8f), 1.0, double(0.55f), false, true},
        {1, 1, 2.5, double(0.6f), 1.0, 1.5, double(0.7f), true, true},
        {2, 2, f18, double(0.65f), double(1.2f), f18, double(0.7f), true, false},
        {2, 0, f18, 0.5, double(0.8f), 1.0, double(0.55f), false, true},
    };
    ASSERT_EQ(f18, 1.7999999523162842);
    QTest::mouseClick(p.panel.raftBtn(2), Qt::LeftButton); // Disable
    p.panel.liftHeightBox()->setValue(4.0);
    // The last row takes density and intensity apart: with density 2 and intensity 0, the spacing
    // equals that of the 2, 2 row, while the sizes and both connection flags equal those of the 0,
    // 0 row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.density * 3 + c.intensity);
        QTest::mouseClick(p.panel.densityBtn(c.density), Qt::LeftButton);
        QTest::mouseClick(p.panel.intensityBtn(c.intensity), Qt::LeftButton);
        MsgAnswers boxes({0}); // replace the supports of the run before
        ASSERT_TRUE(generate(p.panel));
        const SupportPref& r = SupportWgt::supportTask().pref();
        EXPECT_EQ(r.space, c.space);
        EXPECT_EQ(r.tipSize, c.tipSize);
        EXPECT_EQ(r.postSize, c.postSize);
        EXPECT_EQ(r.baseSize, c.baseSize);
        EXPECT_EQ(r.tipBallSize, c.tipBallSize);
        EXPECT_EQ(r.linkPosts, c.linkPosts);
        EXPECT_EQ(r.yConnection, c.yConnection);
        EXPECT_EQ(r.overhagThresh, 40.0);
        EXPECT_EQ(r.raiseHeight, 4.0);
        EXPECT_EQ(r.raftShape, 0);
        EXPECT_EQ(r.raftHeight, 0.5);
        EXPECT_EQ(r.bottomThickness, double(0.8f));
        EXPECT_EQ(SupportWgt::supportTask().models().size(), 0u) << "let go at the end of the run";
    }

    QTest::mouseClick(p.panel.expertBtn(), Qt::LeftButton);
    ASSERT_TRUE(SupportSlnAid::expertMode);
    p.expert.densityBox()->setValue(6.0);
    MsgAnswers boxes({0});
    ASSERT_TRUE(generate(p.panel));
    const SupportPref& r = SupportWgt::supportTask().pref();
    const SupportPref& shown = SupportSlnAid::currentSupportExpertSln();
    EXPECT_EQ(r.space, 6.0);
    EXPECT_EQ(r.tipBallSize, shown.tipBallSize);
    EXPECT_EQ(r.raiseHeight, 4.0);
    EXPECT_EQ(r.raftShape, 0);
    // The task must hold its own copy of the profile: if it referred to the expert record, the
    // spacing below would read 8.0.
    p.expert.densityBox()->setValue(8.0);
    EXPECT_EQ(SupportWgt::supportTask().pref().space, 6.0);
}

// With the expert panel open the density and intensity refuse a choice;
// closing it selects the stored ones again.
SCENE_TEST(SupportWgt, ExpertModeRefusesChoices)
{
    Panels p;
    QTest::mouseClick(p.panel.expertBtn(), Qt::LeftButton);
    EXPECT_FALSE(p.expert.isHidden());
    EXPECT_EQ(checkedIndex(p.panel, &SupportWgt::densityBtn), -1);
    {
        MsgAnswers boxes;
        // A checkable button checks itself on a click, so the panel has to clear it again for
        // checkedIndex to return -1 below.
        QTest::mouseClick(p.panel.densityBtn(2), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, "Density");
        EXPECT_EQ(boxes.boxes()[0].text, "Current configuration is user-defined, can not be selected!");
    }
    EXPECT_EQ(SupportSlnAid::currentSupportSlnCfg().density, 1);
    EXPECT_EQ(checkedIndex(p.panel, &SupportWgt::densityBtn), -1);
    QTest::mouseClick(p.panel.expertBtn(), Qt::LeftButton);
    EXPECT_TRUE(p.expert.isHidden());
    EXPECT_FALSE(SupportSlnAid::expertMode);
    EXPECT_EQ(checkedIndex(p.panel, &SupportWgt::densityBtn), 1);
    EXPECT_EQ(checkedIndex(p.panel, &SupportWgt::intensityBtn), 1);
}

// Busy: the message and nothing started. With supports: the question,
// and No keeps them.
SCENE_TEST(SupportWgt, GenerationRefusals)
{
    Panels p;
    {
        GateTask busy;
        // The task is a local object, so the block must not end before taskStoped has arrived, or
        // the thread could still be using a destroyed task.
        ASSERT_TRUE(tasks().doTask(&busy));
        MsgAnswers boxes;
        QTest::mouseClick(p.panel.generateBtn(), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].text, "Working on previous task, please wait...");
        bool stopped = false;
        QObject probe;
        QObject::connect(&tasks(), &TaskMgr::taskStoped, &probe, [&] { stopped = true; });
        busy.gate.set(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, kLimitMs));
    }
    // No supports exist yet, so this run starts without a question.
    ASSERT_TRUE(generate(p.panel));
    const int supports = gm().getPickedModelSupportCnt();
    ASSERT_GT(supports, 0);
    for (int answer : {1, 2}) {
        MsgAnswers boxes({answer});
        QTest::mouseClick(p.panel.generateBtn(), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].text, "Auto support generation will replace current supports, continue?");
        EXPECT_FALSE(tasks().isBusy());
        EXPECT_EQ(gm().getPickedModelSupportCnt(), supports);
    }
}

// The edit button enters support editing and hiding the panel leaves it;
// the expert panel stands beside the panel and closes when no model is
// picked.
SCENE_TEST(SupportWgt, EditingAndTheExpertPanel)
{
    Panels p;
    p.parent.resize(1200, 900);
    // Qt sends a hide event only to a widget that was visible, so parent and panel are shown
    // before the hide() at the end.
    p.parent.show();
    p.panel.show();
    p.panel.setGeometry(100, 50, 240, 452);
    QTest::mouseClick(p.panel.expertBtn(), Qt::LeftButton);
    ASSERT_FALSE(p.expert.isHidden());
    // The bottoms line up with a gap of 10 between the panels: x is 350, and y is 502 less the
    // expert panel's height.
    EXPECT_EQ(p.expert.pos(), QPoint(100 + 240 + 10, 50 + 452 - p.expert.height()));
    p.panel.move(120, 60);
    EXPECT_EQ(p.expert.x(), 120 + 240 + 10);

    gm().toggleModel("box", false);
    emit gm().pickedModelChanged();
    EXPECT_TRUE(p.expert.isHidden());
    EXPECT_FALSE(p.panel.expertBtn()->isChecked());
    EXPECT_FALSE(p.panel.isContentVisible());
    gm().pickAll();
    emit gm().pickedModelChanged();
    EXPECT_TRUE(p.panel.isContentVisible());

    bool prepared = false;
    QObject probe;
    QObject::connect(&tasks(), &TaskMgr::taskStoped, &probe, [&] { prepared = true; });
    QTest::mouseClick(p.panel.editBtn(), Qt::LeftButton);
    EXPECT_EQ(Singleton<UiStateMgr>::instance()->uiMode(), UiModeSupports);
    EXPECT_EQ(p.panel.editBtn()->text(), "Back");
    // The mode and the button text have changed already, while the preparation goes on in the task
    // thread; waiting for its end keeps it from running into the hide() and the teardown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared; }, kLimitMs)) << "entering starts the preparation";
    p.panel.hide();
    EXPECT_EQ(Singleton<UiStateMgr>::instance()->uiMode(), UiModeModels);
    EXPECT_EQ(p.panel.editBtn()->text(), "Edit Supports");
    EXPECT_FALSE(p.panel.editBtn()->isChecked());
}
