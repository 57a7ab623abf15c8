// A 5 million triangle binary STL loaded through the load task, as the
// program loads it: the task thread runs the model manager's load, the
// scene front's slot adds the model on the GUI thread. Prints the mesh
// core's read, the model manager's load alone and the time from the
// hand-over to modelLoaded; goal: the task and its slot add under 10 % to
// the manager's load. Then the whole open workflow with automatic layout:
// the file handed to the load manager until the model is levelled and laid
// out; goal: within 1.2 times the manager's load (levelling reuses the
// plane the load found). Needs an X display (scripts/with-xvfb.sh).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <zrmesh/MeshLoader.h>

#include "CutMeshes.h"
#include "GlContext.h"
#include "ModelManagerImpl.h"
#include "back/ConfigMgr.h"
#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskLoadFile.h"
#include "back/TaskMgr.h"
#include "flows/LoadDlgMgr.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::string& stlPath()
{
    static const std::string path = [] {
        const std::string p = "/tmp/task_load_bench_" + std::to_string(::getpid()) + ".stl";
        const auto arch = cutmesh::arch(5000, 500); // 5 001 000 triangles
        zrmesh::MeshLoader::saveMesh(p, {{arch, zrmesh::Matrix4::identity}}, true, nullptr, nullptr);
        return p;
    }();
    return path;
}

// The fastest of the manager's loads: the machine may be shared.
double g_managerMs = 0.0;

void BM_Read(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        auto mesh = zrmesh::MeshLoader::loadMesh(stlPath(), nullptr, nullptr);
        const double ms = msSince(start);
        state.counters["read_ms"] = ms;
        std::printf("read: %zu triangles in %.1f ms\n", mesh ? mesh->faceCount() : 0, ms);
    }
}

void BM_ManagerLoad(benchmark::State& state)
{
    const QString path = QString::fromStdString(stlPath());
    for (auto _ : state) {
        graph::ModelManagerImpl manager;
        graph::ModelPtrs models;
        bool error = false;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(manager.loadModel(models, error, path, nullptr, nullptr));
        const double ms = msSince(start);
        g_managerMs = g_managerMs > 0.0 ? std::min(g_managerMs, ms) : ms;
        state.counters["load_ms"] = ms;
        std::printf("model manager load: %.1f ms\n", ms);
    }
}

// Starts the load and times it to the end of modelLoaded's slots made
// before this one; then empties the scene, untimed.
double msToModelLoaded(benchmark::State& state, const std::function<void()>& startLoad)
{
    GraphMgr* graph = Singleton<GraphMgr>::instance();
    bool loaded = false;
    Clock::time_point start;
    double ms = 0.0;
    const QMetaObject::Connection c = QObject::connect(graph, &GraphMgr::modelLoaded, [&](graph::ModelPtrs) {
        ms = msSince(start);
        loaded = true;
    });
    start = Clock::now();
    startLoad();
    QElapsedTimer limit;
    limit.start();
    while (!loaded && limit.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    state.PauseTiming();
    Singleton<TaskMgr>::instance()->waitTask(ULONG_MAX);
    graph->newProj();
    graph->clearUndoStack();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    return ms;
}

void BM_TaskToModelLoaded(benchmark::State& state)
{
    TaskLoadFile task;
    for (auto _ : state) {
        const double ms = msToModelLoaded(state, [&] {
            task.setArgs({QString::fromStdString(stlPath())}, QString(), false);
            Singleton<TaskMgr>::instance()->doTask(&task);
        });
        state.counters["to_modelLoaded_ms"] = ms;
        std::printf("load task to modelLoaded: %.1f ms (%+.1f %% over the manager's fastest load)\n", ms,
                    g_managerMs > 0 ? 100.0 * (ms - g_managerMs) / g_managerMs : 0.0);
    }
}

void BM_LoadFileLaidOut(benchmark::State& state)
{
    LoadDlgMgr* files = Singleton<LoadDlgMgr>::instance(); // its layout slot runs first
    Singleton<ConfigMgr>::instance()->autoLayout = true;
    for (auto _ : state) {
        const double ms = msToModelLoaded(state, [&] { files->loadFile(QString::fromStdString(stlPath())); });
        state.counters["to_laid_out_ms"] = ms;
        std::printf("open with automatic layout to the laid-out model: %.1f ms (%.2f times the manager's fastest load)\n",
                    ms, g_managerMs > 0 ? ms / g_managerMs : 0.0);
    }
}

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ManagerLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TaskToModelLoaded)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadFileLaidOut)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The program's settings and folders in a home of the run's own.
    QTemporaryDir home;
    QDir(home.path()).mkpath("tmp");
    QDir(home.path()).mkpath("run");
    QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("TMPDIR", QFile::encodeName(home.path() + "/tmp"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + "/run"));
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int qtArgc = 1;
    static char name[] = "task_load_bench";
    static char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    if (!makeGlContextCurrent()) {
        std::fprintf(stderr, "needs an X display with OpenGL: run under scripts/with-xvfb.sh\n");
        return 1;
    }
    // The scene front before the task thread, as the 3D view makes them.
    Singleton<GraphMgr>::instance();
    Singleton<TaskMgr>::instance()->init(QOpenGLContext::currentContext());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Singleton<GraphMgr>::instance()->uninitialize();
    std::remove(stlPath().c_str());
    return 0;
}
