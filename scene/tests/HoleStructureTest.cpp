/*
 * Exercises the drain hole: the mesh each shape gets, the matrix that places it on a surface point
 * along a normal, and what changes, copies, picks and a vanished parent do. Cylinders and prisms
 * are checked through their placed boxes, and the frustum also through the radii of its own mesh.
 * Several tests attach a box model that counts updates and carries an unsaved flag, and settle it
 * after the setup so that only the call under test is measured.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "TestModels.h"
#include "graph/HoleStructure.h"

using graph::HoleParam;
using graph::HoleStructure;
using zrmesh::AABB;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

HoleParam param(int shape, float size, float bottom, float depth, int direction = 0)
{
    HoleParam p;
    p.shape = shape;
    p.size = size;
    p.bottomSize = bottom;
    p.depth = depth;
    p.direction = direction;
    return p;
}

void expectBox(const AABB& box, const Vector3& lo, const Vector3& hi, float tol = 1e-4f)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.min[k], lo[k], tol) << "min " << k;
        EXPECT_NEAR(box.max[k], hi[k], tol) << "max " << k;
    }
}

// Largest distance from the z axis of the mesh vertices at height z.
float radiusAt(const zrmesh::Mesh& mesh, float z)
{
    // Stays at -1 when no vertex lies at that height, which matches no expected radius, not even
    // the 0 of a closed apex. Nothing is interpolated, so z must be the height of a vertex ring.
    float r = -1.0f;
    for (const Vector3& v : mesh.m_vertices) {
        if (std::fabs(v.z - z) < 1e-4f) {
            r = std::max(r, std::sqrt(v.x * v.x + v.y * v.y));
        }
    }
    return r;
}

} // namespace

TEST(HoleStructure, CylinderStandsOnItsPointAlongTheNormalAndReachesBeyondTheSurface)
{
    // Along x the box runs from 10 - 3 = 7 to 10 + 2 = 12, and the diameter of 2 gives 1 to either
    // side in y and z.
    HoleStructure hole(Vector3(10, 0, 5), Vector3(1, 0, 0), param(HoleParam::CYLINDER, 2, 2, 3));
    // The bottom lies depth inside, the top 2 mm outside; the diameter is the size.
    expectBox(hole.getAABB(), Vector3(7, -1, 4), Vector3(12, 1, 6), 1e-3f);
    // The pair is the hole's own mesh and the matrix that places it, not a transformed copy of the
    // vertices.
    const zrmesh::PlacedMesh placed = hole.getMeshInfo();
    ASSERT_TRUE(placed.first);
    EXPECT_EQ(placed.first, hole.mesh());
    EXPECT_EQ(placed.second, hole.fullMatrix());
    EXPECT_EQ(hole.position(), Vector3(10, 0, 5)) << "placing never rewrites the point";
}

TEST(HoleStructure, SquarePrismTakesSizeAsItsSide)
{
    // The side of 3 gives 1.5 to either side, and z runs from 10 - 4 = 6 to 10 + 2 = 12. The
    // bottom size of 1 must have no effect on a prism.
    HoleStructure hole(Vector3(0, 0, 10), Vector3(0, 0, 1), param(HoleParam::CUBE, 3, 1, 4));
    expectBox(hole.getAABB(), Vector3(-1.5f, -1.5f, 6), Vector3(1.5f, 1.5f, 12), 1e-3f);
}

TEST(HoleStructure, FrustumFollowsItsConeForAtMostTwoMillimetres)
{
    // The cone runs from half the bottom size to half the size over the depth, then goes on for up
    // to 2 more. In the first case the radius grows from 0.5 to 1 over 4, so 2 more bring it to
    // 1.25 at height 6. In the second it shrinks from 1 to 0.5 over 1 and reaches 0 after 1 more,
    // so the height stops at 2. With no depth there is no slope to continue, and the 2 that remain
    // lead from one radius to the other.
    const struct {
        const char* name;
        float size, bottom, depth;
        float height, top, base;
    } cases[] = {
        {"wider at the surface", 2, 1, 4, 6, 1.25f, 0.5f},
        {"narrower at the surface closes at the apex", 1, 2, 1, 2, 0.0f, 1.0f},
        {"equal sizes is a cylinder 2 mm longer", 1.5f, 1.5f, 3, 5, 0.75f, 0.75f},
        {"no depth", 2, 1, 0, 2, 1.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HoleStructure hole(Vector3(), Vector3(0, 0, 1), param(HoleParam::FRUSTUM, c.size, c.bottom, c.depth));
        const zrmesh::Mesh& mesh = *hole.mesh();
        // The mesh starts at z = 0 in its own frame; placing it lowers it by the depth so that the
        // surface point lies at height depth.
        EXPECT_NEAR(mesh.m_boundingBox.min.z, 0.0f, 1e-5f);
        EXPECT_NEAR(mesh.m_boundingBox.max.z, c.height, 1e-4f);
        EXPECT_NEAR(radiusAt(mesh, c.height), c.top, 1e-4f);
        EXPECT_NEAR(radiusAt(mesh, 0.0f), c.base, 1e-4f);
        // The frustum carries its own sizes: only placed, never scaled.
        expectBox(hole.getAABB(), mesh.m_boundingBox.min - Vector3(0, 0, c.depth),
                  mesh.m_boundingBox.max - Vector3(0, 0, c.depth));
    }
    // At the surface (height depth) the diameter is the size.
    HoleStructure hole(Vector3(), Vector3(0, 0, 1), param(HoleParam::FRUSTUM, 2, 1, 4));
    const float rb = 0.5f, rt = 1.25f;
    // 0.5 + 0.75 x 4 / 6 = 1, half the size of 2.
    EXPECT_NEAR(rb + (rt - rb) * 4.0f / 6.0f, 1.0f, 1e-6f);
    EXPECT_NEAR(radiusAt(*hole.mesh(), 6.0f), rt, 1e-4f);
}

TEST(HoleStructure, EqualParametersChangeNothingAndTheDirectionIsNotCompared)
{
    testmodel::BoxModel model(Vector3(0, 0, 0), Vector3(1, 1, 1));
    // The model lives on the stack, so the shared pointer gets a deleter that does nothing.
    auto owner = std::shared_ptr<graph::Model>(&model, [](graph::Model*) {});
    auto hole = std::make_shared<HoleStructure>();
    hole->setParentModel(owner);
    model.settle();
    const auto meshBefore = hole->mesh();

    // Shape, sizes and depth equal the defaults and only the direction differs, so the record
    // counts as equal and is dropped whole.
    EXPECT_FALSE(hole->setParam(param(0, 0.5f, 0.5f, 0.5f, 3)));
    EXPECT_EQ(hole->param().direction, 0) << "an equal record does not bring its direction";
    EXPECT_EQ(hole->mesh(), meshBefore);
    EXPECT_EQ(model.updates, 0);
    EXPECT_FALSE(hole->isDirty());

    // One differing size is enough for the whole record to be taken, direction included, and for
    // the model to be told.
    EXPECT_TRUE(hole->setParam(param(0, 1.0f, 0.5f, 0.5f, 3)));
    EXPECT_EQ(hole->param().direction, 3);
    EXPECT_NE(hole->mesh(), meshBefore) << "a new record rebuilds the mesh";
    EXPECT_GT(model.updates, 0);
    EXPECT_TRUE(hole->isDirty());
    EXPECT_TRUE(model.isDirty());
}

TEST(HoleStructure, DefaultParametersGiveTheUnitCylinderOfEveryCylinder)
{
    HoleStructure byDefault;
    HoleStructure other(Vector3(1, 2, 3), Vector3(0, 1, 0), param(HoleParam::CYLINDER, 4, 9, 7));
    ASSERT_TRUE(byDefault.mesh());
    EXPECT_EQ(byDefault.mesh()->m_vertices.size(), other.mesh()->m_vertices.size());
    expectBox(byDefault.mesh()->m_boundingBox, Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1), 1e-5f);
    // Size 4 and depth 7 do not show in the mesh. They belong to the matrix, which scales the unit
    // cylinder by 4 across and by 7 + 2 = 9 along the axis.
    expectBox(other.mesh()->m_boundingBox, Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1), 1e-5f);
    // Any shape number but the prism and the frustum is a cylinder.
    HoleStructure odd(Vector3(), Vector3(0, 0, 1), param(7, 1, 1, 1));
    EXPECT_EQ(odd.mesh()->m_vertices.size(), other.mesh()->m_vertices.size());
}

TEST(HoleStructure, MovesAccumulateInTheTransformedMatrixAndTheBoxFollows)
{
    testmodel::BoxModel model(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto owner = std::shared_ptr<graph::Model>(&model, [](graph::Model*) {});
    HoleStructure hole(Vector3(0, 0, 10), Vector3(0, 0, 1), param(HoleParam::CUBE, 2, 2, 3));
    hole.setParentModel(owner);
    // Asking for the box before the moves means that a box kept from here would be caught by the
    // check after them.
    expectBox(hole.getAABB(), Vector3(-1, -1, 7), Vector3(1, 1, 12), 1e-3f);
    model.settle();
    hole.clearDirtyFlag();

    Matrix4 shift;
    shift[0][3] = 5;
    // Two moves of 5 combine to 10, which takes the x range from -1..1 to 9..11. The stored point
    // stays put, since moves are kept apart from it.
    hole.transform(shift);
    hole.transform(shift);
    EXPECT_FLOAT_EQ(hole.transformedMatrix()[0][3], 10.0f);
    EXPECT_EQ(hole.position(), Vector3(0, 0, 10));
    expectBox(hole.getAABB(), Vector3(9, -1, 7), Vector3(11, 1, 12), 1e-3f);
    EXPECT_TRUE(hole.isDirty());
    EXPECT_TRUE(model.isDirty());
    EXPECT_EQ(model.updates, 0) << "a move only marks unsaved";
}

TEST(HoleStructure, NewPointOrAxisStalesTheMatrixAndReachesTheModel)
{
    testmodel::BoxModel model(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto owner = std::shared_ptr<graph::Model>(&model, [](graph::Model*) {});
    HoleStructure hole;
    // Set before the parent is linked, so this change is not among the updates counted below.
    hole.setParam(param(HoleParam::CYLINDER, 1, 1, 1));
    hole.setParentModel(owner);
    model.settle();

    hole.setPosition(Vector3(0, 0, 5));
    hole.setNormal(Vector3(0, 0, 1));
    // One update for the new point and one for the new normal.
    EXPECT_EQ(model.updates, 2);
    EXPECT_TRUE(model.isDirty());
    // With depth 1 the hole runs in z from 5 - 1 = 4 to 5 + 2 = 7.
    expectBox(hole.getAABB(), Vector3(-0.5f, -0.5f, 4), Vector3(0.5f, 0.5f, 7), 1e-3f);
    hole.setPosition(Vector3(0, 0, 5));
    EXPECT_EQ(model.updates, 2) << "the same point changes nothing";
}

TEST(HoleStructure, CopyAndDuplicateShareTheMeshAndStartFresh)
{
    auto model = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    HoleStructure hole(Vector3(1, 2, 3), Vector3(0, 1, 0), param(HoleParam::FRUSTUM, 2, 1, 3, 4));
    Matrix4 shift;
    shift[2][3] = 4;
    // A move, a parent, a hidden state and a picked status are set first, so the checks can tell
    // what a copy carries over: the move does, the other three do not.
    hole.transform(shift);
    hole.setParentModel(model);
    hole.hide();
    hole.setStatus(graph::RENDER_STATUS_PICKED);

    HoleStructure copy(hole);
    EXPECT_EQ(copy.mesh(), hole.mesh());
    EXPECT_EQ(copy.fullMatrix(), hole.fullMatrix());
    EXPECT_EQ(copy.param().direction, 4);
    EXPECT_EQ(copy.parentModel(), nullptr);
    EXPECT_TRUE(copy.isVisible());
    EXPECT_EQ(copy.status(), 0);
    EXPECT_FALSE(copy.isDirty());

    auto other = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(2, 2, 2));
    // Unlike the copy constructor, duplicate links the new hole to the given model. It still lands
    // where the original is, move included.
    auto dup = hole.duplicate(other);
    EXPECT_EQ(dup->parentModel(), other);
    expectBox(dup->getAABB(), hole.getAABB().min, hole.getAABB().max);
}

TEST(HoleStructure, PickReportsTheDistanceInItsOwnFrameAndTheHitInTheScene)
{
    // Diameter 2 along x from 7 to 12: its frame is scaled by 2 across the axis.
    HoleStructure hole(Vector3(10, 0, 5), Vector3(1, 0, 0), param(HoleParam::CYLINDER, 2, 2, 3));
    graph::PickInfo info;
    // Filled in beforehand so that the hit can be seen to clear it.
    info.model = std::make_shared<testmodel::BoxModel>(Vector3(), Vector3(1, 1, 1));
    ASSERT_TRUE(hole.pointPick(info, zrmesh::Ray(Vector3(9.5f, -10, 5), Vector3(0, 1, 0))));
    EXPECT_EQ(info.model, nullptr);
    // The ray travels 9 in the scene, from y = -10 to the wall at y = -1. Across the axis the
    // frame is scaled by 2, so the reported distance is 9 / 2 = 4.5, while the point is back in
    // scene coordinates.
    EXPECT_NEAR(info.distance, 4.5f, 0.01f);
    EXPECT_NEAR(info.point.x, 9.5f, 1e-3f);
    EXPECT_NEAR(info.point.y, -1.0f, 0.01f);
    EXPECT_NEAR(info.point.z, 5.0f, 1e-3f);
    EXPECT_NEAR(info.normal.length(), 1.0f, 1e-5f);
    // The normal faces back along the ray. The wall is made of flat facets, so it may lean
    // slightly away from -y.
    EXPECT_LT(info.normal.y, -0.95f);
    // Triangle corners within 7 to 12 show that they were brought into the scene; in the unit
    // frame no coordinate exceeds 1.
    for (int k = 0; k < 3; ++k) {
        const Vector3 v = info.triangle.getVertex(k);
        EXPECT_GE(v.x, 7.0f - 1e-3f);
        EXPECT_LE(v.x, 12.0f + 1e-3f);
    }

    graph::PickInfo missed;
    // A marker value: a miss has to leave the record's distance as it was. The ray at x = 20
    // passes beyond the end at 12.
    missed.distance = 77.0f;
    EXPECT_FALSE(hole.pointPick(missed, zrmesh::Ray(Vector3(20, -10, 5), Vector3(0, 1, 0))));
    EXPECT_FLOAT_EQ(missed.distance, 77.0f);
}

TEST(HoleStructure, ParentLinkDoesNotKeepTheModelAlive)
{
    auto hole = std::make_shared<HoleStructure>();
    std::weak_ptr<graph::Model> watch;
    {
        auto model = std::make_shared<testmodel::BoxModel>(Vector3(), Vector3(1, 1, 1));
        // The model holds the hole while the hole only refers back, so leaving the scope frees the
        // model although the hole lives on.
        model->addPart(hole);
        hole->setParentModel(model);
        watch = model;
        EXPECT_EQ(hole->parentModel(), model);
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(hole->parentModel(), nullptr);
    // A setter normally reaches the parent, so it must also cope with a parent that is gone.
    hole->setPosition(Vector3(1, 1, 1));
}
