// Loading a 5 million triangle binary STL: the half-edge build, level plane,
// closedness test and volume together should take no longer than the mesh
// core's read. Prints each step's time, then loadModel as a whole.
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QString>

#include <zrmesh/HalfEdgeMesh.h>
#include <zrmesh/MeshLevel.h>
#include <zrmesh/MeshLoader.h>

#include "CutMeshes.h"
#include "ModelManagerImpl.h"
#include "graph/MeshModel.h"

namespace {

using Clock = std::chrono::steady_clock;

// Moves last to the same instant it measured to, so calls in a row time adjoining steps with no
// gap between them.
double msSince(Clock::time_point& last)
{
    const auto now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
    return ms;
}

// The first call writes the STL and later calls return the same path. Both benchmarks call it
// before their timed loop, so the writing is not counted. The process id in the name keeps two
// runs at once from sharing a file.
const std::string& stlPath()
{
    static const std::string path = [] {
        const std::string p = "/tmp/load_bench_" + std::to_string(::getpid()) + ".stl";
        const auto arch = cutmesh::arch(5000, 500); // 5 001 000 triangles
        zrmesh::MeshLoader::saveMesh(p, {{arch, zrmesh::Matrix4::identity}}, true, nullptr, nullptr);
        return p;
    }();
    return path;
}

void BM_LoadSteps(benchmark::State& state)
{
    const std::string& path = stlPath();
    const char* names[5] = {"read", "halfedge", "level", "closed", "volume"};
    for (auto _ : state) {
        double ms[5];
        // The order is fixed by the data: the half-edge build needs the mesh read, and the level
        // and closedness steps need the half-edges.
        auto last = Clock::now();
        auto mesh = zrmesh::MeshLoader::loadMesh(path, nullptr, nullptr);
        ms[0] = msSince(last);
        zrmesh::HalfEdgeMesh halfEdges(mesh->m_vertices, mesh->m_indices);
        ms[1] = msSince(last);
        zrmesh::Plane plane;
        benchmark::DoNotOptimize(zrmesh::MeshLevel::getLevelPlane(halfEdges, mesh->m_normals, plane));
        ms[2] = msSince(last);
        benchmark::DoNotOptimize(halfEdges.isClosedAndOriented());
        ms[3] = msSince(last);
        // Building the model falls into the volume time too.
        graph::MeshModel model(mesh);
        model.calcVolume();
        ms[4] = msSince(last);
        std::printf("%zu triangles:", mesh->faceCount());
        for (int i = 0; i < 5; ++i) {
            state.counters[names[i]] = ms[i];
            std::printf(" %s %.1f ms", names[i], ms[i]);
        }
        // The sum leaves out ms[0], so it can be held against the read time printed first.
        std::printf(" (steps after the read: %.1f ms)\n", ms[1] + ms[2] + ms[3] + ms[4]);
    }
}

void BM_LoadModel(benchmark::State& state)
{
    const QString path = QString::fromStdString(stlPath());
    for (auto _ : state) {
        // Manager and models live for one pass, so their construction and destruction count in the
        // time.
        graph::ModelManagerImpl manager;
        graph::ModelPtrs models;
        bool error = false;
        benchmark::DoNotOptimize(manager.loadModel(models, error, path, nullptr, nullptr));
    }
}

BENCHMARK(BM_LoadSteps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Removed only after all benchmarks have run, since they share the file.
    std::remove(stlPath().c_str());
    return 0;
}
