// Preparation for manual supports on a 5 million triangle dental-like arch
// at 0.1 mm: integer mesh, layer slicing and the part lists of the slice
// store. Goal: prepareForSupport under 2 s. Run by hand in a Release build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>

#include "ArchMesh.h"

#include "ModelSliceData.h"
#include "Singleton.h"
#include "support/Slicer.h"
#include "support/SupportGenerator.h"
#include "support/TriMesh.h"

namespace {

constexpr float kLayer = 0.1f;
using bench::makeArch;

support::ModelInfo& arch()
{
    static support::ModelInfo info = [] {
        support::ModelInfo m;
        m.meshes.push_back({makeArch(), zrmesh::Matrix4::identity, zrmesh::AABB()});
        return m;
    }();
    return info;
}

support::SupportParam request()
{
    support::SupportParam p;
    p.type = support::SUPPORT_TYPE_PILLAR;
    p.layerHeight = kLayer;
    return p;
}

void BM_IntegerMesh(benchmark::State& state)
{
    const auto& m = arch().meshes[0];
    for (auto _ : state) {
        support::TriMesh mesh(std::make_pair(m.mesh, m.matrix), 0);
        benchmark::DoNotOptimize(mesh.facets.data());
    }
}

void BM_SliceLayers(benchmark::State& state)
{
    const auto& m = arch().meshes[0];
    std::vector<support::TriMesh> meshes{support::TriMesh(std::make_pair(m.mesh, m.matrix), 0)};
    for (auto _ : state) {
        support::SliceData out;
        support::Slicer(250, 50).doSlice(meshes, {}, 0.0f, kLayer, out);
        state.counters["layers"] = double(out.layers.size());
    }
}

void BM_PrepareForSupport(benchmark::State& state)
{
    support::SupportGenerator gen;
    for (auto _ : state) {
        state.PauseTiming();
        gen.clearup();
        state.ResumeTiming();
        gen.prepareForSupport(arch(), request(), nullptr, nullptr);
    }
    gen.clearup();
}

// The part lists with their grown outlines, rebuilt from the same layers.
void BM_OptimizeData(benchmark::State& state)
{
    support::ModelSliceData store;
    store.sliceModel(arch(), request(), nullptr, nullptr, 0, 98);
    for (auto _ : state) {
        store.dataChanged = true;
        store.optimizeData(request(), nullptr, nullptr, 99, 100);
    }
}

// Point tests against outlines grown on the fly, as the later stages ask.
void BM_GrownLayerTest(benchmark::State& state)
{
    support::SupportGenerator gen;
    gen.prepareForSupport(arch(), request(), nullptr, nullptr);
    support::ModelSliceData* store = support::Singleton<support::ModelSliceData>::instance();
    const int layers = int(store->layerPolygons.size());
    int id = 0;
    int64_t k = 0;
    for (auto _ : state) {
        const int layer = int(k % layers);
        const ClipperLib::IntPoint p(int64_t(k * 7919 % 600000) - 300000, int64_t(k * 104729 % 500000) - 250000);
        benchmark::DoNotOptimize(store->isPointInPolygon(p, layer, 0.3f, id));
        ++k;
    }
    gen.clearup();
}

} // namespace

// Wall time, with the CPU time of all threads beside it.
BENCHMARK(BM_IntegerMesh)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SliceLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OptimizeData)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PrepareForSupport)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GrownLayerTest)->Unit(benchmark::kMicrosecond);
