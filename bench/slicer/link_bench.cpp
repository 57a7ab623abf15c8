// Open-path linking on damaged meshes. BM_DamagedSampleArch slices the
// sample arch with 16 bytes inserted after its header (a soup of 1,858
// triangles whose cuts close nowhere) to an SVG with the default
// configuration; goal: under 1 s. BM_LinkSoupLayer links n short open
// paths scattered over a 50 mm square with the default gap (15 mm, ratio
// 0.5); goal: time growing no faster than n log n.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "zrslicer/disk_file.h"
#include "zrslicer/link_open_poly.h"
#include "zrslicer/opt_data.h"
#include "zrslicer/zr_slicer.h"

namespace {

using namespace zrslicer;

std::string temp_path(const char* name) { return "/tmp/sv_link_bench_" + std::to_string(getpid()) + "_" + name; }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void BM_DamagedSampleArch(benchmark::State& state) {
  std::ifstream in(SV_SAMPLES_DIR "/arch.stl", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 100) {
    state.SkipWithError("samples/arch.stl is missing");
    return;
  }
  bytes.insert(100, std::string(16, '\0'));
  const std::string stl = temp_path("soup.stl"), config = temp_path("default.cfg"), svg = temp_path("out.svg");
  write_file(stl, bytes);
  write_file(config, "");
  for (auto _ : state) {
    opt_data_t options;
    options.config = std::make_shared<DiskFile>(config);
    options.svg = std::make_shared<DiskFile>(svg);
    options.models.emplace_back();
    options.models[0].file = std::make_shared<DiskFile>(stl);
    // The progress lines would drown the figures.
    std::ostringstream sink;
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
    ZRSlicer::do_slice(options, nullptr, nullptr);
    std::cout.rdbuf(out);
  }
  for (const std::string& path : {stl, config, svg}) std::remove(path.c_str());
}
BENCHMARK(BM_DamagedSampleArch)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_LinkSoupLayer(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> at(-25000, 25000), step(-400, 400);
  Polygons paths;
  for (size_t i = 0; i < n; ++i) {
    const IntPoint a(at(random), at(random));
    paths.push_back({a, IntPoint(a.X + step(random), a.Y + step(random))});
  }
  for (auto _ : state) {
    Polygons rest;
    benchmark::DoNotOptimize(LinkOpenPoly().link_open_polys(paths, rest, 15000.f, 0.5f));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LinkSoupLayer)->RangeMultiplier(2)->Range(1 << 10, 1 << 15)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
