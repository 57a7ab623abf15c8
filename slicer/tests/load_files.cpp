/*
 * Builds the model files of the loader tests in memory, as strings of bytes or text. Each binary
 * builder chains calls on one LeBytes, so the order of the calls is the file layout, and tests
 * that patch a file by offset depend on that order. Counts are taken from the vectors passed in,
 * so a file is consistent until a test damages it.
 */
#include "load_files.h"

#include <cmath>
#include <locale>
#include <sstream>

// Corners 0 to 3 run around the bottom and 4 to 7 lie above them. Face {0, 2, 1} thus turns
// clockwise seen from above, and its normal is (0, 0, -1).
std::vector<triangle_t> box_triangles(corner_t lo, corner_t hi) {
  const corner_t v[8] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                         {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                         {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
  // Counter-clockwise seen from outside.
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<triangle_t> out;
  for (const auto& t : f) out.push_back({v[t[0]], v[t[1]], v[t[2]]});
  return out;
}

namespace {

// (q1 - q0) x (q2 - q1), normalised when it has a length.
corner_t writer_normal(const triangle_t& t) {
  const float ax = t[1][0] - t[0][0], ay = t[1][1] - t[0][1], az = t[1][2] - t[0][2];
  const float bx = t[2][0] - t[1][0], by = t[2][1] - t[1][1], bz = t[2][2] - t[1][2];
  corner_t n = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without an area keeps a zero normal; dividing by its length of 0 would give NaN.
  if (len > 0)
    for (float& c : n) c /= len;
  return n;
}

}  // namespace

std::string stl_binary(const std::vector<triangle_t>& triangles) {
  LeBytes w;
  const std::string header = "quillmarsh stl export: %120240101 09:30:00";
  // The text must fit in 80 bytes, as the unsigned subtraction would wrap. A record is 12 floats
  // and a 2-byte word, 50 bytes, so a box of 12 triangles takes 84 + 600 = 684 bytes.
  w.raw(header).zeros(80 - header.size());
  w.u32(static_cast<uint32_t>(triangles.size()));
  for (const triangle_t& t : triangles) {
    for (float c : writer_normal(t)) w.f32(c);
    for (const corner_t& p : t)
      for (float c : p) w.f32(c);
    w.u16(0);
  }
  return w.bytes;
}

std::string stl_ascii(const std::vector<triangle_t>& triangles) {
  std::ostringstream out;
  // Keeps the decimal point whatever the global locale is. The stream's default of six significant
  // digits writes 1234.567 as 1234.57.
  out.imbue(std::locale::classic());
  out << "solid Quillmarsh_EXPORT_STL\n";
  for (const triangle_t& t : triangles) {
    const corner_t n = writer_normal(t);
    out << "  facet normal " << n[0] << " " << n[1] << " " << n[2] << "\n";
    out << "    outer loop\n";
    for (const corner_t& p : t) out << "      vertex " << p[0] << " " << p[1] << " " << p[2] << "\n";
    out << "    endloop\n";
    out << "  endfacet\n";
  }
  out << "endsolid Quillmarsh_EXPORT_STL\n";
  return out.str();
}

std::string zrm_file(const std::vector<corner_t>& vertices, const std::vector<uint32_t>& indices) {
  LeBytes w;
  w.raw("#Brantwicke100").zeros(2);
  // The second count is of indices, so one triangle counts 3.
  w.u32(static_cast<uint32_t>(vertices.size())).u32(static_cast<uint32_t>(indices.size()));
  for (const corner_t& v : vertices)
    for (float c : v) w.f32(c);
  for (uint32_t i : indices) w.u32(i);
  return w.bytes;
}

std::string slc_file_with_header(const std::string& header, float firstZ, float thickness,
                                 const std::vector<slc_layer_t>& layers) {
  LeBytes w;
  w.raw(header).zeros(256);
  w.u8(1).f32(firstZ).f32(thickness).f32(0).f32(0);
  float z = firstZ;
  for (const slc_layer_t& layer : layers) {
    w.f32(z).u32(static_cast<uint32_t>(layer.size()));
    for (const slc_contour_t& c : layer) {
      w.u32(static_cast<uint32_t>(c.size())).u32(0);
      for (const slc_point_t& p : c) w.f32(p.x).f32(p.y);
    }
    z += thickness;
  }
  // The end marker is a count with all bits set, which keeps it apart from an empty layer with its
  // count of 0.
  w.f32(z).u32(0xffffffffu);
  return w.bytes;
}

std::string slc_file(float firstZ, float thickness, const std::vector<slc_layer_t>& layers) {
  return slc_file_with_header("-SLCVER 2.0 -UNIT MM -TYPE PART \r\n\x1a", firstZ, thickness,
                              layers);
}

std::string name_file(float lineHeight, const std::vector<name_glyph_t>& glyphs) {
  LeBytes w;
  // The explicit length keeps the zero byte; the plain literal would stop after 7 bytes. With the
  // 8 bytes that follow, the line height lies at offset 16.
  w.raw(std::string("name1.0\0", 8)).raw("reserved");
  w.f32(lineHeight).u32(static_cast<uint32_t>(glyphs.size()));
  for (const name_glyph_t& g : glyphs) {
    w.f32(g.advance).u32(static_cast<uint32_t>(g.polys.size()));
    for (const auto& poly : g.polys) {
      w.u32(static_cast<uint32_t>(poly.size()));
      for (const slc_point_t& p : poly) w.f32(p.x).f32(p.y);
    }
  }
  return w.bytes;
}
