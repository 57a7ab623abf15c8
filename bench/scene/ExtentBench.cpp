// The box and the on-screen outline of a big model, on every thread and on
// one (the limit of the pool): the view takes the box when a model arrives,
// each thumbnail of a slice the outline.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Parallel.h>
#include <zrmesh/Vector3.h>

#include "graph/PublicFunc.h"

namespace {

// The corners of a 2 million triangle scan: about a million points.
const std::vector<zrmesh::Vector3>& points()
{
    static const std::vector<zrmesh::Vector3> p = [] {
        std::vector<zrmesh::Vector3> v(1000000);
        uint32_t seed = 7;
        for (zrmesh::Vector3& q : v) {
            float c[3];
            for (float& x : c) {
                seed = seed * 1664525u + 1013904223u;
                x = float(seed >> 8) / float(1u << 24) * 20.0f - 10.0f;
            }
            q = zrmesh::Vector3(c[0], c[1], c[2]);
        }
        return v;
    }();
    return p;
}

zrmesh::Matrix4 turned()
{
    zrmesh::Matrix4 m = zrmesh::Matrix4::identity;
    m[0][1] = 0.3f;
    m[1][0] = -0.3f;
    m[2][3] = 5.0f;
    return m;
}

void BM_ModelBox(benchmark::State& state)
{
    zrmesh::setThreadLimit(unsigned(state.range(0)));
    const zrmesh::Matrix4 m = turned();
    for (auto _ : state)
        benchmark::DoNotOptimize(graph::PublicFunc::calcAABB(points(), m));
    zrmesh::setThreadLimit(0);
}
BENCHMARK(BM_ModelBox)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbnailOutline(benchmark::State& state)
{
    zrmesh::setThreadLimit(unsigned(state.range(0)));
    const zrmesh::Matrix4 m = turned();
    const double projection[16] = {2.4, 0, 0, 0, 0, 2.4, 0, 0, 0, 0, -1.002, -1, 0, 0, -2.002, 0};
    const int unit[4] = {-1, -1, 2, 2};
    for (auto _ : state)
        benchmark::DoNotOptimize(graph::PublicFunc::calcProjectRect(points(), m, projection, unit));
    zrmesh::setThreadLimit(0);
}
BENCHMARK(BM_ThumbnailOutline)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
