/*
 * Checks where characters of a label are placed on a model's surface, and the outline arithmetic
 * behind it. The fixture tests hand a picked point and normal to the layout, get one matrix per
 * placed character, and carry a glyph box through each matrix to compare its centre and directions
 * with known geometry. The ring tests call the outline steps directly on a square: find the
 * nearest position, restart the ring half the text earlier, walk along it, take normals. Points
 * and advances are in millimetres, ring points in whole units of 1/10000 mm, and a ring position
 * is an edge index plus the fraction along that edge.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <zrmesh/Simple3DObject.h>

#include "GlContext.h"
#include "TestMeshes.h"
#include "graph/LayoutFontModel.h"
#include "graph/LayoutFontModelRing.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"

using ClipperLib::IntPoint;
using graph::LayoutFontModel;
using graph::LayoutFontModelRing;
using graph::MeshModel;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// A square ring of side 10 mm, counter-clockwise.
const support::Path kSquare{IntPoint(0, 0), IntPoint(100000, 0), IntPoint(100000, 100000), IntPoint(0, 100000)};

struct Label {
    float depth = 0.5f;
    float size = 3.0f;
    float height = 2.0f;
    std::vector<float> advances{2.0f, 2.0f, 2.0f};
};

// The glyph box of character j carried by its matrix: centre, up, facing.
struct Placed {
    // centre is a position after the matrix; up and facing are unit directions.
    Vector3 centre, up, facing;
};

// Takes the untransformed glyph box to span 0..w in x, 0..size in y and 0..height in z, so y is up
// and z faces the reader. The directions are differences of two transformed points, which cancels
// the translation of m.
Placed place(const Matrix4& m, float w, const Label& l)
{
    const Vector3 c = m * Vector3(w / 2, l.size / 2, l.height / 2);
    Vector3 up = m * Vector3(w / 2, l.size, l.height / 2) - c;
    Vector3 facing = m * Vector3(w / 2, l.size / 2, l.height) - c;
    // The offsets are size / 2 and height / 2 long, 1.5 and 1 mm by default, and must be brought
    // to length 1 before they are compared with unit vectors.
    up.normalise();
    facing.normalise();
    return {c, up, facing};
}

void expectNear(const Vector3& a, const Vector3& b, float tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Makes a GL context current before a test creates models, and captures what is printed while the
// test runs. Tests build models through model(), so the fixture holds a reference to them until
// TearDown.
class LabelPlacement : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and the test body is then not run, so no model is
        // created without a context.
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // Released before the capture ends, so that anything printed while the models go away is
        // still swallowed.
        models.clear();
        testing::internal::GetCapturedStdout();
    }
    std::shared_ptr<MeshModel> model(const std::shared_ptr<zrmesh::Mesh>& mesh)
    {
        models.push_back(std::make_shared<MeshModel>(mesh));
        return models.back();
    }
    // Uses a new LayoutFontModel for each call, so no working data passes from one layout to the
    // next. Returns the number of characters placed.
    int layout(const std::shared_ptr<graph::Model>& m, const Vector3& point, const Vector3& normal, const Label& l,
               std::vector<Matrix4>& out)
    {
        return LayoutFontModel().getModelsLayout(m, point, normal, l.depth, l.size, l.height, l.advances, out);
    }
    std::vector<std::shared_ptr<MeshModel>> models;
};

} // namespace

TEST_F(LabelPlacement, OnAVerticalWallTheCharactersStandUprightSideBySideFacingOut)
{
    auto box = model(testmesh::box(Vector3(-10, -5, 0), Vector3(10, 5, 10)));
    const Label l;
    std::vector<Matrix4> out;
    ASSERT_EQ(layout(box, Vector3(0, -5, 5), Vector3(0, -1, 0), l, out), 3);
    ASSERT_EQ(out.size(), 3u);
    // Centred on the point, each on its own 2 mm of the wall, the glyph
    // boxes reaching depth into the wall.
    const float xs[3] = {-2, 0, 2};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        // For the default label the expected centre is y = -5 - (1 - 0.5) = -5.5. The box is 2 mm
        // thick, so it runs from y = -6.5 outside to -4.5, which is 0.5 mm inside the wall.
        const Placed p = place(out[j], 2.0f, l);
        expectNear(p.centre, Vector3(xs[j], -5 - (l.height / 2 - l.depth), 5), 2e-3f, "centre");
        expectNear(p.up, Vector3(0, 0, 1), 1e-4f, "up");
        expectNear(p.facing, Vector3(0, -1, 0), 1e-4f, "facing");
        // Writing runs left to right seen from outside.
        const Vector3 along = out[j] * Vector3(2, 0, 0) - out[j] * Vector3(0, 0, 0);
        // The wall is seen from -y with z up, so the reader's right is +x. A full 2 mm also shows
        // that the matrix does not scale along the writing direction.
        EXPECT_NEAR(along.x, 2.0f, 1e-4f);
    }
}

TEST_F(LabelPlacement, OnTopAndSlopedFacesTheSamePlacementTurnsWithTheNormal)
{
    const Label l;
    {
        SCOPED_TRACE("top face of a moved model");
        auto box = model(testmesh::box(Vector3(-10, -5, 0), Vector3(10, 5, 10)));
        // The picked point is given after the move: (0, 0, 10) on the box becomes (3, 4, 10), and
        // the centres shift to 3 - 2, 3 and 3 + 2.
        box->translate(Vector3(3, 4, 0));
        std::vector<Matrix4> out;
        ASSERT_EQ(layout(box, Vector3(3, 4, 10), Vector3(0, 0, 1), l, out), 3);
        const float xs[3] = {1, 3, 5};
        for (int j = 0; j < 3; ++j) {
            const Placed p = place(out[j], 2.0f, l);
            expectNear(p.centre, Vector3(xs[j], 4, 10 + (l.height / 2 - l.depth)), 2e-3f, "centre");
            expectNear(p.facing, Vector3(0, 0, 1), 1e-4f, "facing");
            expectNear(p.up, Vector3(0, 1, 0), 1e-4f, "up");
        }
    }
    {
        SCOPED_TRACE("sloped face");
        auto box = model(testmesh::box(Vector3(-10, -5, 0), Vector3(10, 5, 10)));
        box->rotate(Vector3(1, 0, 0), 0.5f, graph::ROTATE_GIVEN_POINT, Vector3());
        const Matrix4 full = box->fullTransformedMatrix();
        // The normal goes through the normal matrix and the point through the full matrix, so both
        // describe the same turned top face. Normalising is needed because n serves below as a
        // unit axis for measuring distances.
        Vector3 n = graph::PublicFunc::getNormalMatrix(full) * Vector3(0, 0, 1);
        n.normalise();
        const Vector3 point = full * Vector3(0, 0, 10);
        std::vector<Matrix4> out;
        ASSERT_EQ(layout(box, point, n, l, out), 3);
        for (int j = 0; j < 3; ++j) {
            const Placed p = place(out[j], 2.0f, l);
            // The dot product with n is the signed height above the sloped face, whatever the
            // character's place along the text, so one expected value of 0.5 mm serves all three.
            EXPECT_NEAR((p.centre - point).dotProduct(n), l.height / 2 - l.depth, 2e-3f);
            expectNear(p.facing, n, 1e-3f, "facing");
            EXPECT_NEAR(p.up.dotProduct(n), 0.0f, 1e-3f);
        }
        const Placed middle = place(out[1], 2.0f, l);
        // The whole distance is compared here, not just its part along n. As the height alone
        // already makes up 0.5 mm, nothing is left for a sideways shift of the middle character.
        EXPECT_NEAR((middle.centre - point).length(), l.height / 2 - l.depth, 2e-3f) << "centred on the point";
    }
}

TEST_F(LabelPlacement, OnACylinderEachCharacterFacesAlongItsRadiusAndOnlyWhatFitsIsPlaced)
{
    auto cylinder = model(zrmesh::Simple3DObject::makeCylinder(5.0f, 10.0f, 128));
    Label l;
    std::vector<Matrix4> out;
    ASSERT_EQ(layout(cylinder, Vector3(5, 0, 4), Vector3(1, 0, 0), l, out), 3);
    for (int j = 0; j < 3; ++j) {
        const Placed p = place(out[j], 2.0f, l);
        // The cylinder's axis is the z axis, so dropping z from the centre leaves the direction of
        // the radius there.
        Vector3 radial(p.centre.x, p.centre.y, 0);
        radial.normalise();
        EXPECT_NEAR(p.facing.dotProduct(radial), 1.0f, 2e-3f);
        EXPECT_NEAR(p.centre.z, 4.0f, 1e-3f);
        // The wall is made of flat faces, which lie up to 5 * (1 - cos(pi / 128)), about 0.0015
        // mm, inside the true circle. The tolerance has to leave room for that.
        EXPECT_NEAR(std::hypot(p.centre.x, p.centre.y), 5.0f + (l.height / 2 - l.depth), 0.01f);
    }
    // Ten characters of 6 mm round a ring of 31.4 mm: five fit.
    l.advances.assign(10, 6.0f);
    // Starts with a stale entry: the result must replace it, otherwise the size below would be 6.
    // Five characters take 30 mm, and a sixth would need 36 of the 31.4 mm.
    out.assign(1, Matrix4::zero);
    EXPECT_EQ(layout(cylinder, Vector3(5, 0, 4), Vector3(1, 0, 0), l, out), 5);
    EXPECT_EQ(out.size(), 5u);
}

TEST_F(LabelPlacement, NothingIsPlacedAwayFromEveryOutline)
{
    auto box = model(testmesh::box(Vector3(-10, -5, 0), Vector3(10, 5, 10)));
    const Label l;
    // Two recognisable entries show that a layout placing nothing returns 0 without clearing or
    // overwriting the output.
    std::vector<Matrix4> out(2, Matrix4::zero);
    EXPECT_EQ(layout(box, Vector3(0, -6.5f, 5), Vector3(0, -1, 0), l, out), 0) << "1.5 mm off the wall";
    EXPECT_EQ(layout(box, Vector3(0, -5, 12), Vector3(0, -1, 0), l, out), 0) << "above the model";
    EXPECT_EQ(layout(nullptr, Vector3(0, -5, 5), Vector3(0, -1, 0), l, out), 0) << "no model";
    EXPECT_EQ(out.size(), 2u) << "left as it was";
    EXPECT_EQ(out[0], Matrix4::zero);
    // The point need not lie exactly on the outline: 0.5 mm away is still accepted while 1.5 mm
    // above was not, so the limit lies between the two.
    EXPECT_EQ(layout(box, Vector3(0, -5.5f, 5), Vector3(0, -1, 0), l, out), 3) << "half a millimetre off";
}

TEST_F(LabelPlacement, OnlyTheCutAtThePickedHeightCarriesTheText)
{
    // A low step in front of a high one; the pick on the low top lies a
    // little above it. Turned, the high step is cut 12 mm further on, and
    // its outline holds the point: the text must still sit on the low top.
    auto lower = testmesh::box(Vector3(-10, -30, 0), Vector3(10, 5, 10));
    // The boxes touch at y = 5, with tops at z = 10 and z = 12. The pick at z = 10.05 is above the
    // low top and below the high one.
    auto higher = testmesh::box(Vector3(-10, 5, 0), Vector3(10, 30, 12));
    lower->mergeMesh(*higher);
    lower->generateNormal();
    auto steps = model(lower);
    const Label l;
    std::vector<Matrix4> out;
    ASSERT_EQ(layout(steps, Vector3(0, 0, 10.05f), Vector3(0, 0, 1), l, out), 3);
    for (int j = 0; j < 3; ++j) {
        const Placed p = place(out[j], 2.0f, l);
        // The expected centre is 10.5. Text placed at the height of the pick itself would be
        // centred at 10.55, which the tolerance of 0.01 tells apart.
        EXPECT_NEAR(p.centre.z, 10.0f + (l.height / 2 - l.depth), 0.01f) << "on the surface, not in the air";
        EXPECT_NEAR(p.centre.y, 0.0f, 0.01f);
    }
}

TEST_F(LabelPlacement, WorkingDataHoldsOnlyTheFacesAtTheHeightAndIsDroppedAfterwards)
{
    auto cylinder = model(zrmesh::Simple3DObject::makeCylinder(5.0f, 10.0f, 64));
    LayoutFontModel layout;
    // Note the order of arguments: convertModel takes the normal before the point, getModelsLayout
    // the point before the normal.
    layout.convertModel(cylinder, Vector3(1, 0, 0), Vector3(5, 0, 4));
    ASSERT_EQ(layout.meshes().size(), 1u);
    EXPECT_EQ(layout.alignments().front(), Matrix4::identity) << "a level normal needs no turning";
    // With 64 segments the wall has two triangles for each, 128 in all, and each of them crosses z
    // = 4. The caps at the ends do not reach that height.
    EXPECT_EQ(layout.meshes().front().facets.size(), 128u) << "the wall's faces, not the caps";
    EXPECT_FLOAT_EQ(layout.box().max.z, 10.0f);

    layout.convertModel(cylinder, Vector3(0, 0, 1), Vector3(0, 0, 10));
    EXPECT_NE(layout.alignments().front(), Matrix4::identity);
    // The picked point must be a fixed point of the turn, since the cut is made at its height
    // afterwards.
    EXPECT_EQ(layout.alignments().front() * Vector3(0, 0, 10), Vector3(0, 0, 10)) << "turned about the point";

    std::vector<Matrix4> out;
    // convertModel leaves its data in the object, but a complete layout run on the same object
    // must leave both lists empty.
    EXPECT_EQ(layout.getModelsLayout(cylinder, Vector3(5, 0, 4), Vector3(1, 0, 0), 0.5f, 3, 2, {2}, out), 1);
    EXPECT_TRUE(layout.meshes().empty());
    EXPECT_TRUE(layout.alignments().empty());

    // Large meshes are searched through their pick tree: the same faces,
    // in mesh order, also when the model is moved and turned.
    auto fine = model(zrmesh::Simple3DObject::makeCylinder(5.0f, 10.0f, 1024));
    fine->rotate(Vector3(0, 1, 0), 0.3f, graph::ROTATE_GIVEN_POINT, Vector3());
    fine->translate(Vector3(2, 3, 1));
    // Read after the rotation and the translation, so that it contains both. It carries the picked
    // point and also the vertices counted below.
    const Matrix4 full = fine->fullTransformedMatrix();
    const auto& mesh = *fine->getModelMesh();
    const Vector3 at = full * Vector3(5, 0, 5);
    // Counts the expected faces without the tree: a face belongs to the cut if its range of world
    // heights comes within 0.001 of the picked height.
    size_t crossing = 0;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        float lo = 1e9f, hi = -1e9f;
        for (int k = 0; k < 3; ++k) {
            const float z = (full * mesh.m_vertices[mesh.m_indices[3 * f + k]]).z;
            lo = std::min(lo, z);
            hi = std::max(hi, z);
        }
        crossing += (lo <= at.z + 0.001f && hi >= at.z - 0.001f) ? 1 : 0;
    }
    // The normal is level, so no turning is added and the world heights counted above are the ones
    // the cut uses.
    layout.convertModel(fine, Vector3(1, 0, 0), at);
    ASSERT_EQ(layout.meshes().size(), 1u);
    EXPECT_EQ(layout.meshes().front().facets.size(), crossing);
    EXPECT_GT(crossing, 0u);
}

TEST(LabelRing, NearestPositionAndTheRingRestartedHalfTheTextBefore)
{
    LayoutFontModelRing ring;
    // The nearest ring point is (10, 5), halfway up the second edge, hence 1 + 0.5. The next two
    // cases give the corner where the ring starts, and a point reached from inside the square.
    EXPECT_FLOAT_EQ(ring.getClosestPos(kSquare, Vector3(10.5f, 5, 0)), 1.5f);
    EXPECT_FLOAT_EQ(ring.getClosestPos(kSquare, Vector3(-1, -1, 0)), 0.0f);
    EXPECT_FLOAT_EQ(ring.getClosestPos(kSquare, Vector3(2.5f, 1, 0)), 0.25f);

    // The new start lies 1 mm before pos, and one edge is 10 mm. 0.5 is at 5 mm, so the ring
    // starts at 4 mm, or 40000. 0.1 goes back exactly to the first corner, which must not be
    // doubled. 0.05 goes 0.5 mm back past the start onto the last edge, giving (0, 5000).
    const struct {
        const char* name;
        float pos;
        support::Path expected;
    } cases[] = {
        {"inside a segment", 0.5f, {IntPoint(40000, 0), kSquare[1], kSquare[2], kSquare[3], kSquare[0]}},
        {"on a ring point", 0.1f, kSquare},
        {"back over the start", 0.05f, {IntPoint(0, 5000), kSquare[0], kSquare[1], kSquare[2], kSquare[3]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two characters of 1 mm: half the text is 1 mm.
        EXPECT_EQ(ring.getAdjustedRing(kSquare, {1.0f, 1.0f}, c.pos), c.expected);
    }
}

TEST(LabelRing, WalksSnapToRingPointsAndStopAtTheEnd)
{
    LayoutFontModelRing ring;
    IntPoint p;
    // Distances are in ring units. 99950 ends 50 units, or 0.005 mm, short of the corner and is
    // moved onto it. From 0.5, a walk of 100000 uses 50000 to reach the corner and 50000 on the
    // next edge, giving 1.5. Arriving back at the start gives 4, not 0, so a full round differs
    // from no walk.
    const struct {
        const char* name;
        float from;
        double distance;
        float pos;
        IntPoint point;
    } cases[] = {
        {"within 0.01 mm of a point lands on it", 0.0f, 99950.0, 1.0f, kSquare[1]},
        {"inside a segment", 0.0f, 25000.0, 0.25f, IntPoint(25000, 0)},
        {"on over a corner", 0.5f, 100000.0, 1.5f, IntPoint(100000, 50000)},
        {"back to the start is n", 3.5f, 50000.0, 4.0f, kSquare[0]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(ring.getNextPos(kSquare, p, c.from, c.distance), c.pos);
        EXPECT_EQ(p, c.point);
    }
    // Only 50000 units are left from 3.5. A walk beyond that returns the number of points plus
    // one, a value that no position on the ring has.
    EXPECT_FLOAT_EQ(ring.getNextPos(kSquare, p, 3.5f, 60000.0), 5.0f) << "past the end";
}

TEST(LabelRing, NormalsPointOutAndTakeTheBisectorNearACorner)
{
    LayoutFontModelRing ring;
    const float h = std::sqrt(0.5f);
    // Positions 0.995 and 1.005 are 0.05 mm before and after the second corner, and both must take
    // the bisector of its two edges. Position 0 checks the corner where the last edge meets the
    // first.
    const struct {
        float pos;
        Vector3 normal;
    } cases[] = {
        {0.5f, Vector3(0, -1, 0)}, {1.005f, Vector3(h, -h, 0)}, {0.995f, Vector3(h, -h, 0)},
        {2.5f, Vector3(0, 1, 0)},  {0.0f, Vector3(-h, -h, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        IntPoint at;
        // The point for a position is found by walking from the start. 100000 * pos is the right
        // distance only because each edge of the square is 100000 units long.
        ring.getNextPos(kSquare, at, 0.0f, 100000.0 * c.pos);
        expectNear(ring.getNormal(kSquare, at, c.pos), c.normal, 1e-5f, "normal");
    }
    // A clockwise ring gives the same outward normals.
    const support::Path clockwise{kSquare[0], kSquare[3], kSquare[2], kSquare[1]};
    expectNear(ring.getNormal(clockwise, IntPoint(0, 50000), 0.5f), Vector3(-1, 0, 0), 1e-5f, "clockwise");
    // Straight on: the perpendicular of the first direction.
    EXPECT_EQ(ring.getCornerNormal2(IntPoint(-5, 0), IntPoint(7, 0), 1000.0f), IntPoint(0, -1000));
    // The two arms have the directions (-1, 0) and (0, 1), which add up to (-1, 1). Brought to
    // length 1000 that is 707.1 on each axis, kept as the whole number 707.
    EXPECT_EQ(ring.getCornerNormal2(IntPoint(-5, 0), IntPoint(0, 5), 1000.0f), IntPoint(-707, 707));
}

TEST(LabelRing, CharactersFollowWithoutGapsCentredOnThePoint)
{
    LayoutFontModelRing ring;
    std::vector<Vector3> centres, normals;
    // The point lies 0.2 mm off the edge, so centres must land on y = 0 while z = 3 is kept. The
    // text starts at 5 - 3 = 2, and each centre is half its own advance further on: 2 + 1, 4 + 0.5
    // and 5 + 1.5.
    ring.getModelsLayout(kSquare, Vector3(5, -0.2f, 3), {2.0f, 1.0f, 3.0f}, centres, normals);
    ASSERT_EQ(centres.size(), 3u);
    // 6 mm of text centred on x = 5 of the lower edge: from 2 to 8 (walks
    // truncate to whole units).
    expectNear(centres[0], Vector3(3, 0, 3), 5e-4f, "first");
    expectNear(centres[1], Vector3(4.5f, 0, 3), 5e-4f, "second");
    expectNear(centres[2], Vector3(6.5f, 0, 3), 5e-4f, "third");
    for (const Vector3& n : normals) {
        expectNear(n, Vector3(0, -1, 0), 1e-5f, "outwards");
    }
    // Emptied so that the count below is that of the next run alone.
    centres.clear();
    normals.clear();
    ring.getModelsLayout(kSquare, Vector3(5, 0, 0), {1.0f}, centres, normals);
    ASSERT_EQ(centres.size(), 1u);
    expectNear(centres[0], Vector3(5, 0, 0), 5e-4f, "a single character sits on the nearest point");
    centres.clear();
    // Twelve characters would need 48 mm. The tenth ends exactly where the ring closes and still
    // counts, so reaching the end is not the same as passing it.
    ring.getModelsLayout(kSquare, Vector3(5, 0, 0), std::vector<float>(12, 4.0f), centres, normals);
    EXPECT_EQ(centres.size(), 10u) << "40 mm of ring take ten 4 mm characters";
}
