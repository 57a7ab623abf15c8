#include "FlowTest.h"
#include "SendTestKit.h"

#include "back/ConfigMgr.h"
#include "flows/SliceDlgAid.h"
#include "print/PrintingDlg.h"

#include <QFile>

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
    {
        const QSignalBlocker quiet(d.connectTypeBox());
        d.connectTypeBox()->setCurrentIndex(0);
    }
    d.machineList()->setCurrentRow(0);
    ASSERT_TRUE(flowtest::waitFor([&] { return d.sendAndPrintBtn()->isEnabled(); }));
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
    sim::Faults dies;
    dies.close_after_data = 8192;
    // The printer that dies goes last: its connection ends with it.
    const Case cases[] = {
        {"cancelled block", cancel, "File sending cancelled (file name: untitled)"},
        {"open failed", openFailed, "Failed to send print file, check connection and try again."},
        {"printer gone mid-upload", dies, "Failed to send print file, check connection and try again."},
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
