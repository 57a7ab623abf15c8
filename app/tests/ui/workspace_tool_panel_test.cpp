/*
 * Drives the workspace tool panel through the overlay menu's button and the panel's own controls,
 * and reads the effects back from the shared UI state and the scene. Picks, running tasks and the
 * UI state decide which controls are enabled; the panel in turn moves the cut plane, changes the
 * models and stores the label settings. A test builds its models and the menu and makes a pick
 * before it opens the panel. Tests that run a task start the flow fixture first, and wait for the
 * panel to react instead of checking it at once.
 */
#include "workspace/ToolWgt.h"

#include "FlowTest.h"
#include "MenuTest.h"
#include "MsgAnswers.h"

#include "flows/CutDlgMgr.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include <QSettings>
#include <QTest>

#include <algorithm>

using menutest::addMenu;
using menutest::fittedBox;
using menutest::rotationHandles;
using scenetest::gm;
using viewtest::ui;

namespace {

const QString busy = "Working on previous task, please wait...";

// The panel opened from the menu's tool button.
ToolWgt& openTool(OverlayMenu& menu)
{
    // The button toggles the panel, so a click while it is open would close it.
    if (!menu.toolWgt()->isVisible())
        menu.toolBtn()->button()->click();
    // EXPECT and not ASSERT, because gtest's fatal macros only compile in functions that return
    // void.
    EXPECT_TRUE(menu.toolWgt()->isVisible());
    return *menu.toolWgt();
}

// The three switches taken together, so one comparison covers them and a failure prints them all
// through the operator below.
struct Enabled {
    bool label, cut, reset;
    bool operator==(const Enabled& o) const { return label == o.label && cut == o.cut && reset == o.reset; }
};
std::ostream& operator<<(std::ostream& os, const Enabled& e)
{
    return os << "label " << e.label << " cut " << e.cut << " reset " << e.reset;
}
Enabled enabled(ToolWgt& t)
{
    return {t.labelToggle()->isEnabled(), t.cutToggle()->isEnabled(), t.resetCutButton()->isEnabled()};
}

} // namespace

// What each pick allows; a task that starts or ends re-checks the rules
// without any pick.
VIEW_TEST(ToolWgt, ControlsFollowPicksAndTasks)
{
    // A fatal assertion inside a helper leaves only the helper; this macro makes the test stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({fittedBox("cube", 0, false, false), fittedBox("supported", 20, false, true),
                          fittedBox("holed", 40, true, false), scenetest::slcSquare("slc")});
    OverlayMenu& menu = addMenu(*this);
    gm().toggleModel("cube", true);
    ToolWgt& tool = openTool(menu);
    gm().clearPickedModel();
    EXPECT_FALSE(tool.isContentVisible());
    // The angle brackets belong to the surrounding markup, so the sentence has to be the whole
    // text of its element.
    EXPECT_TRUE(tool.tipLabel()->text().contains(">Select a model to edit.<")) << tool.tipLabel()->text().toStdString();

    // A label needs less than a cut: supports or holes lock the cut and its reset but leave the
    // label, while the "slc" model locks all three.
    const struct {
        const char* pick;
        Enabled want;
    } cases[] = {
        {"cube", {true, true, true}},
        {"supported", {true, false, false}},
        {"holed", {true, false, false}},
        {"slc", {false, false, false}},
    };
    for (const auto& c : cases) {
        // Starting from no pick keeps the earlier models out of the rule under test; the count
        // below confirms that exactly one is picked.
        gm().clearPickedModel();
        gm().toggleModel(c.pick, true);
        ASSERT_EQ(gm().getPickedModelCnt(), 1) << c.pick;
        EXPECT_TRUE(tool.isContentVisible()) << c.pick;
        EXPECT_EQ(enabled(tool), c.want) << c.pick;
        EXPECT_FALSE(tool.contentField()->isEnabled()) << c.pick << ": label fields only in label placement";
    }

    gm().clearPickedModel();
    gm().toggleModel("cube", true);
    {
        // The watch exists before the task starts, so its stop is counted. The held task lives on
        // the stack and must be released and awaited before this block ends.
        tasktest::TaskWatch watch;
        flowtest::HoldTask hold;
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
        // The panel may hear of the task only after doTask has returned, so one control is polled
        // before all three are compared.
        ASSERT_TRUE(flowtest::waitFor([&] { return !tool.cutToggle()->isEnabled(); }));
        EXPECT_EQ(enabled(tool), (Enabled{true, false, false})) << "task running";
        hold.release();
        ASSERT_TRUE(watch.awaitStops(1));
        ASSERT_TRUE(flowtest::waitFor([&] { return tool.cutToggle()->isEnabled(); }));
        EXPECT_EQ(enabled(tool), (Enabled{true, true, true})) << "task ended";
    }
}

// "Reset Cut" takes back the cuts, but never while a task runs (the cut
// task may be working on these models).
VIEW_TEST(ToolWgt, ResetCutWaitsForTheTask)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({scenetest::box(10, 0, -5, "box")});
    OverlayMenu& menu = addMenu(*this);
    gm().pickAll();
    ToolWgt& tool = openTool(menu);
    tasktest::TaskWatch watch;
    ui().setCutKeepPartsPos(true, nullptr);
    tool.cutToggle()->click();
    ASSERT_EQ(ui().modelEditMode(), ModelEditCut);
    // findText gives -1 for an entry that does not exist, which would leave the box without a
    // selection.
    tool.directionBox()->setCurrentIndex(tool.directionBox()->findText("X Axis"));
    tool.positionField()->setValue(3.0);
    tool.okButton()->click();
    ASSERT_TRUE(watch.awaitStops(1));
    ASSERT_EQ(watch.outcome(), "finished");
    // The plane at 3 turns one box into two parts, so the count shows later whether the cut was
    // taken back (1) or kept (2).
    ASSERT_EQ(gm().getModelCnt(), 2) << watch.lines.join(" | ").toStdString();

    // Created after the cut, so the boxes it holds come from the two reset presses only.
    MsgAnswers boxes;
    {
        // Once the panel has disabled the button, click() would do nothing, so the press during
        // this task is emitted as a signal.
        flowtest::HoldTask hold;
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
        // A press that reached the button before the panel saw the task.
        emit tool.resetCutButton()->clicked(false);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, "Information");
        EXPECT_EQ(boxes.boxes()[0].text, busy);
        EXPECT_EQ(gm().getModelCnt(), 2) << "nothing taken back";
        hold.release();
        // Stops add up over the watch's life: the cut task was the first, the held task is the
        // second.
        ASSERT_TRUE(watch.awaitStops(2));
    }
    // A click on a button that is still disabled would be ignored, so the panel must have seen the
    // task end first.
    ASSERT_TRUE(flowtest::waitFor([&] { return tool.resetCutButton()->isEnabled(); }));
    tool.resetCutButton()->click();
    EXPECT_EQ(gm().getModelCnt(), 1) << "the cut taken back";
    // Still the one box from the refused press: the accepted one shows no message.
    EXPECT_EQ(boxes.boxes().size(), 1);
}

// The preset Z plane, its position both ways, the drawn plane, and the ways
// out of the tool.
VIEW_TEST(ToolWgt, PlaneCut)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({scenetest::box(10, 30, 30, "box")});
    OverlayMenu& menu = addMenu(*this);
    gm().pickAll();
    ToolWgt& tool = openTool(menu);
    EXPECT_EQ(tool.directionBox()->currentText(), "Z Axis");
    EXPECT_EQ(ui().modelCutDir(), ModelCutZ);
    // The position stays locked until the cut tool is on, although the Z direction is already
    // preset.
    EXPECT_FALSE(tool.positionField()->isEnabled());
    ASSERT_TRUE(rotationHandles());

    tool.cutToggle()->click();
    EXPECT_EQ(ui().modelEditMode(), ModelEditCut);
    EXPECT_FALSE(rotationHandles());
    ASSERT_NE(viewtest::scene()->cutPlane(), nullptr);
    EXPECT_TRUE(tool.positionField()->isEnabled());
    EXPECT_FLOAT_EQ(float(tool.positionField()->value()), gm().getCutPlaneDist());
    ASSERT_TRUE(tool.tipBox()->isVisible());
    int x = 0, y = 0;
    ASSERT_TRUE(gm().getPickedModelScreenPos(x, y));
    const QWidget* tip = tool.tipBox();
    // The tip is centred on the model and ends 50 pixels above it, but never starts left of or
    // above the menu. With x = 30 and a tip 100 wide, 30 - 50 = -20 becomes 0.
    EXPECT_EQ(tip->pos(), QPoint(std::max(x - tip->width() / 2, 0), std::max(y - tip->height() - 50, 0)));
    EXPECT_EQ(tip->parentWidget(), &menu);

    // Typed: the plane moves there, and the scene's echo leaves the field.
    tool.positionField()->setValue(2.25);
    // 2.25 has an exact float value, so the trip from the double field to the float plane and back
    // loses nothing.
    EXPECT_FLOAT_EQ(gm().getCutPlaneDist(), 2.25f);
    EXPECT_EQ(tool.positionField()->value(), 2.25);
    // Moved in the scene: the field follows.
    gm().setCutPlaneDist(6.5f);
    EXPECT_FLOAT_EQ(float(tool.positionField()->value()), 6.5f);

    // A drawn cut has no plane until a line is drawn, so the plane and its tip go and the position
    // falls back to 0.
    tool.directionBox()->setCurrentIndex(tool.directionBox()->findText("Draw With Mouse"));
    EXPECT_EQ(ui().modelCutDir(), ModelCutDraw);
    EXPECT_EQ(tool.positionField()->value(), 0.0);
    EXPECT_EQ(viewtest::scene()->cutPlane(), nullptr);
    EXPECT_FALSE(tool.tipBox()->isVisible());

    tool.directionBox()->setCurrentIndex(tool.directionBox()->findText("Z Axis"));
    ASSERT_TRUE(tool.tipBox()->isVisible());
    tool.cancelButton()->click();
    EXPECT_EQ(ui().modelEditMode(), ModelEditNone);
    EXPECT_FALSE(tool.cutToggle()->isChecked());
    EXPECT_EQ(viewtest::scene()->cutPlane(), nullptr);
    EXPECT_FALSE(tool.tipBox()->isVisible());
    EXPECT_TRUE(rotationHandles());

    // Hiding the panel leaves the tool as well.
    tool.cutToggle()->click();
    ASSERT_EQ(ui().modelEditMode(), ModelEditCut);
    // The panel is open here, so this click on the same button closes it.
    menu.toolBtn()->button()->click();
    EXPECT_FALSE(tool.isVisible());
    EXPECT_EQ(ui().modelEditMode(), ModelEditNone);
    EXPECT_EQ(viewtest::scene()->cutPlane(), nullptr);
    EXPECT_TRUE(rotationHandles());
}

// The label toggle switches to label placement; Apply stores the fields.
VIEW_TEST(ToolWgt, LabelSettings)
{
    scenetest::addModels({scenetest::box(10, 0, 0, "box")});
    OverlayMenu& menu = addMenu(*this);
    gm().pickAll();
    ToolWgt& tool = openTool(menu);
    EXPECT_EQ(tool.contentField()->text(), "Quillmarsh");
    EXPECT_EQ(tool.depthField()->minimum(), -5.0);
    EXPECT_EQ(tool.depthField()->maximum(), 5.0);

    tool.labelToggle()->click();
    EXPECT_EQ(ui().uiMode(), UiModeLabels);
    for (QWidget* w : std::initializer_list<QWidget*>{tool.contentField(), tool.sizeField(), tool.depthField(),
                                                      tool.applyButton()})
        EXPECT_TRUE(w->isEnabled());

    tool.contentField()->clear();
    // 4 + 40 = 44 characters are typed, of which the field keeps the first 30.
    QTest::keyClicks(tool.contentField(), "  A " + QString(40, 'b'));
    EXPECT_EQ(tool.contentField()->text().size(), 30) << "a 31st character is refused";
    // Apply trims the outer spaces but keeps the double space between the words.
    tool.contentField()->setText("  lower  right  ");
    tool.depthField()->setValue(-1.5);
    tool.applyButton()->click();
    const CfgFontModel& font = Singleton<ConfigMgr>::instance()->fontModel;
    EXPECT_EQ(font.content, "lower  right");
    EXPECT_EQ(font.reliefHeight, -1.5f);
    // A separate settings object reads the values back by their keys, independently of ConfigMgr's
    // fields.
    QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"), QSettings::IniFormat);
    EXPECT_EQ(file.value("fontModel/content").toString(), "lower  right");
    EXPECT_EQ(file.value("fontModel/reliefHeight").toFloat(), -1.5f);

    tool.labelToggle()->click();
    EXPECT_EQ(ui().uiMode(), UiModeModels);
    EXPECT_FALSE(tool.applyButton()->isEnabled());
}
