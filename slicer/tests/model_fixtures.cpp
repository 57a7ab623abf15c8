#include "model_fixtures.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

class LeWriter {
 public:
  void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) {
    u8(v & 0xff);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xff);
  }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void raw(const std::string& s) { bytes += s; }
  void zeros(size_t n) { bytes.append(n, '\0'); }
  void save(const std::string& path) const {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string bytes;
};

}  // namespace

void write_cube_stl(const std::string& path, float size) {
  const float h = size / 2;
  const float v[8][3] = {{-h, -h, 0},    {h, -h, 0},    {h, h, 0},    {-h, h, 0},
                         {-h, -h, size}, {h, -h, size}, {h, h, size}, {-h, h, size}};
  // Counter-clockwise seen from outside.
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  LeWriter w;
  w.zeros(80);
  w.u32(12);
  for (const auto& tri : f) {
    w.f32(0);
    w.f32(0);
    w.f32(0);
    for (int k : tri)
      for (int c = 0; c < 3; ++c) w.f32(v[k][c]);
    w.u16(0);
  }
  w.save(path);
}

void write_square_slc(const std::string& path, float size, int layers, float thickness) {
  LeWriter w;
  w.raw("-SLCVER 2.0 -UNIT MM -TYPE PART \r\n\x1a");
  w.zeros(256);
  w.u8(1);
  w.f32(0);
  w.f32(thickness);
  w.f32(0);
  w.f32(0);
  const float h = size / 2;
  for (int i = 0; i < layers; ++i) {
    w.f32(thickness * static_cast<float>(i));
    w.u32(1);
    w.u32(5);
    w.u32(0);
    const float pts[5][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
    for (const auto& p : pts) {
      w.f32(p[0]);
      w.f32(p[1]);
    }
  }
  w.f32(thickness * static_cast<float>(layers));
  w.u32(0xffffffffu);
  w.save(path);
}

void write_name_file(const std::string& path) {
  LeWriter w;
  w.raw(std::string("name1.0\0", 8));
  w.zeros(8);
  w.f32(300.f);  // line height in font pixels
  w.u32(1);      // one character
  w.f32(150.f);  // advance
  w.u32(1);      // one outline
  w.u32(3);
  const float pts[3][2] = {{0, 0}, {100, 0}, {50, -200}};
  for (const auto& p : pts) {
    w.f32(p[0]);
    w.f32(p[1]);
  }
  w.save(path);
}
