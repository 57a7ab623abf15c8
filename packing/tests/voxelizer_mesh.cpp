// Surface voxelization of triangle meshes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "packing3D/PackItem.h"
#include "packing3D/Voxelizer.h"
#include "voxel_fixtures.h"
#include "zrmesh/Simple3DObject.h"

using packing3D::PackItem;
using packing3D::Voxelizer;
using zrmesh::AABB;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// The box is updated here because tests hand m_boundingBox straight to the voxelizer as the grid's
// box. Indices are taken as given, which lets a test build faces that name vertices the mesh does
// not have.
std::shared_ptr<zrmesh::Mesh> meshOf(const std::vector<Vector3>& vertices, const std::vector<uint32_t>& indices)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("test");
    mesh->m_vertices = vertices;
    mesh->m_indices = indices;
    mesh->updateBoundingBox();
    return mesh;
}

// Separating-axis test of a triangle against the box centre c, half size
// h, in double precision.
bool triangleTouchesBox(const Vector3& a, const Vector3& b, const Vector3& c, const double centre[3], double h)
{
    // Corners are taken relative to the box centre, so the box projects onto any axis as the
    // symmetric interval [-r, r].
    const double v[3][3] = {{a.x - centre[0], a.y - centre[1], a.z - centre[2]},
                            {b.x - centre[0], b.y - centre[1], b.z - centre[2]},
                            {c.x - centre[0], c.y - centre[1], c.z - centre[2]}};
    auto separated = [&](const double axis[3]) {
        double lo = 1e300, hi = -1e300;
        for (const auto& p : v) {
            const double d = p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2];
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        // The half-width of the box's projection: for axis (1, 0, 0) it is h, for (0, 1, -2) it is
        // 3h. The axis need not be a unit vector, since the corner projections scale by the same
        // factor.
        const double r = h * (std::fabs(axis[0]) + std::fabs(axis[1]) + std::fabs(axis[2]));
        // The strict comparisons count mere contact as touching. An edge parallel to a box axis
        // gives a zero cross product, for which lo, hi and r are all 0, so that axis separates
        // nothing and cannot cause a false miss.
        return lo > r || hi < -r;
    };
    double e[3][3];
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            e[k][i] = v[(k + 1) % 3][i] - v[k][i];
        }
    }
    // Thirteen axes decide the question: the three box normals, the nine cross products of a box
    // axis with a triangle edge, and last the triangle's own normal. One separating axis is enough
    // to return false; only when all fail do the two shapes touch.
    for (int i = 0; i < 3; ++i) {
        double box[3] = {0, 0, 0};
        box[i] = 1;
        if (separated(box)) {
            return false;
        }
        for (const auto& edge : e) {
            const double axis[3] = {box[1] * edge[2] - box[2] * edge[1], box[2] * edge[0] - box[0] * edge[2],
                                    box[0] * edge[1] - box[1] * edge[0]};
            if (separated(axis)) {
                return false;
            }
        }
    }
    const double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                         e[0][0] * e[1][1] - e[0][1] * e[1][0]};
    return !separated(n);
}

// Runs the single-mesh form into a fresh item. It uses EXPECT rather than ASSERT because gtest's
// ASSERT macros need a function returning void, so after a failure the caller still receives the
// item.
std::shared_ptr<PackItem> voxelize(const std::shared_ptr<zrmesh::Mesh>& mesh, const AABB& box, float size,
                                   const Matrix4& m = Matrix4::identity)
{
    auto item = std::make_shared<PackItem>();
    EXPECT_TRUE(Voxelizer::voxelizeMesh(mesh, m, box, size, item, true));
    return item;
}

} // namespace

TEST(VoxelizeMesh, CubeGivesItsShellThenFillsSolid)
{
    auto cube = zrmesh::Simple3DObject::makeCube(10.0f);
    auto item = voxelize(cube, cube->m_boundingBox, 1.0f);
    ASSERT_EQ(item->sizeX, 10);
    ASSERT_EQ(item->sizeY, 10);
    ASSERT_EQ(item->sizeZ, 10);
    EXPECT_EQ(item->boxSize, Vector3(10.0f, 10.0f, 10.0f));
    for (int z = 0; z < 10; ++z) {
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                // The cube fills its box exactly, so its upper faces lie on the plane at 10 cells
                // and must land in cell 9, not in a cell 10 that does not exist. The shell has
                // 1000 - 8 * 8 * 8 = 488 cells, and the fill below has to add the other 512.
                const bool face = x == 0 || x == 9 || y == 0 || y == 9 || z == 0 || z == 9;
                ASSERT_EQ(vtest::cell(*item, x, y, z), face) << x << "," << y << "," << z;
            }
        }
    }
    ASSERT_TRUE(item->fillInner(false));
    EXPECT_EQ(item->bitCount, 1000);
}

TEST(VoxelizeMesh, GridSizesRoundUpAndNeverVanish)
{
    struct Case {
        Vector3 size;
        float voxel;
        int x, y, z;
    };
    // The expected size per axis is the box length over the voxel size, rounded up, and at least
    // 1: 10.01 / 1 gives 11, 3 / 0.5 gives 6, and a length of 0 gives 1.
    const Case cases[] = {
        {Vector3(10.0f, 10.0f, 10.0f), 1.0f, 10, 10, 10},
        {Vector3(10.01f, 10.0f, 4.0f), 1.0f, 11, 10, 4},
        {Vector3(5.0f, 5.0f, 0.0f), 1.0f, 5, 5, 1},  // a flat mesh
        {Vector3(0.0f, 0.0f, 0.0f), 0.3f, 1, 1, 1},
        {Vector3(3.0f, 0.0f, 2.0f), 0.5f, 6, 1, 4},
    };
    for (const Case& c : cases) {
        auto cube = zrmesh::Simple3DObject::makeCube(1.0f);
        // The cube is only there to have triangles; the grid's size must follow from the box and
        // the voxel size alone.
        auto item = voxelize(cube, AABB(Vector3::zero, c.size), c.voxel);
        EXPECT_EQ(item->sizeX, c.x);
        EXPECT_EQ(item->sizeY, c.y);
        EXPECT_EQ(item->sizeZ, c.z);
    }
}

// A flat mesh's box has no height; its cells must still lie in the grid
// (this ran past the words before every size was at least one).
TEST(VoxelizeMesh, FlatSquareFillsOneLayer)
{
    // All corners have z = 2, so the box's min and max z are equal and the grid is 8 x 8 x 1. The
    // two triangles cover each of its 64 cells, which leaves nothing for fillInner to add.
    auto square = meshOf({Vector3(0, 0, 2), Vector3(8, 0, 2), Vector3(8, 8, 2), Vector3(0, 8, 2)}, {0, 1, 2, 0, 2, 3});
    auto item = voxelize(square, square->m_boundingBox, 1.0f);
    ASSERT_EQ(item->sizeZ, 1);
    EXPECT_EQ(vtest::countSet(*item), 64);
    ASSERT_TRUE(item->fillInner(false));
    EXPECT_EQ(item->bitCount, 64);
}

TEST(VoxelizeMesh, TriangleInTheBottomPlaneSetsOnlySlabZero)
{
    auto tri = meshOf({Vector3(0.2f, 0.3f, 0), Vector3(4.7f, 1.1f, 0), Vector3(2.0f, 3.9f, 0)}, {0, 1, 2});
    auto item = voxelize(tri, AABB(Vector3::zero, Vector3(5, 5, 5)), 1.0f);
    int set = 0;
    // A slab holds 5 * 5 = 25 cells and slab 0 comes first in index order, so an index of 25 or
    // more means the triangle leaked upward from the plane z = 0.
    for (int64_t i = 0; i < item->cellCount(); ++i) {
        if (item->isSet(i)) {
            ++set;
            EXPECT_LT(i, 25) << "cell above slab 0";
        }
    }
    // Keeps an empty grid from passing the loop above. The triangle's area is about 7.4 cells, so
    // it needs at least 8 cells to cover it.
    EXPECT_GT(set, 5);
}

// Compares the voxelizer cell by cell with the brute-force separating-axis test, in both
// directions: no touched cell may be missing and no untouched one may be set. The box has an
// origin off zero and a voxel size that float cannot hold exactly, so offset and rounding mistakes
// show up.
TEST(VoxelizeMesh, SetCellsAreThoseTheTriangleTouches)
{
    const float voxel = 0.7f;
    const int n = 12;
    const AABB box(Vector3(-1.0f, 2.0f, 0.5f), Vector3(-1.0f + n * voxel, 2.0f + n * voxel, 0.5f + n * voxel));
    // A fixed seed repeats the same triangles on every run with a given standard library, so a
    // reported trial number can be reproduced.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    int touchedCells = 0;
    for (int trial = 0; trial < 150; ++trial) {
        // Large, small and partly outside triangles.
        const float spread = trial % 3 == 0 ? 6.0f : (trial % 3 == 1 ? 1.2f : 0.3f);
        // The offset reaches 0.6 * 8.4 = 5.04 per axis while the box extends only 4.2 from its
        // centre, so some triangles are centred outside the grid and must be clipped, not wrapped
        // or clamped into border cells.
        const Vector3 centre = box.getCenter() + Vector3(coord(rng), coord(rng), coord(rng)) * (n * voxel * 0.6f);
        std::vector<Vector3> v;
        for (int k = 0; k < 3; ++k) {
            v.push_back(centre + Vector3(coord(rng), coord(rng), coord(rng)) * spread);
        }
        auto item = voxelize(meshOf(v, {0, 1, 2}), box, voxel);
        for (int z = 0; z < n; ++z) {
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    const double c[3] = {box.min.x + (x + 0.5) * voxel, box.min.y + (y + 0.5) * voxel,
                                         box.min.z + (z + 0.5) * voxel};
                    // The reference runs with two half sizes around 0.35. A cell touched even when
                    // shrunk to 0.3499 must be set, one not touched even when grown to 0.3501 must
                    // be clear, and a cell between the two is not judged.
                    const bool set = vtest::cell(*item, x, y, z);
                    // Cells within float noise of touching may go either way.
                    if (triangleTouchesBox(v[0], v[1], v[2], c, 0.5 * voxel - 1e-4)) {
                        ASSERT_TRUE(set) << "trial " << trial << " misses " << x << "," << y << "," << z;
                        ++touchedCells;
                    } else if (!triangleTouchesBox(v[0], v[1], v[2], c, 0.5 * voxel + 1e-4)) {
                        ASSERT_FALSE(set) << "trial " << trial << " stray " << x << "," << y << "," << z;
                    }
                }
            }
        }
    }
    // Shows that the comparison had real work: if nearly all triangles missed the grid, the loops
    // would pass while proving little.
    EXPECT_GT(touchedCells, 1000);
}

TEST(VoxelizeMesh, MatrixCarriesTheMeshIntoTheBox)
{
    // The cube spans -2 .. 2 in x and y and 0 .. 4 in z, standing on z = 0.
    auto cube = zrmesh::Simple3DObject::makeCube(4.0f);
    Matrix4 move = Matrix4::identity;
    // The translation sits in the last column, indexed [row][3]. It takes the cube to 8 .. 12, -5
    // .. -1 and 1 .. 5, which is the box below.
    move[0][3] = 10.0f;
    move[1][3] = -3.0f;
    move[2][3] = 1.0f;
    const AABB placed(Vector3(8, -5, 1), Vector3(12, -1, 5));
    auto moved = voxelize(cube, placed, 0.5f, move);
    auto local = voxelize(cube, cube->m_boundingBox, 0.5f);
    // Mesh and box shift together, so the cells must match bit for bit. All coordinates here are
    // exact in float, so rounding cannot make the two runs differ.
    EXPECT_EQ(moved->bits, local->bits);
    // 4 / 0.5 gives 8 cells per side, and the shell is 512 - 216 = 296 cells.
    EXPECT_EQ(vtest::countSet(*moved), 8 * 8 * 8 - 6 * 6 * 6);
}

TEST(VoxelizeMesh, SecondMeshGoesIntoTheSameGrid)
{
    // The first triangle lies in slab 0 at z = 0.5. The second starts at z = 0 and its own matrix
    // lifts it to 3.5, in slab 3, so a mix-up of the two matrices would change the result.
    auto a = meshOf({Vector3(0, 0, 0.5f), Vector3(3, 0, 0.5f), Vector3(0, 3, 0.5f)}, {0, 1, 2});
    auto b = meshOf({Vector3(0, 0, 0), Vector3(3, 0, 0), Vector3(0, 3, 0)}, {0, 1, 2});
    Matrix4 up = Matrix4::identity;
    up[2][3] = 3.5f;
    const AABB box(Vector3::zero, Vector3(4, 4, 4));
    auto both = std::make_shared<PackItem>();
    ASSERT_TRUE(Voxelizer::voxelizeMesh(a, Matrix4::identity, b, up, box, 1.0f, both, true));
    auto first = voxelize(a, box, 1.0f);
    auto second = voxelize(b, box, 1.0f, up);
    // With the same box and voxel size the three grids have the same word layout, so the union of
    // cells is a plain OR of words.
    for (size_t w = 0; w < both->bits.size(); ++w) {
        EXPECT_EQ(both->bits[w], first->bits[w] | second->bits[w]);
    }
    EXPECT_TRUE(vtest::cell(*both, 0, 0, 0));
    EXPECT_TRUE(vtest::cell(*both, 0, 0, 3));
    // A second mesh without vertices adds nothing and fails nothing.
    auto none = std::make_shared<zrmesh::Mesh>();
    auto item = std::make_shared<PackItem>();
    ASSERT_TRUE(Voxelizer::voxelizeMesh(a, Matrix4::identity, none, up, box, 1.0f, item, true));
    EXPECT_EQ(item->bits, first->bits);
}

// The whole mesh goes through several threads; its parts alone through one.
TEST(VoxelizeMesh, LargeMeshGivesTheUnionOfItsParts)
{
    auto arch = vtest::makeArch(250, 160);
    // makeArch(250, 160) gives 2 * 250 * 160 + 2 * 160 = 80320 faces. The assertion keeps the mesh
    // above 65536 if the arch's parameters are ever changed.
    ASSERT_GT(arch->faceCount(), 65536u);
    const AABB box = arch->m_boundingBox;
    auto whole = voxelize(arch, box, 0.8f);
    std::vector<uint32_t> parts(whole->bits.size(), 0u);
    const size_t faces = arch->faceCount();
    // Splits the faces into eight parts of 10000 and a last one of 320.
    for (size_t begin = 0; begin < faces; begin += 10000) {
        const size_t end = std::min(faces, begin + 10000);
        // The copy keeps every vertex, so the original indices stay valid, and only the index list
        // is cut down, three entries per face. The box stays the whole arch's, or the parts' words
        // would not line up.
        auto part = std::make_shared<zrmesh::Mesh>(*arch);
        part->m_indices.assign(arch->m_indices.begin() + long(3 * begin), arch->m_indices.begin() + long(3 * end));
        auto item = voxelize(part, box, 0.8f);
        for (size_t w = 0; w < parts.size(); ++w) {
            parts[w] |= item->bits[w];
        }
    }
    // Exact equality also rules out cells lost when threads write to the same word.
    EXPECT_EQ(whole->bits, parts);
}

TEST(VoxelizeMesh, ForceStopFailsOneRunAndClears)
{
    auto cube = zrmesh::Simple3DObject::makeCube(2.0f);
    auto item = std::make_shared<PackItem>();
    // Capturing starts before the request because isForceStop itself prints a line; the second
    // message looked for comes from the stopped run.
    testing::internal::CaptureStdout();
    Voxelizer::isForceStop(true);
    EXPECT_FALSE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, cube->m_boundingBox, 1.0f, item, true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CPUVoxelize: Force stop----1\n"), std::string::npos);
    EXPECT_NE(out.find("CPU Force Stop------1\n"), std::string::npos);
    // Succeeds without a reset: the failed run has used up the request.
    EXPECT_TRUE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, cube->m_boundingBox, 1.0f, item, true));

    testing::internal::CaptureStdout();
    // Withdrawing a request before any run starts must leave the next run unaffected.
    Voxelizer::isForceStop(true);
    Voxelizer::isForceStop(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CPUVoxelize: Force stop----1\nCPUVoxelize: Force stop----0\n");
    EXPECT_TRUE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, cube->m_boundingBox, 1.0f, item, true));
}

TEST(VoxelizeMesh, ForceStopWaitsForAMeshWithTriangles)
{
    auto empty = std::make_shared<zrmesh::Mesh>();
    auto cube = zrmesh::Simple3DObject::makeCube(2.0f);
    auto item = std::make_shared<PackItem>();
    // The request is static state shared by all runs. The empty mesh succeeds without consuming
    // it, the cube takes it and fails, and the last run is normal again. A test that left it set
    // would fail the next one.
    Voxelizer::isForceStop(true);
    EXPECT_TRUE(Voxelizer::voxelizeMesh(empty, Matrix4::identity, cube->m_boundingBox, 1.0f, item, true));
    EXPECT_EQ(vtest::countSet(*item), 0);
    EXPECT_FALSE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, cube->m_boundingBox, 1.0f, item, true));
    EXPECT_TRUE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, cube->m_boundingBox, 1.0f, item, true));
}

TEST(VoxelizeMesh, UnusableInputFailsCleanly)
{
    auto cube = zrmesh::Simple3DObject::makeCube(2.0f);
    auto item = std::make_shared<PackItem>();
    const AABB box = cube->m_boundingBox;
    // The null pointer is typed because voxelizeMesh is overloaded for meshes and contour data,
    // and a bare nullptr would be ambiguous.
    EXPECT_FALSE(Voxelizer::voxelizeMesh(std::shared_ptr<zrmesh::Mesh>(), Matrix4::identity, box, 1.0f, item, true));
    EXPECT_FALSE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, box, 1.0f, nullptr, true));
    EXPECT_FALSE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, box, 0.0f, item, true));
    EXPECT_FALSE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, box, -1.0f, item, true));
    // NaN compares false with everything, so a test for size <= 0 alone would let it through.
    EXPECT_FALSE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, box, NAN, item, true));
    EXPECT_FALSE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, AABB::invalid, 1.0f, item, true));
    testing::internal::CaptureStdout();
    // 1e4 / 0.01 is a million cells per side, 1e18 in all, so the grid cannot be created and the
    // run must report that instead of going on.
    EXPECT_FALSE(Voxelizer::voxelizeMesh(cube, Matrix4::identity, AABB(Vector3::zero, Vector3(1e4f, 1e4f, 1e4f)),
                                         0.01f, item, true));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("voxel----init failed\n"), std::string::npos);
    // Faces naming missing vertices and non-finite corners cover nothing.
    auto bad = meshOf({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(NAN, 1, 0)}, {0, 1, 7, 0, 1, 2});
    // Index 7 does not exist among three vertices, and the second face has a NaN corner. Both
    // faces are skipped, yet the run counts as a success with an empty grid.
    EXPECT_TRUE(Voxelizer::voxelizeMesh(bad, Matrix4::identity, box, 1.0f, item, true));
    EXPECT_EQ(vtest::countSet(*item), 0);
}
