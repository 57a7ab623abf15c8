/*
 * Tests the menu laid over the 3D view: where its panels open, how it sizes and labels itself, and
 * which buttons each mode, selection and task leaves enabled. The cases click real buttons or
 * change the shared scene and UI state, then read the widgets back. Changes reach the menu through
 * signals, some from a task thread, so many checks first wait for a task to stop or let pending
 * events run. Message boxes are recorded, and tasks are held midway where the busy state matters.
 * The last case sends presses through the menu to the scene below.
 */
#include "workspace/OverlayMenu.h"

#include "FixtureLanguage.h"
#include "MenuTest.h"
#include "FlowTest.h"
#include "ViewTest.h"

#include "back/TaskGenSupport.h"
#include "back/TaskLayout.h"
#include "back/TaskSplitHole.h"
#include "back/UiStateMgr.h"

#include "graph/HoleStructure.h"
#include "graph/ModelManipulation.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/Support.h"

#include <QGraphicsProxyWidget>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>

#include <memory>

using scenetest::gm;
using tasktest::TaskWatch;
using viewtest::ViewChildCase;
using menutest::addMenu;
using menutest::fittedBox;
using menutest::rotationHandles;

namespace {

using viewtest::scene;
using viewtest::ui;

// Which of the left column's buttons are enabled: load, position, tool,
// layout, support.
std::vector<bool> leftColumn(OverlayMenu& m)
{
    std::vector<bool> out;
    for (ImgLabelBtn* b : {m.loadBtn(), m.positionBtn(), m.toolBtn(), m.layoutBtn(), m.supportBtn()})
        out.push_back(b->button()->isEnabled());
    return out;
}

// Counts the checked buttons among the four that own a panel; Load is left out. The cases expect 1
// while a panel is open and 0 when none is.
int checkedEditButtons(OverlayMenu& m)
{
    int n = 0;
    for (ImgLabelBtn* b : {m.positionBtn(), m.toolBtn(), m.layoutBtn(), m.supportBtn()})
        n += b->button()->isChecked();
    return n;
}

// The expected top left corner of a panel: 10 pixels right of the round button inside the owner,
// level with the owner's top. With the owner at (10, 100) and its button at x 5, 40 wide, that is
// (65, 100).
QPoint panelPlace(OverlayMenu& m, ImgLabelBtn* owner)
{
    const QPoint b = owner->mapTo(&m, QPoint(0, 0));
    const QRect i = owner->button()->geometry();
    return {b.x() + i.x() + i.width() + 10, b.y()};
}

} // namespace

// Panels open beside their buttons; a second click closes, another button
// switches; M and R act as the position and tool buttons.
VIEW_TEST(OverlayMenu, OpensPanelsBesideTheirButtons)
{
    scenetest::addModels({scenetest::box(10, 0, 0, "box")});
    OverlayMenu& menu = addMenu(*this);
    ASSERT_TRUE(menu.positionBtn()->button()->isEnabled());

    menu.positionBtn()->button()->click();
    ASSERT_TRUE(menu.positionWgt()->isVisible());
    EXPECT_TRUE(menu.positionBtn()->button()->isChecked());
    EXPECT_EQ(menu.positionWgt()->pos(), panelPlace(menu, menu.positionBtn()));
    menu.positionBtn()->button()->click();
    EXPECT_FALSE(menu.positionWgt()->isVisible());
    EXPECT_EQ(checkedEditButtons(menu), 0);

    // Opened again so that the next click has to close one panel and open another in a single
    // step.
    menu.positionBtn()->button()->click();
    menu.toolBtn()->button()->click();
    EXPECT_FALSE(menu.positionWgt()->isVisible());
    ASSERT_TRUE(menu.toolWgt()->isVisible());
    EXPECT_TRUE(menu.toolBtn()->button()->isChecked());
    EXPECT_EQ(checkedEditButtons(menu), 1);
    const QPoint tool = menu.toolBtn()->mapTo(&menu, QPoint(0, 0));
    // The tool panel is centred on its button instead of starting level with it. A button at y
    // 200, 60 high, with a panel 300 high gives 200 + 30 - 150 = 80.
    EXPECT_EQ(menu.toolWgt()->y(), tool.y() + menu.toolBtn()->height() / 2 - menu.toolWgt()->height() / 2);

    menu.layoutBtn()->button()->click();
    EXPECT_EQ(menu.layoutWgt()->pos(), panelPlace(menu, menu.layoutBtn()));
    menu.supportBtn()->button()->click();
    ASSERT_TRUE(menu.supportWgt()->isVisible());
    const QPoint support = menu.supportBtn()->mapTo(&menu, QPoint(0, 0));
    // The support panel is aligned by its lower edge, which meets the end of the button's image
    // and not that of the label. Both sides add y and height, since QRect::bottom() would be one
    // less.
    EXPECT_EQ(menu.supportWgt()->y() + menu.supportWgt()->height(),
              support.y() + menu.supportBtn()->button()->height())
        << "the bottom level with the support image";
    // Closes the support panel, so the keys below start with no panel open.
    menu.supportBtn()->button()->click();

    // Key shortcuts act only in an active window, so the view has to become active before the
    // first key.
    view()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view()));
    QTest::keyClick(view(), Qt::Key_M);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.positionWgt()->isVisible(); }));
    QTest::keyClick(view(), Qt::Key_R);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.toolWgt()->isVisible(); }));
    EXPECT_FALSE(menu.positionWgt()->isVisible());
}

// The menu is built once, before the loop, so each row proves that an existing menu resizes when
// the font does.
VIEW_TEST(OverlayMenu, SizesFollowTheFont)
{
    OverlayMenu& menu = addMenu(*this);
    // Sizes grow by 1.3 and 1.7 from the small row, with fractions cut off: a home button of 24
    // gives 31.2, so 31, and 40.8, so 40. The left spacer and the side margin add up to 10 in
    // every row: 10 + 0, 8 + 2, 5 + 5.
    const struct {
        FontSize size;
        int button, print, home, left, side;
        float cube;
    } cases[] = {{FontSizeSmall, 40, 50, 24, 10, 0, 28.0f},
                 {FontSizeMedium, 52, 65, 31, 8, 2, 36.4f},
                 {FontSizeLarge, 68, 85, 40, 5, 5, 47.6f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        FontSizeScope font(c.size);
        for (ImgLabelBtn* b : {menu.loadBtn(), menu.supportBtn(), menu.backBtn(), menu.splitHoleBtn()})
            EXPECT_EQ(b->button()->size(), QSize(c.button, c.button));
        EXPECT_EQ(menu.printBtn()->button()->size(), QSize(c.print, c.print));
        EXPECT_EQ(menu.homeBtn()->size(), QSize(c.home, c.home));
        EXPECT_FLOAT_EQ(scene()->viewBox().size(), c.cube);
        // Asserted and not just expected, because the pointer is used on the next line.
        ASSERT_NE(menu.leftSpacer(), nullptr);
        EXPECT_EQ(menu.leftSpacer()->sizeHint().width(), c.left);
        EXPECT_EQ(menu.mainLayout()->contentsMargins(), QMargins(c.side, 20, c.side, 20));
    }
}

// The cube's room is the slider and print button less the home button; a
// hidden cube leaves none.
VIEW_TEST(OverlayMenu, RoomForTheCube)
{
    OverlayMenu& menu = addMenu(*this);
    ASSERT_NE(menu.viewBoxSpacer(), nullptr);
    // The room is a square of this side. A slider 60 wide, a print button of 70 and a home button
    // of 30 would give 100.
    const int a = menu.rangeSliderWgt()->width() + menu.printBtn()->width() - menu.homeBtn()->width();
    EXPECT_EQ(menu.viewBoxSpacer()->minimumSize(), QSize(a, a));
    gm().setViewBoxVisible(false);
    menu.updateViewBoxSpc();
    EXPECT_EQ(menu.viewBoxSpacer()->minimumSize(), QSize(0, 0));
    // The layout moves its widgets when events run, so the home button's geometry would still be
    // the old one without this.
    QCoreApplication::processEvents();
    const QRect home = menu.homeBtn()->geometry();
    // QRect::right() is x + width - 1, hence the + 1. In a menu 800 wide the button has to end at
    // 779 or beyond.
    EXPECT_GE(home.right() + 1, menu.width() - 20 - 1) << "the home button moves to the right edge";
}

// Labels change at run time, and a longer word can widen the column, so an open panel has to
// follow its button.
VIEW_TEST(OverlayMenu, RelabelsOnALanguageChange)
{
    scenetest::addModels({scenetest::box(10, 0, 0, "box")});
    OverlayMenu& menu = addMenu(*this);
    EXPECT_EQ(menu.positionBtn()->label()->text(), "Position");
    EXPECT_EQ(menu.loadBtn()->label()->text(), "Load");
    EXPECT_EQ(menu.addBtn()->button()->toolTip(),
              "Hold the Ctrl key, left click and drag mouse to add Cross Connection or Inclined Support.");
    menu.positionBtn()->button()->click();
    useLanguage(fixtureLanguage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.positionBtn()->label()->text() == "Emplacement"; }));
    // The new text is set by now, but the layout and the panel's move may still be waiting in the
    // event queue.
    QCoreApplication::processEvents();
    // The expected place is worked out anew from the present geometry, not kept from before the
    // change.
    EXPECT_EQ(menu.positionWgt()->pos(), panelPlace(menu, menu.positionBtn())) << "the panel stays beside";
    useLanguage("en_US");
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.positionBtn()->label()->text() == "Position"; }));
}

// "Supports added." only for a support generation that ends well.
VIEW_TEST(OverlayMenu, ReportsFinishedSupports)
{
    scenetest::addModels({scenetest::box(10, 0, 0, "box")});
    addMenu(*this);
    graph::ModelPtrs models;
    gm().getModelList(models);

    // Still a support generation by type, but edit() returns 1, which ends the task as errored.
    // This tells a menu that looks at the result from one that looks only at the kind of task.
    class FailingSupports : public TaskGenSupport {
    protected:
        int edit() override { return 1; }
    };
    FailingSupports failing;
    failing.setArgs(models, SupportPref(), false);
    TaskLayout layout;
    layout.setArgs(graph::LAYOUT_3D, 1.0f, 1.0f);
    TaskGenSupport supports;
    supports.setArgs(models, SupportPref(), false);

    // One recorder serves all three runs, so its count adds up: 1 after the failed generation and
    // the layout, 2 after the good generation.
    MsgAnswers boxes;
    TaskWatch watch;
    ASSERT_TRUE(watch.run(failing));
    ASSERT_TRUE(watch.outcome().startsWith("errored"));
    ASSERT_TRUE(watch.run(layout));
    // Lets notices still queued from the task thread arrive, so that a box shown too late cannot
    // slip past the count.
    QCoreApplication::processEvents();
    // Only the status bar's report of the task error; the menu says nothing
    // of a failed generation or of another task.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, "Error");
    ASSERT_TRUE(watch.run(supports));
    ASSERT_EQ(watch.outcome(), "finished");
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes()[1].title, "Information");
    EXPECT_EQ(boxes.boxes()[1].text, "Supports added.");
}

// The left column by scene, selection and task; the rotation handles with it.
VIEW_TEST(OverlayMenu, EnableRulesInModelEditing)
{
    OverlayMenu& menu = addMenu(*this);
    using V = std::vector<bool>;
    EXPECT_EQ(leftColumn(menu), V({true, false, false, false, false})) << "an empty scene: only Load";
    EXPECT_FALSE(rotationHandles());

    scenetest::addModels({fittedBox("plain", 0, false, false), fittedBox("held", 30, false, true)});
    // Loaded, both are picked; one carries supports.
    EXPECT_EQ(leftColumn(menu), V({true, false, true, true, true}));
    gm().clearPickedModel();
    // With nothing picked there are no picked supports to rule out moving, so the position button
    // comes on although "held" is still in the scene.
    EXPECT_EQ(leftColumn(menu), V({true, true, true, true, true}));
    gm().clearPickedModel();
    gm().toggleModel("plain", true);
    EXPECT_TRUE(rotationHandles());

    // The panel is opened now to show that picking a supported model closes it, beyond just
    // disabling its button.
    menu.positionBtn()->button()->click();
    ASSERT_TRUE(menu.positionWgt()->isVisible());
    gm().toggleModel("held", true);
    // Makes sure the fixture really carries supports; without them the disabled button below would
    // prove nothing.
    ASSERT_GT(gm().getPickedModelSupportCnt(), 0);
    EXPECT_EQ(leftColumn(menu), V({true, false, true, true, true})) << "supports on the picked models";
    EXPECT_FALSE(menu.positionWgt()->isVisible());
    EXPECT_FALSE(rotationHandles());
    gm().clearPickedModel();
    gm().toggleModel("plain", true);
    EXPECT_TRUE(menu.positionBtn()->button()->isEnabled());

    // The plane cut turns the handles off.
    ui().setModelEditMode(ModelEditCut, nullptr);
    EXPECT_FALSE(rotationHandles());
    ui().setModelEditMode(ModelEditNone, nullptr);
    EXPECT_TRUE(rotationHandles());

    // A running task; the watch hears of it before the hold stops it.
    TaskWatch watch;
    flowtest::HoldNextTask hold;
    TaskLayout layout;
    layout.setArgs(graph::LAYOUT_3D, 1.0f, 1.0f);
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&layout));
    ASSERT_TRUE(hold.held());
    // That the task is held does not mean this thread has heard of its start, so the notice is
    // awaited before the buttons are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.lines.contains("started"); }));
    EXPECT_EQ(leftColumn(menu), V({false, false, false, false, false}));
    EXPECT_FALSE(rotationHandles());
    EXPECT_TRUE(menu.printBtn()->button()->isEnabled()) << "print stays as it is";
    hold.release();
    // The layout task and the hold are locals, and the buttons come back only with the stop, so
    // the test waits here.
    ASSERT_TRUE(watch.awaitStops(1));
    // "plain" is still picked and has no supports, so the position button returns together with
    // the others.
    EXPECT_EQ(leftColumn(menu), V({true, true, true, true, true}));
    EXPECT_TRUE(rotationHandles());
}

// With the support panel open, a support generation leaves its button
// checked.
VIEW_TEST(OverlayMenu, SupportButtonStaysChecked)
{
    scenetest::addModels({scenetest::box(10, 0, 0, "box")});
    OverlayMenu& menu = addMenu(*this);
    menu.supportBtn()->button()->click();
    ASSERT_TRUE(menu.supportBtn()->button()->isChecked());
    graph::ModelPtrs models;
    gm().getModelList(models);
    TaskGenSupport supports;
    supports.setArgs(models, SupportPref(), false);
    MsgAnswers boxes;
    TaskWatch watch;
    ASSERT_TRUE(watch.run(supports));
    QCoreApplication::processEvents();
    // The left column is disabled while a task runs, so the button has to come back both enabled
    // and still checked. An unchecked button would no longer match its open panel.
    EXPECT_TRUE(menu.supportBtn()->button()->isChecked());
    EXPECT_TRUE(menu.supportBtn()->button()->isEnabled());
}

// The arrangement of each mode: what shows, what is enabled.
VIEW_TEST(OverlayMenu, ModesArrangeTheMenu)
{
    scenetest::addModels({fittedBox("box", 0, false, false)});
    OverlayMenu& menu = addMenu(*this);
    // isVisible() is true only if the parents are visible too, so this tells what is really on
    // show, not just what was not hidden.
    auto shows = [](QWidget* w) { return w->isVisible(); };

    // Hole editing: the hole row with Add checked; no tools, print, home or
    // cube; no split without holes.
    ui().setUiMode(UiModeHoles, nullptr);
    EXPECT_TRUE(shows(menu.addBtn()));
    EXPECT_TRUE(menu.addBtn()->button()->isChecked());
    // The checked button and the stored hole mode are two separate states that have to agree; both
    // are checked here and again after the click on Delete.
    EXPECT_EQ(ui().makeHoleMode(), MakeHoleAdd);
    EXPECT_TRUE(shows(menu.delBtn()));
    EXPECT_TRUE(shows(menu.backBtn()));
    EXPECT_TRUE(shows(menu.backBtn()->label()));
    EXPECT_FALSE(shows(menu.loadBtn()));
    EXPECT_FALSE(shows(menu.positionBtn()));
    EXPECT_FALSE(shows(menu.printBtn()));
    EXPECT_FALSE(shows(menu.homeBtn()));
    EXPECT_FALSE(gm().isViewBoxVisible());
    EXPECT_NE(menu.printSpacer(), nullptr);
    // This zero is looked at again in the preview mode below, which is entered straight from hole
    // editing.
    EXPECT_EQ(menu.mainLayout()->spacing(), 0);
    EXPECT_FALSE(menu.splitHoleBtn()->button()->isEnabled()) << "no drain hole";
    EXPECT_TRUE(menu.optionBtn()->button()->isEnabled());
    menu.delBtn()->button()->click();
    EXPECT_EQ(ui().makeHoleMode(), MakeHoleDelete);
    EXPECT_FALSE(menu.addBtn()->button()->isChecked());

    // Print-file preview: Back without its label, print and slider.
    ui().setUiMode(UiModeSlicePreview, nullptr);
    EXPECT_TRUE(shows(menu.backBtn()));
    EXPECT_FALSE(shows(menu.backBtn()->label()));
    EXPECT_TRUE(menu.backBtn()->button()->isEnabled());
    EXPECT_TRUE(shows(menu.printBtn()));
    EXPECT_TRUE(shows(menu.rangeSliderWgt()));
    EXPECT_FALSE(shows(menu.toolBtn()));
    EXPECT_FALSE(shows(menu.addBtn()));
    EXPECT_FALSE(gm().isViewBoxVisible());
    EXPECT_EQ(menu.mainLayout()->spacing(), 0) << "kept after the hole mode";
    // The Back button has to do the whole return: set the mode, bring the cube back and show the
    // left column again.
    menu.backBtn()->button()->click();
    EXPECT_EQ(ui().uiMode(), UiModeModels);
    EXPECT_TRUE(gm().isViewBoxVisible());
    EXPECT_FALSE(shows(menu.backBtn()));
    EXPECT_TRUE(shows(menu.loadBtn()));

    // Label placement: the tool panel stays open, print and slider off.
    menu.toolBtn()->button()->click();
    ASSERT_TRUE(menu.toolWgt()->isVisible());
    ui().setUiMode(UiModeLabels, nullptr);
    EXPECT_TRUE(menu.toolWgt()->isVisible());
    EXPECT_TRUE(menu.toolBtn()->button()->isChecked());
    EXPECT_EQ(checkedEditButtons(menu), 1);
    EXPECT_TRUE(shows(menu.printBtn()));
    EXPECT_FALSE(menu.printBtn()->button()->isEnabled());
    EXPECT_FALSE(menu.rangeSliderWgt()->isEnabled());
    EXPECT_TRUE(menu.toolBtn()->button()->isEnabled());
    EXPECT_FALSE(menu.loadBtn()->button()->isEnabled());

    // Support editing: no print button, its room kept. Entering it starts
    // the models' preparation; its end gives the buttons back.
    bool prepared = false;
    // The context object of the connection. It is declared after the flag and so is destroyed
    // first, which ends the connection while the flag still exists.
    QObject probe;
    // Connected before the mode changes, or a quick preparation could stop unheard. The default
    // connection type runs the lambda in this thread, so the plain bool needs no lock.
    QObject::connect(&viewtest::tasks(), &TaskMgr::taskStoped, &probe, [&] { prepared = true; });
    ui().setUiMode(UiModeSupports, nullptr);
    ASSERT_TRUE(viewtest::waitFor([&] { return prepared; }));
    // The flag may be set before the menu has dealt with the same stop, so the remaining events
    // run first.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows(menu.printBtn()));
    EXPECT_NE(menu.printSpacer(), nullptr);
    EXPECT_FALSE(menu.toolWgt()->isVisible());
    EXPECT_EQ(checkedEditButtons(menu), 0);
    EXPECT_TRUE(menu.supportBtn()->button()->isEnabled());
    EXPECT_FALSE(menu.positionBtn()->button()->isEnabled());

    // Back to model editing with an empty scene: the mode's table holds
    // until the selection changes.
    ui().setUiMode(UiModeModels, nullptr);
    // The delete call works on picked models only, so everything is picked first to empty the
    // scene.
    gm().pickAll();
    gm().deletePickedModel();
    ASSERT_EQ(gm().getModelCnt(), 0);
    // A detour through another mode, so that model editing is entered afresh with no models in the
    // scene.
    ui().setUiMode(UiModeLabels, nullptr);
    ui().setUiMode(UiModeModels, nullptr);
    using V = std::vector<bool>;
    // Five enabled buttons over an empty scene: entering the mode applies its fixed table and does
    // not look at the scene.
    EXPECT_EQ(leftColumn(menu), V({true, true, true, true, true}));
    // The signal is sent by hand with no change behind it. It makes the menu apply the scene
    // rules, which leave only Load, as in a new empty scene.
    emit gm().pickedModelChanged();
    EXPECT_EQ(leftColumn(menu), V({true, false, false, false, false}));
}

// The split button wants drain holes and no SLC model; the clear button
// wants holes.
VIEW_TEST(OverlayMenu, HoleButtons)
{
    OverlayMenu& menu = addMenu(*this);
    scenetest::addModels({fittedBox("drilled", 0, true, false)});
    ASSERT_EQ(gm().getHoleCnt(), 1);
    ui().setUiMode(UiModeHoles, nullptr);
    EXPECT_TRUE(menu.splitHoleBtn()->button()->isEnabled());
    EXPECT_TRUE(menu.clearBtn()->button()->isEnabled());

    // The split runs the hole task on the models with holes.
    graph::ModelPtrs handed;
    QObject probe;
    // A direct connection, so the list is copied as the task starts, before the split can change
    // anything.
    QObject::connect(
        Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted, &probe,
        [&](TaskBase* task) {
            // The menu's split task is one shared object, so comparing addresses is enough to
            // ignore other tasks.
            if (task == &OverlayMenu::splitHoleTask())
                handed = OverlayMenu::splitHoleTask().models();
        },
        Qt::DirectConnection);
    TaskWatch watch;
    menu.splitHoleBtn()->button()->click();
    // The list is filled from the task's signal without a lock, so it is read only once the task
    // has stopped.
    ASSERT_TRUE(watch.awaitStops(1));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0]->name(), "drilled");
    // Both results of the split are accepted, with the hole kept or taken. The checks below need
    // one hole, so a second drilled box is added if none is left.
    if (gm().getHoleCnt() == 0) {
        // The split took the hole: put a drilled box back.
        scenetest::addModels({fittedBox("drilled2", 40, true, false)});
        ASSERT_EQ(gm().getHoleCnt(), 1);
    }
    EXPECT_TRUE(menu.splitHoleBtn()->button()->isEnabled()) << "again after the task";

    // The hole count stays above zero here, so the SLC model alone has to turn the split button
    // off. The clear button still has holes to act on and stays enabled.
    scenetest::addModels({scenetest::slcSquare()});
    ASSERT_TRUE(gm().hasSlc());
    EXPECT_FALSE(menu.splitHoleBtn()->button()->isEnabled()) << "with an SLC model";
    EXPECT_TRUE(menu.clearBtn()->button()->isEnabled());

    menu.clearBtn()->button()->click();
    EXPECT_EQ(gm().getHoleCnt(), 0);
    // Sent by hand so that the menu works out both hole buttons again for a count of zero.
    emit gm().holeCntChanged();
    EXPECT_FALSE(menu.clearBtn()->button()->isEnabled());
    EXPECT_FALSE(menu.splitHoleBtn()->button()->isEnabled());
}

// The print check: a busy task thread is reported; no connected printer
// ends it; a preview outside the frame warns.
VIEW_TEST(OverlayMenu, PrintCheck)
{
    OverlayMenu& menu = addMenu(*this);
    // A click has to send the signal once. The checks that follow call onPrint() directly, each
    // with its own connect step.
    QSignalSpy print(&menu, &OverlayMenu::printClicked);
    menu.printBtn()->button()->click();
    EXPECT_EQ(print.count(), 1);

    // Shared by both connect steps, so it shows how often a connection was asked for over the
    // whole test: 1, then 2, then still 2.
    int connects = 0;
    // The setter hands back the step it replaces, which is kept for the end of the test.
    const OverlayMenu::ConnectStep before = OverlayMenu::setConnectStep([&] {
        ++connects;
        return false;
    });
    {
        MsgAnswers boxes;
        menu.onPrint();
        EXPECT_EQ(connects, 1);
        EXPECT_EQ(boxes.boxes().size(), 0) << "no printer: nothing more";
    }
    OverlayMenu::setConnectStep([&] {
        ++connects;
        return true;
    });
    {
        MsgAnswers boxes;
        menu.onPrint();
        // Whether the preview lies in the frame is not fixed by this test, so the expected number
        // of boxes follows from the scene: none inside, one outside.
        ASSERT_EQ(boxes.boxes().size(), gm().isGcodeInFrame() ? 0 : 1);
        if (!boxes.boxes().isEmpty()) {
            EXPECT_EQ(boxes.boxes()[0].title, "Warning");
            EXPECT_EQ(boxes.boxes()[0].text,
                      "File(s) are positioned outside of the printing area. Continue slicing anyway?");
        }
    }
    {
        flowtest::HoldTask hold;
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
        MsgAnswers boxes;
        menu.onPrint();
        // The two are the earlier calls, one for each connect step. The busy test therefore comes
        // first in onPrint(), before any connection.
        EXPECT_EQ(connects, 2) << "no connection asked while busy";
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, "Information");
        EXPECT_EQ(boxes.boxes()[0].text, "Working on previous task, please wait...");
        // A new watch starts counting at zero and is made before the release, so the one stop it
        // waits for is that of the held task.
        TaskWatch watch;
        hold.release();
        ASSERT_TRUE(watch.awaitStops(1));
    }
    // The step outlives the menu of this test and refers to the local counter, so the earlier one
    // is put back before the counter goes away.
    OverlayMenu::setConnectStep(before);
}

// A press that no control takes reaches the scene; one on an open panel
// stays there.
VIEW_TEST(OverlayMenu, PressesFallThroughToTheScene)
{
    scenetest::addModels({scenetest::box(20, -10, -10, "cube")});
    OverlayMenu& menu = addMenu(*this);
    // Menu and viewport share one size, so a point in the viewport can be used as a point in the
    // menu below.
    ASSERT_EQ(menu.size(), viewport()->size());
    graph::ModelPtrs models;
    gm().getModelList(models);
    ASSERT_EQ(models.size(), 1u);
    gm().clearPickedModel();
    // The camera is set and a frame drawn before the model's place on screen is asked for, since
    // that place depends on the view.
    gm().setHomeView();
    frame();
    const QPoint cube = screenPos(models[0]);
    ASSERT_TRUE(viewport()->rect().contains(cube));
    // Shows that no child widget lies at the point; otherwise the click would test a control and
    // not the empty area.
    ASSERT_EQ(menu.childAt(cube), nullptr) << "the cube lies under the menu's empty area";

    click(cube);
    EXPECT_EQ(gm().getPickedModelCnt(), 1) << "picked through the menu";

    // The pick from the first click is removed, so that a count of zero at the end means the
    // second click did not get through.
    gm().clearPickedModel();
    menu.positionBtn()->button()->click();
    ASSERT_TRUE(menu.positionWgt()->isVisible());
    frame();
    // The panel laid over the cube (after its own placing has run).
    menu.positionWgt()->move(cube - QPoint(menu.positionWgt()->width() / 2, menu.positionWgt()->height() / 2));
    // The panel was moved by half its size to centre it on the cube: 200 by 100 with the cube at
    // (400, 300) puts its corner at (300, 250). This proves the click will meet a widget.
    ASSERT_NE(menu.childAt(cube), nullptr);
    click(cube);
    EXPECT_EQ(gm().getPickedModelCnt(), 0) << "the panel keeps the press";
}
