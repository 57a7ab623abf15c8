// The free-rectangle steps of the platform layouts.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestModels.h"
#include "graph/ModelLayout.h"

using graph::ModelLayout;
using graph::Rectangle;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// Takes the sides in the order of the Rectangle constructor: left, bottom, right, top.
// EXPECT_FLOAT_EQ accepts a difference of four units in the last place, so the expected values
// must be practically exact.
void expectRect(const Rectangle& r, float l, float b, float rt, float t)
{
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.bottom, b);
    EXPECT_FLOAT_EQ(r.right, rt);
    EXPECT_FLOAT_EQ(r.top, t);
}

} // namespace

// Each piece keeps the full length of the rectangle it was cut from, so pieces overlap: left and
// bottom share the corner from (0, 0) to (2, 3). Cut rectangles leave the free list, and their
// pieces are returned in a list of their own.
TEST(LayoutRectangles, CuttingLeavesUpToFourPiecesInOrder)
{
    ModelLayout layout(200, 200, 100);
    std::vector<Rectangle> free{Rectangle(0, 0, 10, 10), Rectangle(20, 0, 30, 10), Rectangle(0, 10, 10, 20)};
    std::vector<Rectangle> pieces;
    layout.splitRemainingRectangle(free, pieces, Rectangle(2, 3, 6, 10));
    // The first is cut; the one that only touches along y = 10 stays.
    ASSERT_EQ(free.size(), 2u);
    expectRect(free[0], 20, 0, 30, 10);
    expectRect(free[1], 0, 10, 10, 20);
    ASSERT_EQ(pieces.size(), 3u);
    expectRect(pieces[0], 0, 0, 2, 10);  // left
    expectRect(pieces[1], 6, 0, 10, 10); // right
    expectRect(pieces[2], 0, 0, 10, 3);  // bottom; no top piece
}

TEST(LayoutRectangles, MergingKeepsTouchingRectanglesApart)
{
    ModelLayout layout(200, 200, 100);
    std::vector<Rectangle> free{Rectangle(0, 0, 10, 10)};
    // The first newcomer has the same bottom and top as the square and meets it at x = 10, yet
    // they are not joined. Growing takes a real overlap, as in the cases below.
    layout.updateRemainingRectangle(free, {Rectangle(10, 0, 20, 10), Rectangle(0, 10, 10, 20)}, 0.0f);
    ASSERT_EQ(free.size(), 3u);

    // One rectangle offered to a list that holds only the 10 x 10 square, with the list's length
    // and first entry afterwards.
    struct Case {
        Rectangle fresh;
        size_t count;
        Rectangle first;
    };
    const Case cases[] = {
        {Rectangle(2, 2, 8, 8), 1, Rectangle(0, 0, 10, 10)},        // held: dropped
        {Rectangle(-1, -1, 11, 12), 1, Rectangle(-1, -1, 11, 12)},  // holds: replaces
        {Rectangle(0, 5, 10, 25), 1, Rectangle(0, 0, 10, 25)},      // same sides: grows in y
        {Rectangle(-4, 0.0005f, 6, 10), 1, Rectangle(-4, 0, 10, 10)}, // same ends: grows in x
        {Rectangle(5, 5, 15, 15), 2, Rectangle(0, 0, 10, 10)},      // overlap without a rule
    };
    for (const Case& c : cases) {
        // The update changes the list in place, so each case starts from a fresh one.
        std::vector<Rectangle> list{Rectangle(0, 0, 10, 10)};
        layout.updateRemainingRectangle(list, {c.fresh}, 0.0f);
        ASSERT_EQ(list.size(), c.count);
        expectRect(list[0], c.first.left, c.first.bottom, c.first.right, c.first.top);
    }
}

// The result is an index into the free list, or -1. Size rules out candidates first: for 6 x 10
// the second is too narrow and the third too low, which leaves bottoms 5 and 2. With a footprint
// placed at x = 67, the lower spot would end at 66, closer than the space of 3, so the higher one
// is taken.
TEST(LayoutRectangles, FittingRectangleHasTheLowestBottomAndTheFirstOfEquals)
{
    ModelLayout layout(200, 200, 100);
    const std::vector<Rectangle> free{Rectangle(0, 5, 10, 15), Rectangle(20, 2, 25, 30), Rectangle(40, 2, 50, 9),
                                      Rectangle(60, 2, 70, 12)};
    // Three fit with bottom 2: the first of them.
    EXPECT_EQ(layout.insertRemainingRectangle(Rectangle(0, 0, 5, 7), free), 1);
    EXPECT_EQ(layout.insertRemainingRectangle(Rectangle(0, 0, 5, 7.0009f), free), 1); // within the tolerance
    // A later, strictly lower one wins.
    EXPECT_EQ(layout.insertRemainingRectangle(Rectangle(0, 0, 6, 10), free), 3);
    EXPECT_EQ(layout.insertRemainingRectangle(Rectangle(0, 0, 11, 1), free), -1);
    // A place that would end within the space of a placed footprint is
    // passed over.
    EXPECT_EQ(layout.insertRemainingRectangle(Rectangle(0, 0, 6, 10), free, {Rectangle(67, 0, 80, 20)}, 3.0f), 0);

    // The space is added once to each dimension, so 5 x 7 asks for 8 x 10. Both 10 x 10 rectangles
    // pass; the one 5 wide and the one 7 high do not.
    const std::vector<Rectangle> roomy = layout.getOptimalRectangle(free, Rectangle(0, 0, 5, 7), 3.0f);
    ASSERT_EQ(roomy.size(), 2u);
    expectRect(roomy[0], 0, 5, 10, 15);
    expectRect(roomy[1], 60, 2, 70, 12);
}

TEST(LayoutRectangles, SmallRectanglesGoUnlessTheyLieAlongTheBound)
{
    ModelLayout layout(200, 200, 100);
    // The second rectangle touches the bound only with its short bottom end, which does not save
    // it. The first, third and fifth are also too thin for a 4 x 4 item but have a long side on
    // the bound.
    std::vector<Rectangle> free{Rectangle(0, 0, 3, 50),    Rectangle(20, 0, 23, 50), Rectangle(97, 10, 100, 40),
                                Rectangle(30, 20, 60, 22), Rectangle(30, 98, 60, 100), Rectangle(40, 40, 60, 60)};
    layout.removeSmallRectangle(free, Rectangle(0, 0, 4, 4), Rectangle(0, 0, 100, 100), 1.0f);
    ASSERT_EQ(free.size(), 4u);
    expectRect(free[0], 0, 0, 3, 50);
    expectRect(free[1], 97, 10, 100, 40);
    expectRect(free[2], 30, 98, 60, 100);
    expectRect(free[3], 40, 40, 60, 60);
}

TEST(LayoutRectangles, FrameRegionAndGrowth)
{
    ModelLayout layout(100, 60, 50);
    // Half sizes of 10 and 5 on a 100 x 60 platform centred on the origin allow moves of up to 40
    // in x and 25 in y.
    const Rectangle r(-10, -5, 10, 5);
    EXPECT_FALSE(layout.isOutOfFrame(Vector2(40, 25), r)); // touching the edges is inside
    EXPECT_TRUE(layout.isOutOfFrame(Vector2(40.01f, 0), r));
    EXPECT_TRUE(layout.isOutOfFrame(Vector2(0, -25.01f), r));

    auto a = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(10, 4, 7));
    auto b = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(3, 9, 2));
    const std::vector<std::shared_ptr<graph::Model>> models{a, b};
    // Sizes plus one space per model add up to 17 both ways: 12 + 5 in x and 6 + 11 in y.
    expectRect(layout.makeMaxRectangle(models, 2.0f), -17, -17, 17, 17);
    // The smallest width and depth may come from different models: 3 + 2 from the second, 4 + 2
    // from the first.
    expectRect(layout.calcSmallestRectangle(models, 2.0f), 0, 0, 5, 6);
    // The position is the added box's lower left corner: x grows to 11 + 2 = 13, while 5 + 3 = 8
    // stays within the old top.
    expectRect(layout.expendRectangle(Rectangle(0, 0, 10, 10), Vector3(2, 3, 9), Vector2(11, 5)), 0, 0, 13, 10);
}

TEST(LayoutRectangles, ValidAndEdgeRectangles)
{
    ModelLayout layout(200, 200, 100);
    const Rectangle bound(0, 0, 100, 100);
    const std::vector<Rectangle> free{Rectangle(10, 10, 40, 40), Rectangle(0, 50, 5, 60), Rectangle(50, 50, 55, 55),
                                      Rectangle(60, 0, 64, 4)};
    // Both lists start with a leftover entry, so the counts below also prove that old contents are
    // cleared.
    std::vector<Rectangle> valid{Rectangle()}, edge{Rectangle()};
    layout.getValidRectangle(valid, edge, free, Rectangle(0, 0, 20, 20), bound, 3.0f);
    ASSERT_EQ(valid.size(), 1u);
    expectRect(valid[0], 10, 10, 40, 40);
    ASSERT_EQ(edge.size(), 2u);
    expectRect(edge[0], 0, 50, 5, 60);
    expectRect(edge[1], 60, 0, 64, 4);

    // The side facing the bound's group, one space in; the nearest wins.
    bool found = false;
    // The result is the item's centre: the edge at 10, plus the space of 1, plus half the item's
    // size, 1, gives 12.
    const Vector2 at = layout.getOptimalPosition(free, Rectangle(0, 0, 2, 2), bound, 1.0f, {}, &found);
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(at.x, 12.0f);
    EXPECT_FLOAT_EQ(at.y, 12.0f);
    // The flag is still true from the call above and has to be set back. It is needed because the
    // zero vector could also be a real position.
    const Vector2 none = layout.getOptimalPosition({}, Rectangle(0, 0, 2, 2), bound, 1.0f, {}, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(none, Vector2::zero);
}
