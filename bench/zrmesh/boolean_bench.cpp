// Time of a drain hole drilled into a large model through the kit, as the
// editor does it: operands in, difference, result out.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench_meshes.h"
#include "zrmesh/MeshBoolean.h"

namespace {

// Loads the kit once, builds both operands outside the timed loop, then times whole differences,
// from handing over the operands to fetching the result.
void BM_DrainHoleDifference(benchmark::State& state)
{
    if (!zrmesh::MeshBoolean::init(SV_KIT_PATH)) {
        state.SkipWithError("the kit does not load");
        return;
    }
    const zrmesh::PlacedMesh model(zrbench::benchModel(), zrmesh::Matrix4::identity);
    const zrmesh::PlacedMesh hole(zrbench::benchDrainHole(), zrmesh::Matrix4::identity);
    size_t faces = 0;
    for (auto _ : state) {
        // A new object and a new result each round, so no operand is left from the round before;
        // their setup counts in the time.
        zrmesh::MeshBoolean boolean;
        auto result = std::make_shared<zrmesh::Mesh>();
        if (!boolean.addMesh(model, zrmesh::BooleanChannelModel) ||
            !boolean.addMesh(hole, zrmesh::BooleanChannelTool) || !boolean.doBoolean(zrmesh::BooleanDifference) ||
            !boolean.getMesh(result)) {
            state.SkipWithError("the difference failed");
            return;
        }
        // Overwritten each round, so the counter shows the last result.
        faces = result->faceCount();
        benchmark::DoNotOptimize(result);
    }
    state.counters["model_faces"] = static_cast<double>(model.first->faceCount());
    state.counters["result_faces"] = static_cast<double>(faces);
}

} // namespace

// Rounds are repeated until about two seconds have been measured.
BENCHMARK(BM_DrainHoleDifference)->Unit(benchmark::kMillisecond)->MinTime(2.0);
