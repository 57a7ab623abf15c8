// Preparation for manual supports on a 5 million triangle dental-like arch
// at 0.1 mm: integer mesh, layer slicing and the part lists of the slice
// store. Goal: prepareForSupport under 2 s. Run by hand in a Release build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>

#include "ModelSliceData.h"
#include "Singleton.h"
#include "support/Slicer.h"
#include "support/SupportGenerator.h"
#include "support/TriMesh.h"

namespace {

constexpr int kAlong = 5000;  // sections along the arch
constexpr int kAround = 500;  // points around a section: 2 x 5000 x 500 = 5.0 million triangles
constexpr float kLayer = 0.1f;

// A closed horseshoe tube standing on the platform, 30 mm tall, with a
// row of bumps along its top like teeth; capped at both ends.
std::shared_ptr<zrmesh::Mesh> makeArch()
{
    auto mesh = std::make_shared<zrmesh::Mesh>();
    auto& v = mesh->m_vertices;
    auto& idx = mesh->m_indices;
    v.reserve(size_t(kAlong + 1) * kAround + 2);
    idx.reserve(6 * size_t(kAlong) * kAround + 6 * kAround);
    const float pi = 3.14159265f;
    auto centre = [](float t) { return zrmesh::Vector3(25.0f * std::sin(t), 20.0f * std::cos(t), 0.0f); };
    for (int i = 0; i <= kAlong; ++i) {
        const float t = -2.2f + 4.4f * float(i) / float(kAlong);
        zrmesh::Vector3 c = centre(t);
        zrmesh::Vector3 tangent(25.0f * std::cos(t), -20.0f * std::sin(t), 0.0f);
        tangent.normalise();
        const zrmesh::Vector3 side(tangent.y, -tangent.x, 0.0f);
        for (int j = 0; j < kAround; ++j) {
            const float a = 2.0f * pi * float(j) / float(kAround);
            const float teeth = 1.5f * std::sin(40.0f * t) * std::max(0.0f, std::sin(a));
            const float width = 5.0f + 0.5f * std::sin(7.0f * t);
            const float z = 15.0f + (13.0f + teeth) * std::sin(a);
            v.push_back(c + side * (width * std::cos(a)) + zrmesh::Vector3(0, 0, z));
        }
    }
    auto at = [](int i, int j) { return uint32_t(i * kAround + (j % kAround)); };
    for (int i = 0; i < kAlong; ++i)
        for (int j = 0; j < kAround; ++j)
            idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    for (int end = 0; end < 2; ++end) {
        const int i = end == 0 ? 0 : kAlong;
        zrmesh::Vector3 sum;
        for (int j = 0; j < kAround; ++j) sum += v[at(i, j)];
        v.push_back(sum / float(kAround));
        const uint32_t hub = uint32_t(v.size() - 1);
        for (int j = 0; j < kAround; ++j) {
            if (end == 0) idx.insert(idx.end(), {hub, at(i, j), at(i, j + 1)});
            else idx.insert(idx.end(), {hub, at(i, j + 1), at(i, j)});
        }
    }
    // Faces outward whichever way the parametrisation turned.
    if (mesh->calcVolume() < 0.0f)
        for (size_t f = 0; f < idx.size(); f += 3) std::swap(idx[f + 1], idx[f + 2]);
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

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
