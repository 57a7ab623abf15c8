// The hexagon lattice shared by both infill stages.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "polygon_test_shapes.h"
#include "zrslicer/hexa_mask.h"
#include "zrslicer/polygon.h"

namespace zrslicer {
namespace {

struct geometry_case_t {
  float density;
  int32_t wall;
  int64_t radius, half, colStep, rowStep;
};

TEST(HexaMask, CellAndStepsFollowDensityAndWallWidth) {
  const geometry_case_t cases[] = {
      {0.2f, 1000, 4891, 4235, 8202, 9470},
      {0.5f, 2000, 2788, 2414, 5914, 6828},
      // All wall: cells of no size, steps of the wall alone.
      {1.0f, 1000, 0, 0, 866, 1000},
  };
  for (const geometry_case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.density << " " << c.wall);
    HexaMask mask;
    mask.init_vals(c.wall, c.density);
    ASSERT_TRUE(mask.has_walls());
    const int64_t r = c.radius, h = c.half;
    EXPECT_EQ(mask.hexagon(), (Path{{-r, 0}, {-r / 2, -h}, {r / 2, -h}, {r, 0}, {r / 2, h}, {-r / 2, h}}));
    EXPECT_EQ(mask.col_step(), c.colStep);
    EXPECT_EQ(mask.row_step(), c.rowStep);
  }
}

// The cells over a square well inside the lattice.
Polygons cellsOver(const HexaMask& mask, const Path& square, IntPoint centre) {
  return Polygon::intersect(Polygons{square}, mask.get_hexa_mask(Polygons{square}, centre));
}

TEST(HexaMask, WallsTakeTheWantedShareAndCellsDoNotOverlap) {
  for (const auto& dw : {std::make_pair(0.2f, 1000), std::make_pair(0.5f, 2000), std::make_pair(0.05f, 300)}) {
    SCOPED_TRACE(dw.first);
    HexaMask mask;
    mask.init_vals(dw.second, dw.first);
    const Polygons cells = mask.get_hexa_mask(Polygons{shapes::centred(100000)}, {1234, -567});
    // Disjoint cells: their union has the sum of their areas.
    EXPECT_NEAR(Polygon::area(Polygon::union_(cells)), Polygon::area(cells), 1.0);
    const double open = Polygon::area(cellsOver(mask, shapes::centred(100000), {1234, -567}));
    EXPECT_NEAR(1.0 - open / 1e10, dw.first, 0.01);
  }
}

TEST(HexaMask, NeighboursInAColumnAreOneWallApart) {
  HexaMask mask;
  mask.init_vals(1000, 0.2f);
  const Polygons cells = mask.get_hexa_mask(Polygons{shapes::centred(20000)}, {0, 0});
  ASSERT_GE(cells.size(), 2u);
  // The first two cells share a column; the lower one's top edge lies one
  // wall below the upper one's bottom edge.
  EXPECT_EQ(cells[0][0].X, cells[1][0].X);
  EXPECT_EQ(cells[1][1].Y - cells[0][4].Y, 1000);
}

TEST(HexaMask, LatticeCoversTheBoxAndKeepsItsPlaceAroundTheCentre) {
  HexaMask mask;
  mask.init_vals(1000, 0.2f);
  const IntPoint centre{-3000, 2000};
  // A box far from the centre, on the negative side: columns of both signs.
  const Path box = shapes::rect(-61000, -47000, -20000, 15000);
  const Polygons cells = mask.get_hexa_mask(Polygons{box}, centre);
  const int64_t dx = mask.col_step(), dy = mask.row_step();
  std::set<std::pair<int64_t, int64_t>> seen;
  for (const Path& cell : cells) {
    const int64_t x = (cell[0].X + cell[3].X) / 2, y = cell[0].Y;
    ASSERT_EQ((x - centre.X) % dx, 0);
    const int64_t c = (x - centre.X) / dx;
    // Odd columns sit half a row up.
    const int64_t shift = (c % 2 == 0) ? 0 : dy / 2;
    EXPECT_EQ((y - centre.Y - shift) % dy, 0) << c;
    EXPECT_TRUE(seen.insert({x, y}).second);
  }
  // Cells and walls together reach past every side of the box.
  const AABB2i reach = Polygon::aabb(cells);
  EXPECT_LT(reach.minX, -61000);
  EXPECT_GT(reach.maxX, -20000);
  EXPECT_LT(reach.minY, -47000);
  EXPECT_GT(reach.maxY, 15000);
  // Inside the box nothing but cells and walls: the walls' share holds there too.
  const double open = Polygon::area(Polygon::intersect(Polygons{box}, cells));
  EXPECT_NEAR(1.0 - open / Polygon::area(box), 0.2, 0.03);
}

TEST(HexaMask, EmptyInputGivesNoCells) {
  HexaMask mask;
  mask.init_vals(1000, 0.2f);
  EXPECT_TRUE(mask.get_hexa_mask({}, {0, 0}).empty());
}

TEST(HexaMask, NoOrVanishingDensityLeavesNoWalls) {
  // Density 0 would make the cell endless; tiny densities approach it.
  for (const float density : {0.f, -0.5f, 1e-9f, 1e-6f, 1e-5f}) {
    SCOPED_TRACE(density);
    HexaMask mask;
    mask.init_vals(1000, density);
    const Path square = shapes::rect(-30000, -20000, 70000, 50000);
    EXPECT_EQ(Polygon::area(cellsOver(mask, square, {0, 0})), Polygon::area(square));
  }
  HexaMask none;
  none.init_vals(1000, 0.f);
  EXPECT_FALSE(none.has_walls());
  HexaMask thin;
  thin.init_vals(0, 0.2f);
  EXPECT_FALSE(thin.has_walls());
}

TEST(HexaMask, FullDensityLeavesNoCells) {
  HexaMask mask;
  mask.init_vals(1000, 1.0f);
  EXPECT_TRUE(cellsOver(mask, shapes::centred(50000), {0, 0}).empty());
}

}  // namespace
}  // namespace zrslicer
