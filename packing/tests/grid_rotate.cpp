// Quarter turns of grids and items.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "packing3D/PackItem.h"
#include "voxel_fixtures.h"

using packing3D::PackItem;
using packing3D::Voxel;

namespace {

const Voxel::ROT_AXIS AXES[] = {Voxel::ROT_X, Voxel::ROT_Y, Voxel::ROT_Z};

// The three sizes differ, so a turn that swaps the wrong pair shows up in them. The free degrees
// are filled in before any turn so that the tests can follow them along with the cells.
std::shared_ptr<PackItem> gridWithDegrees(unsigned seed)
{
    auto g = vtest::randomGrid(5, 7, 3, 0.35, seed);
    g->getFreeDegree();
    return g;
}

} // namespace

TEST(GridRotate, FullTurnsGiveTheGridBack)
{
    struct Turn {
        int angle;
        int times;
    };
    // Four turns of 270 make 1080 degrees, three full circles; the other two rows make one circle
    // each.
    const Turn turns[] = {{90, 4}, {180, 2}, {270, 4}};
    for (Voxel::ROT_AXIS axis : AXES) {
        for (const Turn& t : turns) {
            auto g = gridWithDegrees(21);
            const std::vector<uint32_t> bits = g->bits;
            const std::vector<uint8_t> degrees = g->freeDegree;
            for (int k = 0; k < t.times; ++k) {
                // The call names Voxel to reach the turn that takes just an axis and an angle; the
                // rotate of PackItem also wants the container's size and may refuse.
                g->Voxel::rotate(axis, t.angle);
            }
            EXPECT_EQ(g->bits, bits) << "axis " << axis << " angle " << t.angle;
            EXPECT_EQ(g->freeDegree, degrees) << "axis " << axis << " angle " << t.angle;
            EXPECT_EQ(g->sizeX, 5);
            EXPECT_EQ(g->sizeY, 7);
            EXPECT_EQ(g->sizeZ, 3);
        }
    }
}

// Each turn moves every cell (with its free degree) where its rotation
// matrix takes the cell's centre about the grid's centre.
TEST(GridRotate, TurnsMoveCellsAsTheirMatrixSays)
{
    for (Voxel::ROT_AXIS axis : AXES) {
        for (int angle : {90, 180, 270}) {
            auto before = gridWithDegrees(40 + unsigned(angle) + unsigned(axis));
            // The turn works in place, so it is made on a copy and the unturned grid stays for
            // comparison.
            auto g = std::make_shared<PackItem>(*before);
            g->Voxel::rotate(axis, angle);
            const zrmesh::Matrix4& m = g->rotMatrix;
            ASSERT_NE(m, zrmesh::Matrix4::identity);
            const zrmesh::Vector3 oldHalf(before->sizeX * 0.5f, before->sizeY * 0.5f, before->sizeZ * 0.5f);
            const zrmesh::Vector3 newHalf(g->sizeX * 0.5f, g->sizeY * 0.5f, g->sizeZ * 0.5f);
            // A turn can send an axis to its negative side, hence the absolute values below. About
            // Z by 90 the size (5, 7, 3) becomes (-7, 5, 3), a grid of 7 x 5 x 3.
            const zrmesh::Vector3 turnedSize = m * zrmesh::Vector3(float(before->sizeX), float(before->sizeY),
                                                                   float(before->sizeZ));
            EXPECT_EQ(std::fabs(turnedSize.x), float(g->sizeX));
            EXPECT_EQ(std::fabs(turnedSize.y), float(g->sizeY));
            EXPECT_EQ(std::fabs(turnedSize.z), float(g->sizeZ));
            EXPECT_EQ(vtest::countSet(*g), vtest::countSet(*before));
            for (int z = 0; z < before->sizeZ; ++z) {
                for (int y = 0; y < before->sizeY; ++y) {
                    for (int x = 0; x < before->sizeX; ++x) {
                        // Cell centres are turned about the old centre and moved to the new one,
                        // as the grid's sizes may have swapped. About Z by 90, cell (1, 2, 0) lies
                        // at (-1, -1, -1) from the centre, turns to (1, -1, -1) and lands at (4.5,
                        // 1.5, 0.5), which is cell (4, 1, 0).
                        const zrmesh::Vector3 c =
                            m * (zrmesh::Vector3(x + 0.5f, y + 0.5f, z + 0.5f) - oldHalf) + newHalf;
                        const int nx = int(std::floor(c.x)), ny = int(std::floor(c.y)), nz = int(std::floor(c.z));
                        ASSERT_EQ(vtest::cell(*g, nx, ny, nz), vtest::cell(*before, x, y, z));
                        ASSERT_EQ(g->freeDegree[size_t(g->indexOf(nx, ny, nz))],
                                  before->freeDegree[size_t(before->indexOf(x, y, z))]);
                    }
                }
            }
        }
    }
}

TEST(GridRotate, OtherAnglesOnlyResetTheMatrix)
{
    auto g = gridWithDegrees(3);
    // A real turn comes first so that the matrix has something to lose; it also makes sizeX 7,
    // which the angles below must leave alone.
    g->Voxel::rotate(Voxel::ROT_Z, 90);
    ASSERT_NE(g->rotMatrix, zrmesh::Matrix4::identity);
    const std::vector<uint32_t> bits = g->bits;
    // Even -90 and 360 are not reduced to a known angle: they turn nothing and leave the identity.
    for (int angle : {45, 0, 360, -90}) {
        g->Voxel::rotate(Voxel::ROT_X, angle);
        EXPECT_EQ(g->rotMatrix, zrmesh::Matrix4::identity);
        EXPECT_EQ(g->bits, bits);
        EXPECT_EQ(g->sizeX, 7);
    }
}

TEST(GridRotate, ItemRefusesAQuarterTurnThatDoesNotFit)
{
    PackItem item;
    ASSERT_TRUE(item.init(10, 20, 5, 1.0f));
    vtest::set(item, 1, 2, 3);
    item.getFreeDegree2();
    const std::vector<uint32_t> bits = item.bits;
    // Turned by 90 or 270 the item would be 20 cells long in x. A container of 20 refuses it and
    // one of 21 takes it further down, so the turned size must stay below the container's.
    EXPECT_FALSE(item.rotate(Voxel::ROT_Z, 90, 20, 30, 10));
    EXPECT_FALSE(item.rotate(Voxel::ROT_Z, 270, 20, 30, 10));
    EXPECT_EQ(item.bits, bits);
    EXPECT_EQ(item.sizeX, 10);
    EXPECT_EQ(item.sizeY, 20);
    // A refused turn must leave no trace, neither in the cells nor in the recorded angle and total
    // matrix.
    EXPECT_EQ(item.rotAngle, 0);
    EXPECT_EQ(item.totalRotMatrix, zrmesh::Matrix4::identity);

    // A half turn keeps the sizes, so it goes through even with a container of 1 x 1 x 1. Cell (1,
    // 2, 3) moves to (8, 17, 3).
    EXPECT_TRUE(item.rotate(Voxel::ROT_Z, 180, 1, 1, 1));
    EXPECT_EQ(item.rotAngle, 180);
    EXPECT_EQ(item.rotAxis, int(Voxel::ROT_Z));
    EXPECT_TRUE(vtest::cell(item, 10 - 1 - 1, 20 - 1 - 2, 3));
    EXPECT_TRUE(item.rotate(Voxel::ROT_Z, 90, 21, 30, 10));
    EXPECT_EQ(item.sizeX, 20);
    EXPECT_EQ(item.sizeY, 10);
}

TEST(GridRotate, ItemGathersItsTurnsAndTurnsItsHoleDirection)
{
    PackItem item;
    ASSERT_TRUE(item.init(4, 5, 6, 1.0f));
    item.getFreeDegree2();
    // Set by hand, as the grid is empty and has no hole of its own.
    item.blindHoleDir = zrmesh::Vector3::unitZ;
    ASSERT_TRUE(item.rotate(Voxel::ROT_X, 90, 100, 100, 100));
    const zrmesh::Matrix4 first = item.rotMatrix;
    ASSERT_TRUE(item.rotate(Voxel::ROT_Z, 90, 100, 100, 100));
    // The newest turn is multiplied on the left, so a vector goes through the first turn and then
    // the second. The other order would give a different matrix for turns about X and Z.
    EXPECT_EQ(item.totalRotMatrix, item.rotMatrix * first);
    // +Z turned about X by 90 is -Y, then about Z by 90 is +X.
    EXPECT_NEAR(item.blindHoleDir.x, 1.0f, 1e-6f);
    EXPECT_NEAR(item.blindHoleDir.y, 0.0f, 1e-6f);
    EXPECT_NEAR(item.blindHoleDir.z, 0.0f, 1e-6f);
    // A 45 degree request is recorded but turns nothing.
    ASSERT_TRUE(item.rotate(Voxel::ROT_Y, 45, 1, 1, 1));
    EXPECT_EQ(item.rotAngle, 45);
    EXPECT_EQ(item.rotMatrix, zrmesh::Matrix4::identity);
}

TEST(GridRotate, ItemFlagsReadBackAsSet)
{
    PackItem item;
    EXPECT_TRUE(item.isEnableRotX() && item.isEnableRotY() && item.isEnableRotZ());
    item.enableRotX(false);
    // Y is switched off through the field and the others through their methods; isEnableRotY has
    // to see both ways alike.
    item.rotEnableY = 0;
    item.enableRotZ(true);
    EXPECT_FALSE(item.isEnableRotX());
    EXPECT_FALSE(item.isEnableRotY());
    EXPECT_TRUE(item.isEnableRotZ());
    EXPECT_EQ(item.material, 1);
    EXPECT_FALSE(item.isFixed);
}
