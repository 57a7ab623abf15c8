#include "FlowTest.h"
#include "SendTestKit.h"

#include "back/ConfigMgr.h"
#include "back/TaskSlice.h"
#include "back/UiStateMgr.h"
#include "flows/LoadDlgMgr.h"
#include "flows/SliceDlgAid.h"
#include "print/PrintingDlg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace sendtest;

namespace {

SliceDlgAid& aid() { return *Singleton<SliceDlgAid>::instance(); }

// Hide and show events of the widget, in order.
class Visibility : public QObject {
public:
    explicit Visibility(QWidget* w) { w->installEventFilter(this); }
    QStringList log;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            log << "hide";
        else if (e->type() == QEvent::Show)
            log << "show";
        return false;
    }
};

// Shows the dialog (in the typed-address mode, which starts no scan), then
// the list mode without its scan, the first row chosen.
void listWithoutScan(PrintingDlg& d)
{
    d.show();
    {
        const QSignalBlocker quiet(d.connectTypeBox());
        d.connectTypeBox()->setCurrentIndex(0);
    }
    d.machineList()->setCurrentRow(0);
    d.updateWidgetStatus();
    ASSERT_TRUE(flowtest::waitFor([&] { return d.sendAndPrintBtn()->isEnabled(); }));
}

// The dialog with the fleet's first printer connected by its typed address
// and chosen in the list, the list mode shown without a scan, and a cube
// on the platform.
void prepare(PrintingDlg& d, Fleet& f)
{
    scenetest::addModels({scenetest::box(10, -5, -5, "box")});
    Singleton<ConfigMgr>::instance()->connectMode = 1;
    d.show();
    d.ipEdit()->setText(QString("127.0.0.1:%1").arg(f.ports[0]));
    d.connectBtn()->click();
    ASSERT_EQ(d.machineList()->count(), 1);
    ASSERT_NO_FATAL_FAILURE(listWithoutScan(d));
}

TaskMgr& tasks() { return *Singleton<TaskMgr>::instance(); }

// Counts the slice tasks started from now on.
class SliceCount : public QObject {
public:
    SliceCount()
    {
        connect(&tasks(), &TaskMgr::taskStarted, this, [this](TaskBase* t) { n += dynamic_cast<TaskSlice*>(t) != nullptr; });
    }
    int n = 0;
};

// The scene sliced as the dialog would slice it, the dialog back in view.
void sliceScene(PrintingDlg& d)
{
    engine::SliceProfile profile;
    ASSERT_TRUE(aid().getBaseProfile(profile));
    graph::ModelPtrs models;
    scenetest::gm().getModelList(models);
    ASSERT_TRUE(aid().doSlice(profile, models, d.taskName()));
    ASSERT_TRUE(flowtest::waitFor([&] { return aid().isTmpSliceFileValid() && !tasks().isBusy(); }));
    ASSERT_NO_FATAL_FAILURE(listWithoutScan(d));
}

} // namespace

// A cube sliced by the engine goes to the chosen printer and starts there;
// the dialog steps aside while slicing and uploading, then comes back.
SCENE_TEST(PrintingDlgSend, SliceSendAndPrint)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    Fleet f(1);
    PrintingDlg d(nullptr);
    ASSERT_NO_FATAL_FAILURE(prepare(d, f));
    EXPECT_EQ(d.taskName(), "untitled.svgx");

    Visibility seen(&d);
    MsgAnswers boxes({0});
    d.sendAndPrintBtn()->click();
    ASSERT_TRUE(flowtest::waitFor([&] { return !f.sim(0).selected().empty(); }));
    ASSERT_TRUE(flowtest::waitFor([&] { return d.isVisible(); }));
    EXPECT_EQ(seen.log, (QStringList{"hide", "show"}));

    QFile file(aid().tmpSliceFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_FALSE(bytes.isEmpty());
    const std::vector<sim::Upload> uploads = f.sim(0).uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].path, "0:/user/untitled.svgx");
    EXPECT_EQ(uploads[0].announced, bytes.size());
    EXPECT_TRUE(uploads[0].data == bytes.toStdString());
    EXPECT_TRUE(uploads[0].closed);
    EXPECT_EQ(f.sim(0).selected(), std::vector<std::string>{"0:/user/untitled.svgx"});
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].text, "Please confirm that the printer is ready");

    // A language change discards the slice file and names the task anew.
    d.taskNameEdit()->setText("crown");
    ASSERT_TRUE(aid().isTmpSliceFileValid());
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&d, &change);
    EXPECT_FALSE(aid().isTmpSliceFileValid());
    EXPECT_EQ(d.taskNameEdit()->text(), "untitled");
}

// Names the printer's path cannot take are refused before anything starts.
SCENE_TEST(PrintingDlgSend, InvalidTaskNames)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    Fleet f(1);
    PrintingDlg d(nullptr);
    ASSERT_NO_FATAL_FAILURE(prepare(d, f));
    for (const QString& name : {QString("   "), QString("jaw/upper"), QString("jaw\\upper"), QString("a\tb")}) {
        for (QPushButton* b : {d.previewBtn(), d.saveBtn(), d.sendBtn(), d.sendAndPrintBtn()}) {
            SCOPED_TRACE((name + " " + b->text()).toStdString());
            d.taskNameEdit()->setText(name);
            MsgAnswers boxes;
            b->click();
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_EQ(boxes.boxes()[0].title, "Warning");
            EXPECT_EQ(boxes.boxes()[0].text, "Task name is invalid, please check.");
            EXPECT_TRUE(d.isVisible());
            EXPECT_FALSE(Singleton<TaskMgr>::instance()->isBusy());
        }
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(aid().isTmpSliceFileValid());
    EXPECT_TRUE(f.sim(0).uploads().empty());
}

// A printer that cancels the upload, cannot open the file or dies during
// the upload: its message over the main window, the dialog back, nothing
// started on the printer.
SCENE_TEST(PrintingDlgSend, UploadCancelledOrRefused)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    Fleet f(1);
    PrintingDlg d(nullptr);
    ASSERT_NO_FATAL_FAILURE(prepare(d, f));
    struct Case {
        const char* what;
        sim::Faults faults;
        QString text;
    };
    sim::Faults cancel;
    cancel.cancel_block = 0;
    sim::Faults openFailed;
    openFailed.m28_reply = "open failed";
    sim::Faults full;
    full.out_of_space = true;
    sim::Faults dies;
    dies.close_after_data = 8192;
    // The printer that dies goes last: its connection ends with it.
    const QString failed = "Failed to send print file, check connection and try again.\n";
    const Case cases[] = {
        {"cancelled block", cancel, "File sending cancelled (file name: untitled)"},
        {"open failed", openFailed, failed + "The printer answered M28 unexpectedly: \"open failed\"."},
        {"out of space", full, "Printer's TF card is out of space."},
        {"printer gone mid-upload", dies, failed + "The connection was lost while the file was sent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.sim(0).set_faults(c.faults);
        // The printer is marked as receiving a file from the start of an
        // upload until its next status reply; only an idle one is sent to.
        ASSERT_TRUE(flowtest::waitFor([&] { return Fleet::coms().dat(d.machineRow(0)->connectId()).status.type == StatusReady; }));
        ASSERT_TRUE(d.sendBtn()->isEnabled());
        MsgAnswers boxes;
        const size_t before = f.rec.results.size();
        d.sendBtn()->click();
        ASSERT_TRUE(flowtest::waitFor([&] { return f.rec.results.size() > before && d.isVisible(); }));
        ASSERT_TRUE(flowtest::waitFor([&] { return boxes.boxes().size() == 1; }));
        EXPECT_EQ(boxes.boxes()[0].title, "Warning");
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_TRUE(f.sim(0).selected().empty());
    }
}

// With a slice file at hand no action slices again. "Save Print Task" asks
// for the target and stays, the copy taking the target's name as a new file
// (a second name of the earlier file keeps the earlier bytes); "Print
// Preview" loads it and closes. A previewed file of another name goes to
// the printer as it is, under its own name.
SCENE_TEST(PrintingDlgSend, ExistingSliceFile)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    Fleet f(1);
    PrintingDlg d(nullptr);
    ASSERT_NO_FATAL_FAILURE(prepare(d, f));
    ASSERT_NO_FATAL_FAILURE(sliceScene(d));
    const QString tmp = aid().tmpSliceFile();
    const QByteArray slice = flowtest::bytesOf(tmp);
    ASSERT_FALSE(slice.isEmpty());
    SliceCount slices;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("job.svgx");
    const QString earlier = dir.filePath("earlier");
    ASSERT_TRUE(flowtest::writeBytes(target, "earlier bytes"));
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(earlier).constData()), 0);
    {
        FileAnswers files;
        files.save(target);
        MsgAnswers boxes({0});
        d.saveBtn()->click();
        EXPECT_EQ(files.saveRequests().size(), 1);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(flowtest::bytesOf(target), slice);
        EXPECT_EQ(flowtest::bytesOf(earlier), "earlier bytes") << "written in place, not renamed over";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"earlier", "job.svgx"}));
    }

    d.previewBtn()->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(flowtest::waitFor(
        [&] { return Singleton<UiStateMgr>::instance()->uiMode() == UiModeSlicePreview && !tasks().isBusy(); }));
    EXPECT_EQ(scenetest::gm().getGcodeFileName(), tmp);

    // Another file's preview lets the slice file go.
    const QString part = dir.filePath("part.svgx");
    ASSERT_TRUE(QFile::copy(tmp, part));
    ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(part));
    ASSERT_TRUE(flowtest::waitFor([&] { return scenetest::gm().getGcodeFileName() == part && !tasks().isBusy(); }));
    ASSERT_FALSE(aid().isTmpSliceFileValid());
    ASSERT_NO_FATAL_FAILURE(listWithoutScan(d));
    ASSERT_EQ(d.fileTypeBox()->count(), 1);
    EXPECT_EQ(d.fileTypeBox()->itemText(0), "*.svgx");
    EXPECT_FALSE(d.fileTypeBox()->isEnabled());
    EXPECT_EQ(d.taskNameEdit()->text(), "part");
    EXPECT_FALSE(d.taskNameEdit()->isEnabled());
    EXPECT_EQ(d.taskName(), "part.svgx");
    EXPECT_FALSE(d.saveBtn()->isEnabled()) << "no slice file to save";
    MsgAnswers boxes;
    d.sendBtn()->click();
    ASSERT_TRUE(f.done());
    ASSERT_EQ(f.sim(0).uploads().size(), 1u);
    const sim::Upload sent = f.sim(0).uploads()[0];
    EXPECT_EQ(sent.path, "0:/user/part.svgx");
    EXPECT_TRUE(sent.data == flowtest::bytesOf(part).toStdString());
    EXPECT_TRUE(sent.closed);
    EXPECT_TRUE(f.sim(0).selected().empty()) << "sent, not started";
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(slices.n, 0);
    Singleton<UiStateMgr>::instance()->setUiMode(UiModeModels, nullptr);
}

// The job's values as the print tab shows them while models are prepared.
SCENE_TEST(PrintingDlgPrintTab, Values)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    const int id = Singleton<UiStateMgr>::instance()->machineId();
    CfgSlice& cfg = ConfigMgr::sliceCfg(id);
    SlicePrefDLP& pref = ConfigMgr::solutionDLP(id, cfg.material, cfg.solution);
    // 1500 mm³ (measured as a load measures it), low enough for a short
    // print.
    const graph::ModelPtr box = flowtest::boxModel(zrmesh::Vector3(0, 0, 0), zrmesh::Vector3(30, 10, 5), "box");
    std::static_pointer_cast<graph::MeshModel>(box)->calcVolume();
    scenetest::addModels({box});
    // The base exposure that makes the estimate 65 minutes.
    float lo = 0.0f;
    float hi = 1000.0f;
    for (int i = 0; i < 60 && scenetest::gm().getPrintTime() != 65; ++i) {
        pref.baseTime = (lo + hi) / 2;
        (scenetest::gm().getPrintTime() < 65 ? lo : hi) = pref.baseTime;
    }
    ASSERT_EQ(scenetest::gm().getPrintTime(), 65) << pref.baseTime;

    Singleton<ConfigMgr>::instance()->connectMode = 1; // no scan
    PrintingDlg d(nullptr);
    const struct {
        double height;
        QString text;
    } heights[] = {{0.05, "50 μm"}, {0.025, "25 μm"}, {0.1, "100 μm"}, {0.0495, "50 μm"}};
    for (const auto& h : heights) {
        SCOPED_TRACE(h.height);
        cfg.customHeight = h.height;
        d.hide();
        d.show();
        EXPECT_EQ(d.valueLabel(1)->text(), h.text);
    }
    EXPECT_EQ(d.valueLabel(0)->text(), cfg.materialName);
    EXPECT_EQ(d.valueLabel(2)->text(), "1.5 mL");
    EXPECT_EQ(d.valueLabel(3)->text(), "1 h 5 m");
    EXPECT_EQ(d.taskName(), "untitled.svgx");
    ASSERT_EQ(d.fileTypeBox()->count(), 1);
    EXPECT_EQ(d.fileTypeBox()->itemText(0), "*.svgx");
    EXPECT_TRUE(d.fileTypeBox()->isEnabled());
    EXPECT_TRUE(d.taskNameEdit()->isEnabled());
    d.taskNameEdit()->clear();
    EXPECT_EQ(d.taskName(), "untitled.svgx") << "an empty name is the default";
}

// Which buttons the print tab offers, by the scene, the task thread, the
// preview, the connection mode and the chosen printer.
SCENE_TEST(PrintingDlgPrintTab, ButtonRules)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    Fleet f(1);
    PrintingDlg d(nullptr);
    ASSERT_NO_FATAL_FAILURE(prepare(d, f));
    QListWidgetItem* const row = d.machineList()->item(0);
    auto* const printer = d.machineRow(0);
    // The printer's state as its row shows it.
    const auto setPrinting = [&](bool on) {
        if (on)
            f.sim(0).set_reply("M119", printingStatus());
        else
            f.sim(0).clear_replies();
        return flowtest::waitFor([&] { return printer->isBusy() == on; });
    };

    flowtest::HoldTask hold;
    enum Printer { None = -1, Idle = 0, Printing = 1 };
    const struct {
        const char* what;
        int models;
        bool busy, preview, manual;
        int printer;
        bool connect, previewBtn, save, send, sendAndPrint;
    } cases[] = {
        {"empty scene", 0, false, false, false, Idle, false, false, false, false, false},
        {"a model, idle printer", 1, false, false, false, Idle, false, true, true, true, true},
        {"a model, printing printer", 1, false, false, false, Printing, false, true, true, true, false},
        {"a model, no printer chosen", 1, false, false, false, None, false, true, true, false, false},
        {"a model, a task running", 1, true, false, false, Idle, false, false, false, false, false},
        {"preview without slice file", 0, false, true, false, Idle, false, false, false, true, true},
        {"preview with a model", 1, false, true, false, Printing, false, false, false, true, false},
        {"preview, no printer chosen", 1, false, true, false, None, false, false, false, false, false},
        // A printer connected by its typed address takes jobs as any other.
        {"manual mode", 1, false, false, true, Idle, true, true, true, true, true},
        {"manual mode, printing printer", 1, false, false, true, Printing, true, true, true, true, false},
        {"manual mode, a task running", 1, true, false, true, Idle, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scenetest::gm().newProj();
        if (c.models)
            scenetest::addModels({scenetest::box(10, -5, -5, "box")});
        if (c.busy)
            ASSERT_TRUE(tasks().doTask(&hold));
        Singleton<UiStateMgr>::instance()->setUiMode(c.preview ? UiModeSlicePreview : UiModeModels, nullptr);
        {
            const QSignalBlocker quiet(d.connectTypeBox());
            d.connectTypeBox()->setCurrentIndex(c.manual ? 1 : 0);
        }
        d.machineList()->clearSelection();
        if (c.printer != None) {
            ASSERT_TRUE(setPrinting(c.printer == Printing));
            d.machineList()->setCurrentItem(row);
        }
        d.updateWidgetStatus();
        EXPECT_EQ(d.connectBtn()->isEnabled(), c.connect);
        EXPECT_EQ(d.previewBtn()->isEnabled(), c.previewBtn);
        EXPECT_EQ(d.saveBtn()->isEnabled(), c.save);
        EXPECT_EQ(d.sendBtn()->isEnabled(), c.send);
        EXPECT_EQ(d.sendAndPrintBtn()->isEnabled(), c.sendAndPrint);
        if (c.busy) {
            hold.release();
            ASSERT_TRUE(flowtest::waitFor([&] { return !tasks().isBusy(); }));
        }
    }
    Singleton<UiStateMgr>::instance()->setUiMode(UiModeModels, nullptr);
}

// The longest name the task edit takes, in three-byte characters, reaches
// the printer whole and starts there.
SCENE_TEST(PrintingDlgSend, LongestTaskName)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    Fleet f(1);
    PrintingDlg d(nullptr);
    ASSERT_NO_FATAL_FAILURE(prepare(d, f));
    ASSERT_NO_FATAL_FAILURE(sliceScene(d));
    d.taskNameEdit()->setText(QString(200, QChar(0x51A0)));
    ASSERT_EQ(d.taskNameEdit()->text().size(), 128);
    const std::string path = "0:/user/" + d.taskName().toStdString();
    MsgAnswers boxes({0});
    d.sendAndPrintBtn()->click();
    ASSERT_TRUE(f.done());
    ASSERT_EQ(f.result().succeeded.size(), 1);
    EXPECT_EQ(f.sim(0).selected(), std::vector<std::string>{path});
    EXPECT_EQ(flowtest::boxTexts(boxes), QStringList{"Please confirm that the printer is ready"});
}

// A printer that is not ready takes no job: the dialog says so rather than
// let the job seem sent, with the slice file at hand and after a slice.
SCENE_TEST(PrintingDlgSend, PrinterNotReady)
{
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    Fleet f(1);
    PrintingDlg d(nullptr);
    ASSERT_NO_FATAL_FAILURE(prepare(d, f));
    ASSERT_NO_FATAL_FAILURE(sliceScene(d));
    f.sim(0).set_reply("M119", statusReply("BUILDING_FROM_SD", "PAUSED"));
    ASSERT_TRUE(flowtest::waitFor([&] { return d.machineRow(0)->isBusy(); }));
    for (bool slice : {false, true}) {
        SCOPED_TRACE(slice ? "after a slice" : "slice file at hand");
        if (slice)
            aid().cleanTmpSliceFile();
        MsgAnswers boxes;
        d.sendBtn()->click();
        ASSERT_TRUE(flowtest::waitFor([&] { return !boxes.boxes().isEmpty(); }));
        EXPECT_EQ(aid().isTmpSliceFileValid(), true);
        EXPECT_EQ(flowtest::boxTexts(boxes), QStringList{"Printer is busy, please wait."});
        EXPECT_EQ(boxes.boxes()[0].title, "Warning");
    }
    EXPECT_EQ(f.m28(0), 0);
}
