// Full check of a large scan: setMeshPtr and checkModel on a copy of a
// generated 5 million triangle mesh, on one thread and on eight. Prints the
// time of each stage and the memory the check needs beyond the mesh
// (extra_MB, the peak resident size over the size before the check), with
// the share of the corner table the check leaves in the mesh. BM_IntersectCheck
// times the self-intersection step alone.
//
//   repair_bench [--faces=N] [benchmark options]
//
// Memory is exact for the first run of a process; run one benchmark per
// process (--benchmark_filter=BM_FullCheck/8) for comparable figures.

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
#include "ModelRepairImpl.h"
#include "zrmesh/Parallel.h"
#include "zrmesh/Mesh.h"
#include "zrrepair/RepairModel.h"

namespace {

using repairbench::quiet;
using repairbench::seconds;

size_t g_faces = 5000000;

using zrmesh::Vector3;

// A closed, bumpy torus of about the requested face count, welded, with
// what scans carry: flipped faces, duplicates, slivers, specks of noise and
// a cut that leaves a border.
std::shared_ptr<zrmesh::Mesh> makeScan(size_t faces)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("scan");
    const size_t nv = static_cast<size_t>(std::sqrt(static_cast<double>(faces) / 5.0));
    const size_t nu = faces / (2 * nv);
    mesh->m_vertices.reserve(nu * nv + 4096);
    mesh->m_indices.reserve(3 * (2 * nu * nv + 4096));
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < nu; ++i) {
        double u = 2 * pi * static_cast<double>(i) / static_cast<double>(nu);
        for (size_t j = 0; j < nv; ++j) {
            double v = 2 * pi * static_cast<double>(j) / static_cast<double>(nv);
            double r = 8.0 + 0.4 * std::sin(7 * u) * std::cos(5 * v) + 0.05 * std::sin(91 * u + 37 * v);
            double ring = 30.0 + r * std::cos(v);
            mesh->m_vertices.emplace_back(static_cast<float>(ring * std::cos(u)), static_cast<float>(ring * std::sin(u)),
                                          static_cast<float>(r * std::sin(v)));
        }
    }
    auto id = [&](size_t i, size_t j) { return static_cast<uint32_t>((i % nu) * nv + (j % nv)); };
    for (size_t i = 0; i < nu; ++i) {
        for (size_t j = 0; j < nv; ++j) {
            // A cut across the ring leaves a strip of border edges.
            if (i == nu / 3 && j < nv / 8) {
                continue;
            }
            uint32_t a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            if ((i * 7919 + j * 104729) % 50000 == 1) {
                mesh->m_indices.insert(mesh->m_indices.end(), {a, c, b, a, d, c});
            } else {
                mesh->m_indices.insert(mesh->m_indices.end(), {a, b, c, a, c, d});
            }
            if ((i * 31 + j * 17) % 40000 == 3) {
                mesh->m_indices.insert(mesh->m_indices.end(), {a, c, b});
            }
            if ((i * 13 + j * 71) % 60000 == 5) {
                mesh->m_indices.insert(mesh->m_indices.end(), {a, b, b});
            }
        }
    }
    // Specks: small tetrahedra floating beside the scan.
    for (int k = 0; k < 200; ++k) {
        uint32_t base = static_cast<uint32_t>(mesh->m_vertices.size());
        float x = 60.0f + static_cast<float>(k % 20), y = static_cast<float>(k / 20), s = 0.05f;
        mesh->m_vertices.insert(mesh->m_vertices.end(),
                                {Vector3(x, y, 0), Vector3(x + s, y, 0), Vector3(x, y + s, 0), Vector3(x, y, s)});
        mesh->m_indices.insert(mesh->m_indices.end(), {base, base + 2, base + 1, base, base + 1, base + 3, base,
                                                       base + 3, base + 2, base + 1, base + 2, base + 3});
    }
    mesh->generateNormal();
    mesh->initFacesFlags();
    mesh->updateBoundingBox();
    return mesh;
}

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

// Bytes of the corner table the check leaves in the mesh: one heap list per
// face corner (the heap's own 16 bytes a block counted too).
double cornerTableMB(const zrmesh::Mesh& mesh)
{
    size_t bytes = mesh.m_vertexAdjVertexs.capacity() * sizeof(zrmesh::FaceVertexAdj);
    for (const zrmesh::FaceVertexAdj& entry : mesh.m_vertexAdjVertexs) {
        for (const std::vector<uint32_t>& list : entry.adjVertexs) {
            bytes += list.capacity() * sizeof(uint32_t) + 16;
        }
    }
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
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
        size_t own = rm.faces.capacity() * sizeof(zrrepair::Face) + rm.edges.capacity() * sizeof(zrrepair::Edge) +
                     rm.vertices.capacity() * sizeof(zrrepair::Vertex) + rm.coords.capacity() * sizeof(Vector3) +
                     rm.vertexEdgeIds.memoryBytes() + rm.vertexFaceIds.memoryBytes() + rm.edgeFaceIds.memoryBytes() +
                     rm.adjFaceIds.memoryBytes();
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

BENCHMARK(BM_FullCheck)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CheckStages)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IntersectCheck)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return repairbench::runBenchmarks(argc, argv, g_faces); }
