// The border of the arc bores' faces and the regions that close it.
#include <gtest/gtest.h>

#include "holes_fixtures.h"
#include "zrmesh/MeshHole.h"
#include "zrmesh/Simple3DObject.h"

using zrmesh::MeshHole;
using zrmesh::Vector3;
using zrtest::Part;
using zrtest::PlateMesh;

namespace {

TEST(HolesBorder, EmptySetHasNoBorder)
{
    PlateMesh plate(3, 10.0f, 5.0f, {});
    zrtest::PreparedHole p(*plate.mesh);
    p.hole.fillHole();
    EXPECT_TRUE(p.hole.borderLines.empty());
    EXPECT_TRUE(p.hole.borderLoops.empty());
    EXPECT_TRUE(p.hole.linkHoleFaces.empty());
}

TEST(HolesBorder, BlindBoreFloorJoinsItsWall)
{
    zrtest::BoreSpec b;
    b.cellX = b.cellY = 4;
    b.depth = 3.0f;
    PlateMesh plate(9, 10.0f, 5.0f, {b});
    zrtest::PreparedHole p(*plate.mesh);
    const std::set<int32_t> wall = plate.faces(Part::Wall);
    p.hole.linkHoleFaces = wall;
    p.hole.fillHole();
    // The mouth and the floor's edge, each walked along the border.
    ASSERT_EQ(p.hole.borderLoops.size(), 2u);
    for (const auto& loop : p.hole.borderLoops) {
        EXPECT_EQ(loop.size(), 32u);
    }
    std::set<int32_t> expected = wall;
    for (int32_t f : plate.faces(Part::Floor)) {
        expected.insert(f);
    }
    // Beyond the mouth the region spreads wider than the rim: not closed.
    EXPECT_EQ(p.hole.linkHoleFaces, expected);
}

TEST(HolesBorder, OneFaceBeyondTheLoopIsTakenAtOnce)
{
    std::vector<Vector3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<uint32_t> tetra = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    std::set<int32_t> faces;
    Vector3 axis;
    MeshHole hole(v, tetra, faces, axis);
    ASSERT_TRUE(hole.calcLines());
    hole.linkHoleFaces = {1, 2, 3};
    hole.fillHole();
    EXPECT_EQ(hole.linkHoleFaces, (std::set<int32_t>{0, 1, 2, 3}));
}

TEST(HolesBorder, RegionClosingAfterManyRingsIsStillTaken)
{
    // The upper half of a sphere: below the equator every ring is narrower
    // than the first, so the lower half closes after some 16 rings.
    auto sphere = zrmesh::Simple3DObject::makeSphere(5.0f, 16, 16);
    zrtest::PreparedHole p(*sphere);
    for (int32_t f = 0; f < static_cast<int32_t>(sphere->faceCount()); ++f) {
        bool upper = true;
        for (int c = 0; c < 3; ++c) {
            upper = upper && sphere->m_vertices[sphere->m_indices[static_cast<size_t>(f) * 3 + c]].z > -1e-4f;
        }
        if (upper) {
            p.hole.linkHoleFaces.insert(f);
        }
    }
    ASSERT_EQ(p.hole.linkHoleFaces.size(), sphere->faceCount() / 2);
    p.hole.fillHole();
    EXPECT_EQ(p.hole.linkHoleFaces.size(), sphere->faceCount());
}

TEST(HolesBorder, BorderVertexOfDegreeFourTakesTheSmallerFan)
{
    // Top faces round the grid vertex (2, 2) of a plain plate, counter-
    // clockwise from +X: the cells' triangles are 4c (lower) and 4c + 1.
    PlateMesh plate(4, 10.0f, 5.0f, {});
    auto top = [](int i, int j, int t) { return (j * 4 + i) * 4 + t; };
    const int32_t fan[6] = {top(2, 2, 0), top(2, 2, 1), top(1, 2, 0), top(1, 1, 1), top(1, 1, 0), top(2, 1, 1)};
    zrtest::PreparedHole p(*plate.mesh);
    // Two faces that touch at the vertex only.
    p.hole.linkHoleFaces = {fan[0], fan[2]};
    p.hole.findBorders(p.hole.linkHoleFaces);
    p.hole.prepareMap();
    const int32_t centre = 2 * 5 + 2;
    EXPECT_EQ(p.hole.borderPtToLineMap.at(centre).size(), 4u);
    ASSERT_TRUE(p.hole.remove2MoreDegreeV());
    EXPECT_EQ(p.hole.linkHoleFaces, (std::set<int32_t>{fan[0], fan[1], fan[2]}));
    for (const auto& entry : p.hole.borderPtToLineMap) {
        EXPECT_EQ(entry.second.size(), 2u);
    }
    p.hole.findBorderLoop();
    ASSERT_EQ(p.hole.borderLoops.size(), 1u);
    EXPECT_EQ(p.hole.borderLoops[0].size(), 5u);
}

TEST(HolesBorder, WaveRunningRoundARingGivesUp)
{
    // A strip of eight triangles closed into a ring, all its corners at one
    // point, and four dead-end faces so that the loop (b0, a1, w) has a face
    // on each side of every edge. The growth from the strip can only run
    // one way round it and would come back for ever.
    const uint32_t b0 = 1, a1 = 2, w = 8;
    auto a = [](uint32_t i) { return (2 * i) % 8; };
    auto b = [](uint32_t i) { return (2 * i + 1) % 8; };
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < 4; ++i) {
        indices.insert(indices.end(), {a(i), b(i), a(i + 1), b(i), b(i + 1), a(i + 1)});
    }
    indices.insert(indices.end(), {w, b0, 9, b0, w, 10, a1, w, 11, w, a1, 12});
    std::vector<Vector3> vertices(13);
    std::set<int32_t> faces;
    Vector3 axis;
    MeshHole hole(vertices, indices, faces, axis);
    hole.faceNormals.assign(hole.faceCount, Vector3());
    hole.edgeFaceMap.build(indices, hole.faceCount, 13);
    hole.borderLoops = {{b0, a1, w}};
    hole.fillHole_impl();
    EXPECT_TRUE(hole.linkHoleFaces.empty());
}

} // namespace
