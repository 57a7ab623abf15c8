#pragma once
// Benchmark meshes: a closed surface given as a grid of around × tube
// cells (both directions wrap), two triangles per cell, written as a binary
// STL with its triangles shuffled, as scans often come.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// `vertex(i, j, xyz)` gives the point of grid corner (i, j) in millimetres.
template <class Vertex>
void write_grid_stl(const std::string& path, const char* title, int around, int tube, Vertex vertex) {
  std::vector<std::array<int, 6>> tris;
  tris.reserve(size_t(2) * around * tube);
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      tris.push_back({i, j, i + 1, j, i + 1, j + 1});
      tris.push_back({i, j, i + 1, j + 1, i, j + 1});
    }
  std::shuffle(tris.begin(), tris.end(), std::mt19937(1));

  FILE* f = std::fopen(path.c_str(), "wb");
  char header[80] = {};
  std::strncpy(header, title, sizeof header - 1);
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
