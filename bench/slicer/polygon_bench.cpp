// One dense layer: two 20,000-point rings, 100 bores in each, as the part
// builder leaves them (no overlaps, holes clockwise).
// Times the union, a 50 µm miter offset and a 2 mm inward round offset,
// each also after the simplification the part builder applies first.
#include "zrslicer/polygon.h"

#include "dense_layer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using zrslicer::IntPoint;
using zrslicer::Path;
using zrslicer::Polygon;
using zrslicer::Polygons;

using bench_layer::makeLayer;

const Polygons& layer() {
  static const Polygons l = makeLayer();
  return l;
}

void report(benchmark::State& state, const Polygons& out) {
  std::size_t points = 0;
  for (const Path& p : out) points += p.size();
  state.counters["rings"] = double(out.size());
  state.counters["points"] = double(points);
}

constexpr int64_t kPrecision = 100;  // the default 0.1 mm

void BM_Union(benchmark::State& state) {
  Polygons out;
  for (auto _ : state) {
    out = Polygon::union_(layer());
    benchmark::DoNotOptimize(out.data());
  }
  report(state, out);
}

void BM_OffsetMiter50(benchmark::State& state) {
  const bool simplify = state.range(0) != 0;
  Polygons out;
  for (auto _ : state) {
    Polygons in = layer();
    if (simplify) Polygon::optimizePolygons(in, kPrecision);
    out = Polygon::offset(in, 50);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, out);
}

void BM_OffsetRoundInward2mm(benchmark::State& state) {
  const bool simplify = state.range(0) != 0;
  Polygons out;
  for (auto _ : state) {
    Polygons in = layer();
    if (simplify) Polygon::optimizePolygons(in, kPrecision);
    out = Polygon::offset(in, -2000, zrslicer::join_type_t::round);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, out);
}

void BM_Simplify(benchmark::State& state) {
  Polygons out;
  for (auto _ : state) {
    out = layer();
    Polygon::optimizePolygons(out, kPrecision);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, out);
}

}  // namespace

BENCHMARK(BM_Union)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetMiter50)->ArgName("simplified")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetRoundInward2mm)->ArgName("simplified")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simplify)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
