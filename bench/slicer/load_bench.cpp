// Loading a 5 million triangle binary STL (a torus whose triangles are
// shuffled, as scans often come): reading the corners, welding them into
// vertices, and pairing faces across their edges.
#include "zrslicer/disk_file.h"
#include "zrslicer/stl_loader.h"
#include "zrslicer/tri_mesh.h"

#include "grid_stl.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zrslicer::Point3i32;
using zrslicer::TriMesh;

constexpr int k_around = 2500;  // 2500 × 1000 cells, two triangles each
constexpr int k_tube = 1000;

struct StlFile {
  StlFile() : path("/tmp/sv_load_bench_" + std::to_string(getpid()) + ".stl") {
    auto vertex = [](int i, int j, float out[3]) {
      const double u = 2 * M_PI * (i % k_around) / k_around;
      const double v = 2 * M_PI * (j % k_tube) / k_tube;
      const double r = 40 + 12 * std::cos(v);
      out[0] = static_cast<float>(r * std::cos(u));
      out[1] = static_cast<float>(r * std::sin(u));
      out[2] = static_cast<float>(12 + 12 * std::sin(v));
    };
    write_grid_stl(path, "load benchmark", k_around, k_tube, vertex);
  }
  ~StlFile() { std::remove(path.c_str()); }
  std::string path;
};

const StlFile& stl_file() {
  static StlFile file;
  return file;
}

std::vector<Point3i32> read_points() {
  return zrslicer::StlLoader::loadPoints(std::make_shared<zrslicer::DiskFile>(stl_file().path));
}

void BM_ReadCorners(benchmark::State& state) {
  stl_file();
  for (auto _ : state) benchmark::DoNotOptimize(read_points());
  state.counters["triangles"] = 2.0 * k_around * k_tube;
}

void BM_Weld(benchmark::State& state) {
  const std::vector<Point3i32> points = read_points();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Point3i32> copy = points;
    TriMesh mesh{std::vector<Point3i32>()};
    state.ResumeTiming();
    mesh.convertVertices(copy);
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
}

void BM_Adjacency(benchmark::State& state) {
  TriMesh mesh{std::vector<Point3i32>()};
  {
    std::vector<Point3i32> points = read_points();
    mesh.convertVertices(points);
  }
  for (auto _ : state) {
    mesh.generateAdjacents();
    benchmark::DoNotOptimize(mesh.faces.data());
  }
}

void BM_WholeLoad(benchmark::State& state) {
  stl_file();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        zrslicer::StlLoader::load(std::make_shared<zrslicer::DiskFile>(stl_file().path)));
}

BENCHMARK(BM_ReadCorners)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Weld)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Adjacency)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WholeLoad)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
