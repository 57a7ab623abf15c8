/*
 * Drives the workspace panels for layers, rotation and auto-layout, plus the plain overlay, and
 * checks what they leave in the widgets, the settings and the rendered scene. The scene tests call
 * flowtest::start() first, then add models and change settings through the shared managers behind
 * gm(), ui() and cfg(), so a panel is mostly tested by how it answers to changes made outside it.
 * What one step sets stays in those managers for the next, which is why loops over several cases
 * clear the scene in between. Pixel checks compare two renderings from the same camera instead of
 * stored pictures.
 */
#include "workspace/LayoutWgt.h"
#include "workspace/OverlayWgt.h"
#include "workspace/PositionWgt.h"
#include "workspace/RangeSliderWgt.h"

#include "FlowTest.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/TaskLayout.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"


#include <QOpenGLFramebufferObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using flowtest::gm;
using tasktest::TaskWatch;

namespace {

UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }
ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }

// Stores the height before signalling it, so that a listener which reads the profile instead of
// the signal's argument already finds the new value. The profile keeps the double; the signal
// carries it rounded to float.
void setLayerHeight(double lh)
{
    ConfigMgr::sliceCfg(ui().machineId()).customHeight = lh;
    ui().emitSliceHeightChanged(float(lh));
}

// Deletion works on the selection, so everything is picked first. A failed ASSERT leaves only this
// helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
void clearScene()
{
    gm().pickAll();
    gm().deletePickedModel();
    ASSERT_EQ(gm().getModelCnt(), 0);
}

// The scene as the view draws it, from the home view.
QImage sceneImage()
{
    // Needs a current OpenGL context. The fixed size and the home view set on every call make two
    // images comparable with ==, as only the scene's content and clipping can then differ.
    QOpenGLFramebufferObject fbo(320, 240, QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo.bind();
    gm().setViewport(0, 0, 320, 240);
    gm().setHomeView();
    gm().render();
    fbo.release();
    return fbo.toImage();
}

// The picked model's turn about X, in degrees, whichever way it counts.
float xTurn(const graph::ModelPtr& model)
{
    // For a turn by t about X, r[1][1] is cos t and r[2][1] is sin t up to its sign. Dropping the
    // sign gives 0 to 180 degrees: 0.5 and 0.866 yield 30 for a turn of 30 as well as of -30.
    const zrmesh::Matrix3& r = model->rotation();
    return float(std::atan2(std::fabs(r[2][1]), r[1][1]) * 180.0 / M_PI);
}

// The old selection is cleared first because exactly one picked model is required. A name that
// matches no model leaves the count at 0 and fails here, not later in the test.
void pickOnly(const QString& name)
{
    gm().clearPickedModel();
    gm().toggleModel(name, true);
    ASSERT_EQ(gm().getPickedModelCnt(), 1);
}

// Reads the settings file's values instead of the fields ConfigMgr holds in memory, so tests can
// tell a changed setting from a stored one. The braces build the result in place, as a QSettings
// cannot be copied.
QSettings storedSettings()
{
    return {Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"), QSettings::IniFormat};
}

} // namespace

TEST_F(UiTest, OverlayWgtPaintsARoundedFill)
{
    const QColor fill(0, 101, 186, 102);
    OverlayWgt panel(nullptr, fill, 6);
    panel.setAttribute(Qt::WA_TranslucentBackground);
    panel.resize(100, 60);
    const QImage image = grabImage(&panel);
    ASSERT_EQ(image.size(), QSize(100, 60));
    // With a radius of 6 the centre of pixel (0, 0) is about 7.8 from the arc's centre at (6, 6),
    // so it stays unpainted. Pixel (0, 30) is halfway down the left side, clear of both corners.
    EXPECT_TRUE(near(image.pixelColor(50, 30), fill));
    EXPECT_TRUE(near(image.pixelColor(99, 59), QColor(0, 0, 0, 0))) << "the corner is round";
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_TRUE(near(image.pixelColor(0, 30), fill, 60)) << "the straight edge is filled";
}

// Layers counted from the top of the models, a started layer counting
// whole; the label at the top shows the models' height, not the layers'.
SCENE_TEST(RangeSliderWgt, CountsLayersFromTheModels)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    setLayerHeight(0.05);
    // Built on the empty scene and kept for all cases, so each new range has to arrive through the
    // scene's and the settings' changes, not through a fresh constructor.
    RangeSliderWgt panel;
    EXPECT_FALSE(panel.isEnabled()) << "an empty scene";
    EXPECT_EQ(panel.slider()->minimum(), 0);
    EXPECT_EQ(panel.slider()->maximum(), 0);

    struct Case {
        float top;
        double lh;
        int layers;
        const char* topLabel;
    };
    // The layer count is the height divided by the layer height, rounded up: 10 / 0.05 = 200,
    // 10.02 / 0.05 = 200.4 and so 201, 3 / 0.1 = 30.
    for (const Case& c : {Case{10.0f, 0.05, 200, "10.000"}, Case{10.02f, 0.05, 201, "10.020"},
                          Case{3.0f, 0.1, 30, "3.000"}}) {
        SCOPED_TRACE(c.top);
        ASSERT_NO_FATAL_FAILURE(clearScene());
        setLayerHeight(c.lh);
        scenetest::addModels({scenetest::box(c.top, 0, 0, "box")});
        ASSERT_EQ(gm().getModelCnt(), 1);
        EXPECT_TRUE(panel.isEnabled());
        EXPECT_EQ(panel.slider()->maximum(), c.layers);
        EXPECT_EQ(panel.slider()->upperValue(), c.layers) << "everything shows after a range update";
        EXPECT_EQ(panel.slider()->lowerValue(), 0);
        EXPECT_EQ(panel.upperSpin()->maximum(), c.layers);
        EXPECT_EQ(panel.upperLabel()->text(), c.topLabel);
        EXPECT_EQ(panel.lowerLabel()->text(), "0.000");
        // The clip ends at the model's top, not at the last layer's: 201 layers of 0.05 would
        // reach 10.05, but 10.02 is expected.
        EXPECT_FLOAT_EQ(gm().getUpperClipValue(), c.top);
        EXPECT_FLOAT_EQ(gm().getLowerClipValue(), 0.0f);
    }
}

// A slice profile can hold a layer height of 0 or less: nothing to count
// layers in, so the panel is off and the clips let everything show.
SCENE_TEST(RangeSliderWgt, LayerHeightOfZeroOrLessShowsEverything)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    scenetest::addModels({scenetest::box(10, 0, 0, "box")});
    RangeSliderWgt panel;
    const QImage whole = sceneImage();
    // NaN is in the list because every ordered comparison with it is false: a plain check for lh
    // <= 0 would let it through to the division.
    for (double lh : {0.0, -0.05, double(NAN)}) {
        SCOPED_TRACE(lh);
        setLayerHeight(lh);
        EXPECT_FALSE(panel.isEnabled());
        EXPECT_EQ(panel.slider()->maximum(), 0);
        // The box spans 0 to 10 in height, so clips strictly outside that range cut nothing, not
        // even the faces lying exactly on its ends.
        EXPECT_LT(gm().getLowerClipValue(), 0.0f);
        EXPECT_GT(gm().getUpperClipValue(), 10.0f);
        EXPECT_EQ(sceneImage(), whole);
    }
    // A usable height must bring the panel back without a new model or a new panel: 10 / 0.05 =
    // 200 layers.
    setLayerHeight(0.05);
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_EQ(panel.slider()->maximum(), 200);
}

// The upper handle at 0 clips below the platform and the lower one at the
// top clips above it: only the background is left.
SCENE_TEST(RangeSliderWgt, HandlesClipTheScene)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    setLayerHeight(0.05);
    // Taken before any model is added, as the reference for a scene in which everything is clipped
    // away.
    const QImage background = sceneImage();
    scenetest::addModels({scenetest::box(10, 0, 0, "box")});
    RangeSliderWgt panel;
    const QImage whole = sceneImage();
    ASSERT_NE(whole, background) << "the box shows";

    // The spin box is brought into line with the slider, so a count of 1 shows that this does not
    // announce the same change a second time.
    QSignalSpy upper(&panel, &RangeSliderWgt::upperValueChanged);
    panel.slider()->setUpperValue(0);
    EXPECT_EQ(upper.count(), 1);
    EXPECT_EQ(panel.upperSpin()->value(), 0);
    EXPECT_LT(gm().getUpperClipValue(), 0.0f);
    EXPECT_EQ(sceneImage(), background);

    // The upper handle goes up first: the lower one cannot pass it and would otherwise stop at 0.
    panel.slider()->setUpperValue(200);
    panel.slider()->setLowerValue(200);
    EXPECT_EQ(panel.lowerSpin()->value(), 200);
    EXPECT_GT(gm().getLowerClipValue(), 10.0f);
    EXPECT_EQ(sceneImage(), background);

    // Here the lower handle moves first, to make room for the upper one below 200. Layer 100 of
    // 0.05 each then puts the clip at 5.0.
    panel.slider()->setLowerValue(0);
    panel.slider()->setUpperValue(100);
    EXPECT_FLOAT_EQ(gm().getUpperClipValue(), 5.0f);
    EXPECT_EQ(panel.upperLabel()->text(), "5.000");
    EXPECT_NE(sceneImage(), background) << "the lower half shows";

    // A lower layer typed above the upper handle stops at it.
    panel.lowerSpin()->setValue(150);
    EXPECT_EQ(panel.slider()->lowerValue(), 100);
    EXPECT_EQ(panel.lowerSpin()->value(), 100);
    EXPECT_FLOAT_EQ(gm().getLowerClipValue(), 5.0f);

    // The boxes follow their handles.
    panel.resize(panel.width(), 400);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const int upperY = panel.upperBox()->y();
    // Widget y grows downwards, so a handle moved up gives its box a smaller y.
    panel.slider()->setUpperValue(200);
    EXPECT_LT(panel.upperBox()->y(), upperY);
    EXPECT_EQ(panel.upperBox()->x(), panel.slider()->x() - panel.upperBox()->width() - 5);
}

SCENE_TEST(RangeSliderWgt, EnabledStateHolds)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    setLayerHeight(0.05);
    scenetest::addModels({scenetest::box(10, 0, 0, "box")});
    RangeSliderWgt panel;
    ASSERT_TRUE(panel.isEnabled());
    // The caller's switch and the presence of layers are two separate conditions. The updates
    // below renew the range, 10 / 0.1 = 100, yet must not turn the panel on again.
    panel.setEnabled(false);
    emit gm().projStateUpdated();
    setLayerHeight(0.1);
    EXPECT_FALSE(panel.isEnabled()) << "through every range update";
    EXPECT_EQ(panel.slider()->maximum(), 100);
    panel.setEnabled(true);
    EXPECT_TRUE(panel.isEnabled());

    // A preview without layers.
    ui().setUiMode(UiModeSlicePreview, nullptr);
    // The range is recomputed by an explicit call after each mode change. The panel goes off for
    // lack of layers although the caller left it enabled, and comes back on by itself with the
    // models.
    panel.updateHeightRange();
    EXPECT_FALSE(panel.isEnabled());
    EXPECT_EQ(panel.slider()->maximum(), 0);
    ui().setUiMode(UiModeModels, nullptr);
    panel.updateHeightRange();
    EXPECT_TRUE(panel.isEnabled());
}

SCENE_TEST(PositionWgt, TurnsByTypedAngles)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    PositionWgt panel(nullptr);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_FALSE(panel.isContentVisible()) << "nothing picked";
    EXPECT_TRUE(panel.tipLabel()->text().contains("Select a model to edit."));

    scenetest::addModels({scenetest::box(10, 0, 0, "a"), scenetest::box(10, 30, 0, "b")});
    ASSERT_NO_FATAL_FAILURE(pickOnly("a"));
    ASSERT_TRUE(panel.isContentVisible());
    graph::ModelPtrs picked;
    gm().getPickedModelList(picked);
    const graph::ModelPtr a = picked.at(0);

    // The field shows a running angle, and the model is turned only by the difference to the angle
    // last applied: 45 after 30 turns it by 15.
    panel.xField()->setValue(30);
    EXPECT_NEAR(xTurn(a), 30.0f, 0.01f);
    panel.xField()->setValue(45);
    EXPECT_NEAR(xTurn(a), 45.0f, 0.01f) << "15 more";
    const zrmesh::Matrix3 before = a->rotation();
    // With two decimals the field would round 45.005 itself; the third lets a step of 0.005 reach
    // the panel.
    panel.xField()->setDecimals(3);
    panel.xField()->setValue(45.005);
    EXPECT_EQ(a->rotation(), before) << "a change under 0.01 turns nothing";
    // The skipped 45.005 must not become the new starting point: then only 0.015 would be applied,
    // leaving the model at 45.015, outside the tolerance of 0.001.
    panel.xField()->setValue(45.02);
    EXPECT_NEAR(xTurn(a), 45.02f, 0.001f) << "counted from the angle last turned by, 45";
    panel.xField()->setDecimals(2);
    // Values beyond a full turn either way are held at the field's limits of 360 and -360, not
    // wrapped round to 40.
    panel.xField()->setValue(400);
    EXPECT_DOUBLE_EQ(panel.xField()->value(), 360.0);
    panel.zField()->setValue(-400);
    EXPECT_DOUBLE_EQ(panel.zField()->value(), -360.0);

    ASSERT_NO_FATAL_FAILURE(pickOnly("b"));
    EXPECT_DOUBLE_EQ(panel.xField()->value(), 0.0) << "a new selection counts from 0";
    EXPECT_DOUBLE_EQ(panel.zField()->value(), 0.0);
    panel.xField()->setValue(10);
    gm().getPickedModelList(picked);
    EXPECT_NEAR(xTurn(picked.at(0)), 10.0f, 0.01f) << "from 0, not from the other model's 45";

    // A turn made elsewhere resets the fields.
    gm().resetPickedModelRotation();
    EXPECT_DOUBLE_EQ(panel.xField()->value(), 0.0);

    gm().clearPickedModel();
    EXPECT_FALSE(panel.isContentVisible());
}

SCENE_TEST(PositionWgt, SlcModelsTurnAboutZOnly)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    PositionWgt panel(nullptr);
    panel.show();
    scenetest::addModels({scenetest::box(10, 0, 0, "box"), scenetest::slcSquare()});
    ASSERT_NO_FATAL_FAILURE(pickOnly("slc"));
    EXPECT_FALSE(panel.xField()->isEnabled());
    EXPECT_FALSE(panel.yField()->isEnabled());
    EXPECT_FALSE(panel.selectBaseButton()->isEnabled());
    EXPECT_TRUE(panel.zField()->isEnabled());
    // The same panel serves both picks, so this also shows that what was locked for the slice
    // model is freed again for a mesh.
    ASSERT_NO_FATAL_FAILURE(pickOnly("box"));
    EXPECT_TRUE(panel.xField()->isEnabled());
    EXPECT_TRUE(panel.selectBaseButton()->isEnabled());
}

SCENE_TEST(PositionWgt, ClosingEndsSelectBase)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    PositionWgt panel(nullptr);
    scenetest::addModels({scenetest::box(10, 0, 0, "box")});
    ASSERT_NO_FATAL_FAILURE(pickOnly("box"));
    // Shown before the click because Qt sends a hide event only to a widget that was visible, and
    // hide() below has to end the mode.
    panel.show();
    panel.selectBaseButton()->click();
    EXPECT_EQ(ui().modelRotateMode(), ModelRotateSelectBase);
    // The mode is held by the shared UiStateMgr, so unchecking the button alone would leave it at
    // select-base after the panel is gone.
    panel.hide();
    EXPECT_FALSE(panel.selectBaseButton()->isChecked());
    EXPECT_EQ(ui().modelRotateMode(), ModelRotateFree);

    panel.show();
    panel.selectBaseButton()->click();
    gm().clearPickedModel();
    EXPECT_FALSE(panel.selectBaseButton()->isChecked()) << "no model left to lay down";
    EXPECT_EQ(ui().modelRotateMode(), ModelRotateFree);
}

SCENE_TEST(PositionWgt, SizesFollowTheFont)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    PositionWgt panel(nullptr);
    const struct {
        FontSize size;
        QSize least;
        QSize field;
    } cases[] = {{FontSizeSmall, {200, 222}, {100, 28}},
                 {FontSizeMedium, {260, 264}, {130, 36}},
                 {FontSizeLarge, {340, 320}, {170, 47}}};
    // One panel lives through all sizes and must adapt while it exists. The field sizes match
    // factors of 1.3 and 1.7 with fractions dropped: 28 gives 36.4, so 36, and 47.6, so 47.
    for (const auto& c : cases) {
        FontSizeScope font(c.size);
        EXPECT_EQ(panel.minimumSize(), c.least) << c.size;
        EXPECT_EQ(panel.xField()->minimumSize(), c.field) << c.size;
    }
}

SCENE_TEST(LayoutWgt, FirstStartAndStoredValues)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    {
        // The inner scope destroys the panel before the checks, so they would also notice values
        // written on its way out.
        LayoutWgt panel(nullptr);
        EXPECT_DOUBLE_EQ(panel.spaceBox()->value(), 1.0);
        EXPECT_DOUBLE_EQ(panel.marginBox()->value(), 1.0);
        EXPECT_FALSE(panel.centerHighBox()->isChecked());
        panel.spaceBox()->setValue(7.0);
        panel.centerHighBox()->setChecked(true);
    }
    EXPECT_FLOAT_EQ(cfg().autoLayoutSpace, 1.0f) << "an edit never used is not stored";
    EXPECT_FALSE(cfg().autoLayoutCenterHighModel);
    // The default given here equals the expected value, so a key that was never written passes
    // too.
    EXPECT_FLOAT_EQ(storedSettings().value("history/autoLayoutSpace", 1.0).toFloat(), 1.0f);
    EXPECT_FALSE(storedSettings().value("history/autoLayoutCenterHighModel", false).toBool());

    // Both values lie outside the boxes' ranges. The panel shows them clamped, 0.1 as 0.3 and
    // 12.34 as 10, and the clamped values reach the settings with the click below.
    cfg().autoLayoutSpace = 0.1f;
    cfg().autoLayoutOffset = 12.34f;
    LayoutWgt panel(nullptr);
    EXPECT_DOUBLE_EQ(panel.spaceBox()->value(), 0.3) << "the lower end of its range";
    EXPECT_DOUBLE_EQ(panel.marginBox()->value(), 10.0) << "the upper end of its range";

    TaskWatch watch;
    panel.layoutButton()->click();
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_FLOAT_EQ(cfg().autoLayoutSpace, 0.3f);
    EXPECT_FLOAT_EQ(cfg().autoLayoutOffset, 10.0f);
    // No default this time: a missing key would read as 0 and fail.
    EXPECT_FLOAT_EQ(storedSettings().value("history/autoLayoutSpace").toFloat(), 0.3f);
}

// The switch picks the layout mode; the models land on the printer's frame.
SCENE_TEST(LayoutWgt, LayoutAllPicksTheMode)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    const DatMachine* frame = ui().machine();
    ASSERT_NE(frame, nullptr);
    // Gives the scene the current machine's frame and platform sizes before anything is laid out
    // on it.
    gm().setFrameSize(frame->frameSize[0], frame->frameSize[1], frame->frameSize[2], frame->platformSize[0],
                      frame->platformSize[1]);
    LayoutWgt panel(nullptr);
    for (bool centre : {true, false}) {
        SCOPED_TRACE(centre);
        ASSERT_NO_FATAL_FAILURE(clearScene());
        // Two boxes on top of each other: any layout moves one of them.
        scenetest::addModels({scenetest::box(10, 0, 0, "a"), scenetest::box(10, 0, 0, "b")});
        panel.centerHighBox()->setChecked(centre);
        panel.spaceBox()->setValue(2.0);
        // Created before the click, so that the stop of even a very quick layout is counted.
        TaskWatch watch;
        panel.layoutButton()->click();
        ASSERT_TRUE(watch.awaitStops(1));
        EXPECT_EQ(watch.outcome(), "finished");
        EXPECT_EQ(LayoutWgt::layoutTask().type(), centre ? graph::LAYOUT_HIGH_CENTER : graph::LAYOUT_3D);
        EXPECT_FLOAT_EQ(LayoutWgt::layoutTask().space(), 2.0f);
        EXPECT_EQ(cfg().autoLayoutCenterHighModel, centre);
        graph::ModelPtrs models;
        gm().getModelList(models);
        ASSERT_EQ(models.size(), 2u);
        const zrmesh::AABB a = models[0]->aabb();
        const zrmesh::AABB b = models[1]->aabb();
        // The boxes are apart if a gap separates them on at least one side in X or Y. Asking for
        // 1.9 instead of 2.0 leaves 0.1 for rounding: if one ends at x = 5, the other may start at
        // 6.9.
        const bool apart = a.max.x + 1.9f <= b.min.x || b.max.x + 1.9f <= a.min.x || a.max.y + 1.9f <= b.min.y ||
                           b.max.y + 1.9f <= a.min.y;
        EXPECT_TRUE(apart) << "laid apart by the space";
    }
}

SCENE_TEST(LayoutWgt, BusyStartsNothing)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    LayoutWgt panel(nullptr);
    panel.spaceBox()->setValue(5.0);
    // Occupies the task manager until released, so the click below is certain to find it busy.
    flowtest::HoldTask hold;
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
    TaskWatch watch;
    {
        MsgAnswers boxes;
        panel.layoutButton()->click();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, "Information");
        EXPECT_EQ(boxes.boxes()[0].text, "Working on previous task, please wait...");
    }
    // The held task is a local, so it has to be released and seen to stop before the test returns.
    hold.release();
    ASSERT_TRUE(watch.awaitStops(1));
    EXPECT_FLOAT_EQ(cfg().autoLayoutSpace, 1.0f);
    EXPECT_FLOAT_EQ(storedSettings().value("history/autoLayoutSpace", 1.0).toFloat(), 1.0f);
    // The task is reached through a static call and outlives panels, so this check holds only
    // while no layout has been set up earlier in the same process.
    EXPECT_FLOAT_EQ(LayoutWgt::layoutTask().space(), 0.0f) << "the layout task was never set up";
}
