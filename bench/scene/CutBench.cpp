// The plane cut of a large dental arch, goal under 1 s for 5 million
// triangles; prints the time of each stage.
#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include <graph/PlaneCut.h>

#include "CutMeshes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Splits one cut into intervals: each callback closes one and opens the next, so the times land in
// ms in the order of the calls.
struct Stages {
    Clock::time_point last;
    double ms[5] = {};
    int n = 0;
};

void onProgress(int, void* user)
{
    auto* s = static_cast<Stages*>(user);
    auto now = Clock::now();
    // Calls after the fifth are not stored, which keeps the index inside ms, but last still moves
    // on.
    if (s->n < 5) s->ms[s->n++] = std::chrono::duration<double, std::milli>(now - s->last).count();
    s->last = now;
}

void BM_CutArch(benchmark::State& state)
{
    static const auto arch = cutmesh::arch(5000, 500); // 5 001 000 triangles
    const zrmesh::Vector3 point(0, 10, 6), normal = zrmesh::Vector3(0.1f, 1, 0.2f).normalisedCopy();
    const char* names[5] = {"split", "link", "nest", "cap", "normals"};
    for (auto _ : state) {
        Stages stages;
        graph::PlaneCut cut;
        cut.setCallBack(onProgress, &stages, 0, 100);
        zrmesh::Mesh pos, neg;
        // Set right before the cut, so the first interval leaves out the setup of the objects
        // above.
        stages.last = Clock::now();
        cut.cutMesh(*arch, point, normal, pos, neg);
        benchmark::DoNotOptimize(pos.m_indices.data());
        // Overwritten on each pass, so the counters end with the last pass's times, while the
        // printed lines keep every pass.
        for (int i = 0; i < 5; ++i) state.counters[names[i]] = stages.ms[i];
        std::printf("%zu triangles -> %zu + %zu:", arch->faceCount(), pos.faceCount(), neg.faceCount());
        for (int i = 0; i < 5; ++i) std::printf(" %s %.1f ms", names[i], stages.ms[i]);
        std::printf("\n");
    }
}

BENCHMARK(BM_CutArch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
