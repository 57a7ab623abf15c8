// The sliced-file preview of a job of three 2 million triangle spheres, in
// the whole program as a technician has it open: the set-up writes the
// spheres, slices them with the engine at 0.05 mm and packs the engine's
// layers into a slice file, which the program then opens. Prints, per
// case, the time from a layer change to the frame that shows it, the frames
// drawn while the slider is dragged and the layer spin box stepped, the
// time of a repaint that changes nothing in the scene, the CPU the window
// uses over 5 s of doing nothing, and the memory the preview holds against
// the file's size. Goals: a layer change drawn within 100 ms; a drag and
// the box's steps drawn as they go, the layers a slow frame passes by
// dropped, the last one drawn at once; no CPU while idle. Needs an X
// display (scripts/with-xvfb.sh); the program's settings go to a folder of
// its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <zrmesh/MeshLoader.h>

#include "ProgramBench.h"
#include <zrmesh/Simple3DObject.h>

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "engine/ZERizevarer.h"
#include "flows/LoadDlgMgr.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SvgModel.h"
#include "kit/RangeSlider.h"
#include "main/MainWindow.h"
#include "main/Startup.h"
#include "workspace/GraphicsScene.h"
#include "workspace/GraphicsView.h"
#include "workspace/OverlayMenu.h"
#include "workspace/RangeSliderWgt.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The program sends standard output to its log; reports go here.
FILE* g_out = stderr;

MainWindow* g_window = nullptr;

// ---- the job ---------------------------------------------------------------

std::string binDir()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    buf[n > 0 ? n : 0] = '\0';
    const std::string exe(buf);
    return exe.substr(0, exe.rfind('/'));
}

// A sphere of 2 000 000 triangles, 20 mm across, its surface roughened by
// up to 0.05 mm as a scan's is: the engine's contours keep their points,
// where a smooth sphere's would be simplified to a few dozen.
std::shared_ptr<zrmesh::Mesh> roughSphere(unsigned seed)
{
    auto sphere = zrmesh::Simple3DObject::makeSphere(10.0f, 2000, 501);
    for (zrmesh::Vector3& v : sphere->m_vertices) {
        seed = seed * 1664525u + 1013904223u;
        const float r = 1.0f + 0.005f * float(seed >> 8) / float(1u << 24);
        v = v * r;
    }
    sphere->generateNormal();
    sphere->updateBoundingBox();
    return sphere;
}

// Three of them side by side on the platform, sliced as the program slices
// (its default configuration, 0.02 mm precision) at 0.05 mm into an svgx
// file in the folder.
std::string makeJob(const std::string& dir)
{
    std::vector<std::string> args{binDir() + "/zrslicer-dlp", "-C", dir + "/job.cfg"};
    for (int i = 0; i < 3; ++i) {
        const auto sphere = roughSphere(unsigned(i + 1));
        zrmesh::Matrix4 place;
        place.m[0][3] = float(i - 1) * 25.0f;
        place.m[2][3] = 10.05f;
        const std::string stl = dir + "/sphere" + std::to_string(i) + ".stl";
        if (zrmesh::MeshLoader::saveMesh(stl, {{sphere, place}}, true, nullptr, nullptr) != 0)
            return {};
        std::fprintf(g_out, "model %d: %zu triangles\n", i, sphere->faceCount());
        args.push_back("-M");
        args.push_back("file:" + stl);
    }
    {
        std::ifstream defaults(binDir() + "/default-dlp.cfg");
        std::ofstream cfg(dir + "/job.cfg");
        std::string line;
        while (std::getline(defaults, line)) {
            if (line.rfind("precision", 0) == 0)
                line = "precision = 0.02";
            else if (line.rfind("layerHeight", 0) == 0)
                line = "layerHeight = 0.05";
            cfg << line << "\n";
        }
    }
    const std::string svg = dir + "/job.svg";
    args.push_back("--svg");
    args.push_back(svg);

    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = dir + "/engine.log";
        std::freopen(log.c_str(), "w", stdout);
        ::chdir(dir.c_str());
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(g_out, "the engine failed (see %s/engine.log)\n", dir.c_str());
        return {};
    }
    std::fprintf(g_out, "engine: %.1f s\n", msSince(start) / 1000.0);

    const std::string svgx = dir + "/job.svgx";
    QFile out(QString::fromStdString(svgx));
    if (!out.open(QIODevice::WriteOnly) || !engine::ZERizevarer::writeDlpHeader(out, 0, 0) ||
        engine::ZERizevarer::writeFile(out, QString::fromStdString(svg)) < 0)
        return {};
    return svgx;
}

// ---- watching the window ---------------------------------------------------

using programbench::residentKb;

double cpuSeconds()
{
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           1e-6 * double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

const FrameCache& cache() { return g_window->view()->graphicsScene()->frameCache(); }

graph::SvgModel* preview() { return graph::Singleton<graph::Scene>::instance()->gcodeModel(); }

// The frames the view draws, each with the upper layer it showed and when
// its drawing ended.
class PaintLog : public QObject {
public:
    struct Frame {
        size_t upper;
        Clock::time_point end;
        double ms;      // the paint's own time
        bool rendered;  // the 3D scene drawn, not put back
    };

    explicit PaintLog(QWidget* viewport) : m_viewport(viewport) { viewport->installEventFilter(this); }
    ~PaintLog() override { m_viewport->removeEventFilter(this); }

    std::vector<Frame> frames;

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_viewport || e->type() != QEvent::Paint || m_inside)
            return false;
        // Draw it here, so that its end is known.
        m_inside = true;
        const size_t upper = preview() ? preview()->getUpperLayer() : 0;
        const int renders = cache().renders();
        const auto start = Clock::now();
        QCoreApplication::sendEvent(m_viewport, e);
        m_inside = false;
        frames.push_back({upper, Clock::now(), msSince(start), cache().renders() != renders});
        return true;
    }

private:
    QWidget* m_viewport;
    bool m_inside = false;
};

// "N rendering the scene, a ms each, M putting it back, b ms each".
std::string paintTimes(const PaintLog& log)
{
    double rendered = 0, putBack = 0;
    int nr = 0, np = 0;
    for (const PaintLog::Frame& f : log.frames) {
        (f.rendered ? rendered : putBack) += f.ms;
        ++(f.rendered ? nr : np);
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d rendering the scene (%.1f ms each), %d putting it back (%.1f ms each)", nr,
                  nr ? rendered / nr : 0.0, np, np ? putBack / np : 0.0);
    return buf;
}

// The event loop, asleep while nothing comes, until done() or the limit;
// whether done() came.
bool runUntil(const std::function<bool()>& done, double limitMs)
{
    bool late = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&late] { late = true; });
    limit.start(int(limitMs));
    while (!done() && !late)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

void processFor(double ms)
{
    runUntil([] { return false; }, ms);
}

// Runs the loop until a frame shows the upper layer; the time that took.
double untilShown(PaintLog& watch, size_t upper, Clock::time_point from, double limitMs = 60000)
{
    const auto shown = [&] { return !watch.frames.empty() && watch.frames.back().upper == upper; };
    if (!runUntil(shown, limitMs))
        return limitMs;
    return std::chrono::duration<double, std::milli>(watch.frames.back().end - from).count();
}

RangeSliderWgt* sliderPanel() { return g_window->overlay()->rangeSliderWgt(); }
QWidget* viewport() { return g_window->view()->viewport(); }

size_t layerCount() { return preview() ? preview()->getLayerCount() : 0; }

// ---- the cases --------------------------------------------------------------

// A typed layer number: the upper spin box set to a new layer, to its frame.
void BM_LayerChange(benchmark::State& state)
{
    PaintLog watch(viewport());
    QSpinBox* spin = sliderPanel()->upperSpin();
    const int n = int(layerCount());
    int k = 0;
    double worst = 0.0;
    for (auto _ : state) {
        const int layer = n - 1 - (k++ * 37) % (n - 1);
        const auto start = Clock::now();
        spin->setValue(layer);
        const double ms = untilShown(watch, size_t(layer), start);
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    std::fprintf(g_out, "layer change to its frame: worst %.1f ms over %d changes; paints: %s\n", worst, k,
                 paintTimes(watch).c_str());
}

// The upper handle dragged from the top to the bottom in one second, as a
// hand moves: the pointer goes where the time says, and a frame that takes
// longer than a mouse's 16 ms between moves lets the layers between go.
// Prints the frames drawn on the way, how much longer than the hand the
// drag took, and the time from the last move to the frame of the last
// layer.
void BM_SliderDrag(benchmark::State& state)
{
    RangeSlider* slider = sliderPanel()->slider();
    PaintLog watch(viewport());
    for (auto _ : state) {
        slider->setUpperValue(slider->maximum());
        processFor(300);
        watch.frames.clear();
        const int x = slider->width() / 2;
        const int top = 8;
        const int bottom = slider->height() - 8;
        auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(x, y), slider->mapToGlobal(QPoint(x, y)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(slider, &e);
        };
        send(QEvent::MouseButtonPress, top, Qt::LeftButton);
        const double handMs = 1000.0;
        const auto start = Clock::now();
        int moves = 0;
        int y = top;
        while (y < bottom) {
            processFor(16);
            const double t = std::min(1.0, msSince(start) / handMs);
            const int next = top + int((bottom - top) * t);
            if (next != y) {
                y = next;
                send(QEvent::MouseMove, y, Qt::LeftButton);
                ++moves;
            }
        }
        const auto last = Clock::now();
        const size_t end = size_t(sliderPanel()->upperSpin()->value());
        const double settle = untilShown(watch, end, last);
        send(QEvent::MouseButtonRelease, bottom, Qt::NoButton);
        size_t during = 0;
        for (const PaintLog::Frame& f : watch.frames)
            during += f.end <= last ? 1 : 0;
        const double overrun = std::chrono::duration<double, std::milli>(last - start).count() - handMs;
        state.SetIterationTime((msSince(start)) / 1000.0);
        state.counters["frames_during"] = double(during);
        state.counters["moves"] = moves;
        state.counters["settle_ms"] = settle;
        state.counters["overrun_ms"] = overrun;
        std::fprintf(g_out,
                     "drag over %d layers in %.0f ms of the hand: %d moves, %zu frames on the way, %.0f ms behind "
                     "the hand, the last layer %.1f ms after the last move; paints: %s\n",
                     slider->maximum(), handMs, moves, during, overrun, settle, paintTimes(watch).c_str());
    }
}

// The Down key held on the upper spin box, at the auto-repeat's 30 steps a
// second: the frames drawn on the way and the time to the frame of the last
// step.
void BM_SpinSteps(benchmark::State& state)
{
    QSpinBox* spin = sliderPanel()->upperSpin();
    PaintLog watch(viewport());
    for (auto _ : state) {
        spin->setValue(int(layerCount()));
        processFor(300);
        watch.frames.clear();
        spin->setFocus();
        const int steps = 12;
        const auto start = Clock::now();
        for (int i = 0; i < steps; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
            QCoreApplication::sendEvent(spin, &press);
            processFor(33);
        }
        const auto last = Clock::now();
        const double settle = untilShown(watch, size_t(spin->value()), last);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(spin, &release);
        size_t during = 0;
        for (const PaintLog::Frame& f : watch.frames)
            during += f.end <= last ? 1 : 0;
        state.SetIterationTime(msSince(start) / 1000.0);
        state.counters["frames_during"] = double(during);
        state.counters["settle_ms"] = settle;
        std::fprintf(g_out,
                     "%d spin box steps: %zu frames drawn on the way, the last step %.1f ms after it; paints: %s\n",
                     steps, during, settle, paintTimes(watch).c_str());
    }
}

// Repaints that change nothing in the scene (a hovered button, a progress
// report): the paint's own time.
void BM_OverlayRepaint(benchmark::State& state)
{
    PaintLog watch(viewport());
    for (auto _ : state) {
        const size_t before = watch.frames.size();
        viewport()->update();
        runUntil([&] { return watch.frames.size() > before; }, 10000);
        state.SetIterationTime(watch.frames.back().ms / 1000.0);
    }
    std::fprintf(g_out, "repaints without a change: %s\n", paintTimes(watch).c_str());
}

// Nothing happens for 5 s: the CPU the process uses and the frames drawn;
// with the keyboard at the slider (as after a drag or a click on a box's
// arrows), then in the upper box, where the text cursor blinks.
void BM_IdleCpu(benchmark::State& state)
{
    PaintLog watch(viewport());
    const bool box = state.range(0) != 0;
    for (auto _ : state) {
        if (box)
            sliderPanel()->upperSpin()->setFocus();
        else
            sliderPanel()->slider()->setFocus();
        processFor(1000);
        watch.frames.clear();
        const double cpu = cpuSeconds();
        const auto start = Clock::now();
        processFor(5000);
        const double wall = msSince(start) / 1000.0;
        const double used = cpuSeconds() - cpu;
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * used / wall;
        state.counters["frames"] = double(watch.frames.size());
        std::fprintf(g_out, "idle for %.1f s, the keyboard %s: %.1f %% CPU, %zu frames drawn; paints: %s\n", wall,
                     box ? "in the layer box" : "at the slider", 100.0 * used / wall, watch.frames.size(),
                     paintTimes(watch).c_str());
    }
}

BENCHMARK(BM_LayerChange)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_SliderDrag)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_SpinSteps)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_OverlayRepaint)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();
BENCHMARK(BM_IdleCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    const std::string dir = home.path().toStdString();
    for (const char* sub : {"/home", "/tmp", "/run"})
        QDir().mkpath(home.path() + sub);
    ::setenv("HOME", (dir + "/home").c_str(), 1);
    ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    ::chmod((dir + "/run").c_str(), 0700);

    const int saved = ::dup(STDOUT_FILENO);
    g_out = ::fdopen(saved, "w");
    std::setvbuf(g_out, nullptr, _IOLBF, 0);

    const std::string job = makeJob(dir);
    if (job.empty())
        return 1;
    const double fileMb = double(QFileInfo(QString::fromStdString(job)).size()) / (1024.0 * 1024.0);

    MainWindow::setMachineDlgMaker([](QWidget*) { return nullptr; });
    StartupHooks hooks;
    hooks.message = [](MsgDlg&) { return 2; };
    int code = 0;
    hooks.driver = [&](MainWindow& w) {
        g_window = &w;
        // The keyboard goes where a person's would: into the active window.
        w.activateWindow();
        runUntil([&] { return w.isActiveWindow(); }, 10000);
        processFor(500);
        const long before = residentKb();
        const auto start = Clock::now();
        Singleton<LoadDlgMgr>::instance()->loadFile(QString::fromStdString(job));
        const bool loaded = runUntil(
            [] {
                return !Singleton<TaskMgr>::instance()->isBusy() &&
                       Singleton<UiStateMgr>::instance()->uiMode() == UiModeSlicePreview && layerCount() > 0 &&
                       sliderPanel()->slider()->maximum() == int(layerCount());
            },
            600000);
        if (!loaded) {
            std::fprintf(g_out, "the slice file did not open\n");
            code = 1;
            w.close();
            return;
        }
        {
            PaintLog watch(viewport());
            untilShown(watch, layerCount(), start);
        }
        const double openMs = msSince(start);
        processFor(1000);
        const long after = residentKb();
        std::fprintf(g_out, "slice file: %.1f MB, %zu layers; opened and drawn in %.1f s\n", fileMb, layerCount(),
                     openMs / 1000.0);
        if (graph::SvgModel* m = preview()) {
            std::fprintf(g_out, "drawing data: %.1f MB; levels:", double(m->drawingBytes()) / (1024.0 * 1024.0));
            for (size_t k = 0; k < m->levelCount(); ++k)
                std::fprintf(g_out, " %.3f mm", m->levelTolerance(k));
            std::fprintf(g_out, "; drawn at level %d\n", m->drawnLevel());
        }
        std::fprintf(g_out, "memory held by the preview: %.1f MB (%.2f times the file; %.1f MB resident in all)\n",
                     double(after - before) / 1024.0, double(after - before) / 1024.0 / fileMb, double(after) / 1024.0);
        // The reporter writes to standard output: back from the log to the
        // terminal.
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        benchmark::RunSpecifiedBenchmarks();
        w.close();
    };
    std::vector<QByteArray> storage{QByteArray("Sorrelvaunt")};
    std::vector<char*> args{storage[0].data(), nullptr};
    int count = 1;
    const int exitCode = startProgram(count, args.data(), hooks);
    benchmark::Shutdown();
    return code != 0 ? code : exitCode;
}
