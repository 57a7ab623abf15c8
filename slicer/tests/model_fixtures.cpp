/*
 * Computes simple shapes from a size, has the helpers of load_files.h encode them as STL, SLC or
 * label bytes, and writes the bytes to the given path.
 */
#include "model_fixtures.h"

#include <string>
#include <vector>

#include "load_files.h"

namespace {

void save(const std::string& path, const std::string& bytes) { LeBytes{bytes}.save(path); }

}  // namespace

void write_cube_stl(const std::string& path, float size) {
  const float h = size / 2;
  save(path, stl_binary(box_triangles({-h, -h, 0}, {h, h, size})));
}

void write_square_slc(const std::string& path, float size, int layers, float thickness) {
  const float h = size / 2;
  // The contour is closed by repeating its first point, hence five points for four corners.
  const slc_layer_t square = {{{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}}};
  save(path, slc_file(0, thickness, std::vector<slc_layer_t>(static_cast<size_t>(layers), square)));
}

void write_name_file(const std::string& path) {
  // One triangular character; lengths in font pixels.
  save(path, name_file(300.f, {{150.f, {{{0, 0}, {100, 0}, {50, -200}}}}}));
}
