#pragma once
// Model files laid out byte for byte as the main program's writers lay them
// out, made in code.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "load_bytes.h"

using corner_t = std::array<float, 3>;
using triangle_t = std::array<corner_t, 3>;

// The twelve outward-wound triangles of an axis-aligned box.
std::vector<triangle_t> box_triangles(corner_t min, corner_t max);

// Binary STL as the mesh writer writes it (its header text, normals,
// zero attribute words).
std::string stl_binary(const std::vector<triangle_t>& triangles);
// ASCII STL as the mesh writer writes it ("%g" numbers, one line feed per line).
std::string stl_ascii(const std::vector<triangle_t>& triangles);

// zrm file: the magic, the two counts, the vertices and the indices.
std::string zrm_file(const std::vector<corner_t>& vertices, const std::vector<uint32_t>& indices);

struct slc_point_t {
  float x, y;
};
using slc_contour_t = std::vector<slc_point_t>;
using slc_layer_t = std::vector<slc_contour_t>;
// SLC file as the mesh writer writes it (millimetres, its 35-byte header).
std::string slc_file(float firstZ, float thickness, const std::vector<slc_layer_t>& layers);
// The same layout behind any header text (terminator bytes included).
std::string slc_file_with_header(const std::string& header, float firstZ, float thickness,
                                 const std::vector<slc_layer_t>& layers);

struct name_glyph_t {
  float advance;
  std::vector<std::vector<slc_point_t>> polys;
};
// Label outline file: the magic, the line height and the characters.
std::string name_file(float lineHeight, const std::vector<name_glyph_t>& glyphs);

inline std::shared_ptr<MemoryFile> memory_file(const std::string& bytes) {
  return std::make_shared<MemoryFile>(bytes);
}
