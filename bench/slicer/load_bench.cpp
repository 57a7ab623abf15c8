// Loading a 5 million triangle binary STL (a torus whose triangles are
// shuffled, as scans often come): reading the corners, welding them into
// vertices, and pairing faces across their edges.
#include "zrslicer/disk_file.h"
#include "zrslicer/stl_loader.h"
#include "zrslicer/tri_mesh.h"

#include "torus_stl.h"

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

using bench_torus::k_around;
using bench_torus::k_tube;
using bench_torus::StlFile;

// The static file is written to disk on the first call and shared by every later one. Its
// destructor removes it when the program exits.
const StlFile& stl_file() {
  static StlFile file;
  return file;
}

std::vector<Point3i32> read_points() {
  return zrslicer::StlLoader::loadPoints(std::make_shared<zrslicer::DiskFile>(stl_file().path));
}

void BM_ReadCorners(benchmark::State& state) {
  // Forces the mesh file to be written before the clock starts; otherwise the first pass would
  // also time generating it.
  stl_file();
  for (auto _ : state) benchmark::DoNotOptimize(read_points());
  // Starting from 2.0 makes the product a double, as a counter needs: 2.0 * 2500 * 1000 =
  // 5,000,000.
  state.counters["triangles"] = 2.0 * k_around * k_tube;
}

void BM_Weld(benchmark::State& state) {
  const std::vector<Point3i32> points = read_points();
  for (auto _ : state) {
    // Each pass welds its own copy of the corners into an empty mesh, and the pause keeps that
    // setup out of the figure.
    state.PauseTiming();
    std::vector<Point3i32> copy = points;
    // Braces are needed here: with parentheses this line would declare a function instead of a
    // mesh.
    TriMesh mesh{std::vector<Point3i32>()};
    state.ResumeTiming();
    mesh.convertVertices(copy);
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
}

void BM_Adjacency(benchmark::State& state) {
  TriMesh mesh{std::vector<Point3i32>()};
  {
    // The corner list lives only in this block, so its memory is released before the timed passes
    // begin.
    std::vector<Point3i32> points = read_points();
    mesh.convertVertices(points);
  }
  for (auto _ : state) {
    // Every pass works on the same welded mesh, so passes after the first start from one that has
    // already been through this call.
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
