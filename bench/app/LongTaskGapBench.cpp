// Every long task of the program on one 2 million triangle scan, started as
// the windows start it, while a heartbeat timer on the GUI thread records
// the longest gap between its ticks. Prints per task the longest gap, the
// task's time and the time to draw one frame of the view; goal: no gap
// above 100 ms beyond the drawing of one frame (Mesa's software renderer).
//
// The whole program runs in this process (its start-up function, with
// hooks answering the boxes), in fresh HOME, TMPDIR and runtime folders;
// the upload goes to the printer simulator on 127.0.0.1. Needs an X
// display:
//
//   scripts/with-xvfb.sh build-rel/bin/long_task_gap_bench [faces]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <zrmesh/MeshLoader.h>

#include "ProgramBench.h"

#include "ScanMesh.h"
#include "graph/FontModel.h"
#include "graph/HoleStructure.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "sim/printer_sim.h"

#include "back/ConfigMgr.h"
#include "back/DataMgr.h"
#include "back/GraphMgr.h"
#include "back/MultiComMgr.h"
#include "back/MultiSendMgr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "flows/ExtractShellDlgMgr.h"
#include "flows/LoadDlgMgr.h"
#include "flows/SliceDlgAid.h"
#include "main/MainWindow.h"
#include "main/Startup.h"
#include "print/PrintingDlg.h"
#include "workspace/GraphicsView.h"
#include "kit/ImgLabelBtn.h"
#include "workspace/LayoutWgt.h"
#include "workspace/OverlayMenu.h"
#include "workspace/StatusBar.h"
#include "workspace/SupportWgt.h"

namespace {

FILE* g_out = stderr;

GraphMgr& gm() { return *Singleton<GraphMgr>::instance(); }
UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }
bool idle() { return !Singleton<TaskMgr>::instance()->isBusy(); }

// Ticks every 5 ms on the GUI thread; the longest time between two ticks
// (or between the start, a tick and the end) is how long the window was
// deaf.
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }
    // Where the longest gap began, ms from the start.
    double longestAt() const { return double(m_longestAt) / 1e6; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestAt = m_last;
        }
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
};

using programbench::waitFor;

// Lets what is queued run for a moment, so that one step's tail does not
// fall into the next one's figures.
void settle(int ms = 300)
{
    waitFor([] { return idle(); });
    QElapsedTimer t;
    t.start();
    waitFor([&] { return t.elapsed() >= ms; });
}

struct Row {
    std::string task;
    double gapMs = 0;
    double taskMs = 0;
};
std::vector<Row> g_rows;
double g_frameMs = 0;

// Starts the task as the windows do and waits until it is done; records
// the longest heartbeat gap meanwhile.
void measure(const std::string& name, const std::function<void()>& start, const std::function<bool()>& done,
             int limitMs = 1800000)
{
    settle();
    // With SV_BENCH_STAMPS set, each step's span on the monotonic clock, to
    // match a profile of the GUI thread (perf record -k CLOCK_MONOTONIC).
    const bool stamps = qEnvironmentVariableIsSet("SV_BENCH_STAMPS");
    timespec begin{};
    clock_gettime(CLOCK_MONOTONIC, &begin);
    Heartbeat beat;
    beat.start();
    QElapsedTimer t;
    t.start();
    double stoppedAt = -1;
    const QMetaObject::Connection c = QObject::connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStoped,
                                                       [&] { stoppedAt = double(t.nsecsElapsed()) / 1e6; });
    start();
    const bool ok = waitFor(done, limitMs);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // What the result's arrival sets off on the GUI thread (the slots, the
    // next frame) belongs to the task.
    QElapsedTimer tail;
    tail.start();
    waitFor([&] { return tail.elapsed() >= 500; });
    const double gap = beat.stop();
    QObject::disconnect(c);
    if (stamps) {
        timespec end{};
        clock_gettime(CLOCK_MONOTONIC, &end);
        std::fprintf(g_out, "stamp %s %ld.%09ld %ld.%09ld\n", name.c_str(), long(begin.tv_sec), begin.tv_nsec,
                     long(end.tv_sec), end.tv_nsec);
    }
    g_rows.push_back({name + (ok ? "" : " (did not end)"), gap, ms});
    std::fprintf(g_out, "%-26s longest gap %8.1f ms (from %.1f)  task %9.1f ms (task thread done at %.1f)\n",
                 g_rows.back().task.c_str(), gap, beat.longestAt(), ms, stoppedAt);
    std::fflush(g_out);
}

double frameMs(MainWindow& w)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        // A scene change first: the view puts back its kept frame when
        // nothing changed, and a task's end always changes something.
        emit gm().sceneUpdated();
        QElapsedTimer t;
        t.start();
        w.view()->viewport()->repaint();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QWidget* viewport(MainWindow& w) { return w.view()->viewport(); }

void mouse(MainWindow& w, QEvent::Type type, const QPoint& p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), QPointF(viewport(w)->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport(w), &e);
}

void click(MainWindow& w, const QPoint& p)
{
    mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

// A point of the view where the mouse makes the preview appear, near the
// model's box centre (a ring has none at the centre itself).
QPoint findSpot(MainWindow& w, const graph::ModelPtr& model, const std::function<bool()>& previewed)
{
    int cx = 0, cy = 0;
    gm().getModelScreenPos(model, cx, cy);
    for (int r = 0; r < 600; r += 6) {
        for (const QPoint d : {QPoint(r, 0), QPoint(-r, 0), QPoint(0, r), QPoint(0, -r)}) {
            const QPoint p(cx + d.x(), cy + d.y());
            mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
            if (previewed())
                return p;
        }
    }
    std::fprintf(g_out, "  (no spot found for the preview)\n");
    return {cx, cy};
}

graph::Scene* scene() { return graph::Singleton<graph::Scene>::instance(); }

graph::ModelPtr firstModel()
{
    graph::ModelPtrs models;
    gm().getModelList(models);
    return models.empty() ? nullptr : models.front();
}

// Clicks the printing dialog's button once the dialog runs.
void clickWhenShown(const std::function<QAbstractButton*(PrintingDlg&)>& which)
{
    auto poll = std::make_shared<QTimer>();
    poll->setInterval(5);
    QObject::connect(poll.get(), &QTimer::timeout, [poll, which] {
        auto* dlg = dynamic_cast<PrintingDlg*>(QApplication::activeModalWidget());
        if (dlg && dlg->isVisible() && which(*dlg)->isEnabled()) {
            poll->stop();
            which(*dlg)->click();
        }
    });
    poll->start();
}

// The engine process of this program, or 0: a child named zrslicer-dlp.
qint64 engineProcess()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open || line.mid(open + 1, close - open - 1) != "zrslicer-dlp")
            continue;
        if (line.mid(close + 2).split(' ').value(1) == self)
            return entry.toLongLong();
    }
    return 0;
}

// The case: Preview, then Cancel on the status bar 0.3 s after the
// engine has started, as a click the window takes from its queue; Yes.
// Prints how long the question took to come, how long the engine lived on
// after Yes, and whether a preview came all the same.
void sliceCancel(MainWindow& w, OverlayMenu& menu, QElapsedTimer& asked)
{
    settle();
    asked.invalidate();
    clickWhenShown([](PrintingDlg& dlg) { return dlg.previewBtn(); });
    menu.printBtn()->button()->click();
    qint64 engine = 0;
    if (!waitFor([&] { return (engine = engineProcess()) != 0; }, 600000)) {
        std::fprintf(g_out, "slice cancel: no engine seen\n");
        return;
    }
    QElapsedTimer sinceStart;
    sinceStart.start();
    waitFor([&] { return sinceStart.elapsed() >= 300; });
    QPushButton* cancel = w.overlay()->statusBar()->abortBtn();
    const QPoint at = cancel->rect().center();
    QElapsedTimer click;
    click.start();
    QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonPress, at, cancel->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, cancel->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    waitFor([&] { return asked.isValid() || idle(); }, 600000);
    const double question = asked.isValid() ? double(click.nsecsElapsed() - asked.nsecsElapsed()) / 1e6 : -1;
    QElapsedTimer gone;
    gone.start();
    waitFor([&] { return ::kill(pid_t(engine), 0) != 0 && errno == ESRCH; }, 600000);
    const double engineMs = double(gone.nsecsElapsed()) / 1e6;
    waitFor([] { return idle(); });
    settle(1000);
    std::fprintf(g_out, "%-26s question after %.1f ms (-1: never), engine gone %.1f ms after it, preview shown: %s\n",
                 "slice cancel", question, engineMs, ui().uiMode() == UiModeSlicePreview ? "yes" : "no");
    std::fflush(g_out);
    if (ui().uiMode() == UiModeSlicePreview)
        menu.backBtn()->button()->click();
    settle();
}

void run(MainWindow& w, const QString& stl, bool& closing, QElapsedTimer& cancelAsked)
{
    OverlayMenu& menu = *w.overlay();
    settle();
    std::fprintf(g_out, "%-26s %8.1f ms\n", "one frame, empty scene", frameMs(w));
    measure("load", [&] { Singleton<LoadDlgMgr>::instance()->loadFile(stl); },
            [] { return gm().getModelCnt() == 1 && idle(); });
    settle();
    g_frameMs = frameMs(w);
    std::fprintf(g_out, "%-26s %8.1f ms (median of 5 frames of the view drawn anew)\n", "one frame", g_frameMs);

    bool repaired = false;
    QObject::connect(&gm(), &GraphMgr::modelRepaired, [&] { repaired = true; });
    measure("repair", [&] { w.onRepairModels(); }, [&] { return idle() && repaired; });

    gm().pickAll();
    measure("hollow", [] { Singleton<ExtractShellDlgMgr>::instance()->startExtractShell(); },
            [] { return idle(); });

    CfgMakeHole& hole = Singleton<ConfigMgr>::instance()->makeHole;
    hole.holeShape = 0;
    hole.holeSize = 2.0;
    hole.holeBottomSize = 2.0;
    hole.holeDepth = 2.0;
    hole.holeDirection = 0;
    ui().setUiMode(UiModeHoles, nullptr);
    ui().setMakeHoleMode(MakeHoleAdd, nullptr);
    settle();
    w.view()->viewport()->repaint();
    const QPoint holeAt = findSpot(w, firstModel(), [] { return scene()->previewHole() != nullptr; });
    measure("drain hole: add", [&] { click(w, holeAt); }, [] { return gm().getHoleCnt() > 0; }, 20000);
    measure("drain hole: split", [&] { menu.splitHoleBtn()->button()->click(); }, [] { return idle(); });
    measure("drain hole: leave mode", [] { ui().setUiMode(UiModeModels, nullptr); }, [] { return true; });

    gm().pickAll();
    measure("supports: enter mode", [&] { ui().setUiMode(UiModeSupports, nullptr); }, [] { return idle(); });
    gm().pickAll();
    measure("supports: generate", [&] { menu.supportWgt()->generateBtn()->click(); },
            [] { return idle() && gm().getModelSupportCnt() > 0; });
    measure("supports: leave mode", [] { ui().setUiMode(UiModeModels, nullptr); }, [] { return true; });

    ConfigMgr& cfg = *Singleton<ConfigMgr>::instance();
    if (cfg.fontModel.content.isEmpty())
        cfg.fontModel.content = "A12";
    cfg.fontModel.fontHeight = 3.0f;
    cfg.fontModel.reliefHeight = 1.0f;
    ui().setUiMode(UiModeLabels, nullptr);
    gm().setFrontView();
    settle();
    w.view()->viewport()->repaint();
    const QPoint labelAt = findSpot(w, firstModel(), [] {
        return scene()->previewFontModel() && scene()->previewFontModel()->model();
    });
    measure("label: place raised", [&] { click(w, labelAt); }, [] { return true; });
    cfg.fontModel.reliefHeight = -1.0f;
    const QPoint engravedAt = findSpot(w, firstModel(), [&] {
        const auto& preview = scene()->previewFontModel();
        if (!preview || !preview->model())
            return false;
        const auto& placed = firstModel()->fontModels();
        return placed.empty() || (preview->position() - placed.front()->position()).length() > 8;
    });
    measure("label: place engraved", [&] { click(w, engravedAt); }, [] { return true; });
    std::fprintf(g_out, "  (labels standing on the model: %zu)\n", firstModel()->fontModels().size());
    measure("label: leave mode", [] { ui().setUiMode(UiModeModels, nullptr); }, [] { return idle(); });
    gm().setHomeView();

    measure("layout", [&] { menu.layoutWgt()->layoutButton()->click(); }, [] { return idle(); });

    sliceCancel(w, menu, cancelAsked);

    // The printing dialog's Preview: slice, then the slice file's preview.
    measure("slice and preview",
            [&] {
                clickWhenShown([](PrintingDlg& dlg) { return dlg.previewBtn(); });
                menu.printBtn()->button()->click();
            },
            [] { return idle() && ui().uiMode() == UiModeSlicePreview; }, 600000);

    const QString sliceFile = gm().getGcodeFileName();
    sim::PrinterSim printer;
    sim::Identity id;
    id.type = DataMgr::machine(ui().machineId()).fullName;
    id.name = "Lab 0";
    id.control_reply = "Control Success V1.5";
    printer.set_identity(id);
    const int port = printer.listen();
    MultiComMgr& coms = *Singleton<MultiComMgr>::instance();
    const int connection = coms.openConnection("127.0.0.1", static_cast<unsigned short>(port));
    waitFor([&] { return coms.dat(connection).printInfo.percent == 40; }, 20000);
    bool sent = false;
    QObject::connect(Singleton<MultiSendMgr>::instance(), &MultiSendMgr::sendMultiGcodeDone,
                     [&](const MultiCmdExecInfo&) { sent = true; });
    measure("upload",
            [&] { Singleton<MultiSendMgr>::instance()->sendMultiGcode({connection}, sliceFile, "scan.svgx", false); },
            [&] { return sent; }, 600000);

    std::fprintf(g_out, "\n%-26s %12s %12s %12s\n", "task", "gap ms", "gap-frame", "task ms");
    for (const Row& r : g_rows)
        std::fprintf(g_out, "%-26s %12.1f %12.1f %12.1f%s\n", r.task.c_str(), r.gapMs, r.gapMs - g_frameMs,
                     r.taskMs, r.gapMs - g_frameMs > 100.0 ? "   over the goal" : "");
    std::fflush(g_out);
    coms.closeConnection(connection);
    closing = true;
    w.close();
    printer.stop();
}

} // namespace

int main(int argc, char** argv)
{
    const size_t faces = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 2000000;
    // Our report goes to the terminal: the program takes standard output
    // for its log.
    g_out = fdopen(::dup(STDOUT_FILENO), "w");
    char pattern[] = "/tmp/long_task_gap_bench.XXXXXX";
    const char* root = ::mkdtemp(pattern);
    if (!root)
        return 1;
    const QString r = QString::fromLocal8Bit(root);
    for (const char* sub : {"home", "tmp", "run"})
        QDir().mkpath(r + "/" + sub);
    ::chmod((r + "/run").toLocal8Bit().constData(), 0700);
    ::setenv("HOME", (r + "/home").toLocal8Bit().constData(), 1);
    ::setenv("TMPDIR", (r + "/tmp").toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (r + "/run").toLocal8Bit().constData(), 1);

    const std::string stl = std::string(root) + "/scan.stl";
    {
        auto scan = repairbench::makeScan(faces, 20);
        std::fprintf(g_out, "scan of %zu triangles with 20 small holes\n", scan->faceCount());
        zrmesh::MeshLoader::saveMesh(stl, {{scan, zrmesh::Matrix4::identity}}, true, nullptr, nullptr);
    }

    MainWindow::setMachineDlgMaker([](QWidget*) { return nullptr; });
    bool closing = false;
    StartupHooks hooks;
    // Every question Yes, but those that would save the project.
    QElapsedTimer cancelAsked;
    hooks.message = [&](MsgDlg& box) {
        if (box.text().startsWith("Slicing in progress"))
            cancelAsked.start();
        const bool save = closing || box.text().contains("save", Qt::CaseInsensitive);
        std::fprintf(g_out, "  (box: %s -> %s)\n", box.text().toUtf8().constData(), save ? "No" : "Yes");
        return save ? 1 : 0;
    };
    hooks.driver = [&](MainWindow& w) { run(w, QString::fromStdString(stl), closing, cancelAsked); };
    std::vector<char*> args{argv[0], nullptr};
    int n = 1;
    const int code = startProgram(n, args.data(), hooks);
    QDir(r).removeRecursively();
    return code;
}
