// The scene front's forwarding operations: refusals, mode switches, picking,
// names, previews and estimates.
#include "GraphFixtures.h"

#include "SvgxFiles.h"

#include "back/ConfigMgr.h"
#include "back/PrinterCfg.h"
#include "back/SlicePrefDLP.h"
#include "back/Utils.h"

#include "graph/GraphFactory.h"
#include "graph/ModelManager.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SliceModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <limits>

using namespace graphtest;

namespace {

// Drives the scene front through its GUI-thread calls and checks return values, resulting state
// and the signals sent. A SignalLog on the front records signals by name, and each take() hands
// over and empties what has gathered, so signals of the set-up must be taken or sent before the
// log exists. Sliced input comes from a small file in a temporary folder or from FakeSlice, and
// expected print times come from asking the ModelManager directly.
graph::Scene* scene() { return graph::Singleton<graph::Scene>::instance(); }

// Gives each layer one square; the header's own layer count is the caller's to match. The folder
// goes with the QTemporaryDir, so dir has to outlive the load.
QString writeSvgx(const QTemporaryDir& dir, const std::string& headerBlock, int layers)
{
    using namespace svgxtest;
    std::string groups;
    for (int i = 0; i < layers; ++i)
        groups += group(i, 1.0f, {{square(10, 10, 2)}});
    const QString path = dir.filePath("job.svgx");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        const std::string bytes = svgx(svg(headerBlock, groups));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    return path;
}

// A sliced result that gives what it is told.
class FakeSlice : public graph::SliceModel {
public:
    graph::SliceModelInfo info;
    void getInfo(graph::SliceModelInfo& out) override { out = info; }
    bool getPreviewImage(QImage&) override { return false; }
    bool getLayerData(graph::SliceModelLayerData&, unsigned) override { return false; }
};

} // namespace

// A refused edit emits nothing.
GRAPH_TEST(GraphForward, RefusedEditsEmitNothing)
{
    GraphMgr& g = gm();
    g.setViewport(0, 0, 800, 600);
    addModels({box(10, 0, 0, "a")});
    // Cleared before the log is made: most cases need nothing picked, and the clearing's own
    // signals stay out of the first result.
    g.clearPickedModel();
    SignalLog log(&g);
    const struct {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"deleteSupport on an empty spot", [&] { EXPECT_FALSE(g.deleteSupport(3, 3)); }},
        {"undoAllCutCommand without a cut", [&] { g.undoAllCutCommand(); }},
        {"move with nothing picked", [&] { EXPECT_FALSE(g.movePickedModel(1, 0, 0)); }},
        {"mirror with nothing picked", [&] { EXPECT_NE(g.mirrorPickedModel(graph::AXIS_X), 0); }},
        {"delete with nothing picked", [&] { g.deletePickedModel(); }},
        {"duplicate with nothing picked", [&] { g.duplicatePickedModel(); }},
        {"redo with nothing undone", [&] { g.redoEdit(); }},
        {"the view box click off the box", [&] { EXPECT_FALSE(g.setViewMode(-100, -100)); }},
        {"the same render mode", [&] { g.setRenderMode(graph::RENDER_MODE_MODEL); }},
        {"toggle without a name", [&] { g.toggleModel(QString(), true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        EXPECT_EQ(log.take(), QStringList());
    }
    // One entry to begin with shows both mistakes: a cleared list would have size 0, an extended
    // one 2 or more.
    QVector<graph::TextInfo> texts(1);
    g.getDragText(texts);
    EXPECT_EQ(texts.size(), 1) << "no drag runs: nothing appended";
}

// Leaving the label mode says the model list may have changed; leaving the
// preview drops it.
GRAPH_TEST(GraphForward, RenderModeSwitches)
{
    GraphMgr& g = gm();
    SignalLog log(&g);
    g.setRenderMode(graph::RENDER_MODE_LABEL);
    EXPECT_EQ(log.take(), QStringList{"projStateUpdated"});
    g.setRenderMode(graph::RENDER_MODE_MODEL);
    EXPECT_EQ(log.take(), (QStringList{"modelCntChanged", "sceneModelChanged", "projStateUpdated"}));

    QTemporaryDir dir;
    ASSERT_EQ(g.loadGcode(writeSvgx(dir, svgxtest::header(2), 2), "job", nullptr, nullptr), 0);
    g.setRenderMode(graph::RENDER_MODE_PREVIEW);
    ASSERT_EQ(g.getGcodeLayerCnt(), 2);
    // Drops what the load and the switch into the preview have sent, leaving only the signals of
    // the switch back.
    log.take();
    g.setRenderMode(graph::RENDER_MODE_MODEL);
    EXPECT_EQ(log.take(), QStringList{"projStateUpdated"});
    EXPECT_EQ(g.getGcodeLayerCnt(), 0);
    EXPECT_EQ(scene()->gcodeModel(), nullptr);
}

// The first model of the name whose pick state differs is toggled.
GRAPH_TEST(GraphForward, ToggleTakesTheFirstThatDiffers)
{
    GraphMgr& g = gm();
    auto first = box(10, 0, 0, "jaw");
    auto second = box(10, 30, 0, "jaw");
    addModels({first, second, box(10, 60, 0, "arch")});
    g.clearPickedModel();
    SignalLog log(&g);
    g.toggleModel("jaw", true);
    EXPECT_TRUE(first->isPicked());
    EXPECT_FALSE(second->isPicked());
    EXPECT_EQ(log.take(), (QStringList{"pickedModelChanged", "sceneUpdated"}));
    g.toggleModel("jaw", true);
    EXPECT_TRUE(second->isPicked()) << "the first is already picked";
    g.toggleModel("jaw", false);
    EXPECT_FALSE(first->isPicked());
    EXPECT_TRUE(second->isPicked());
    g.toggleModel("Jaw", true);
    // Two pairs, from the second and the third toggle. The first jaw is unpicked at this point, so
    // a match that ignored case would have picked it and added a third pair.
    EXPECT_EQ(log.take(), (QStringList{"pickedModelChanged", "sceneUpdated", "pickedModelChanged", "sceneUpdated"}))
        << "case matters";
}

// Hovering redraws without a selection signal; a click picks.
GRAPH_TEST(GraphForward, HoverRedrawsAndClickPicks)
{
    GraphMgr& g = gm();
    g.setViewport(0, 0, 800, 600);
    auto a = box(20, -10, -10, "a");
    addModels({a});
    g.render();
    int x = 0, y = 0;
    g.getModelScreenPos(a, x, y);
    SignalLog log(&g);
    // The two calls count y from opposite edges of the 600 high viewport: y = 200 from
    // getModelScreenPos becomes 400 here. The last argument is true for a hover, false for a
    // click.
    g.pointPick(x, 600 - y, true);
    QStringList got = log.take();
    EXPECT_TRUE(got.contains("sceneUpdated")) << got.join(' ').toStdString();
    EXPECT_FALSE(got.contains("pickedModelChanged"));
    g.pointPick(x, 600 - y, false);
    EXPECT_TRUE(log.take().contains("pickedModelChanged"));
    EXPECT_TRUE(a->isPicked());
}

// Removing every model's holes says nothing of the hole count.
GRAPH_TEST(GraphForward, RemovingModelHolesKeepsTheHoleCount)
{
    GraphMgr& g = gm();
    addModels({box(10, 0, 0, "a")});
    SignalLog log(&g);
    // The test makes no holes itself and accepts either outcome: 0 has to come with projEdited but
    // no holeCntChanged, another result with no signal at all.
    if (g.removeModelHoles(true) == 0) {
        const QStringList got = log.take();
        EXPECT_FALSE(got.contains("holeCntChanged"));
        EXPECT_TRUE(got.contains("projEdited"));
    } else {
        EXPECT_EQ(log.take(), QStringList());
    }
}

// Minutes with a started minute counted whole; the material name as UTF-8.
GRAPH_TEST(GraphForward, PreviewEstimateAndName)
{
    GraphMgr& g = gm();
    QTemporaryDir dir;
    // Two layers of 10.7 s of motor time (printer type 0) and 4.3 s of
    // exposure: 30 s.
    const std::string times =
        "<projectiontime attachlayer=\"2\" buildinlayer=\"0\" attachtime=\"4.3\" basetime=\"5\"/>\n";
    ASSERT_EQ(g.loadGcode(writeSvgx(dir, svgxtest::header(2, times), 2), "job", nullptr, nullptr), 0);
    g.setRenderMode(graph::RENDER_MODE_PREVIEW);
    // Both layers are attach layers, so basetime does not count: 2 x (10.7 + 4.3) = 30 s. The
    // front adds 59 s and returns the fraction, 89 / 60 = 1.483, whose whole part is the minutes:
    // 60 s would give 1.98, still 1, and 61 s exactly 2.
    EXPECT_NEAR(g.getGcodeEstimatedTime(graph::PRINTER_TYPE_0), 89.0f / 60.0f, 1e-4f);
    EXPECT_EQ(g.getGcodeMaterialName(), QString::fromUtf8("Modell grün"));

    EXPECT_EQ(GraphMgr::textFromBytes("Modell gr\xc3\xbcn"), QString::fromUtf8("Modell grün"));
    // 0xfc cannot occur in UTF-8, so the bytes are read as Latin-1, where it is the same letter.
    EXPECT_EQ(GraphMgr::textFromBytes("Modell gr\xfcn"), QString::fromUtf8("Modell grün")) << "Latin-1";
    // 0xc3 opens a two-byte sequence whose second byte is absent; read as Latin-1 it stays one
    // character and nothing is lost.
    EXPECT_EQ(GraphMgr::textFromBytes("cut \xc3"), QString::fromLatin1("cut \xc3")) << "a sequence cut short";
    EXPECT_EQ(GraphMgr::textFromBytes(""), QString());
}

// The sliced file's figures use the front's own printer table: a result
// without a print time is estimated for the printer's type.
GRAPH_TEST(GraphForward, SliceInfoPrinterTypes)
{
    GraphMgr& g = gm();
    auto slice = std::make_shared<FakeSlice>();
    slice->info.layerCount = 100;
    slice->info.attachLayerCount = 3;
    slice->info.gradualLayerCount = 2;
    slice->info.attachExposure = 30;
    slice->info.normalExposure = 3;
    // The reference: it answers by printer type, the front by machine id, so equal times mean the
    // front's table led to the type in the row.
    graph::ModelManager* models = graph::GraphFactory::createModelManager();
    const struct {
        DMachineId id;
        graph::PrinterType type;
    } table[] = {{MachineBrisko, graph::PRINTER_TYPE_0},      {MachinePalvane6K, graph::PRINTER_TYPE_3},
                 {MachinePalvane6KXL, graph::PRINTER_TYPE_4}, {MachineBriskoS, graph::PRINTER_TYPE_1},
                 {MachinePalvane89, graph::PRINTER_TYPE_2},   {MachineR5164K, graph::PRINTER_TYPE_2},
                 {MachineR3384K, graph::PRINTER_TYPE_2}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        graph::SliceModelInfo got, want;
        g.getSliceModelInfo(slice, row.id, got);
        models->getSliceModelInfo(slice, row.type, want);
        EXPECT_EQ(got.printTime, want.printTime);
        EXPECT_GT(got.printTime, 0);
    }
    // These two are types 0 and 1. If they gave the same time, the loop above could not notice one
    // taken for the other.
    graph::SliceModelInfo brisko, briskoS;
    g.getSliceModelInfo(slice, MachineBrisko, brisko);
    g.getSliceModelInfo(slice, MachineBriskoS, briskoS);
    EXPECT_NE(brisko.printTime, briskoS.printTime);
}

namespace {

// The estimate the scene gives for the record, in whole minutes.
int minutesFor(const SlicePrefDLP& pref, DMachineId id, int speedMode)
{
    graph::TimeParam param;
    // Cuts off a part layer: a thickness of 0.5 in layers of 0.2 gives 2. The record needs a layer
    // height above 0, as converting an infinite or NaN quotient to int is undefined.
    param.attachLayer = int(pref.raftThickness / pref.layerHeight);
    param.gradualLayer = int(pref.gradualTimeLayer);
    param.layerHeight = pref.layerHeight;
    param.attachExposure = pref.attachTime;
    param.normalExposure = pref.baseTime;
    param.mode = speedMode;
    graph::ModelManager* models = graph::GraphFactory::createModelManager();
    return GraphMgr::wholeMinutes(models->getModelPrintTime(Utils::graphPrinterType(id), param));
}

} // namespace

// Seconds to minutes: a started minute counts whole.
TEST(GraphForwardPrintTime, WholeMinutes)
{
    const std::pair<float, int> cases[] = {{1, 1}, {60, 1}, {61, 2}, {0, 0}, {-5, 0}, {3600, 60}, {3601, 61}};
    for (const auto& c : cases)
        EXPECT_EQ(GraphMgr::wholeMinutes(c.first), c.second) << c.first;
    // NaN is false in every ordered comparison, so a plain test for negative values lets it
    // through, and its conversion to int is undefined.
    EXPECT_EQ(GraphMgr::wholeMinutes(std::numeric_limits<float>::quiet_NaN()), 0);
}

// The print time of the scene from the printer's slice settings; a stored
// choice that names no record, or a record without a layer height, gives
// the default record's time instead of a failure.
GRAPH_TEST(GraphForward, PrintTimeFromTheSliceSettings)
{
    GraphMgr& g = gm();
    EXPECT_EQ(g.getPrintTime(), 0) << "empty scene";
    addModels({box(10, 0, 0, "a")});
    const DMachineId id = ui().machineId();
    // A reference into the settings: what is changed in choice below is seen by the next
    // getPrintTime.
    CfgSlice& choice = ConfigMgr::sliceCfg(id);
    ASSERT_NE(choice.material, -1) << "a built-in resin at first";
    // A copy, so the last case's write to the record's layer height leaves it alone.
    const SlicePrefDLP stored = ConfigMgr::solutionDLP(id, choice.material, choice.solution);
    EXPECT_EQ(g.getPrintTime(), minutesFor(stored, id, choice.printSpeedMode));
    EXPECT_GT(g.getPrintTime(), 0);
    choice.printSpeedMode = 1;
    EXPECT_EQ(g.getPrintTime(), minutesFor(stored, id, 1));

    // Worked out with speed mode 1, which choice has from here on: the default record stands in
    // for an unusable one, but the chosen speed still applies.
    const int byDefault = minutesFor(SlicePrefDLP(), id, 1);
    ASSERT_NE(byDefault, minutesFor(stored, id, 1)) << "the cases below must tell the default from the record";
    const CfgSlice kept = choice;
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"a profile name that names no profile", [&] { choice.material = -1, choice.materialName = "gone"; }},
        {"a negative index", [&] { choice.solution = -1; }},
        {"an index past the records", [&] { choice.solution = 1000; }},
        {"an all-zero record", [&] { choice.material = 0, choice.materialName.clear(), choice.solution = 0; }},
        {"a layer height of 0",
         [&] { ConfigMgr::solutionDLP(id, choice.material, choice.solution).layerHeight = 0.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's change to the choice. The zero layer height is written to the
        // record itself, which this does not restore, so that case comes last.
        choice = kept;
        c.spoil();
        EXPECT_EQ(g.getPrintTime(), byDefault);
    }
}
