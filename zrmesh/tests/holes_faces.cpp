// Face growth along an axis and by smoothness, and the face-set helpers.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestMeshes.h"
#include "holes_fixtures.h"
#include "zrmesh/MeshHole.h"
#include "zrmesh/Simple3DObject.h"

using zrmesh::MeshHole;
using zrmesh::Vector3;
using zrtest::Part;
using zrtest::PlateMesh;

namespace {

MeshHole::Axis axisAt(Vector3 center, Vector3 dir)
{
    MeshHole::Axis a;
    a.center = center;
    a.dir = dir;
    return a;
}

std::set<int32_t> unite(const std::set<int32_t>& a, const std::set<int32_t>& b)
{
    std::set<int32_t> out(a);
    out.insert(b.begin(), b.end());
    return out;
}

PlateMesh chamferedBore()
{
    zrtest::BoreSpec b;
    b.cellX = b.cellY = 4;
    b.depth = 3.0f;
    b.chamfer = 0.5f;
    return PlateMesh(9, 10.0f, 5.0f, {b});
}

TEST(HolesFaces, AxisGrowthTakesWallAndFloorButNoChamfer)
{
    PlateMesh plate = chamferedBore();
    zrtest::PreparedHole p(*plate.mesh);
    const std::set<int32_t> wall = plate.faces(Part::Wall);
    std::set<int32_t> result{*wall.begin()};
    p.hole.extendFaces(axisAt({45, 45, 5}, {0, 0, 1}), {}, {*wall.begin()}, result);
    EXPECT_EQ(result, unite(wall, plate.faces(Part::Floor)));
}

TEST(HolesFaces, AxisGrowthStopsAtTheOutsideOfATube)
{
    // Fine enough that every outer wall face looks within 8.1 degrees of
    // straight away from the axis.
    auto tube = zrmesh::Simple3DObject::makeDisk(1.0f, 1.5f, 2.0f, 96);
    zrtest::PreparedHole p(*tube);
    // Bands of 192 faces: bottom, outer wall, top, inner wall.
    auto band = [](int32_t k) {
        std::set<int32_t> out;
        for (int32_t f = 192 * k; f < 192 * (k + 1); ++f) {
            out.insert(f);
        }
        return out;
    };
    std::set<int32_t> result = band(2);
    p.hole.extendFaces(axisAt({0, 0, 0}, {0, 0, 1}), {}, band(2), result);
    EXPECT_EQ(result, unite(unite(band(0), band(2)), band(3)));
}

TEST(HolesFaces, BarrierHoldsOnlyTheFirstRing)
{
    // On the flat top of a plain plate: the barrier is the seed's partner
    // in its cell, reached again round the corner a few rings later.
    PlateMesh plate(5, 10.0f, 5.0f, {});
    zrtest::PreparedHole p(*plate.mesh);
    const int32_t seed = 4 * 12, partner = seed + 1; // top faces of cell (2, 2)
    std::set<int32_t> result{seed};
    p.hole.extendFaces(axisAt({25, 25, 5}, {0, 0, 1}), {partner}, {seed}, result);
    EXPECT_EQ(result.count(partner), 1u);
    std::set<int32_t> all = unite(plate.faces(Part::Top), plate.faces(Part::Bottom));
    // The sides are parallel to the axis too; only those facing straight
    // away from it stay out.
    for (int32_t f : result) {
        EXPECT_TRUE(all.count(f) || plate.parts[static_cast<size_t>(f)] == Part::Side);
    }
    EXPECT_TRUE(std::includes(result.begin(), result.end(), all.begin(), all.end()));
}

TEST(HolesFaces, SmoothGrowthCoversAFlatTopAndStopsAtItsEdge)
{
    // The seed only joins when a later ring comes back to it, which a
    // growth over a plain surface never does.
    PlateMesh plate(5, 10.0f, 5.0f, {});
    zrtest::PreparedHole p(*plate.mesh);
    std::set<int32_t> result;
    p.hole.selectFaceByContinuity(0, result, 0.99f);
    std::set<int32_t> top = plate.faces(Part::Top);
    top.erase(0);
    EXPECT_EQ(result, top);

    auto cube = zrtest::makeCube(1.0f);
    zrtest::PreparedHole c(*cube);
    result.clear();
    c.hole.selectFaceByContinuity(0, result, 0.99f);
    EXPECT_EQ(result, (std::set<int32_t>{1}));
    result.clear();
    c.hole.selectFaceByContinuity(0, result, -2.0f);
    EXPECT_EQ(result.size(), 11u);
    EXPECT_EQ(result.count(0), 0u);
}

TEST(HolesFaces, FacesLookingAwayFromAnAxis)
{
    zrtest::BoreSpec peg;
    peg.cellX = peg.cellY = 1;
    peg.pegHeight = 3.0f;
    zrtest::BoreSpec bore;
    bore.cellX = 0;
    bore.cellY = 1;
    bore.depth = 2.0f;
    PlateMesh plate(3, 10.0f, 5.0f, {peg, bore});
    zrtest::PreparedHole p(*plate.mesh);
    for (int32_t f : plate.faces(Part::PegWall)) {
        EXPECT_TRUE(p.hole.isOutCylinderFace({15, 15, 0}, {0, 0, 1}, f, 0.5f)) << f;
    }
    for (int32_t f : plate.faces(Part::Wall)) {
        EXPECT_FALSE(p.hole.isOutCylinderFace({5, 15, 0}, {0, 0, 1}, f, 0.5f)) << f;
    }
}

TEST(HolesFaces, SubMeshExtentAndArea)
{
    std::vector<Vector3> vertices(10);
    for (size_t v = 0; v < vertices.size(); ++v) {
        vertices[v] = Vector3(static_cast<float>(v), 0.0f, 0.0f);
    }
    vertices[3] = Vector3(0, 0, 0);
    vertices[1] = Vector3(1, 0, 0);
    vertices[7] = Vector3(0, 2, 0);
    std::vector<uint32_t> indices = {0, 1, 2, 0, 1, 2, 3, 1, 7, 0, 1, 2, 0, 1, 2, 7, 3, 9};
    std::set<int32_t> none;
    Vector3 axis;
    MeshHole hole(vertices, indices, none, axis);

    std::vector<Vector3> subVertices;
    std::vector<int32_t> subIndices;
    hole.mapToSubMesh({2, 5}, subVertices, subIndices);
    EXPECT_EQ(subVertices, (std::vector<Vector3>{vertices[1], vertices[3], vertices[7], vertices[9]}));
    EXPECT_EQ(subIndices, (std::vector<int32_t>{1, 0, 2, 2, 1, 3}));

    zrtest::expectNear(hole.boundingBoxSize({2}), Vector3(1, 2, 0), 0.0f);
    zrtest::expectNear(hole.boundingBoxSize({}), Vector3(0, 0, 0), 0.0f);
    // Twice the area of the right triangle of legs 1 and 2, seen along Z.
    EXPECT_NEAR(hole.getProjectArea({2}, {0, 0, 1}), 2.0f, 1e-6f);
    EXPECT_NEAR(hole.getProjectArea({2}, {1, 0, 0}), 0.0f, 1e-6f);
}

TEST(HolesFaces, LoopEdgeWithoutAFaceIsAMissingKey)
{
    auto cube = zrtest::makeCube(1.0f);
    zrtest::PreparedHole p(*cube);
    // 0 and 7 are opposite corners: no edge between them.
    p.hole.loops = {{0, 1, 7}};
    p.hole.loopAxes = {axisAt({0, 0, 0}, {0, 0, 1})};
    p.hole.axisLoopIds = {0};
    EXPECT_THROW(p.hole.findHoleFaces(), MeshHole::MissingKey);
}

} // namespace
