/*
 * Checks the hash table that files faces under integer grid cells, and the choice of grid size for
 * a box. The tests fill a table with pointers to faces they own, then read the cells back and
 * compare pointers, so both the content and the order within a cell count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Face.h"
#include "core/SpatialHash.h"

using zrrepair::Face;
using zrrepair::Point3i;
using zrrepair::Point3iHash;
using zrrepair::SpatialHashTable;

namespace {

// Copies the cell's faces in the order the table yields them, so that a plain vector comparison
// also checks the order.
std::vector<Face*> cellFaces(const SpatialHashTable& table, const Point3i& cell)
{
    std::vector<Face*> out;
    for (Face* f : table.getCell(cell)) {
        out.push_back(f);
    }
    return out;
}

} // namespace

TEST(SpatialHash, CellHashAndEquality)
{
    EXPECT_EQ(Point3iHash()(Point3i(1, 0, 0)), 73856093u);
    EXPECT_EQ(Point3iHash()(Point3i(1, 1, 1)), static_cast<size_t>(73856093u ^ 19349663u ^ 83492791u));
    // Negative indices are widened with their sign before the product.
    EXPECT_EQ(Point3iHash()(Point3i(-1, 0, 0)), static_cast<size_t>(-73856093ll));
    EXPECT_NE(Point3i(1, 2, 3), Point3i(1, 2, 4));
}

TEST(SpatialHash, FacesOfACellComeBackInInsertionOrder)
{
    // All faces exist before the first insertion; the table is given their addresses, which a
    // growing vector would invalidate.
    std::vector<Face> faces(300, Face(0, 1, 2));
    SpatialHashTable table;
    // Interleaved cells, enough of them to make the table grow several times.
    for (int round = 0; round < 3; ++round) {
        for (int c = 0; c < 100; ++c) {
            // Cell 5, for instance, is (5, -5, 5) and receives faces 5, 105 and 205, one in each
            // round.
            table.InsertObject(&faces[static_cast<size_t>(round * 100 + c)], Point3i(c, -c, c % 7));
        }
    }
    EXPECT_EQ(table.size(), 300u);
    EXPECT_EQ(table.cellCount(), 100u);
    for (int c = 0; c < 100; ++c) {
        std::vector<Face*> expected{&faces[static_cast<size_t>(c)], &faces[static_cast<size_t>(100 + c)],
                                    &faces[static_cast<size_t>(200 + c)]};
        EXPECT_EQ(cellFaces(table, Point3i(c, -c, c % 7)), expected);
    }
    // No face went to this cell, as y is always -c; asking for it gives an empty range.
    EXPECT_TRUE(table.getCell(Point3i(5, 5, 5)).empty());
}

TEST(SpatialHash, CellsWithCollidingHashesStayApart)
{
    // x * 73856093 equals y * 19349663 for x = 19349663, y = 73856093.
    const Point3i a(19349663, 0, 0);
    const Point3i b(0, 73856093, 0);
    // Without a real collision the rest of the test would prove nothing, so it stops here if the
    // hash changes.
    ASSERT_EQ(Point3iHash()(a), Point3iHash()(b));
    std::vector<Face> faces(3, Face(0, 1, 2));
    SpatialHashTable table;
    table.InsertObject(&faces[0], a);
    table.InsertObject(&faces[1], b);
    table.InsertObject(&faces[2], a);
    EXPECT_EQ(cellFaces(table, a), (std::vector<Face*>{&faces[0], &faces[2]}));
    EXPECT_EQ(cellFaces(table, b), std::vector<Face*>{&faces[1]});
    EXPECT_EQ(table.cellCount(), 2u);
}

TEST(SpatialHash, BestDimShapesTheGridLikeTheBox)
{
    struct Case {
        int64_t elems;
        zrmesh::Vector3 size;
        Point3i expected;
    };
    const Case cases[] = {
        {1000, {10, 10, 10}, {10, 10, 10}},
        {1000, {20, 10, 5}, {20, 10, 5}},
        {800, {20, 10, 0}, {40, 20, 1}},
        {800, {20, 0, 10}, {40, 1, 20}},
        {800, {0, 20, 10}, {1, 40, 20}},
        {50, {7, 0, 0}, {50, 1, 1}},
        {50, {0, 7, 0}, {1, 50, 1}},
        {50, {0, 0, 7}, {1, 1, 50}},
        {50, {0, 0, 0}, {1, 1, 1}},
        // Never below one cell per axis.
        {1, {100, 1, 1}, {21, 1, 1}},
    };
    // The expected sizes share one density over the axes that are not flat. 800 cells on 20 x 10
    // make 4 per unit of area, so 2 per unit of length: 40 x 20, and 1 for the flat axis. One cell
    // in 100 x 1 x 1 gives about 0.215 per unit: 21.5 is cut to 21, and 0.215 is raised to 1.
    for (const Case& c : cases) {
        Point3i dims;
        SpatialHashTable::BestDim(c.elems, c.size, dims);
        EXPECT_EQ(dims, c.expected) << c.elems << " in " << c.size.x << " x " << c.size.y << " x " << c.size.z
                                    << " gave " << dims.x << " " << dims.y << " " << dims.z;
    }
}
