/*
 * Checks the status bar in its two states: at rest it shows two information buttons, and during a
 * task or an upload a progress bar takes their place, with an abort button where aborting is
 * possible. The static text functions are tested by value, the rest by changing the shared
 * managers and watching the bar follow. Tasks and uploads are held at a gate, so the busy state
 * lasts until the test has looked at it; results from other threads are awaited with spinUntil().
 */
#include "workspace/StatusBar.h"

#include "MsgAnswers.h"
#include "PrintSettingTest.h"
#include "SceneChild.h"
#include "SendTestKit.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/TaskBase.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/WaitEvent.h"
#include "workspace/PrintableBtn.h"

#include <climits>

using sendtest::Fleet;
using sendtest::spinUntil;

namespace {

UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }
TaskMgr& tasks() { return *Singleton<TaskMgr>::instance(); }

// Reports 30 % and waits for its release (or its abort, when it can).
class GateTask : public TaskBase {
public:
    explicit GateTask(bool abortable) : m_abortable(abortable) {}
    bool canAbort() const override { return m_abortable; }
    QString description() const override { return "Gate task"; }
    // Opens the same gate as a normal release, so an abort also ends in run() returning.
    void abort() override { gate.set(true); }
    void run() override
    {
        // Both reports may be delivered before the test looks, so its wait for 30 relies on the -1
        // leaving the bar's value alone.
        emit updated(TaskStatus{30, "step"});
        emit updated(TaskStatus{-1, "unmeasured"});
        if (failing)
            emit errored(TaskError{7, "It broke."});
        // Blocks the task thread with no practical time limit; a test that never sets the gate
        // would leave the task running.
        gate.waitTrue(ULONG_MAX);
    }

    WaitEvent gate{false};
    // Read by run() on the task thread, so it has to be set before the task is handed to doTask().
    bool failing = false;

private:
    bool m_abortable;
};

// Uses isHidden(), not isVisible(): the children of a bar that was never shown are all invisible,
// but only those hidden explicitly report as hidden.
bool atRest(StatusBar& bar)
{
    return !bar.sliceInfoBtn()->isHidden() && !bar.printInfoBtn()->isHidden() && bar.progressBar()->isHidden() &&
           bar.abortBtn()->isHidden();
}

} // namespace

// The texts by value, the printability texts and the widths.
SCENE_TEST(StatusBar, Formats)
{
    // Millimetres become whole micrometres: 0.05 gives 50, and 0.0004, which is 0.4 μm, gives 0.
    const struct {
        double mm;
        const char* text;
    } heights[] = {{0.05, "50 μm"}, {0.025, "25 μm"}, {0.0004, "0 μm"}, {0.0, "0 μm"}};
    for (const auto& c : heights)
        EXPECT_EQ(StatusBar::layerHeightText(c.mm), QString::fromUtf8(c.text)) << c.mm;
    // Minutes are split into hours and the remainder, 125 = 2 * 60 + 5, and the hours stay in the
    // text even at 0.
    const struct {
        int minutes;
        const char* text;
    } times[] = {{125, "2 h 5 m"}, {59, "0 h 59 m"}, {0, "0 h 0 m"}, {600, "10 h 0 m"}};
    for (const auto& c : times)
        EXPECT_EQ(StatusBar::printTimeText(c.minutes), c.text) << c.minutes;
    // At most two decimals, without trailing zeros: 2.5 stays 2.5 and 0.004 becomes 0.
    const struct {
        float ml;
        const char* text;
    } volumes[] = {{3.0f, "3 mL"}, {2.5f, "2.5 mL"}, {0.004f, "0 mL"}, {12.25f, "12.25 mL"}};
    for (const auto& c : volumes)
        EXPECT_EQ(StatusBar::volumeText(c.ml), c.text) << c.ml;
    // A material of -1 makes the text come from materialName, marked with an asterisk.
    CfgSlice own;
    own.material = -1;
    own.materialName = "name";
    EXPECT_EQ(StatusBar::materialText(own), "name *");

    // The last row casts a bare 9 to the type and expects the same texts as for a printable model.
    const struct {
        graph::PrintableType type;
        const char* title;
        const char* tip;
    } printable[] = {
        {graph::PRINTABLE, "Printable", ""},
        {graph::PRINTABLE_OUT_OF_FRAME, "Unprintable", "Model is out of print size, please check!"},
        {graph::PRINTABLE_FLOATING, "Unprintable", "Model is not on platform, please check!"},
        {graph::PRINTABLE_MESH_ERROR, "High Probability Failure", "Model has defects, please check!"},
        {graph::PrintableType(9), "Printable", ""},
    };
    for (const auto& c : printable) {
        EXPECT_EQ(PrintableBtn::printableTitleString(c.type), c.title) << c.type;
        EXPECT_EQ(PrintableBtn::printableTipString(c.type), c.tip) << c.type;
    }

    StatusBar bar;
    bar.show();
    bar.resize(520, 40);
    // The two buttons take 328 + 172 = 500 of the 520 pixels, leaving 20 for everything else in
    // the row.
    EXPECT_EQ(bar.sliceInfoBtn()->width(), 328);
    EXPECT_EQ(bar.printInfoBtn()->width(), 172);
    EXPECT_EQ(bar.height(), 40);
    EXPECT_TRUE(atRest(bar));
    EXPECT_FALSE(bar.printInfoBtn()->isEnabled());
}

// The slice settings shown; the print settings dialog's own model change
// waits for its configChanged; the first button only in model editing.
SCENE_TEST(StatusBar, SliceSettings)
{
    ASSERT_TRUE(pstest::addProfile(MachineBrisko, "mine", 0.05f));
    // A reference into the shared settings, filled in before the bar is built because the bar's
    // first texts are checked without any change signal.
    CfgSlice& s = ConfigMgr::sliceCfg(MachineBrisko);
    s.material = -1;
    s.materialName = "mine";
    s.customHeight = 0.05;
    StatusBar bar;
    EXPECT_EQ(bar.sliceInfoBtn()->textLabel(1)->toolTip(), "mine *");
    EXPECT_EQ(bar.sliceInfoBtn()->textLabel(2)->toolTip(), "50 μm");
    EXPECT_EQ(bar.printInfoBtn()->textLabel(0)->toolTip(), "0 mL");
    EXPECT_EQ(bar.printInfoBtn()->textLabel(1)->toolTip(), "0 h 0 m");
    EXPECT_TRUE(bar.sliceInfoBtn()->isEnabled());

    ConfigMgr::sliceCfg(MachineBriskoS).customHeight = 0.025;
    // Names the bar's own dialog as the source of the change, so the label keeps 50 μm until the
    // dialog emits configChanged. The same call with nullptr further down takes effect at once.
    ui().setMachineId(MachineBriskoS, bar.printSettingDlg());
    EXPECT_EQ(bar.sliceInfoBtn()->textLabel(2)->toolTip(), "50 μm");
    emit bar.printSettingDlg()->configChanged();
    EXPECT_EQ(bar.sliceInfoBtn()->textLabel(2)->toolTip(), "25 μm");
    EXPECT_EQ(bar.sliceInfoBtn()->textLabel(0)->toolTip(), DataMgr::machine(MachineBriskoS).name);
    ui().setMachineId(MachineBrisko, nullptr);
    EXPECT_EQ(bar.sliceInfoBtn()->textLabel(2)->toolTip(), "50 μm");

    ui().setUiMode(UiModeSupports, nullptr);
    EXPECT_FALSE(bar.sliceInfoBtn()->isEnabled());
    ui().setUiMode(UiModeModels, nullptr);
    EXPECT_TRUE(bar.sliceInfoBtn()->isEnabled());
}

// A task shows its description and progress, the abort button only when it
// can be aborted, and its error; its end brings the information back.
SCENE_TEST(StatusBar, Tasks)
{
    StatusBar bar; // the scene first, then the task thread
    Singleton<TaskMgr>::instance()->init(QOpenGLContext::currentContext());
    for (bool abortable : {false, true}) {
        SCOPED_TRACE(abortable);
        GateTask task(abortable);
        // Only the abortable round also reports an error, so the two rounds cover a task with a
        // message box and one without.
        task.failing = abortable;
        MsgAnswers boxes;
        ASSERT_TRUE(tasks().doTask(&task));
        ASSERT_TRUE(spinUntil([&] { return bar.progressBar()->value() == 30; }));
        EXPECT_FALSE(bar.progressBar()->isHidden());
        EXPECT_EQ(bar.progressBar()->format(), "Gate task");
        EXPECT_TRUE(bar.sliceInfoBtn()->isHidden());
        EXPECT_EQ(bar.abortBtn()->isHidden(), !abortable);
        task.gate.set(true);
        // The task is a local of this round, so the round must not end before the bar has seen the
        // task finish.
        ASSERT_TRUE(spinUntil([&] { return atRest(bar); }));
        EXPECT_EQ(bar.progressBar()->value(), 0);
        if (abortable) {
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_EQ(boxes.boxes()[0].title, "Error");
            EXPECT_EQ(boxes.boxes()[0].text, "It broke.");
        } else {
            EXPECT_TRUE(boxes.boxes().isEmpty());
        }
    }
}

// Sending to a printer shows the bar with the abort button; No to the
// question lets the upload finish.
COM_GL_CHILD_TEST(StatusBarSend, Sending)
{
    Fleet f(1);
    ASSERT_TRUE(f.connectAll());
    // Holds the upload back before it is started; otherwise it could be over before the bar is
    // looked at.
    f.holdUploads();
    StatusBar bar;
    const QString file = f.file(200000);
    ASSERT_TRUE(f.send().sendMultiGcode(f.ids, file, "arch.svgx", false));
    ASSERT_TRUE(spinUntil([&] { return !bar.progressBar()->isHidden(); }));
    EXPECT_EQ(bar.progressBar()->format(), "Sending print file...");
    EXPECT_FALSE(bar.abortBtn()->isHidden());
    EXPECT_TRUE(bar.sliceInfoBtn()->isHidden());
    {
        // The prepared answer 1 is the No to the question, so the upload must still be busy
        // afterwards.
        MsgAnswers boxes({1});
        QTest::mouseClick(bar.abortBtn(), Qt::LeftButton);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, "Information");
        EXPECT_EQ(boxes.boxes()[0].text, "Printing file is sending, do you want to abort?");
    }
    EXPECT_TRUE(f.send().isBusy());
    // Opened only after the busy check, so that check cannot fail just because the upload was
    // quick.
    f.gate.set(true);
    ASSERT_TRUE(f.done());
    EXPECT_EQ(f.result().succeeded, f.idSet({0}));
    ASSERT_TRUE(spinUntil([&] { return atRest(bar); }));
}
