#include <gtest/gtest.h>

#include "PolygonFixtures.h"
#include "support/PolyOrderFix.h"

using ClipperLib::Area;
using ClipperLib::Paths;
using fixtures::reversed;
using fixtures::square;

TEST(PolyOrderFix, NestedSquares)
{
    const struct {
        const char* name;
        bool outerCcw;
        bool innerCcw;
    } cases[] = {
        {"both clockwise", false, false},
        {"both counter-clockwise", true, true},
        {"already right", true, false},
        {"both wrong", false, true},
    };
    for (const auto& c : cases) {
        Paths rings{c.outerCcw ? square(0, 0, 100) : reversed(square(0, 0, 100)),
                    c.innerCcw ? square(10, 10, 20) : reversed(square(10, 10, 20))};
        support::PolyOrderFix().fixPointOrder(rings);
        EXPECT_GT(Area(rings[0]), 0.0) << c.name;
        EXPECT_LT(Area(rings[1]), 0.0) << c.name;
    }
}

TEST(PolyOrderFix, DepthDecidesAndOrderStays)
{
    // Hole, island in the hole, hole in the island, and a separate square,
    // given smallest first and all counter-clockwise except the separate one.
    Paths rings{square(40, 40, 20), square(30, 30, 40), square(10, 10, 80), square(0, 0, 100),
                reversed(square(500, 0, 10))};
    Paths before = rings;
    support::PolyOrderFix().fixPointOrder(rings);
    ASSERT_EQ(rings.size(), before.size());
    EXPECT_LT(Area(rings[0]), 0.0);  // depth 3
    EXPECT_GT(Area(rings[1]), 0.0);  // depth 2
    EXPECT_LT(Area(rings[2]), 0.0);  // depth 1
    EXPECT_GT(Area(rings[3]), 0.0);  // depth 0
    EXPECT_GT(Area(rings[4]), 0.0);  // top ring of its own
    // Same rings, possibly reversed, in the same places.
    for (size_t k = 0; k < rings.size(); ++k)
        EXPECT_TRUE(rings[k] == before[k] || rings[k] == reversed(before[k])) << k;

    Paths none;
    support::PolyOrderFix().fixPointOrder(none);
    EXPECT_TRUE(none.empty());
}
