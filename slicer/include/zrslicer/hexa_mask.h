#pragma once
// The hexagonal lattice of both infill stages: cells of one hexagon laid out
// in columns so that walls of a fixed width between them take a wanted
// fraction of the area.

#include <cstdint>

#include "zrslicer/polygon_types.h"

namespace zrslicer {

class HexaMask {
 public:
  // Wall width in µm, wall fraction 0..1. A fraction of 0 or less, or a
  // wall width of 0 or less, leaves no walls: one cell covers everything.
  void init_vals(int32_t wallWidth, float density);
  // The cell and the column and row steps from the wall width and fraction.
  void make_base_hexa_poly();
  // The cells over the box of `polys`, around `centre`, column by column
  // with rows ascending; empty for empty input.
  Polygons get_hexa_mask(const Polygons& polys, const IntPoint& centre) const;

  int32_t wall_width() const { return m_wallWidth; }
  float density() const { return m_density; }
  // One cell centred on the origin, counter-clockwise.
  const Path& hexagon() const { return m_hexagon; }
  int64_t col_step() const { return m_colStep; }
  int64_t row_step() const { return m_rowStep; }
  // False when there are no walls: the mask is then one cell over the box.
  bool has_walls() const { return m_walls; }

 private:
  int32_t m_wallWidth = 0;
  float m_density = 0.f;
  Path m_hexagon;
  int64_t m_colStep = 0;
  int64_t m_rowStep = 0;
  bool m_walls = false;
};

}  // namespace zrslicer
