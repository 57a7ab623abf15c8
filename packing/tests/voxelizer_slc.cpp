// Voxelization of SLC contour layers.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "packing3D/PackItem.h"
#include "packing3D/Voxelizer.h"
#include "voxel_fixtures.h"
#include "zrmesh/SlcData.h"

using packing3D::PackItem;
using packing3D::Voxelizer;
using zrmesh::AABB;
using zrmesh::Matrix4;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// The square [lo, hi]^2, counter-clockwise, its first point repeated.
zrmesh::slc_contour_t square(float lo, float hi)
{
    // The repeated first point supplies the closing edge from (lo, hi) back to (lo, lo).
    return {Vector2(lo, lo), Vector2(hi, lo), Vector2(hi, hi), Vector2(lo, hi), Vector2(lo, lo)};
}

// Builds layers that each hold a copy of the one contour. Layer i lies at z = 0.5 + i, the middle
// of slab i for 1 mm voxels and a box starting at 0, so no layer sits on a slab boundary where
// rounding could choose the slab.
std::shared_ptr<zrmesh::slc_data_t> stack(int layers, const zrmesh::slc_contour_t& contour)
{
    auto slc = std::make_shared<zrmesh::slc_data_t>();
    slc->firstZ = 0.5f;
    slc->layerThickness = 1.0f;
    slc->layers.assign(size_t(layers), zrmesh::slc_layer_t{contour});
    return slc;
}

int countSlab(const PackItem& g, int z)
{
    int n = 0;
    for (int y = 0; y < g.sizeY; ++y) {
        for (int x = 0; x < g.sizeX; ++x) {
            n += vtest::cell(g, x, y, z) ? 1 : 0;
        }
    }
    return n;
}

// The range checks matter as much as the border test: with lo 2 and hi 9, cell (2, 11) has x == lo
// but lies beyond the square and is not on the ring.
bool onRing(int x, int y, int lo, int hi)
{
    return (x == lo || x == hi || y == lo || y == hi) && x >= lo && x <= hi && y >= lo && y <= hi;
}

} // namespace

TEST(VoxelizeSlc, OneLayerSquareGivesBorderAndInsideInOneSlab)
{
    // The square 2.5 .. 9.5 in a 12 mm box: outline cells 2 .. 9, inside
    // 3 .. 8 by the cap fill, nothing outside and nothing above slab 0.
    auto slc = stack(1, square(2.5f, 9.5f));
    auto item = std::make_shared<PackItem>();
    ASSERT_TRUE(Voxelizer::voxelizeMesh(slc, Matrix4::identity, AABB(Vector3::zero, Vector3(12, 12, 3)), 1.0f, item,
                                        true));
    // Fatal, because the checks below read slabs up to z = 2 and rely on the grid having them.
    ASSERT_EQ(item->sizeZ, 3);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool in = x >= 2 && x <= 9 && y >= 2 && y <= 9;
            EXPECT_EQ(vtest::cell(*item, x, y, 0), in) << x << "," << y;
        }
    }
    EXPECT_EQ(countSlab(*item, 1), 0);
    EXPECT_EQ(countSlab(*item, 2), 0);
}

TEST(VoxelizeSlc, OnlyTheBottomAndTopLayersAreCapped)
{
    auto slc = stack(4, square(2.5f, 9.5f));
    auto item = std::make_shared<PackItem>();
    ASSERT_TRUE(Voxelizer::voxelizeMesh(slc, Matrix4::identity, AABB(Vector3::zero, Vector3(12, 12, 4)), 1.0f, item,
                                        true));
    // The capped slabs are full 8 x 8 squares of 64 cells, while the two between hold only the
    // outline, 28 cells each.
    EXPECT_EQ(countSlab(*item, 0), 64);
    EXPECT_EQ(countSlab(*item, 3), 64);
    for (int z : {1, 2}) {
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                EXPECT_EQ(vtest::cell(*item, x, y, z), onRing(x, y, 2, 9)) << x << "," << y << "," << z;
            }
        }
    }
    // Walls and caps close the box, so the fill makes it solid.
    ASSERT_TRUE(item->fillInner(false));
    // The fill adds the 6 * 6 = 36 inner cells of both middle slabs: 64 + 28 + 28 + 64 + 72 = 256.
    EXPECT_EQ(item->bitCount, 4 * 64);
}

TEST(VoxelizeSlc, MatrixMovesTheContoursIntoTheBox)
{
    // Shifted by 6, the square becomes 2.5 .. 9.5 and covers cells 2 .. 9. The layer's z of 0.5
    // becomes 1.5, so slab 1 is filled and slab 0 must stay empty.
    auto slc = stack(1, square(-3.5f, 3.5f));
    Matrix4 m = Matrix4::identity;
    m[0][3] = 6.0f;
    m[1][3] = 6.0f;
    m[2][3] = 1.0f;
    auto moved = std::make_shared<PackItem>();
    ASSERT_TRUE(Voxelizer::voxelizeMesh(slc, m, AABB(Vector3::zero, Vector3(12, 12, 3)), 1.0f, moved, true));
    EXPECT_EQ(countSlab(*moved, 0), 0);
    EXPECT_EQ(countSlab(*moved, 1), 64);
    EXPECT_TRUE(vtest::cell(*moved, 2, 2, 1));
    EXPECT_TRUE(vtest::cell(*moved, 9, 9, 1));
}

TEST(VoxelizeSlc, SupportsGoIntoTheSameGrid)
{
    auto slc = stack(1, square(2.5f, 9.5f));
    auto support = std::make_shared<zrmesh::Mesh>();
    // The support lies at z = 2.5, in slab 2, apart from the contour in slab 0. Its long edge runs
    // along x + y = 1.8, short of the corner (1, 1), so it touches cells (0, 0), (1, 0) and (0, 1)
    // but not (1, 1): three in all.
    support->m_vertices = {Vector3(0.2f, 0.2f, 2.5f), Vector3(1.6f, 0.2f, 2.5f), Vector3(0.2f, 1.6f, 2.5f)};
    support->m_indices = {0, 1, 2};
    auto item = std::make_shared<PackItem>();
    ASSERT_TRUE(Voxelizer::voxelizeMesh(slc, Matrix4::identity, support, Matrix4::identity,
                                        AABB(Vector3::zero, Vector3(12, 12, 3)), 1.0f, item, true));
    EXPECT_EQ(countSlab(*item, 0), 64);
    EXPECT_EQ(countSlab(*item, 2), 3);
    EXPECT_TRUE(vtest::cell(*item, 0, 0, 2));
}

TEST(VoxelizeSlc, ForceStopFailsQuietlyOnceAndClears)
{
    auto slc = stack(2, square(2.5f, 9.5f));
    auto item = std::make_shared<PackItem>();
    const AABB box(Vector3::zero, Vector3(12, 12, 2));
    // Requested before capturing starts, since isForceStop prints a line of its own. The empty
    // output then speaks for the contour run alone, which stops without a message, unlike the mesh
    // run.
    Voxelizer::isForceStop(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Voxelizer::voxelizeMesh(slc, Matrix4::identity, box, 1.0f, item, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(Voxelizer::voxelizeMesh(slc, Matrix4::identity, box, 1.0f, item, true));

    // A stop taken by the contours fails the two-input form too (it used to
    // report the missing second pass as success).
    auto support = std::make_shared<zrmesh::Mesh>();
    support->m_vertices = {Vector3(1, 1, 1), Vector3(2, 1, 1), Vector3(1, 2, 1)};
    support->m_indices = {0, 1, 2};
    // The request is consumed by the earlier failure, so it has to be made again for the two-input
    // form. The contours come first and take it; the call as a whole must then fail, and the
    // repeat must succeed.
    Voxelizer::isForceStop(true);
    EXPECT_FALSE(Voxelizer::voxelizeMesh(slc, Matrix4::identity, support, Matrix4::identity, box, 1.0f, item, true));
    EXPECT_TRUE(Voxelizer::voxelizeMesh(slc, Matrix4::identity, support, Matrix4::identity, box, 1.0f, item, true));
}

TEST(VoxelizeSlc, OddCrossingsAreReportedAndFilledPairwise)
{
    // An open polyline crosses each scanline once.
    auto slc = stack(1, zrmesh::slc_contour_t{Vector2(1.5f, 1.5f), Vector2(6.5f, 9.5f)});
    auto item = std::make_shared<PackItem>();
    testing::internal::CaptureStdout();
    // An odd number of crossings is reported but is not an error of the run: the call still
    // returns true and leaves cells in the grid.
    ASSERT_TRUE(Voxelizer::voxelizeMesh(slc, Matrix4::identity, AABB(Vector3::zero, Vector3(12, 12, 1)), 1.0f, item,
                                        true));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("points size error: 1\n"), std::string::npos);
    EXPECT_GT(vtest::countSet(*item), 0);
}

TEST(VoxelizeSlc, ContoursBeyondTheBoxStayInTheGrid)
{
    // A box that does not hold the contours, and broken points: the cells
    // written are clamped, nothing crashes.
    auto slc = stack(2, square(-50.0f, 80.0f));
    // Converting NaN or infinity to an integer is undefined in C++, so such points have to be
    // handled before they become cell indices. They go into layer 0, which is also capped, so both
    // the outline and the cap fill meet them.
    slc->layers[0].push_back({Vector2(NAN, 1.0f), Vector2(3.0f, INFINITY), Vector2(1.0f, 1.0f)});
    auto item = std::make_shared<PackItem>();
    ASSERT_TRUE(Voxelizer::voxelizeMesh(slc, Matrix4::identity, AABB(Vector3::zero, Vector3(6, 6, 2)), 1.0f, item,
                                        true));
    // 72 is the whole grid, 6 * 6 * 2.
    EXPECT_LE(vtest::countSet(*item), 72);
    // Contour data without layers is valid input and gives an empty grid, whereas a null pointer,
    // tested last, is a failure. The item is reused, so a count of 0 also means that no cells of
    // the previous run remain.
    auto none = std::make_shared<zrmesh::slc_data_t>();
    EXPECT_TRUE(Voxelizer::voxelizeMesh(none, Matrix4::identity, AABB(Vector3::zero, Vector3(6, 6, 2)), 1.0f, item,
                                        true));
    EXPECT_EQ(vtest::countSet(*item), 0);
    EXPECT_FALSE(Voxelizer::voxelizeMesh(std::shared_ptr<zrmesh::slc_data_t>(), Matrix4::identity,
                                         AABB(Vector3::zero, Vector3(6, 6, 2)), 1.0f, item, true));
}
