// Automatic pillar supports on the 5 million triangle dental-like arch at
// 0.1 mm, from slicing to the structures with their render pieces. Goal:
// generateSupport under 5 s and 1.5 GB. Prints the wall time, the peak
// memory of the process and the number of posts. Run by hand in a Release
// build.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <vector>

#include "ArchMesh.h"
#include "SupportPt.h"
#include "support/SupportGenerator.h"

namespace {

support::ModelInfo& arch()
{
    static support::ModelInfo info = [] {
        support::ModelInfo m;
        m.meshes.push_back({bench::makeArch(), zrmesh::Matrix4::identity, zrmesh::AABB()});
        return m;
    }();
    return info;
}

support::SupportParam request()
{
    support::SupportParam p;
    p.type = support::SUPPORT_TYPE_PILLAR;
    p.layerHeight = 0.1f;
    p.raftHeight = 0.0f;
    return p;
}

double peakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_GenerateSupport(benchmark::State& state)
{
    arch();
    support::SupportGenerator gen;
    size_t posts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gen.clearup();
        std::vector<std::vector<support::SupportStructurePtr>> result;
        state.ResumeTiming();
        gen.generateSupport(result, {0}, arch(), request(), {}, nullptr, nullptr);
        state.PauseTiming();
        posts = result[0].size();
        result.clear();
        state.ResumeTiming();
    }
    gen.clearup();
    state.counters["posts"] = double(posts);
    state.counters["peak_MB"] = peakMB();
}

// The support points alone: working mesh, detection and sampling.
void BM_MeshSampling(benchmark::State& state)
{
    size_t points = 0;
    for (auto _ : state) {
        std::vector<support::SupportPath> paths;
        support::SupportPt(arch().meshes, request(), paths).generate();
        points = paths.size();
    }
    state.counters["points"] = double(points);
    state.counters["peak_MB"] = peakMB();
}

} // namespace

// Wall time, with the CPU time of all threads beside it.
BENCHMARK(BM_GenerateSupport)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MeshSampling)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();
