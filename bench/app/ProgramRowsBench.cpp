// The program's own share of work on a 2 million triangle scan, a whole
// program per run as a technician starts it: the sphere given on the
// command line, from the start of the process to the first frame that
// shows it (and to the frame that shows the model check's marks); then
// Print, the printing dialog's Save, to the slice file on disk, with the
// engine's own lifetime inside it; and the memory the model holds per
// triangle and what a slice leaves behind.
//
//   scripts/with-xvfb.sh build-bench/bin/program_rows_bench [runs] [faces]
//
// Each run is a fresh process (exec of this program) with its own HOME,
// TMPDIR and runtime folder; the figures are medians over the runs. The
// script bench/app/program_rows.sh runs two builds of it alternately and
// prints the ratios.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <zrmesh/MeshLoader.h>

#include "ProgramBench.h"
#include <zrmesh/Simple3DObject.h>

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "flows/SliceDlgAid.h"
#include "graph/MeshModel.h"
#include "main/MainWindow.h"
#include "main/Startup.h"
#include "print/PrintingDlg.h"
#include "kit/ImgLabelBtn.h"
#include "workspace/GraphicsView.h"
#include "workspace/OverlayMenu.h"

namespace {

FILE* g_out = stderr;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Where the run began: the parent's clock just before exec.
double g_origin = 0;
double sinceStart() { return nowMs() - g_origin; }

using programbench::residentKb;

GraphMgr& gm() { return *Singleton<GraphMgr>::instance(); }
bool idle() { return !Singleton<TaskMgr>::instance()->isBusy(); }

using programbench::waitFor;

void settle(int ms)
{
    waitFor(idle);
    QElapsedTimer t;
    t.start();
    waitFor([&] { return t.elapsed() >= ms; });
}

graph::MeshModelPtr firstModel()
{
    graph::ModelPtrs models;
    gm().getModelList(models);
    return models.empty() ? nullptr : std::dynamic_pointer_cast<graph::MeshModel>(models.front());
}

// The times of the frames the view draws: the first with a model, the first
// with the model check's result.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget* viewport) : m_viewport(viewport) { viewport->installEventFilter(this); }
    ~FrameWatch() override { m_viewport->removeEventFilter(this); }
    double withModel = -1;
    double withCheck = -1;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_viewport || e->type() != QEvent::Paint || m_inside)
            return false;
        const graph::MeshModelPtr model = firstModel();
        const bool checked = model && model->meshCheckState() != 0;
        m_inside = true;
        QCoreApplication::sendEvent(m_viewport, e);
        m_inside = false;
        if (model && withModel < 0)
            withModel = sinceStart();
        if (checked && withCheck < 0)
            withCheck = sinceStart();
        return true;
    }

private:
    QWidget* m_viewport;
    bool m_inside = false;
};

// The engine process of this program, or 0 (any thread may ask).
long engineProcess()
{
    const std::string self = std::to_string(::getpid());
    QDir proc("/proc");
    for (const QString& entry : proc.entryList(QDir::Dirs)) {
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || line.substr(open + 1, close - open - 1) != "zrslicer-dlp")
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 2, "%c %ld", &state, &parent) == 2 && std::to_string(parent) == self)
            return std::atol(entry.toStdString().c_str());
    }
    return 0;
}

// Watches for the engine from a thread of its own: the GUI thread is busy
// drawing thumbnails while the engine starts.
class EngineWatch {
public:
    EngineWatch()
        : m_thread([this] {
              long engine = 0;
              while (!m_stop) {
                  if (engine == 0 && (engine = engineProcess()) != 0)
                      from = nowMs();
                  if (engine != 0 && to < 0 && (::kill(pid_t(engine), 0) != 0 || zombie(engine)))
                      to = nowMs();
                  ::usleep(1000);
              }
          })
    {
    }
    ~EngineWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    std::atomic<double> from{-1}, to{-1};

private:
    static bool zombie(long pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        return close == std::string::npos || (close + 2 < line.size() && line[close + 2] == 'Z');
    }
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Figures {
    double firstFrame = -1, checkFrame = -1, sliceMs = -1, engineMs = -1, toEngineMs = -1;
    long emptyKb = 0, heldKb = 0, afterSliceKb = 0;
};

// In the child: the program with the file on its command line.
int child(const std::string& stl, const std::string& savePath, bool empty)
{
    g_out = fdopen(::dup(STDOUT_FILENO), "w");
    MainWindow::setMachineDlgMaker([](QWidget*) { return nullptr; });
    StartupHooks hooks;
    bool closing = false;
    // Every question No but the ones a slice needs: a save stays unasked.
    hooks.message = [&](MsgDlg&) { return closing ? 1 : 0; };
    hooks.save = [&](const FileDlg::Request& r) { return FileDlg::SaveAnswer{QString::fromStdString(savePath), r.filters.value(0)}; };
    Figures f;
    std::unique_ptr<FrameWatch> watch;
    hooks.driver = [&](MainWindow& w) {
        if (empty) {
            settle(1500);
            f.emptyKb = residentKb();
            std::fprintf(g_out, "empty %ld\n", f.emptyKb);
            closing = true;
            w.close();
            return;
        }
        // The driver runs right after the first show, long before the
        // load has read the file.
        watch = std::make_unique<FrameWatch>(w.view()->viewport());
        waitFor([&] { return watch->withModel >= 0 && watch->withCheck >= 0 && idle(); });
        f.firstFrame = watch->withModel;
        f.checkFrame = watch->withCheck;
        settle(1500);
        f.heldKb = residentKb();

        // Print, then the dialog's Save: the slice runs, then the file is
        // copied where the save hook says.
        bool finished = false;
        QObject::connect(Singleton<SliceDlgAid>::instance(), &SliceDlgAid::sliceProcFinished, [&] { finished = true; });
        double clicked = -1;
        auto poll = std::make_shared<QTimer>();
        poll->setInterval(5);
        QObject::connect(poll.get(), &QTimer::timeout, [poll, &clicked] {
            auto* dlg = dynamic_cast<PrintingDlg*>(QApplication::activeModalWidget());
            if (dlg && dlg->isVisible() && dlg->saveBtn()->isEnabled()) {
                poll->stop();
                clicked = nowMs();
                dlg->saveBtn()->click();
            }
        });
        poll->start();
        auto engine = std::make_unique<EngineWatch>();
        w.overlay()->printBtn()->button()->click();
        waitFor([&] { return finished; });
        const double done = nowMs();
        const double engineFrom = engine->from;
        const double engineTo = engine->to < 0 ? done : engine->to.load();
        engine.reset();
        f.sliceMs = done - clicked;
        f.toEngineMs = engineFrom - clicked;
        f.engineMs = engineTo - engineFrom;
        settle(1500);
        f.afterSliceKb = residentKb();
        std::fprintf(g_out, "rows %.1f %.1f %.1f %.1f %.1f %ld %ld %zu\n", f.firstFrame, f.checkFrame, f.sliceMs,
                     f.toEngineMs, f.engineMs, f.heldKb, f.afterSliceKb, firstModel() ? firstModel()->getModelMesh()->faceCount() : 0);
        std::fflush(g_out);
        watch.reset();
        closing = true;
        w.close();
    };
    std::vector<QByteArray> storage{QByteArray("Sorrelvaunt"), QByteArray::fromStdString(stl)};
    std::vector<char*> args{storage[0].data()};
    if (!empty)
        args.push_back(storage[1].data());
    args.push_back(nullptr);
    int n = int(args.size()) - 1;
    return startProgram(n, args.data(), hooks);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A sphere of the given triangle count, 20 mm across, roughened as a scan.
std::shared_ptr<zrmesh::Mesh> roughSphere(size_t faces)
{
    const int rings = 501;
    const int segments = int(faces / (2 * (rings - 1)));
    auto sphere = zrmesh::Simple3DObject::makeSphere(10.0f, segments, rings);
    unsigned seed = 1;
    for (zrmesh::Vector3& v : sphere->m_vertices) {
        seed = seed * 1664525u + 1013904223u;
        v = v * (1.0f + 0.005f * float(seed >> 8) / float(1u << 24));
    }
    sphere->generateNormal();
    sphere->updateBoundingBox();
    return sphere;
}

std::string loadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string one;
    f >> one;
    return one;
}

// Runs this program as a child in fresh folders; its report line.
std::string runChild(const char* self, const std::string& root, const std::string& stl, bool empty)
{
    const std::string dir = root + "/run";
    QDir(QString::fromStdString(dir)).removeRecursively();
    for (const char* sub : {"/home", "/tmp", "/xdg"})
        QDir().mkpath(QString::fromStdString(dir + sub));
    ::chmod((dir + "/xdg").c_str(), 0700);
    const std::string report = root + "/report";
    std::remove(report.c_str());
    const std::string origin = std::to_string(nowMs());
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", (dir + "/home").c_str(), 1);
        ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir + "/xdg").c_str(), 1);
        ::setenv("SV_ROWS_ORIGIN", origin.c_str(), 1);
        std::freopen(report.c_str(), "w", stdout);
        const std::string save = dir + "/job.svgx";
        std::vector<const char*> argv{self, empty ? "--empty" : "--child", stl.c_str(), save.c_str(), nullptr};
        ::execv(self, const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(report);
    std::string line, last;
    while (std::getline(in, line))
        if (line.rfind("rows ", 0) == 0 || line.rfind("empty ", 0) == 0)
            last = line;
    return last;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && (std::string(argv[1]) == "--child" || std::string(argv[1]) == "--empty")) {
        g_origin = std::atof(std::getenv("SV_ROWS_ORIGIN") ? std::getenv("SV_ROWS_ORIGIN") : "0");
        return child(argv[2], argv[3], std::string(argv[1]) == "--empty");
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const size_t faces = argc > 2 ? size_t(std::strtoul(argv[2], nullptr, 10)) : 2000000;
    char pattern[] = "/tmp/program_rows_bench.XXXXXX";
    const char* root = ::mkdtemp(pattern);
    if (!root)
        return 1;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    // SV_ROWS_STL names a sphere to reuse (the script makes one for all runs).
    const char* given = std::getenv("SV_ROWS_STL");
    const std::string stl = given && *given ? std::string(given) : std::string(root) + "/sphere.stl";
    if (!given || !QFileInfo::exists(QString::fromStdString(stl))) {
        const auto sphere = roughSphere(faces);
        zrmesh::Matrix4 place;
        place.m[2][3] = 10.0f;
        zrmesh::MeshLoader::saveMesh(stl, {{sphere, place}}, true, nullptr, nullptr);
        std::printf("sphere of %zu triangles\n", sphere->faceCount());
    }
    std::vector<double> first, check, slice, toEngine, engine, held, after, empty;
    for (int r = 0; r < runs; ++r) {
        const std::string e = runChild(self, root, stl, true);
        const std::string line = runChild(self, root, stl, false);
        long emptyKb = 0;
        std::sscanf(e.c_str(), "empty %ld", &emptyKb);
        double a, b, c, d, g;
        long h, i;
        size_t t = 0;
        if (std::sscanf(line.c_str(), "rows %lf %lf %lf %lf %lf %ld %ld %zu", &a, &b, &c, &d, &g, &h, &i, &t) != 8 || t == 0) {
            std::printf("run %d failed: %s\n", r, line.c_str());
            continue;
        }
        first.push_back(a);
        check.push_back(b);
        slice.push_back(c);
        toEngine.push_back(d);
        engine.push_back(g);
        held.push_back(double(h - emptyKb) * 1024.0 / double(t));
        after.push_back(double(i - h) / 1024.0);
        empty.push_back(double(emptyKb) / 1024.0);
        std::printf("ROWS %.1f %.1f %.1f %.1f %.1f %.1f %.1f %s\n", a, b, c, d, g, held.back(), after.back(),
                    loadAverage().c_str());
        std::printf("run %d (load %s): first frame %.0f ms, checked frame %.0f ms, Print->file %.0f ms (engine "
                    "started after %.0f, ran %.0f), %.0f B a triangle held, slice left %+.0f MB\n",
                    r, loadAverage().c_str(), a, b, c, d, g, held.back(), after.back());
        std::fflush(stdout);
    }
    std::printf("medians over %zu runs:\n", first.size());
    std::printf("  start -> first frame with the model   %8.0f ms\n", median(first));
    std::printf("  start -> frame with the check's marks %8.0f ms\n", median(check));
    std::printf("  Print -> the slice file               %8.0f ms (engine started after %.0f ms, ran %.0f ms)\n",
                median(slice), median(toEngine), median(engine));
    std::printf("  memory held by the model              %8.1f B a triangle (empty program %.0f MB)\n", median(held),
                median(empty));
    std::printf("  memory a slice left behind            %8.1f MB\n", median(after));
    QDir(QString::fromLocal8Bit(root)).removeRecursively();
    return 0;
}
