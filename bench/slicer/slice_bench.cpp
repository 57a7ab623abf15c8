// A 5 million triangle dental-like arch (a closed tube along a horseshoe
// curve, 30 mm tall, with tooth bumps on its crest) sliced at 0.05 mm with
// the default configuration otherwise: about 600 layers. Runs the stages
// of a slicing run to the SVG output one by one and prints the wall time
// of each, the total and the peak memory. Goal: under 10 s and 2 GB; with
// the hollowing on (argument 1), under 60 s.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zrslicer/bottom_hole_infill.h"
#include "zrslicer/die_hole.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/export.h"
#include "zrslicer/infill.h"
#include "zrslicer/load_models.h"
#include "zrslicer/make_hole.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/pre_slice.h"
#include "zrslicer/progress_mgr.h"
#include "zrslicer/raft.h"
#include "zrslicer/slice.h"
#include "zrslicer/slice_data.h"
#include "zrslicer/slice_slc.h"
#include "zrslicer/space.h"
#include "zrslicer/zr_slicer.h"

#include "grid_stl.h"

namespace {

using namespace zrslicer;

constexpr int k_around = 2500;  // cells along the arch
constexpr int k_tube = 1000;    // cells around its cross-section

std::string temp_path(const char* name) {
  return "/tmp/sv_slice_bench_" + std::to_string(getpid()) + "_" + name;
}

struct Files {
  Files()
      : stl(temp_path("arch.stl")),
        config(temp_path("default.cfg")),
        infillConfig(temp_path("infill.cfg")),
        svg(temp_path("out.svg")) {
    writeStl();
    writeText(config, "layerHeight = 0.05\n");
    writeText(infillConfig, "layerHeight = 0.05\n[infill]\nenable = true\n");
  }
  ~Files() {
    std::remove(stl.c_str());
    std::remove(config.c_str());
    std::remove(infillConfig.c_str());
    std::remove(svg.c_str());
  }

  static void writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  void writeStl() const {
    auto vertex = [](int i, int j, float out[3]) {
      const double u = 2 * M_PI * (i % k_around) / k_around;
      const double v = 2 * M_PI * (j % k_tube) / k_tube;
      // The arch's centre line and its normal in the platform plane.
      const double cx = 30 * std::cos(u), cy = 22 * std::sin(u) + 6 * std::cos(2 * u);
      const double tx = -30 * std::sin(u), ty = 22 * std::cos(u) - 12 * std::sin(2 * u);
      const double tl = std::sqrt(tx * tx + ty * ty);
      const double nx = ty / tl, ny = -tx / tl;
      const double crest = std::max(0.0, std::sin(v));
      const double tooth = std::pow(std::sin(16 * u), 2);
      const double w = 5 + 1.2 * tooth * crest;
      out[0] = static_cast<float>(cx + nx * w * std::cos(v));
      out[1] = static_cast<float>(cy + ny * w * std::cos(v));
      out[2] = static_cast<float>(15 + 15 * std::sin(v));
    };
    write_grid_stl(stl, "slice benchmark", k_around, k_tube, vertex);
  }

  std::string stl, config, infillConfig, svg;
};

const Files& files() {
  static Files f;
  return f;
}

double peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_SliceDentalArch(benchmark::State& state) {
  const Files& f = files();
  struct stage_time_t {
    const char* name;
    double wall, cpu;
  };
  std::vector<stage_time_t> times;
  size_t layers = 0;
  for (auto _ : state) {
    opt_data_t options;
    options.config = std::make_shared<DiskFile>(state.range(0) ? f.infillConfig : f.config);
    options.svg = std::make_shared<DiskFile>(f.svg);
    options.models.emplace_back();
    options.models[0].file = std::make_shared<DiskFile>(f.stl);

    // The progress lines would drown the figures.
    std::ostringstream sink;
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
    times.clear();
    // Wall time, and the processor time of all threads (on a busy machine
    // the wall time says less).
    auto timed = [&](const char* name, auto&& body) {
      const auto t0 = std::chrono::steady_clock::now();
      const std::clock_t c0 = std::clock();
      body();
      const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
      times.push_back({name, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), cpu});
    };
    {
      slice_data_t data;
      loaded_models_t models;
      timed("config", [&] {
        ZRSlicer::load_config(options, data);
        ProgressMgr::init(options, data.config);
      });
      timed("load", [&] { load_models(options, models); });
      timed("preSlice", [&] { PreSlice(options, models).doCraft(data); });
      timed("slice", [&] { Slice(models).doCraft(data); });
      timed("sliceSlc", [&] { SliceSlc(models).doCraft(data); });
      timed("release", [&] { loaded_models_t().meshes.swap(models.meshes); });
      timed("crafts", [&] {
        DieHole(options).doCraft(data);
        Space().doCraft(data);
      });
      timed("infill", [&] { Infill().doCraft(data); });
      timed("crafts_after", [&] {
        BottomHoleInfill().doCraft(data);
        MakeHole(options).doCraft(data);
        Raft(options).doCraft(data);
      });
      timed("export", [&] {
        Export(options).doCraft(data);
        options.svg->commit();
      });
      layers = data.layers.size() + data.raftLayers.size();
      timed("free", [&] { slice_data_t().layers.swap(data.layers); });
    }
    std::cout.rdbuf(out);
  }
  double total = 0;
  for (const auto& t : times) {
    state.counters[std::string(t.name) + "_s"] = t.wall;
    state.counters[std::string(t.name) + "_cpu_s"] = t.cpu;
    total += t.wall;
  }
  state.counters["total_s"] = total;
  state.counters["layers"] = double(layers);
  state.counters["peak_MB"] = peak_mb();
  state.counters["threads"] = zrmesh::threadCount();
}

BENCHMARK(BM_SliceDentalArch)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
