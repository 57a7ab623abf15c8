#pragma once
// A 5 million triangle binary STL on disk (a torus whose triangles are
// shuffled, as scans often come), written once per benchmark program.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "grid_stl.h"

namespace bench_torus {

constexpr int k_around = 2500;  // 2500 × 1000 cells, two triangles each
constexpr int k_tube = 1000;

struct StlFile {
  explicit StlFile(const std::string& prefix = "/tmp/sv_torus_bench_")
      : path(prefix + std::to_string(getpid()) + ".stl") {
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

}  // namespace bench_torus
