// The road from a mesh to a print on a printer at 127.0.0.1, walked as a
// technician walks it: the whole program, mouse and keys through the window
// system on the widgets a person uses, the printer simulator as the printer.
// Once per upload stream, then with each way the road can fail, and with an
// upload cancelled in its middle.
//
// Where network namespaces can be made, the program starts on fresh
// settings inside one of the test's own (its printer scan then stays there)
// and the walk picks "Wi-Fi/Ethernet" itself; elsewhere it starts with the
// typed-address mode stored, which starts no scan.

#include "DialogDriver.h"
#include "FileAnswers.h"
#include "ProgramChild.h"
#include "Shots.h"
#include "WalkInput.h"

#include "back/MultiComMgr.h"
#include "back/MultiSendMgr.h"
#include "back/UiStateMgr.h"
#include "flows/SliceDlgAid.h"
#include "print/PrintingDlg.h"
#include "workspace/OverlayMenu.h"
#include "workspace/StatusBar.h"

#include "sim/netns.h"
#include "sim/printer_sim.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace programtest;

namespace {

const char* const kModel = "Quillmarsh Brisko"; // the program's default printer model
const QString kConfirm = "Warning|Please confirm that the printer is ready";
const QString kFailedSend = "Failed to send print file, check connection and try again.";

QString netns() { return qEnvironmentVariable("SV_NETNS_CLIENT"); }

// A printer for the walk, listening where the program runs.
struct Printer {
    explicit Printer(const std::string& name, const std::string& control = "Control Success V2.0",
                     const std::string& type = kModel)
    {
        sim::Identity id;
        id.type = type;
        id.name = name;
        id.control_reply = control;
        sim.set_identity(id);
        sim.set_print_on_select(true);
        sim.set_print_progress(37, 100);
        port = netns().isEmpty() ? sim.listen() : sim.listen_in(netns().toStdString(), "127.0.0.1");
    }
    QString address() const { return QString("127.0.0.1:%1").arg(port); }
    int count(const std::string& prefix)
    {
        int n = 0;
        for (const std::string& l : sim.commands())
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    sim::PrinterSim sim;
    int port = 0;
};

// A port where nothing listens: bound, then closed again.
int deadPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Runs the steps once the printing dialog is open and any scan of its
// opening is over (their waits must not sit inside the scan's own).
class DialogSteps {
public:
    DialogSteps(MainWindow& w, std::function<void(PrintingDlg&)> steps) : m_steps(std::move(steps))
    {
        // Counted from before the opening: the scan may be over before the
        // first look.
        if (auto* d = w.findChild<PrintingDlg*>())
            QObject::connect(d->scanThread(), &QThread::finished, &m_timer, [this] { ++m_scans; });
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    bool ran() const { return m_ran; }
    bool done() const { return m_done; }

private:
    void poll()
    {
        auto* d = qobject_cast<PrintingDlg*>(QApplication::activeModalWidget());
        if (m_ran || !d || !d->isVisible())
            return;
        const bool scanning = d->connectTypeBox()->currentIndex() == 0;
        if (scanning && (m_scans == 0 || d->scanThread()->isRunning() || !d->scanBtn()->isEnabled()))
            return;
        m_ran = true;
        m_timer.stop();
        m_steps(*d);
        m_done = true;
    }

    std::function<void(PrintingDlg&)> m_steps;
    QTimer m_timer;
    bool m_ran = false;
    bool m_done = false;
    int m_scans = 0;
};

// From the main window: Ctrl+O with the sample chosen in the file dialog.
void loadSample(MainWindow& w)
{
    // The window a person works in has the focus.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    FileAnswers files;
    files.open({archPath()});
    walk::key(&w, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(files.openRequests().size(), 1);
    ASSERT_TRUE(waitUntil([] { return modelCount() == 1 && idle(); }));
}

// The overlay's print button, with the steps to take in the dialog it opens;
// returns once they are done and the dialog's modal loop is over.
void openPrinting(MainWindow& w, const std::function<void(PrintingDlg&)>& steps)
{
    DialogSteps inside(w, steps);
    walk::click(w.overlay()->printBtn()->button());
    ASSERT_TRUE(waitUntil([&] { return inside.done() && !QApplication::activeModalWidget(); }))
        << "the printing dialog did not open on the first click";
}

// "Wi-Fi/Ethernet", unless the mode stored picked it.
void chooseTypedAddress(PrintingDlg& d)
{
    if (d.connectTypeBox()->currentIndex() != 1) {
        ASSERT_TRUE(walk::choose(d.connectTypeBox(), 1));
    }
    ASSERT_EQ(d.connectTypeBox()->currentText(), "Wi-Fi/Ethernet");
    ASSERT_TRUE(d.ipEdit()->isVisible());
}

// Clicks into the address field, types the address as one string and
// presses Connect.
void connectTo(PrintingDlg& d, const QString& address)
{
    walk::click(d.ipEdit()->part(0));
    walk::type(&d, address);
    ASSERT_EQ(d.ipEdit()->text(), address);
    walk::click(d.connectBtn());
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The boxes are answered as a technician would: Yes to sending and to
// stopping an upload, No to saving at the close.
int answer(MsgDlg& box)
{
    return box.text().startsWith("Save changes") ? 1 : 0;
}

// Runs the program with the walk as its driver (inside the test's network
// namespace where there is one) and closes it afterwards; the exit code.
int walkProgram(const std::function<void(MainWindow&, ProgramRun&)>& steps)
{
    ProgramRun run;
    run.answer = answer;
    run.hooks.driver = [&](MainWindow& w) {
        if (!netns().isEmpty()) {
            ASSERT_TRUE(sim::enter_netns(netns().toStdString()));
        }
        steps(w, run);
        if (!::testing::Test::HasFailure()) {
            EXPECT_TRUE(w.close());
        }
    };
    return run.exec();
}

} // namespace

// Load, print dialog, typed address, Connect, Send And Print: the printer
// takes the whole file in the stream its version asks for, starts it, and
// the row follows its progress; then Print Preview acts on its first click
// and the preview goes by the job's name.
PROGRAM_CHILD_TEST(ProgramChild, PrintWalk)
{
    const int stream = qEnvironmentVariableIntValue("SV_WALK_STREAM");
    ASSERT_TRUE(stream == 1 || stream == 2);
    const QString suffix = QString("-v%1").arg(stream);
    const int code = walkProgram([&](MainWindow& w, ProgramRun& run) {
        Printer lab("Lab 1", stream == 2 ? "Control Success V2.0" : "Control Success V1.5");
        ASSERT_NE(lab.port, 0);
        ASSERT_NO_FATAL_FAILURE(loadSample(w));

        openPrinting(w, [&](PrintingDlg& d) {
            ASSERT_NO_FATAL_FAILURE(chooseTypedAddress(d));
            ASSERT_NO_FATAL_FAILURE(connectTo(d, lab.address()));
            ASSERT_EQ(d.machineList()->count(), 1);
            MachineItemWgt* row = d.machineRow(0);
            EXPECT_EQ(d.machineList()->currentRow(), 0);
            EXPECT_EQ(row->statusLabel()->text(), "Idle");
            EXPECT_TRUE(d.sendAndPrintBtn()->isEnabled()) << "at once";
            EXPECT_TRUE(d.sendBtn()->isEnabled());
            saveShot(&d, "print-walk-connected" + suffix);

            walk::click(d.sendAndPrintBtn());
            ASSERT_TRUE(waitUntil([&] { return !lab.sim.selected().empty() && d.isVisible(); }));
            ASSERT_TRUE(waitUntil([&] { return row->statusLabel()->text() == "Printing 37%"; }))
                << row->statusLabel()->text().toStdString();
            EXPECT_EQ(d.noticeLabel()->text(), "Lab 1 is printing untitled.svgx");
            EXPECT_TRUE(run.boxes.contains(kConfirm));
            // The devices tab says the same.
            ASSERT_EQ(d.deviceRows().size(), 1u);
            DeviceItemWgt* device = d.deviceRows().begin()->second;
            EXPECT_EQ(device->statusLabel()->text(), "Printing...");
            EXPECT_EQ(device->percentLabel()->text(), "37%");
            saveShot(&d, "print-walk-sent" + suffix);

            const QByteArray job = bytesOf(Singleton<SliceDlgAid>::instance()->tmpSliceFile());
            ASSERT_FALSE(job.isEmpty());
            const std::vector<sim::Upload> ups = lab.sim.uploads();
            ASSERT_EQ(ups.size(), 1u);
            EXPECT_EQ(ups[0].stream, stream);
            EXPECT_EQ(ups[0].path, "0:/user/untitled.svgx");
            EXPECT_EQ(ups[0].announced, job.size());
            EXPECT_TRUE(ups[0].data == job.toStdString());
            EXPECT_TRUE(ups[0].complete);
            if (stream == 1) {
                EXPECT_EQ(ups[0].frames.size(), size_t((job.size() + 4095) / 4096));
                for (const sim::Frame& f : ups[0].frames)
                    EXPECT_TRUE(f.magic_ok && f.crc_ok && f.padding_zero) << f.index;
            }
            std::vector<std::string> road;
            for (const std::string& l : lab.sim.commands())
                if (l.compare(0, 4, "~M28") == 0 || l.compare(0, 4, "~M29") == 0 || l.compare(0, 4, "~M23") == 0)
                    road.push_back(l);
            EXPECT_EQ(road, (std::vector<std::string>{"~M28 " + std::to_string(job.size()) + " 0:/user/untitled.svgx",
                                                      "~M29", "~M23 0:/user/untitled.svgx"}));
            EXPECT_EQ(lab.sim.printing(), "untitled.svgx");

            // Saved as well, and said so.
            QTemporaryDir dir;
            const QString saved = dir.filePath("crown.svgx");
            {
                FileAnswers files;
                files.save(saved);
                walk::click(d.saveBtn());
                EXPECT_EQ(files.saveRequests().size(), 1);
            }
            EXPECT_EQ(d.noticeLabel()->text(), "Print task saved as " + QDir::toNativeSeparators(saved));
            EXPECT_EQ(bytesOf(saved), job);
            EXPECT_TRUE(d.isVisible());

            // Escape closes the dialog as its close button does.
            walk::key(&d, Qt::Key_Escape);
            EXPECT_FALSE(d.isVisible());
        });

        // Opened afresh, the first click on Print Preview shows the job.
        openPrinting(w, [&](PrintingDlg& d) {
            EXPECT_TRUE(d.previewBtn()->isEnabled());
            walk::click(d.previewBtn());
            EXPECT_FALSE(d.isVisible());
        });
        ASSERT_TRUE(waitUntil(
            [] { return Singleton<UiStateMgr>::instance()->uiMode() == UiModeSlicePreview && idle(); }));
        EXPECT_EQ(w.windowTitle(), "Sorrelvaunt - untitled.svgx");
        EXPECT_EQ(lab.count("~M28"), 1) << "nothing was sent again";
    });
    EXPECT_EQ(code, 0);
}

// Each failure of the road says its cause and leaves the dialog as it was,
// ready for the next try: nothing listening, a printer that does not
// answer, one held by another program, one that answers M114 without its
// position, one of a model the program does not know; then a printer that
// takes the whole file but does not start it.
PROGRAM_CHILD_TEST(ProgramChild, PrintWalkFailures)
{
    const int code = walkProgram([&](MainWindow& w, ProgramRun& run) {
        Printer silent("Silent"), held("Held"), noPosition("No position"), noStart("Lab 5");
        Printer stranger("Stranger", "Control Success V2.0", "Quillmarsh Q9");
        sim::Faults f;
        f.silent = true;
        silent.sim.set_faults(f);
        f = sim::Faults();
        f.occupied = true;
        held.sim.set_faults(f);
        noPosition.sim.set_reply("M114", "CMD M114 Received.\r\nok\r\n");
        noStart.sim.set_reply("M23", "CMD M23 Received.\r\nFile open failed\r\nok\r\n");
        const int dead = deadPort();
        ASSERT_NE(dead, 0);
        ASSERT_NO_FATAL_FAILURE(loadSample(w));

        openPrinting(w, [&](PrintingDlg& d) {
            ASSERT_NO_FATAL_FAILURE(chooseTypedAddress(d));
            const struct {
                QString address;
                QString cause;
            } cases[] = {
                {QString("127.0.0.1:%1").arg(dead), "Nothing listens at that address and port."},
                {silent.address(), "The printer did not answer M601 within the time limit."},
                {held.address(), "The printer is controlled by another program (Occupied)."},
                {noPosition.address(), "The printer answered M114 unexpectedly: \"ok\"."},
                {stranger.address(),
                 "The printer reports the model \"Quillmarsh Q9\", which this program does not know."},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(c.address.toStdString());
                run.boxes.clear();
                ASSERT_NO_FATAL_FAILURE(connectTo(d, c.address));
                EXPECT_EQ(run.boxes, QStringList{"Content|Connect failed(" + c.address + ")!\n" + c.cause});
                // As it was: the address still there, Connect offered again.
                EXPECT_TRUE(d.isVisible());
                EXPECT_EQ(d.ipEdit()->text(), c.address);
                EXPECT_TRUE(d.connectBtn()->isEnabled());
                EXPECT_EQ(d.machineList()->count(), 0);
                EXPECT_EQ(Singleton<MultiComMgr>::instance()->getConnectionCnt(), 0);
            }
            // Each refusing printer was let go, the one that answered M114
            // wrongly too.
            EXPECT_EQ(noPosition.count("~M602"), 1);
            EXPECT_EQ(stranger.count("~M602"), 1);

            run.boxes.clear();
            ASSERT_NO_FATAL_FAILURE(connectTo(d, noStart.address()));
            ASSERT_TRUE(d.sendAndPrintBtn()->isEnabled());
            walk::click(d.sendAndPrintBtn());
            const QString notStarted = "Warning|untitled.svgx is on Lab 5 under its name, but Lab 5 did not start "
                                       "printing it.\nThe printer answered M23 unexpectedly: \"File open failed\".";
            ASSERT_TRUE(waitUntil([&] { return run.boxes.contains(notStarted) && d.isVisible(); }))
                << run.boxes.join("\n").toStdString();
            EXPECT_FALSE(run.boxes.join("\n").contains(kFailedSend)) << "the file is there";
            const std::vector<sim::Upload> ups = noStart.sim.uploads();
            ASSERT_EQ(ups.size(), 1u);
            EXPECT_TRUE(ups[0].complete);
            EXPECT_EQ(noStart.count("~M23"), 1);
            EXPECT_TRUE(d.noticeLabel()->text().isEmpty());
            // Nothing is sent again by itself; the dialog takes the next job.
            ASSERT_TRUE(waitUntil([&] { return d.sendAndPrintBtn()->isEnabled(); }));
            EXPECT_EQ(noStart.count("~M28"), 1);
            EXPECT_EQ(d.machineRow(0)->statusLabel()->text(), "Idle");
            walk::key(&d, Qt::Key_Escape);
        });
    });
    EXPECT_EQ(code, 0);
}

// Send, and Cancel from the status bar while the printer holds the
// transfer with part of the file: the upload stops, the printer's file is
// left incomplete, nothing more goes out, and the program says so.
PROGRAM_CHILD_TEST(ProgramChild, PrintWalkCancel)
{
    const int code = walkProgram([&](MainWindow& w, ProgramRun& run) {
        Printer lab("Lab 1");
        sim::Faults hold;
        hold.hold_at_data = 4096;
        lab.sim.set_faults(hold);
        ASSERT_NO_FATAL_FAILURE(loadSample(w));

        openPrinting(w, [&](PrintingDlg& d) {
            ASSERT_NO_FATAL_FAILURE(chooseTypedAddress(d));
            ASSERT_NO_FATAL_FAILURE(connectTo(d, lab.address()));
            walk::click(d.sendBtn());
            ASSERT_TRUE(waitUntil([&] { return lab.sim.holding(); }));
            StatusBar* bar = w.overlay()->statusBar();
            ASSERT_TRUE(waitUntil([&] { return bar->abortBtn()->isVisible(); }));
            EXPECT_FALSE(d.isVisible()) << "aside while the file goes";
            run.boxes.clear();
            walk::click(bar->abortBtn());
            ASSERT_EQ(run.boxes, QStringList{"Information|Printing file is sending, do you want to abort?"});
            // Once the stop is asked the printer goes on reading.
            lab.sim.release_hold();
            ASSERT_TRUE(waitUntil([&] { return run.boxes.size() == 2 && d.isVisible(); }));
            EXPECT_EQ(run.boxes[1], "Warning|File sending cancelled (file name: untitled)");
            const std::vector<sim::Upload> ups = lab.sim.uploads();
            ASSERT_EQ(ups.size(), 1u);
            EXPECT_TRUE(ups[0].closed);
            EXPECT_FALSE(ups[0].complete);
            const QByteArray job = bytesOf(Singleton<SliceDlgAid>::instance()->tmpSliceFile());
            EXPECT_LT(ups[0].data.size(), size_t(job.size()));
            EXPECT_TRUE(job.startsWith(QByteArray::fromStdString(ups[0].data)));
            EXPECT_EQ(lab.count("~M23"), 0);
            EXPECT_FALSE(Singleton<MultiSendMgr>::instance()->isBusy());
            // Nothing more goes out, and the printer takes the next job.
            ASSERT_TRUE(waitUntil([&] { return d.sendBtn()->isEnabled(); }));
            EXPECT_EQ(lab.sim.uploads()[0].data.size(), ups[0].data.size());
            EXPECT_EQ(lab.count("~M28"), 1);
            EXPECT_TRUE(d.noticeLabel()->text().isEmpty());
            walk::key(&d, Qt::Key_Escape);
        });
    });
    EXPECT_EQ(code, 0);
}

namespace {

// Runs a walk in a child on an X server of its own: in namespaces of its own
// on fresh settings where they can be made, else with the typed-address
// mode stored.
::testing::AssertionResult walkChild(const QString& childCase, const QString& stream = QString())
{
    std::unique_ptr<sim::NetnsPair> ns(new sim::NetnsPair);
    StartupChild child;
    if (ns->ok()) {
        child.setEnv("SV_NETNS_CLIENT", QString::fromStdString(ns->client));
    } else {
        QDir().mkpath(child.home() + "/.Sorrelvaunt");
        QSettings config(child.home() + "/.Sorrelvaunt/config", QSettings::IniFormat);
        config.setValue("version", "1.2.0");
        config.setValue("history/connectMode", 1);
    }
    if (!stream.isEmpty())
        child.setEnv("SV_WALK_STREAM", stream);
    // A display of its own: which window is active is the server's, and a
    // walk beside another would lose it to the other's windows.
    child.setLauncher({SV_WITH_XVFB});
    ::testing::AssertionResult result = runSceneChild(child, childCase);
    if (!result) {
        // The program writes its standard output, the walk's failures among
        // it, into its log.
        QFile log(child.runtime() + "/.Sorrelvaunt/ui.log");
        if (log.open(QIODevice::ReadOnly))
            result << "\nThe program's log:\n" << log.readAll().right(20000).constData();
    }
    return result;
}

} // namespace

TEST(PrintWalk, FramedUpload) { EXPECT_TRUE(walkChild("ProgramChild.PrintWalk", "1")); }

TEST(PrintWalk, StreamUpload) { EXPECT_TRUE(walkChild("ProgramChild.PrintWalk", "2")); }

TEST(PrintWalk, FailuresNameTheirCause) { EXPECT_TRUE(walkChild("ProgramChild.PrintWalkFailures")); }

TEST(PrintWalk, CancelInTheMiddle) { EXPECT_TRUE(walkChild("ProgramChild.PrintWalkCancel")); }
