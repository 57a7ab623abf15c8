// The UI state's transitions that reach the scene: the printer model, the
// rotate mode, the UI mode and the hole mode.
#include "GraphFixtures.h"

#include "SvgxFiles.h"

#include "back/ConfigMgr.h"
#include "back/TaskMgr.h"

#include "graph/BaseFrame.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

using namespace graphtest;

namespace {

graph::Scene* scene() { return graph::Singleton<graph::Scene>::instance(); }

QVariant src(QObject* o) { return QVariant::fromValue(o); }

} // namespace

// Entering the support mode always ends the edit tool first, with the state
// as source; other modes only when a tool was active. The scene takes the
// render mode and the highlight of the mode.
GRAPH_TEST(UiTransitions, UiModeReachesTheScene)
{
    UiStateMgr& state = ui();
    gm();
    QObject panel;
    SignalLog log(&state);
    QSignalSpy edits(&state, &UiStateMgr::modelEditModeChanged);
    QSignalSpy modes(&state, &UiStateMgr::uiModeChanged);

    state.setUiMode(UiModeSupports, &panel);
    EXPECT_EQ(log.take(), (QStringList{"modelEditModeChanged", "uiModeChanged"}));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.takeFirst(), (QList<QVariant>{0, src(&state)}));
    EXPECT_EQ(modes.takeFirst(), (QList<QVariant>{2, 0, src(&panel)}));
    EXPECT_EQ(state.modelEditMode(), ModelEditNone);
    EXPECT_EQ(scene()->getRenderMode(), graph::RENDER_MODE_SUPPORT);
    EXPECT_EQ(scene()->highlightType(), graph::HIGHLIGHT_SUPPORT);

    state.setUiMode(UiModeModels, &panel);
    EXPECT_EQ(scene()->highlightType(), graph::HIGHLIGHT_ALL);
    log.take();
    modes.clear();
    state.setUiMode(UiModeHoles, &panel);
    EXPECT_EQ(log.take(), QStringList{"uiModeChanged"});
    EXPECT_EQ(modes.takeFirst(), (QList<QVariant>{3, 0, src(&panel)}));
    EXPECT_EQ(scene()->getRenderMode(), graph::RENDER_MODE_HOLE);
    EXPECT_EQ(scene()->highlightType(), graph::HIGHLIGHT_NONE);

    // The cut tool active in the models mode, then the labels.
    state.setUiMode(UiModeModels, &panel);
    state.setModelEditMode(ModelEditCut, &panel);
    log.take();
    edits.clear();
    modes.clear();
    state.setUiMode(UiModeLabels, &panel);
    EXPECT_EQ(log.take(), (QStringList{"modelEditModeChanged", "uiModeChanged"}));
    EXPECT_EQ(edits.takeFirst(), (QList<QVariant>{0, src(&state)}));
    EXPECT_EQ(modes.takeFirst(), (QList<QVariant>{4, 0, src(&panel)}));
    EXPECT_EQ(scene()->getRenderMode(), graph::RENDER_MODE_LABEL);

    // The same mode again: nothing.
    state.setUiMode(UiModeLabels, nullptr);
    EXPECT_EQ(log.take(), QStringList());
}

// "Select Base" picks facets only in the models mode.
GRAPH_TEST(UiTransitions, RotateModeAndFacetPicking)
{
    UiStateMgr& state = ui();
    GraphMgr& g = gm();
    QSignalSpy rotates(&state, &UiStateMgr::modelRotateModeChanged);
    state.setModelRotateMode(ModelRotateSelectBase, nullptr);
    EXPECT_EQ(rotates.count(), 1);
    EXPECT_TRUE(g.isFacetPickEnabled());
    state.setUiMode(UiModeSupports, nullptr);
    EXPECT_FALSE(g.isFacetPickEnabled());
    state.setUiMode(UiModeModels, nullptr);
    EXPECT_TRUE(g.isFacetPickEnabled());
    state.setModelRotateMode(ModelRotateFree, nullptr);
    EXPECT_FALSE(g.isFacetPickEnabled());
    state.setUiMode(UiModeHoles, nullptr);
    state.setModelRotateMode(ModelRotateSelectBase, nullptr);
    EXPECT_FALSE(g.isFacetPickEnabled()) << "not while the holes are edited";
}

// Leaving "Add" drops the hole preview (a redraw); going back calls nothing.
GRAPH_TEST(UiTransitions, HoleModeDropsThePreview)
{
    UiStateMgr& state = ui();
    SignalLog scene(&gm());
    QSignalSpy holes(&state, &UiStateMgr::makeHoleModeChanged);
    state.setMakeHoleMode(MakeHoleDelete, nullptr);
    EXPECT_EQ(scene.take(), QStringList{"sceneUpdated"});
    state.setMakeHoleMode(MakeHoleAdd, nullptr);
    EXPECT_EQ(scene.take(), QStringList());
    EXPECT_EQ(holes.count(), 2);
}

// A new printer model: the frame and holes in the scene, the id in the
// settings file at once, the previous id in the signal. An id the table
// lacks changes nothing and says so.
GRAPH_TEST(UiTransitions, PrinterModelReachesSceneAndSettings)
{
    UiStateMgr& state = ui();
    gm();
    ASSERT_EQ(state.machineId(), MachineBrisko);
    const QString file = QDir::homePath() + "/.Sorrelvaunt/config";
    QObject dialog;
    QSignalSpy machines(&state, &UiStateMgr::machineIdChanged);
    QSignalSpy printable(&state, &UiStateMgr::printableTypeChanged);
    addModels({box(10, 80, 0)});
    ASSERT_EQ(state.printableType(), graph::PRINTABLE_OUT_OF_FRAME);

    state.setMachineId(MachinePalvane89, &dialog);
    ASSERT_EQ(machines.count(), 1);
    EXPECT_EQ(machines.takeFirst(), (QList<QVariant>{12, 4, src(&dialog)}));
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("history/machineId").toInt(), 12);
    const graph::BaseFrame* frame = scene()->getBaseFrame();
    EXPECT_EQ(frame->getFrameSize().x, 192.0f);
    EXPECT_EQ(frame->getFrameSize().y, 120.0f);
    EXPECT_EQ(frame->getFrameSize().z, 200.0f);
    EXPECT_EQ(frame->platHoles().size(), 18u);
    EXPECT_EQ(state.machine()->id, MachinePalvane89);
    EXPECT_EQ(state.printableType(), graph::PRINTABLE) << "the frame change re-checks";

    for (int unknown : {-1, 13}) {
        SCOPED_TRACE(unknown);
        printable.clear();
        testing::internal::CaptureStdout();
        state.setMachineId(DMachineId(unknown), &dialog);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("printer model 12 kept"), std::string::npos) << said;
        EXPECT_EQ(machines.count(), 0);
        EXPECT_EQ(printable.count(), 0);
        EXPECT_EQ(state.machineId(), MachinePalvane89);
        EXPECT_EQ(frame->getFrameSize().x, 192.0f);
        EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("history/machineId").toInt(), 12);
    }
}

// The load task switches to the preview from the task thread: the switch
// runs on the GUI thread after the preview's slot, and the windows get
// uiModeChanged with the task as source.
GRAPH_TEST(UiTransitions, TaskSwitchRunsOnTheGuiThread)
{
    startTaskThread();
    GraphMgr& g = gm();
    UiStateMgr& state = ui();
    QTemporaryDir dir;
    using namespace svgxtest;
    const std::string groups = group(0, 1.0f, {{square(10, 10, 2)}}) + group(1, 1.0f, {{square(10, 10, 2)}});
    const QString path = dir.filePath("job.svgx");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string bytes = svgx(svg(header(2), groups));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    SignalLog log(&g);
    log.watch(&state);
    QThread* seenOn = nullptr;
    QList<QVariant> args;
    QObject window;
    QObject::connect(&state, &UiStateMgr::uiModeChanged, &window, [&](int mode, int last, QObject* source) {
        seenOn = QThread::currentThread();
        args = {mode, last, src(source)};
    });
    int result = -1;
    graph::RenderMode modeOnTask = graph::RENDER_MODE_MODEL;
    FnTask load([&](FnTask& self) {
        result = g.loadGcode(path, "job", TaskBase::updateCall, &self);
        state.setUiMode(UiModeSlicePreview, &self);
        modeOnTask = g.getRenderMode();
    });
    ASSERT_TRUE(runTask(load));
    ASSERT_TRUE(waitFor([&] { return seenOn != nullptr; }));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(modeOnTask, graph::RENDER_MODE_MODEL) << "nothing switched on the task thread";
    EXPECT_EQ(seenOn, QThread::currentThread());
    EXPECT_EQ(args, (QList<QVariant>{1, 0, src(&load)}));
    const QStringList got = log.take();
    EXPECT_LT(got.indexOf("gcodeLoaded"), got.indexOf("uiModeChanged")) << got.join(' ').toStdString();
    EXPECT_EQ(state.uiMode(), UiModeSlicePreview);
    EXPECT_EQ(g.getRenderMode(), graph::RENDER_MODE_PREVIEW);
    EXPECT_EQ(g.getGcodeLayerCnt(), 2);

    // Back to the models: the preview goes.
    state.setUiMode(UiModeModels, nullptr);
    EXPECT_EQ(g.getGcodeLayerCnt(), 0);
}
