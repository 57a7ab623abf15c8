#pragma once
// A 5 million triangle binary STL on disk (a torus whose triangles are
// shuffled, as scans often come), written once per benchmark program.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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
    std::vector<std::array<int, 6>> tris;
    tris.reserve(size_t(2) * k_around * k_tube);
    for (int i = 0; i < k_around; ++i)
      for (int j = 0; j < k_tube; ++j) {
        tris.push_back({i, j, i + 1, j, i + 1, j + 1});
        tris.push_back({i, j, i + 1, j + 1, i, j + 1});
      }
    std::shuffle(tris.begin(), tris.end(), std::mt19937(1));

    FILE* f = std::fopen(path.c_str(), "wb");
    char header[80] = "load benchmark";
    const auto count = static_cast<uint32_t>(tris.size());
    std::fwrite(header, 1, 80, f);
    std::fwrite(&count, 4, 1, f);
    std::vector<char> record(50, 0);
    for (const auto& t : tris) {
      float c[9];
      for (int k = 0; k < 3; ++k) vertex(t[2 * k], t[2 * k + 1], c + 3 * k);
      std::memcpy(record.data() + 12, c, sizeof c);
      std::fwrite(record.data(), 1, record.size(), f);
    }
    std::fclose(f);
  }
  ~StlFile() { std::remove(path.c_str()); }
  std::string path;
};

}  // namespace bench_torus
