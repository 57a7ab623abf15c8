// Full check of a large scan: setMeshPtr and checkModel on a copy of a
// generated 5 million triangle mesh, on one thread and on every core. Prints the
// time of each stage and the memory the check needs beyond the mesh
// (extra_MB, the peak resident size over the size before the check), with
// the share of the corner table the check leaves in the mesh. BM_IntersectCheck
// times the self-intersection step alone.
//
//   repair_bench [--faces=N] [benchmark options]
//
// Memory is exact for the first run of a process; run one benchmark per
// process (--benchmark_filter=BM_FullCheck/0) for comparable figures.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

#include "BenchSupport.h"
#include "ScanMesh.h"
#include "ModelRepairImpl.h"
#include "zrmesh/Parallel.h"
#include "zrmesh/Mesh.h"
#include "zrrepair/RepairModel.h"

namespace {

using repairbench::quiet;
using repairbench::makeScan;
using repairbench::seconds;

size_t g_faces = 5000000;

using zrmesh::Vector3;

const zrmesh::Mesh& scan()
{
    static std::shared_ptr<zrmesh::Mesh> mesh = makeScan(g_faces);
    return *mesh;
}

long readStatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t len = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, len, key) == 0) {
            return std::stol(line.substr(len + 1));
        }
    }
    return -1;
}

void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Bytes of the corner table the check leaves in the mesh.
double cornerTableMB(const zrmesh::Mesh& mesh)
{
    return static_cast<double>(mesh.m_vertexAdjVertexs.memoryBytes()) / (1024.0 * 1024.0);
}

// What the model manager does: check a copy of the model's mesh. The copy
// is made and everything freed outside the timed part.
void BM_FullCheck(benchmark::State& state)
{
    zrmesh::setThreadLimit(static_cast<unsigned>(state.range(0)));
    const zrmesh::Mesh& source = scan();
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_shared<zrmesh::Mesh>(source);
        auto model = std::make_unique<zrrepair::RepairModel>();
        zrmesh::meshCheck_t record;
        // Memory freed by an earlier run goes back first, or it would hide
        // in the baseline.
        malloc_trim(0);
        long before = readStatusKb("VmRSS:");
        resetPeak();
        state.ResumeTiming();

        quiet(true);
        model->setMeshPtr(copy, true);
        model->checkModel(record, 0, nullptr, nullptr);
        quiet(false);

        state.PauseTiming();
        long peak = readStatusKb("VmHWM:");
        state.counters["faces"] = static_cast<double>(record.faceCount);
        state.counters["shells"] = static_cast<double>(record.shells.size());
        state.counters["extra_MB"] = static_cast<double>(peak - before) / 1024.0;
        state.counters["corner_table_MB"] = cornerTableMB(*copy);
        // A repair checks the same mesh again after each pass.
        quiet(true);
        auto t = std::chrono::steady_clock::now();
        model->checkModel(record, 0, nullptr, nullptr);
        state.counters["second_check_s"] = seconds(t);
        quiet(false);
        model.reset();
        copy.reset();
        state.ResumeTiming();
    }
    zrmesh::setThreadLimit(0);
}

// The same work split into its stages, to see where the time goes.
void BM_CheckStages(benchmark::State& state)
{
    zrmesh::setThreadLimit(static_cast<unsigned>(state.range(0)));
    const zrmesh::Mesh& source = scan();
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_shared<zrmesh::Mesh>(source);
        auto engine = std::make_unique<zrrepair::ModelRepairImpl>();
        zrmesh::meshCheck_t record;
        state.ResumeTiming();
        quiet(true);
        auto t = std::chrono::steady_clock::now();
        engine->setMeshPtr(copy, true);
        double init = seconds(t);
        t = std::chrono::steady_clock::now();
        engine->repairMesh.createTopology();
        double topology = seconds(t);
        t = std::chrono::steady_clock::now();
        engine->createTopology();
        double withCorners = seconds(t);
        t = std::chrono::steady_clock::now();
        engine->checkModel(record, 0, nullptr, nullptr);
        double check = seconds(t);
        quiet(false);
        state.PauseTiming();
        state.counters["init_s"] = init;
        state.counters["topology_s"] = topology;
        state.counters["corners_s"] = withCorners - topology;
        state.counters["analyses_s"] = check - withCorners;
        const zrrepair::RepairMesh& rm = engine->repairMesh;
        // The written part: the room kept beyond it is never touched.
        size_t own = rm.faces.size() * sizeof(zrrepair::Face) + rm.edges.size() * sizeof(zrrepair::Edge) +
                     rm.coords.size() * sizeof(Vector3) + rm.vertexEdgeIds.memoryBytes() +
                     rm.edgeFaceIds.memoryBytes() + rm.adjFaceIds.memoryBytes();
        state.counters["repair_mesh_MB"] = static_cast<double>(own) / (1024.0 * 1024.0);
        engine.reset();
        copy.reset();
        state.ResumeTiming();
    }
    zrmesh::setThreadLimit(0);
}

// The self-intersection step alone (face grid, candidate queries, pair
// tests), on a mesh whose other check steps ran first.
void BM_IntersectCheck(benchmark::State& state)
{
    zrmesh::setThreadLimit(static_cast<unsigned>(state.range(0)));
    const zrmesh::Mesh& source = scan();
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_shared<zrmesh::Mesh>(source);
        auto engine = std::make_unique<zrrepair::ModelRepairImpl>();
        zrmesh::meshCheck_t record;
        quiet(true);
        engine->setMeshPtr(copy, true);
        engine->checkModel(record, 0, nullptr, nullptr);
        quiet(false);
        state.ResumeTiming();
        quiet(true);
        engine->checkIntersectFaces();
        quiet(false);
        state.PauseTiming();
        state.counters["intersect"] = static_cast<double>(engine->intersectFaceList.size());
        state.counters["overlap"] = static_cast<double>(engine->overlapFaces.size());
        engine.reset();
        copy.reset();
        state.ResumeTiming();
    }
    zrmesh::setThreadLimit(0);
}

BENCHMARK(BM_FullCheck)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CheckStages)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IntersectCheck)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return repairbench::runBenchmarks(argc, argv, g_faces); }
