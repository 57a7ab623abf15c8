// Closing a 2 million triangle dental scan with a base (goal: under 5 s).
#include <benchmark/benchmark.h>

#include "DentalScans.h"
#include "graph/DentalBase.h"
#include "graph/MeshModel.h"

namespace {

void BM_GenerateBase(benchmark::State& state)
{
    // 2000 rim points by 500 rings: 1 998 000 triangles, a ragged rim.
    std::vector<zrmesh::Vector2> outline = dentalscan::polygon(2000, 30.0f);
    for (size_t i = 0; i < outline.size(); i += 7) outline[i] = outline[i] * 0.97f;
    auto scan = dentalscan::scan(outline, zrmesh::Vector3(), 15.0f, 500);
    auto model = std::make_shared<graph::MeshModel>(scan);
    graph::DentalBaseParam param;
    param.smooth = state.range(0) != 0;
    for (auto _ : state) {
        graph::ModelPtrs old, made;
        std::vector<zrmesh::Vector3> centres, directions;
        std::vector<bool> open;
        graph::generateDentalBase({model}, old, made, centres, directions, open, param, nullptr, nullptr);
        benchmark::DoNotOptimize(made);
    }
    state.counters["triangles"] = double(scan->faceCount());
}

BENCHMARK(BM_GenerateBase)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
