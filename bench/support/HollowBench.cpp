// Hollowing of a 5 million triangle dental-like arch at 0.2 mm layers and a
// 2.5 mm wall, whole and stage by stage. Goal: makeInteriorShell under 3 s.
// Run by hand in a Release build.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

#include <zrmesh/Mesh.h>

#include "ArchMesh.h"
#include "HollowLayers.h"
#include "HollowMesh.h"
#include "support/SupportGenerator.h"

namespace {

// Shared by the whole run and the separate stages, so that their figures describe the same job.
constexpr float kPrecision = 0.2f;
constexpr float kThickness = 2.5f;

support::ModelInfo& arch()
{
    // The lambda runs once, on the first call; later calls return the same model by reference, so
    // a change made through it would reach the benchmarks that follow.
    static support::ModelInfo info = [] {
        support::ModelInfo m;
        m.meshes.push_back({bench::makeArch(), zrmesh::Matrix4::identity, zrmesh::AABB()});
        return m;
    }();
    return info;
}

support::HollowParam hollowParam()
{
    return support::hollowParamFor(support::SimpleHollowParam{kPrecision, kThickness});
}

// Every directed edge matched by one reverse edge.
bool closed(const zrmesh::Mesh& mesh)
{
    // Counts each edge by its direction. Triangle (0, 1, 2) adds 0-1, 1-2 and 2-0, and a neighbour
    // wound the same way crosses the shared edge as 1-0. A direction seen twice means clashing
    // winding or more than two faces on an edge, so the answer is no at once.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (size_t f = 0; f + 2 < mesh.m_indices.size(); f += 3)
        for (int k = 0; k < 3; ++k)
            if (++edges[{mesh.m_indices[f + k], mesh.m_indices[f + (k + 1) % 3]}] > 1) return false;
    // Every count is 1 by now, so finding the reverse key is enough. A lone triangle fails here,
    // because 1-0 is absent.
    for (const auto& e : edges)
        if (!edges.count({e.first.second, e.first.first})) return false;
    // An empty mesh passes both loops without a check, so it is ruled out here.
    return !mesh.m_indices.empty();
}

void BM_MakeInteriorShell(benchmark::State& state)
{
    support::SupportGenerator gen;
    support::SimpleHollowParam param;
    param.precision = kPrecision;
    param.shellThickness = kThickness;
    // Declared outside the loop so that the last pass's shell is still there for the counters,
    // after the generator has been cleared.
    std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> out;
    for (auto _ : state) {
        gen.clearup();
        gen.makeInteriorShell(arch(), out, param, nullptr, nullptr, 0, 100);
        gen.clearup();
    }
    state.counters["triangles"] = double(out.first->m_indices.size() / 3);
    // The edge map is slow to build on a large mesh, so the check runs after the loop, outside the
    // measured time.
    state.counters["closed"] = closed(*out.first) ? 1.0 : 0.0;
}

void BM_SliceLayers(benchmark::State& state)
{
    for (auto _ : state) {
        support::HollowData data;
        support::sliceHollowLayers(arch(), kPrecision, data, nullptr, nullptr, 0, 20);
        state.counters["layers"] = double(data.layers.size());
    }
}

void BM_Cavities(benchmark::State& state)
{
    support::HollowData sliced;
    // Slicing is only the input of this stage, so it runs once, before the loop.
    support::sliceHollowLayers(arch(), kPrecision, sliced, nullptr, nullptr, 0, 20);
    for (auto _ : state) {
        state.PauseTiming();
        // makeInterior works on the layers in place, so each pass needs a fresh copy of the sliced
        // ones.
        support::HollowData data = sliced;
        state.ResumeTiming();
        support::MakeInterior interior;
        interior.initVals(hollowParam());
        interior.makeInterior(data);
    }
}

void BM_Surface(benchmark::State& state)
{
    support::HollowData cavities;
    support::sliceHollowLayers(arch(), kPrecision, cavities, nullptr, nullptr, 0, 20);
    {
        support::MakeInterior interior;
        interior.initVals(hollowParam());
        // Turns the slices into cavities in the same object, which the timed loop then copies as
        // its input.
        interior.makeInterior(cavities);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from the same cavities and an empty mesh, both prepared off the clock.
        support::HollowData data = cavities;
        zrmesh::Mesh mesh;
        state.ResumeTiming();
        support::HollowMesh builder;
        builder.initVals(hollowParam());
        builder.makeShellMesh(data, mesh);
        // Runs on the mesh that makeShellMesh has filled, so it must come second; the triangles
        // are counted after both steps.
        builder.processIndexs(mesh);
        state.counters["triangles"] = double(mesh.m_indices.size() / 3);
    }
}

} // namespace

// Wall time, with the CPU time of all threads beside it.
BENCHMARK(BM_MakeInteriorShell)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SliceLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Cavities)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Surface)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
