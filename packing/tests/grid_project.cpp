// The nine projections of a grid and the item's byte projections.

#include <gtest/gtest.h>

#include <vector>

#include "packing3D/PackItem.h"
#include "voxel_fixtures.h"

using packing3D::Voxel;
using packing3D::voxelProject_t;

namespace {

// What a projection should hold, counted straight from the cells: plane
// rows x cols, the projected axis's slices [from, to].
struct Expected {
    int rows = 0, cols = 0, count = 0;
    std::vector<uint8_t> cells;
    zrmesh::Vector3 centroid;
};

// rowAxis/colAxis/depthAxis: 0 x, 1 y, 2 z.
Expected bruteProjection(const Voxel& g, int rowAxis, int colAxis, int depthAxis, int from, int to)
{
    // The three axis arguments must be a permutation of 0, 1 and 2, or part of the cell position p
    // would stay unset.
    const int size[3] = {g.sizeX, g.sizeY, g.sizeZ};
    Expected e;
    e.rows = size[rowAxis];
    e.cols = size[colAxis];
    e.cells.assign(size_t(e.rows) * e.cols, 0);
    double sum[3] = {0, 0, 0};
    for (int r = 0; r < e.rows; ++r) {
        for (int c = 0; c < e.cols; ++c) {
            for (int d = from; d <= to; ++d) {
                int p[3];
                p[rowAxis] = r;
                p[colAxis] = c;
                p[depthAxis] = d;
                if (vtest::cell(g, p[0], p[1], p[2])) {
                    e.cells[size_t(r) * e.cols + c] = 1;
                    ++e.count;
                    sum[rowAxis] += r;
                    sum[colAxis] += c;
                    // Stopping at the first set cell counts each line once, so count is the number
                    // of covered plane cells and not of set cells. A line with three set cells
                    // adds 1.
                    break;
                }
            }
        }
    }
    // The sum along the projected axis is never added to, so that part of the centroid is 0. With
    // no covered cell the division is left out and the centroid keeps its default.
    if (e.count > 0) {
        e.centroid = zrmesh::Vector3(float(sum[0] / e.count), float(sum[1] / e.count), float(sum[2] / e.count));
    }
    return e;
}

void expectProjection(const voxelProject_t& p, const Expected& e, int axis, const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(p.axis, axis);
    EXPECT_EQ(p.rows, e.rows);
    EXPECT_EQ(p.cols, e.cols);
    EXPECT_EQ(p.area, e.rows * e.cols);
    EXPECT_EQ(p.count, e.count);
    EXPECT_EQ(p.cells, e.cells);
    // An empty projection has no centroid or ratios to compare here, since an empty half keeps the
    // centroid of an earlier call; EmptyHalvesKeepTheirCentroidAndFullOnesZeroIt covers that case.
    if (e.count > 0) {
        EXPECT_NEAR(p.centroid.x, e.centroid.x, 1e-4f);
        EXPECT_NEAR(p.centroid.y, e.centroid.y, 1e-4f);
        EXPECT_NEAR(p.centroid.z, e.centroid.z, 1e-4f);
        EXPECT_FLOAT_EQ(p.aspect, float(e.cols) / float(e.rows));
        EXPECT_FLOAT_EQ(p.fillRate, float(e.count) / float(e.rows * e.cols));
    }
}

} // namespace

TEST(GridProject, NineProjectionsMatchACountOfTheCells)
{
    struct Size {
        int x, y, z;
        double p;
    };
    // Odd, even and single-cell sizes are mixed because the halves split at size / 2. In the 1 x 1
    // x 1 grid both halves hold the one cell.
    const Size sizes[] = {{7, 5, 4, 0.05}, {6, 9, 5, 0.2}, {1, 1, 1, 1.0}, {2, 3, 2, 0.3}, {11, 4, 8, 0.02}};
    unsigned seed = 1;
    for (const Size& s : sizes) {
        auto g = vtest::randomGrid(s.x, s.y, s.z, s.p, seed++);
        g->calProject();
        const int X = s.x, Y = s.y, Z = s.z;
        // Both halves include the middle slice: 7 cells along x give 0 to 3 and 3 to 6, and 6
        // cells give 0 to 3 and 3 to 5. The order is low then high for yz and xz, but high then
        // low for xy.
        const Expected half[6] = {
            bruteProjection(*g, 2, 1, 0, 0, X / 2), bruteProjection(*g, 2, 1, 0, X / 2, X - 1),
            bruteProjection(*g, 1, 0, 2, Z / 2, Z - 1), bruteProjection(*g, 1, 0, 2, 0, Z / 2),
            bruteProjection(*g, 0, 2, 1, 0, Y / 2), bruteProjection(*g, 0, 2, 1, Y / 2, Y - 1)};
        // These number the planes, 0 for xy, 1 for yz and 2 for xz, and are not the coordinate
        // axes passed to bruteProjection.
        const int halfAxis[6] = {1, 1, 0, 0, 2, 2};
        const char* names[9] = {"yz low x", "yz high x", "xy high z", "xy low z", "xz low y", "xz high y",
                                "xy",       "yz",        "xz"};
        for (int i = 0; i < 6; ++i) {
            expectProjection(g->projects[i], half[i], halfAxis[i], names[i]);
        }
        // The last three projections run through the full depth, with the same rows and columns as
        // the halves of their plane.
        expectProjection(g->projects[6], bruteProjection(*g, 1, 0, 2, 0, Z - 1), 0, names[6]);
        expectProjection(g->projects[7], bruteProjection(*g, 2, 1, 0, 0, X - 1), 1, names[7]);
        expectProjection(g->projects[8], bruteProjection(*g, 0, 2, 1, 0, Y - 1), 2, names[8]);
    }
}

TEST(GridProject, EmptyHalvesKeepTheirCentroidAndFullOnesZeroIt)
{
    Voxel g;
    ASSERT_TRUE(g.init(4, 4, 4, 1.0f));
    vtest::set(g, 3, 3, 3); // only in the high halves
    g.calProject();
    const zrmesh::Vector3 lowX = g.projects[0].centroid;
    // Clearing the words by hand leaves the projections of the first call in place, so the second
    // call has an old centroid to keep.
    g.bits.assign(g.bits.size(), 0u);
    vtest::set(g, 0, 0, 0); // only in the low halves
    g.calProject();
    EXPECT_EQ(g.projects[1].count, 0);
    EXPECT_EQ(g.projects[1].aspect, 0.0f);
    EXPECT_EQ(g.projects[1].fillRate, 0.0f);
    // This is left over from the cell at (3, 3, 3): y and z are 3, and x is 0 as the projected
    // axis. The count, aspect and fill rate beside it are reset to 0.
    EXPECT_EQ(g.projects[1].centroid, zrmesh::Vector3(0.0f, 3.0f, 3.0f));
    EXPECT_EQ(g.projects[0].centroid, zrmesh::Vector3::zero);
    EXPECT_NE(lowX, g.projects[1].centroid);

    g.bits.assign(g.bits.size(), 0u);
    g.calProject();
    // The whole projections differ from the halves when empty: their centroid goes back to zero,
    // and their aspect is 1 for this 4 x 4 plane instead of 0.
    for (int i = 6; i < 9; ++i) {
        EXPECT_EQ(g.projects[i].count, 0);
        EXPECT_EQ(g.projects[i].centroid, zrmesh::Vector3::zero);
        EXPECT_EQ(g.projects[i].aspect, 1.0f);
    }
}

TEST(GridProject, ItemByteProjectionsMarkEveryOccupiedLine)
{
    auto item = vtest::randomGrid(6, 5, 4, 0.08, 17);
    item->getPackItemXYZProject();
    ASSERT_EQ(item->xyProject.size(), 30u);
    ASSERT_EQ(item->yzProject.size(), 20u);
    ASSERT_EQ(item->xzProject.size(), 24u);
    // Each plane has its own fast axis, x for xy, y for yz and z for xz. The far corner cell (5,
    // 4, 3) therefore lands in the last byte of each: 5 + 4 * 6 = 29, 4 + 3 * 5 = 19 and 3 + 5 * 4
    // = 23.
    std::vector<uint8_t> xy(30, 0), yz(20, 0), xz(24, 0);
    for (int z = 0; z < 4; ++z) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                if (vtest::cell(*item, x, y, z)) {
                    xy[size_t(x + y * 6)] = 1;
                    yz[size_t(y + z * 5)] = 1;
                    xz[size_t(z + x * 4)] = 1;
                }
            }
        }
    }
    EXPECT_EQ(item->xyProject, xy);
    EXPECT_EQ(item->yzProject, yz);
    EXPECT_EQ(item->xzProject, xz);
}
