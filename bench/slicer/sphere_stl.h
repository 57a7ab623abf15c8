#pragma once
// A 5 million triangle binary STL on disk: a sphere 20 mm across standing
// on the platform, its triangles shuffled, written once per benchmark
// program.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "grid_stl.h"

namespace bench_sphere {

constexpr int k_around = 2500;  // 2500 × 1000 cells from pole to pole, two triangles each
constexpr int k_rings = 1000;

inline void write(const std::string& path) {
  auto vertex = [](int i, int j, float out[3]) {
    const double u = 2 * M_PI * (i % k_around) / k_around;
    const double v = M_PI * j / k_rings;
    out[0] = static_cast<float>(10 * std::sin(v) * std::cos(u));
    out[1] = static_cast<float>(10 * std::sin(v) * std::sin(u));
    out[2] = static_cast<float>(10 + 10 * std::cos(v));
  };
  write_grid_stl(path, "sphere benchmark", k_around, k_rings, vertex);
}

struct StlFile {
  explicit StlFile(const std::string& prefix = "/tmp/sv_sphere_bench_")
      : path(prefix + std::to_string(getpid()) + ".stl") {
    write(path);
  }
  ~StlFile() { std::remove(path.c_str()); }
  std::string path;
};

}  // namespace bench_sphere
