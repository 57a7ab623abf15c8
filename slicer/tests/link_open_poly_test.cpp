#include "zrslicer/link_open_poly.h"

#include "zrslicer/grid_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "zrslicer/polygon.h"

using namespace zrslicer;

namespace {

using Gap = LinkOpenPoly::line_str_gap_t;

Path reversed(Path p) {
  std::reverse(p.begin(), p.end());
  return p;
}

Path concat(Path a, const Path& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(LinkOpenPoly, ThreePathsMeetingAtTheirCornersCloseExactly) {
  const Path a = {{0, 0}, {1000, 0}};
  const Path b = {{1000, 0}, {0, 1000}};
  const Path c = {{0, 1000}, {0, 0}};
  // Given out of order; the same list serves as the remaining list.
  Polygons paths = {b, c, a};
  const Polygons polys = LinkOpenPoly().link_open_polys(paths, paths, 0.f, 0.f);
  EXPECT_TRUE(paths.empty());
  ASSERT_EQ(polys.size(), 1u);
  Polygons ring = polys;
  Polygon::optimizePolygons(ring, 1);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].size(), 3u);
  EXPECT_DOUBLE_EQ(Polygon::area(ring[0]), 5e5);
}

TEST(LinkOpenPoly, PathClosesOntoItselfOnlyWithinBothLimits) {
  // 1000 µm long, its ends 30 µm apart: ratio 30 / 2030.
  const Path path = {{0, 0}, {0, 485}, {30, 485}, {30, 0}};
  const struct {
    float gap, ratio;
    bool closes;
  } cases[] = {{50, 0.1f, true}, {20, 0.1f, false}, {50, 0.01f, false}, {30, 0.0147f, false},
               {30, 0.0148f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " ratio " << c.ratio);
    Polygons rest;
    const Polygons polys = LinkOpenPoly().link_open_polys({path}, rest, c.gap, c.ratio);
    if (c.closes) {
      // The copied first point is taken off again: the ring ends with the
      // path's last point.
      EXPECT_EQ(polys, Polygons{path});
      EXPECT_TRUE(rest.empty());
    } else {
      EXPECT_TRUE(polys.empty());
      EXPECT_EQ(rest, Polygons{path});
    }
  }
}

TEST(LinkOpenPoly, JoinedPathsKeepTheLongerOnesDirection) {
  const Path shorter = {{0, 0}, {100, 0}};
  const Path longer = {{400, 0}, {100, 0}};
  const Path longFront = reversed(longer);
  const struct {
    const char* what;
    Path first, second, joined;
  } cases[] = {
      {"backs touch: the shorter turned round behind the longer", shorter, longer,
       concat(longer, reversed(shorter))},
      {"fronts touch: the shorter turned round before the longer", reversed(shorter), longFront,
       concat(shorter, longFront)},
      {"back meets front", shorter, reversed(longer), concat(shorter, reversed(longer))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Polygons rest;
    EXPECT_TRUE(LinkOpenPoly().link_open_polys({c.first, c.second}, rest, 0.f, 0.f).empty());
    EXPECT_EQ(rest, Polygons{c.joined});
  }
}

TEST(LinkOpenPoly, BackToFrontIsBridgedBeforeTwoBacksOfTheSameLength) {
  // A's back lies 10 µm from B's front and from C's back; all three paths
  // are 100 µm long, so both gaps have the same distance and ratio.
  const Path a = {{0, 0}, {100, 0}};
  const Path b = {{100, 10}, {100, 110}};
  const Path c = {{100, -110}, {100, -10}};
  Polygons rest;
  EXPECT_TRUE(LinkOpenPoly().link_open_polys({a, b, c}, rest, 15.f, 0.1f).empty());
  // Still open paths: the inputs first, then the joined ones.
  EXPECT_EQ(rest, (Polygons{c, concat(a, b)}));
}

TEST(LinkOpenPoly, WithoutAGapOnlyCoincidentEndsAreJoined) {
  const Path a = {{0, 0}, {100, 0}};
  const Path b = {{100, 1}, {0, 1}};
  Polygons rest;
  EXPECT_TRUE(LinkOpenPoly().link_open_polys({a, b}, rest, 0.f, 0.f).empty());
  EXPECT_EQ(rest, (Polygons{a, b}));
  // A path already closed is given back at once as a ring.
  EXPECT_EQ(LinkOpenPoly().link_open_polys({{{0, 0}, {100, 0}, {0, 100}, {0, 0}}}, rest, 0.f, 0.f),
            (Polygons{{{0, 0}, {100, 0}, {0, 100}}}));
  EXPECT_TRUE(rest.empty());
}

TEST(LinkOpenPoly, HeapPutsTheBestGapOnTop) {
  // Each pair: the first is bridged before the second.
  const Gap base{1, 0, true, false, 10.f, 0.1f};
  auto with = [&](auto change) {
    Gap g = base;
    change(g);
    return g;
  };
  const struct {
    const char* rule;
    Gap better, worse;
  } cases[] = {
      {"shorter", base, with([](Gap& g) { g.distance = 11.f; g.ratio = 0.f; })},
      {"smaller ratio", base, with([](Gap& g) { g.ratio = 0.2f; })},
      {"front to back", base, with([](Gap& g) { g.end2 = true; g.line1 = 0; })},
      {"smaller first line", base, with([](Gap& g) { g.line1 = 2; })},
      {"smaller second line", base, with([](Gap& g) { g.line2 = 1; })},
      {"from a back", with([](Gap& g) { g.end1 = false; g.end2 = true; }), base},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.worse < c.better) << c.rule;
    EXPECT_FALSE(c.better < c.worse) << c.rule;
  }
  EXPECT_FALSE(base < base);
}

// The linker looks at only a few gaps per end; whatever it looks at, it
// must bridge the gaps that trying every pair of ends bridges, in the same
// order: random layers of open paths, clustered and spread out, against a
// search of all pairs.
TEST(LinkOpenPoly, BridgesTheBestOfAllGapsEveryTime) {
  std::mt19937 random(5);
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(round);
    Polygons paths;
    const int n = 1 + int(random() % 40);
    const int64_t span = round % 2 ? 1 + random() % 5000 : 1 + random() % 12;
    for (int i = 0; i < n; ++i) {
      Path p;
      for (int k = 0, points = 1 + int(random() % 4); k < points; ++k)
        p.emplace_back(int64_t(random() % span) - span / 2, int64_t(random() % span) - span / 2);
      // Some paths start where another ends.
      if (random() % 5 == 0 && !paths.empty()) p.front() = paths[random() % paths.size()].back();
      paths.push_back(p);
    }
    const float maxGap = random() % 3 == 0 ? 0.f : float(random() % 3000);
    const float maxRatio = float(random() % 1001) / 1000.f;

    Polygons rest;
    const Polygons polys = LinkOpenPoly().link_open_polys(paths, rest, maxGap, maxRatio);

    LinkOpenPoly all;
    Polygons expected;
    all.init(paths, int32_t(maxGap), maxRatio, expected);
    for (;;) {
      bool found = false;
      Gap best;
      const auto count = int32_t(all.lines().size());
      for (int32_t i = 0; i < count; ++i)
        for (int32_t j = 0; j <= i; ++j)
          for (const bool ei : {true, false})
            for (const bool ej : {true, false}) {
              if (!all.lines()[size_t(i)].active || !all.lines()[size_t(j)].active || (i == j && ei == ej)) continue;
              Gap g;
              if (all.make_gap(i, ei, j, ej, g) && (!found || best < g)) {
                best = g;
                found = true;
              }
            }
      if (!found) break;
      const int32_t joined = all.link_line_str(best);
      all.insert_terminal(joined);
      all.try_make_poly(joined, expected);
    }
    Polygons expectedRest;
    all.get_unlinked_paths(expectedRest);
    ASSERT_EQ(polys, expected);
    ASSERT_EQ(rest, expectedRest);
  }
}

TEST(GridMap, CellsTruncateTowardZeroAndNeighboursCoverTheGap) {
  GridMap<int> grid(100);
  EXPECT_EQ(grid.cell(250, -250), (GridPoint{2, -2}));
  EXPECT_EQ(grid.cell(-99, 99), (GridPoint{0, 0}));
  EXPECT_EQ(GridMap<int>(1).cell(-7, 8), (GridPoint{-7, 8}));
  EXPECT_EQ(GridMap<int>(0).cell(-7, 8), (GridPoint{-7, 8}));

  grid.insert(0, 0, 1);
  grid.insert(-150, 60, 2);   // cell (-1, 0)
  grid.insert(299, 0, 3);     // cell (2, 0): two cells away
  grid.insert(-99, -199, 4);  // cell (0, -1)
  std::vector<int> near = grid.get_nearby(50, 50);
  std::sort(near.begin(), near.end());
  EXPECT_EQ(near, (std::vector<int>{1, 2, 4}));
  grid.erase_if(-99, -199, [](int v) { return v == 4; });
  near = grid.get_nearby(50, 50);
  std::sort(near.begin(), near.end());
  EXPECT_EQ(near, (std::vector<int>{1, 2}));
}
