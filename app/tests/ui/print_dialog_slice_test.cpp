#include "FlowTest.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/UiStateMgr.h"
#include "flows/SliceDlgAid.h"
#include "print/PrintingDlg.h"

#include "graph/SupportRaft.h"

#include <QVector3D>

#include <cmath>

namespace {

using zrmesh::Vector3;

SliceDlgAid& aid() { return *Singleton<SliceDlgAid>::instance(); }

const QString kOff = "Models are off the platform, continue slicing anyway?";
const QString kGrid =
    "The bottom grid and support base functions are turned on at the same time, please confirm whether to "
    "continue slicing";
const QString kLarge = "Model is too large to print, continue slicing anyway?";

// The layer record the current choice slices with (a working copy: the
// cases change it freely).
SlicePrefDLP& chosenRecord()
{
    const int id = Singleton<UiStateMgr>::instance()->machineId();
    const CfgSlice& cfg = ConfigMgr::sliceCfg(id);
    SlicePrefDLP& pref = ConfigMgr::solutionDLP(id, cfg.material, cfg.solution);
    EXPECT_NEAR(double(pref.layerHeight), cfg.customHeight, 0.0001);
    return pref;
}

graph::ModelPtr withRaft(graph::ModelPtr model)
{
    model->setSupportRaft(std::make_shared<graph::SupportRaft>());
    return model;
}

// The offset that moves a box side from `have` to exactly `want`.
float exactOffset(float have, float want)
{
    float off = want - have;
    while (have + off < want)
        off = std::nextafter(off, INFINITY);
    while (have + off > want)
        off = std::nextafter(off, -INFINITY);
    return off;
}

// Moves the model (the scene centres what it takes in) so that on x and on
// y the side of lo..hi farther from the centre lies exactly where it says.
void pin(graph::Model& model, const Vector3& lo, const Vector3& hi)
{
    const bool maxX = std::fabs(hi.x) >= std::fabs(lo.x);
    const float dx = exactOffset(maxX ? model.allAABB().max.x : model.allAABB().min.x, maxX ? hi.x : lo.x);
    model.translate(Vector3(dx, 0, 0));
    const bool maxY = std::fabs(hi.y) >= std::fabs(lo.y);
    const float dy = exactOffset(maxY ? model.allAABB().max.y : model.allAABB().min.y, maxY ? hi.y : lo.y);
    model.translate(Vector3(0, dy, 0));
}

struct Outcome {
    QStringList asked;
    bool sliced = false;
};

// "Save Print Task" on a scene holding only the model, put at lo..hi, the
// boxes answered in turn; the file dialog after a slice is cancelled.
Outcome pressSave(PrintingDlg& d, const graph::ModelPtr& model, const Vector3& lo, const Vector3& hi,
                  const QVector<int>& answers)
{
    Outcome out;
    scenetest::gm().newProj();
    aid().cleanTmpSliceFile();
    scenetest::addModels({model});
    pin(*model, lo, hi);
    d.show();
    EXPECT_TRUE(flowtest::waitFor([&] { return d.saveBtn()->isEnabled(); }));
    MsgAnswers boxes(answers);
    FileAnswers files;
    d.saveBtn()->click();
    out.sliced = Singleton<TaskMgr>::instance()->isBusy() || aid().isTmpSliceFileValid();
    if (out.sliced) {
        // The slice ends in the file dialog, and the dialog comes back.
        EXPECT_TRUE(flowtest::waitFor([&] { return !files.saveRequests().isEmpty() && d.isVisible(); }));
        EXPECT_TRUE(aid().isTmpSliceFileValid());
    } else {
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        QCoreApplication::processEvents();
        EXPECT_FALSE(aid().isTmpSliceFileValid());
    }
    out.asked = flowtest::boxTexts(boxes);
    return out;
}

// The largest float not above v.
float atMost(double v)
{
    float f = float(v);
    while (double(f) > v)
        f = std::nextafter(f, -INFINITY);
    return f;
}

} // namespace

// The questions come in their order (off the platform before the bottom
// grid with a support base, that before the model too large); any answer
// but Yes ends the action with no slice and the dialog rejected.
SCENE_TEST(PrintingDlgSlice, QuestionsInOrder)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    SlicePrefDLP& pref = chosenRecord();
    pref.baseInfillEnable = true;
    pref.outerOfs = 2.0f; // half of it grows every outline
    const float half = DataMgr::machine(Singleton<UiStateMgr>::instance()->machineId()).frameSize[0] / 2.0f;
    const Vector3 offLo(half + 20, 0, 0);
    const Vector3 offHi(half + 30, 10, 10);
    // Inside the frame; the compensation takes it past the edge.
    const Vector3 edgeLo(half - 10, 0, 0);
    const Vector3 edgeHi(half - 0.5f, 10, 10);
    const struct {
        const char* what;
        bool off;
        QVector<int> answers;
        QStringList asked;
        bool sliced;
    } cases[] = {
        {"off: No", true, {1}, {kOff}, false},
        {"off: closed", true, {2}, {kOff}, false},
        {"off: Yes, grid: No", true, {0, 1}, {kOff, kGrid}, false},
        {"off: Yes, grid: Yes", true, {0, 0}, {kOff, kGrid}, true},
        {"grid: No", false, {1}, {kGrid}, false},
        {"grid: Yes, too large: No", false, {0, 1}, {kGrid, kLarge}, false},
        {"grid: Yes, too large: closed", false, {0, 2}, {kGrid, kLarge}, false},
        {"grid: Yes, too large: Yes", false, {0, 0}, {kGrid, kLarge}, true},
    };
    PrintingDlg d(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector3& lo = c.off ? offLo : edgeLo;
        const Vector3& hi = c.off ? offHi : edgeHi;
        const Outcome out = pressSave(d, withRaft(flowtest::boxModel(lo, hi, "box")), lo, hi, c.answers);
        EXPECT_EQ(out.asked, c.asked);
        EXPECT_EQ(out.sliced, c.sliced);
    }
}

// Where the model lies against half the platform, by its box and by the
// outline compensation and size adjustment: 0.0025 mm past is allowed both
// by the frame and by the too-large test.
SCENE_TEST(PrintingDlgSlice, PlatformEdge)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    SlicePrefDLP& pref = chosenRecord();
    const int id = Singleton<UiStateMgr>::instance()->machineId();
    const float w = DataMgr::machine(id).frameSize[0];
    const float d0 = DataMgr::machine(id).frameSize[1];
    const double half = w / 2.0;
    const float hw = w / 2.0f;
    // A box edge exactly 0.0025 mm past (as near as floats come, from
    // inside), and the next float out.
    const float slack = atMost(double(hw) + double(0.0025f));
    const float beyond = std::nextafter(slack, INFINITY);
    // A compensation that takes an edge inside to 0.0025 mm past.
    const float edge = std::floor(hw) - 0.25f;
    float ofs = atMost(half - double(edge) + 0.0025);
    while (double(edge) + double(ofs) - half > 0.0025)
        ofs = std::nextafter(ofs, -INFINITY);
    const struct {
        const char* what;
        Vector3 lo, hi;
        float outerOfs, innerOfs, xAdjust, yAdjust;
        QStringList asked;
    } cases[] = {
        {"edge 0.0025 past, compensation on", {hw - 10, 0, 0}, {slack, 10, 10}, 0, 0.2f, 100, 100, {}},
        {"edge a float further", {hw - 10, 0, 0}, {beyond, 10, 10}, 0, 0.2f, 100, 100, {kOff}},
        {"negative edge 0.0025 past", {-slack, 0, 0}, {10 - hw, 10, 10}, 0, 0.2f, 100, 100, {}},
        {"compensated 0.0025 past", {0, 0, 0}, {edge, 10, 10}, 2 * ofs, 0, 100, 100, {}},
        {"compensated 0.0026 past", {0, 0, 0}, {edge, 10, 10}, 2 * (ofs + 0.0001f), 0, 100, 100, {kLarge}},
        {"enlarged in x", {-edge, 0, 0}, {0, 10, 10}, 0, 0.2f, 101, 100, {kLarge}},
        {"enlarged in y, negative side", {0, 0.5f - d0 / 2, 0}, {10, 0, 10}, 0, 0.2f, 100, 103, {kLarge}},
        {"enlarged, compensation off", {-edge, 0, 0}, {0, 10, 10}, 0, 0, 101, 101, {}},
    };
    PrintingDlg d(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pref.outerOfs = c.outerOfs;
        pref.innerOfs = c.innerOfs;
        pref.xAdjust = c.xAdjust;
        pref.yAdjust = c.yAdjust;
        const Outcome out = pressSave(d, flowtest::boxModel(c.lo, c.hi, "box"), c.lo, c.hi, {1});
        QVector3D min;
        QVector3D max;
        scenetest::gm().getModelAabb(min, max, true);
        ASSERT_TRUE(max.x() == c.hi.x || min.x() == c.lo.x) << "the model stays where it was put";
        EXPECT_EQ(out.asked, c.asked);
        EXPECT_EQ(out.sliced, c.asked.isEmpty());
    }
}
