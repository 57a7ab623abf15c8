/*
 * Checks how a stored support, a polyline listed from its contact at the top down to its foot, is
 * cut into pieces that each pair a unit mesh with a placement matrix. The helpers build the
 * polyline and run it through getSupportMeshInfo. The tests then compare the piece types in order,
 * and check where the matrices send z = 0 and z = 1 of the unit meshes. One test calls
 * makeTransformMatrix directly, for placements that are easier to reach without a support around
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SupportGeneratorImpl.h"
#include "SupportMesh.h"
#include "support/SupportGenerator.h"

using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {

// Points go from the top down. onModel matters together with hasBottom: the foot is then expected
// as a MESH_BOTTOM_TIP instead of a MESH_BASE.
SupportData stored(std::vector<Vector3> points, bool hasTop, bool hasBottom, bool onModel = false)
{
    SupportData d;
    d.points = std::move(points);
    d.hasTop = hasTop;
    d.hasBottom = hasBottom;
    d.bottomOnModel = onModel;
    return d;
}

std::vector<int> typesOf(const std::vector<MeshTypeInfo>& pieces)
{
    std::vector<int> types;
    for (const MeshTypeInfo& p : pieces) types.push_back(p.type);
    return types;
}

std::vector<MeshTypeInfo> pieces(const SupportData& d, const SupportStructureParam& p = SupportStructureParam(),
                                 float raft = 0.0f)
{
    return SupportGenerator().getSupportMeshInfo(SUPPORT_TYPE_PILLAR, d, p, raft);
}

// The tolerance is absolute and applies per axis, so expected values may be rounded to four
// decimals.
void expectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(UnitMeshSupport, PieceTypesOfPosts)
{
    SupportStructureParam flatBase;
    // Without a base height the lowest segment becomes a plain post: 9 down to 0 is a MESH_BASE by
    // default and a MESH_POST here.
    flatBase.baseHeight = 0.0f;
    SupportStructureParam ball;
    ball.tipType = 1;
    struct Case {
        const char* name;
        SupportData data;
        SupportStructureParam param;
        // A support without a bottom that ends at 0.7 over a raft of 0.2 gets a closing half
        // sphere; one that ends at exactly 0.2 does not.
        float raft;
        // Order counts as well as content. The tip comes first and a base comes before the posts
        // above it, so code that reorders the pieces fails here even if the shape is the same.
        std::vector<int> types;
    } cases[] = {
        {"two points with a tip", stored({{0, 0, 5}, {0, 0, 1}}, true, true), {}, 0, {MESH_TOP_TIP}},
        {"two points with a ball tip", stored({{0, 0, 5}, {0, 0, 1}}, true, false), ball, 0,
         {MESH_TOP_BALL, MESH_TOP_TIP}},
        {"two points, base only", stored({{0, 0, 5}, {0, 0, 0}}, false, true), {}, 0, {MESH_BASE}},
        {"two points, foot on the model", stored({{0, 0, 5}, {0, 0, 2}}, false, true, true), {}, 0,
         {MESH_BOTTOM_TIP}},
        {"two points, plain", stored({{0, 0, 5}, {0, 0, 2}}, false, false), {}, 0, {MESH_POST}},
        {"vertical post with tip and base", stored({{0, 0, 10}, {0, 0, 9}, {0, 0, 0}}, true, true), {}, 0,
         {MESH_TOP_TIP, MESH_BASE}},
        {"base height 0", stored({{0, 0, 10}, {0, 0, 9}, {0, 0, 0}}, true, true), flatBase, 0,
         {MESH_TOP_TIP, MESH_POST}},
        {"tilted tip, bend, base", stored({{0, 0, 10}, {1, 0, 9}, {1, 0, 5}, {1, 0, 0.4f}, {1, 0, 0}}, true, true),
         {}, 0, {MESH_TOP_TIP, MESH_HALF_SPHERE, MESH_BASE, MESH_POST, MESH_POST}},
        {"ends on a support above the raft", stored({{0, 0, 10}, {0, 0, 9}, {0, 0, 0.7f}}, true, false), {}, 0.2f,
         {MESH_TOP_TIP, MESH_POST, MESH_HALF_SPHERE}},
        {"ends at the raft height", stored({{0, 0, 10}, {0, 0, 9}, {0, 0, 0.2f}}, true, false), {}, 0.2f,
         {MESH_TOP_TIP, MESH_POST}},
        {"foot tip on the model after a bend", stored({{0, 0, 10}, {0, 0, 9}, {0, 0, 6}, {1, 0, 3}}, true, true, true),
         {}, 0, {MESH_TOP_TIP, MESH_BOTTOM_TIP, MESH_HALF_SPHERE, MESH_POST}},
        {"one point", stored({{0, 0, 10}}, true, true), {}, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(typesOf(pieces(c.data, c.param, c.raft)), c.types) << c.name;
}

TEST(UnitMeshSupport, PiecesSpanTheirSegments)
{
    SupportStructureParam p;
    auto result = pieces(stored({{0, 0, 10}, {1, 0, 9}, {1, 0, 5}, {3, 2, 1}, {3, 2, 0}}, true, true), p);
    // Four segments give a tip, two posts and a base, and a half sphere makes five. The assertion
    // stops the test before the indexing below could run past the end.
    ASSERT_EQ(result.size(), 5u);
    // The tip cone is turned onto its axis: z = 0 on the lower end, z = 1 on
    // the contact.
    expectNear(result[0].matrix * Vector3(0, 0, 0), Vector3(1, 0, 9));
    expectNear(result[0].matrix * Vector3(0, 0, 1), Vector3(0, 0, 10));
    // A sheared post piece keeps horizontal circles of the post radius.
    const MeshTypeInfo& slanted = result[4];
    EXPECT_EQ(slanted.type, MESH_POST);
    expectNear(slanted.matrix * Vector3(0, 0, 0), Vector3(3, 2, 1));
    expectNear(slanted.matrix * Vector3(0, 0, 1), Vector3(1, 0, 5));
    expectNear(slanted.matrix * Vector3(1, 0, 0), Vector3(4, 2, 1));
    // Halfway between (3, 2, 1) and (1, 0, 5) lies (2, 1, 3); one radius along y gives (2, 2, 3),
    // so the offset stays horizontal despite the slant.
    expectNear(slanted.matrix * Vector3(0, 1, 0.5f), Vector3(2, 2, 3));
    // Pieces share the cache's unit meshes.
    EXPECT_EQ(result[3].mesh, result[4].mesh);
    EXPECT_EQ(result[2].type, MESH_BASE);
    expectNear(result[2].matrix * Vector3(0, 0, 0), Vector3(3, 2, 0));
}

// The third argument swaps which point z = 0 lands on; the fourth chooses shear over rotation.
TEST(UnitMeshSupport, TransformPlacements)
{
    // Equal heights: sheared with a tiny height instead of dividing by zero.
    Matrix4 flat = SupportGeneratorImpl::makeTransformMatrix(Vector3(1, 0, 2), Vector3(0, 0, 2), false, true);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(flat[r][c]));
    expectNear(flat * Vector3(0, 0, 1), Vector3(1, 0, 2));
    // Reversed shear: z = 0 on the upper point, z = 1 on the lower.
    Matrix4 rev = SupportGeneratorImpl::makeTransformMatrix(Vector3(1, 1, 4), Vector3(2, 0, 1), true, true);
    expectNear(rev * Vector3(0, 0, 0), Vector3(1, 1, 4));
    expectNear(rev * Vector3(0, 0, 1), Vector3(2, 0, 1));
    // Rotated: the axis keeps its length, a unit radius stays one.
    Matrix4 rot = SupportGeneratorImpl::makeTransformMatrix(Vector3(3, 0, 4), Vector3(0, 0, 0), false, false);
    expectNear(rot * Vector3(0, 0, 1), Vector3(3, 0, 4));
    EXPECT_NEAR((rot * Vector3(0, 1, 0)).length(), 1.0f, 1e-5f);
}

TEST(UnitMeshSupport, BallTipShiftsTheContact)
{
    SupportStructureParam p;
    p.tipType = 1;
    p.tipBallSize = 0.8f;
    p.tipSize = 0.6f;
    auto result = pieces(stored({{0, 0, 10}, {0, 0, 9}, {0, 0, 0}}, true, true), p);
    ASSERT_EQ(typesOf(result), (std::vector<int>{MESH_TOP_BALL, MESH_TOP_TIP, MESH_BASE}));
    // The ball reaches half its size beyond the contact: 10 + 0.8 / 2 = 10.4.
    expectNear(result[0].matrix * Vector3(0, 0, 1), Vector3(0, 0, 10.4f));
    // 0.25 * sqrt(0.64 - 0.36) = 0.1323 mm down the support.
    expectNear(result[1].matrix * Vector3(0, 0, 1), Vector3(0, 0, 10.0f - 0.1323f));
    // Both ends move by the same amount, so the tip keeps its length of 1.
    expectNear(result[1].matrix * Vector3(0, 0, 0), Vector3(0, 0, 9.0f - 0.1323f));
}

TEST(UnitMeshSupport, BallTipWhosePointsMergeGivesNoPieces)
{
    // Stored supports come from project files: points that the ball tip
    // merges into one leave nothing to place, and nothing is read beyond them.
    SupportStructureParam p;
    p.tipType = 1;
    // Heights within a case differ by at most 0.0005 while x may differ by 1 or more, so points
    // merge by height and not by distance.
    struct Case {
        SupportData data;
    } cases[] = {{stored({{0, 0, 5}, {1, 0, 5.0005f}}, false, false)},
                 {stored({{0, 0, 5}, {1, 0, 5}, {2, 0, 5}}, false, true)},
                 {stored({{0, 0, 0.4f}, {0, 0, 0.4005f}}, true, true)}};
    for (const Case& c : cases) EXPECT_TRUE(pieces(c.data, p).empty());
    // Without the ball tip the same points still make a piece.
    EXPECT_EQ(pieces(cases[0].data).size(), 1u);
}
