// One label placement on a 5 million triangle dental arch, on its wall and
// on its top: goal under 30 ms each. Every mouse move in label mode places
// the label again.
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <graph/LayoutFontModel.h>
#include <graph/MeshModel.h>

#include "CutMeshes.h"

namespace {

std::shared_ptr<graph::MeshModel> archModel()
{
    // The renderer finds no context here and compiles nothing.
    static const auto model = std::make_shared<graph::MeshModel>(cutmesh::arch(5000, 500)); // 5 001 000 triangles
    return model;
}

void place(benchmark::State& state, const zrmesh::Vector3& point, const zrmesh::Vector3& normal)
{
    const auto model = archModel();
    const std::vector<float> advances(6, 2.0f);
    // The pick that found the point has built the mesh's pick tree.
    std::vector<zrmesh::Matrix4> first;
    int placed = graph::LayoutFontModel().getModelsLayout(model, point, normal, 0.5f, 3.0f, 1.5f, advances, first);
    for (auto _ : state) {
        std::vector<zrmesh::Matrix4> matrices;
        placed = graph::LayoutFontModel().getModelsLayout(model, point, normal, 0.5f, 3.0f, 1.5f, advances, matrices);
        benchmark::DoNotOptimize(matrices.data());
    }
    state.counters["placed"] = placed;
    state.counters["ms/placement"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LabelOnArchWall(benchmark::State& state)
{
    place(state, zrmesh::Vector3(0, -7, 6), zrmesh::Vector3(0, -1, 0));
}

void BM_LabelOnArchTop(benchmark::State& state)
{
    place(state, zrmesh::Vector3(0, -2, 12), zrmesh::Vector3(0, 0, 1));
}

} // namespace

BENCHMARK(BM_LabelOnArchWall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelOnArchTop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
