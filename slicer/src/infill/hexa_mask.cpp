#include "zrslicer/hexa_mask.h"

#include <algorithm>
#include <cmath>

#include "zrslicer/polygon.h"

namespace zrslicer {

namespace {

constexpr double kSqrt3 = 1.7320508075688772;
// Past this circumradius (1 km) a single cell covers any platform, which is
// what no walls at all gives; it also keeps the lattice within 64 bits.
constexpr double kMaxRadius = 1e9;

}  // namespace

void HexaMask::init_vals(int32_t wallWidth, float density) {
  m_wallWidth = wallWidth;
  m_density = density;
  make_base_hexa_poly();
}

void HexaMask::make_base_hexa_poly() {
  m_hexagon.clear();
  m_colStep = 0;
  m_rowStep = 0;
  m_walls = false;
  // Walls without width or share leave one endless cell; the root below
  // would divide by zero there.
  const double w = m_wallWidth;
  if (!(m_density > 0.f) || m_wallWidth <= 0) return;
  // More than everything is everything: all wall, cells of no size.
  const double rho = std::min(double(m_density), 1.0);

  // The walls take the fraction rho of a unit cell, a hexagon of
  // circumradius R + w / sqrt(3): Qa R^2 + Qb R + Qc = 0.
  const double qa = 1.5 * kSqrt3 * rho;
  const double qb = 3.0 * (rho - 1.0) * w;
  const double qc = 0.5 * kSqrt3 * (rho - 1.0) * w * w;
  const double root = (std::sqrt(qb * qb - 4.0 * qa * qc) - qb) * (0.5 / qa);
  if (!(root <= kMaxRadius)) return;
  const int64_t r = std::llround(root);
  const int64_t h = static_cast<int64_t>(double(r) * 0.5 * kSqrt3);
  const int64_t half = r / 2;
  m_hexagon = {{-r, 0}, {-half, -h}, {half, -h}, {r, 0}, {half, h}, {-half, h}};
  m_colStep = static_cast<int64_t>(w * 0.5 * kSqrt3 + 1.5 * double(r));
  m_rowStep = int64_t(m_wallWidth) + 2 * h;
  m_walls = true;
}

Polygons HexaMask::get_hexa_mask(const Polygons& polys, const IntPoint& centre) const {
  Polygons cells;
  const AABB2i box = Polygon::aabb(polys);
  if (box.empty()) return cells;
  if (!m_walls) {
    cells.push_back(Path{{box.minX - 1, box.minY - 1},
                         {box.maxX + 1, box.minY - 1},
                         {box.maxX + 1, box.maxY + 1},
                         {box.minX - 1, box.maxY + 1}});
    return cells;
  }
  // Cells of no size (all wall) cut nothing.
  if (m_hexagon[3].X == 0) return cells;

  const int64_t cx = centre.X, cy = centre.Y;
  const int64_t dx = m_colStep, dy = m_rowStep;
  const int64_t firstCol = (box.minX - cx - dx) / dx;
  const int64_t lastCol = (box.maxX - cx + dx) / dx;
  auto addCell = [&](int64_t x, int64_t y) {
    Path cell = m_hexagon;
    for (IntPoint& p : cell) {
      p.X += x;
      p.Y += y;
    }
    cells.push_back(std::move(cell));
  };
  for (int64_t c = firstCol; c <= lastCol; ++c) {
    const int64_t x = cx + c * dx;
    if (c % 2 == 0) {
      const int64_t firstRow = (box.minY - cy - dy / 2) / dy;
      const int64_t lastRow = (box.maxY - cy + dy / 2) / dy;
      for (int64_t k = firstRow; k <= lastRow; ++k) addCell(x, cy + k * dy);
    } else {
      // Odd columns sit half a row up.
      const int64_t firstRow = (box.minY - cy) / dy - 1;
      const int64_t lastRow = (box.maxY - cy) / dy;
      for (int64_t k = firstRow; k <= lastRow; ++k) addCell(x, cy + k * dy + dy / 2);
    }
  }
  return cells;
}

}  // namespace zrslicer
