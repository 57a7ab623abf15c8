/*
 * Tests a single support without the command layer: how its path follows from tip and base sizes,
 * how its mesh pieces add up, who owns whom, and which colour it takes. The shape tests give it a
 * path, call updateData and read the points back. The part and pick tests skip the path and hand
 * over ready meshes. The colour test reads the render mode and highlight from the shared scene,
 * which outlives it, so its fixture puts both back.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/Math.h>
#include <zrmesh/Simple3DObject.h>

#include "Affine.h"
#include "GlContext.h"
#include "TestModels.h"
#include "graph/ColorManager.h"
#include "graph/MeshModel.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/Support.h"
#include "graph/SupportBatch.h"
#include "graph/SupportRaft.h"

using graph::Support;
using zrmesh::Vector3;

namespace {

float tanDeg(float d)
{
    return std::tan(d * zrmesh::Math::deg2Rad);
}

// Points run from the tip at the top down to the foot, and the flags say which ends the support
// has.
support::SupportStructure structure(const std::vector<Vector3>& points, bool top, bool bottom)
{
    support::SupportStructure s;
    s.data.hasTop = top;
    s.data.hasBottom = bottom;
    s.data.points = points;
    return s;
}

// Everything but the tip angle stays at its default, such as a post size of 2 and a base height of
// 0.4.
support::SupportStructureParam shape(float tipAngle)
{
    support::SupportStructureParam p;
    p.tipAngle = tipAngle;
    return p;
}

support::MeshTypeInfo piece(support::SupportMeshType kind, const std::shared_ptr<zrmesh::Mesh>& mesh,
                            const zrmesh::Matrix4& m = zrmesh::Matrix4::identity)
{
    support::MeshTypeInfo info;
    info.type = kind;
    info.mesh = mesh;
    info.matrix = m;
    return info;
}

void expectNear(const Vector3& a, const Vector3& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(SupportShape, TipLengthFollowsTheAngleAlongTheOldDirection)
{
    const Vector3 top(0, 0, 10);
    const Vector3 tipEnd(0.8f, 0, 8.5f);
    Support s(structure({top, tipEnd, Vector3(0.8f, 0, 3), Vector3(0.8f, 0, 0)}, true, true),
              support::SUPPORT_TYPE_PILLAR, shape(20));
    s.updateData(shape(40), 0.0f);

    const std::vector<Vector3>& path = s.data().points;
    ASSERT_EQ(path.size(), 4u);
    // The old drop of 1.5 at 20 degrees fixes how far the tip widens: 1.5 x 0.364 = 0.546. At 40
    // degrees the same widening takes 0.546 / 0.839 = 0.651.
    const float length = 1.5f * tanDeg(20) / tanDeg(40);
    EXPECT_NEAR(length, 0.651f, 0.001f);
    expectNear(path[0], top);
    // The length is measured from the vertical drop but laid along the slanted segment, which puts
    // the point at about (0.306, 0, 9.426).
    expectNear(path[1], top + (tipEnd - top).normalisedCopy() * length);
    // The base height above the old foot on the platform.
    expectNear(path[2], Vector3(0.8f, 0, 0.4f));
    expectNear(path[3], Vector3(0.8f, 0, 0));
    EXPECT_FALSE(s.supportParts().empty());
    EXPECT_GT(s.facetCount(), 0);
}

TEST(SupportShape, NegativeLengthAndBottomlessEnds)
{
    {
        SCOPED_TRACE("tip wider than the post");
        support::SupportStructureParam p;
        p.tipSize = 3.0f;
        // Level first segment: no tip drop, so the length comes from the sizes.
        Support s(structure({Vector3(0, 0, 10), Vector3(1, 0, 10), Vector3(1, 0, 0)}, true, false),
                  support::SUPPORT_TYPE_PILLAR, shape(20));
        s.updateData(p, 0.0f);
        // A tip wider than its post is cut down to the post size, here from 3 to 2.
        EXPECT_FLOAT_EQ(s.param().tipSize, s.param().postSize);
        const std::vector<Vector3>& path = s.data().points;
        ASSERT_EQ(path.size(), 3u);
        // Half of post 2 minus requested tip 3 is -0.5, and the length uses its magnitude: 0.5 /
        // 0.364 = 1.374 along x. The size from before the cut is used, since the cut one would
        // give 0.
        expectNear(path[1], Vector3(0.5f / tanDeg(20), 0, 10));
    }
    {
        SCOPED_TRACE("tip end below the platform without a bottom");
        Support s(structure({Vector3(0, 0, 1), Vector3(0, 0, 0.5f), Vector3(0, 0, 0.2f)}, true, false),
                  support::SUPPORT_TYPE_PILLAR, shape(20));
        // The drop of 0.5 at 20 degrees becomes 0.182 / 0.0875 = 2.08 at 5 degrees, which would
        // end the tip at z -1.08. It stops at the platform instead, and the point below it is
        // dropped.
        s.updateData(shape(5), 0.0f);
        const std::vector<Vector3>& path = s.data().points;
        ASSERT_EQ(path.size(), 2u);
        expectNear(path[1], Vector3(0, 0, 0));
    }
    {
        SCOPED_TRACE("short path keeps the tip drop");
        Support s(structure({Vector3(0, 0, 4), Vector3(0, 0, 3)}, true, false), support::SUPPORT_TYPE_PILLAR,
                  shape(20));
        // One point has no first segment to measure, so the drop of 1 at 20 degrees from the
        // constructor stays in force. Taking the 45 from here would give a length of 2.75.
        s.setData(structure({Vector3(0, 0, 9)}, true, false), support::SUPPORT_TYPE_PILLAR, shape(45));
        // Written straight into the data, past setData, so the new drop of 7 is not measured.
        s.data().points = {Vector3(0, 0, 9), Vector3(0, 0, 2)};
        s.updateData(shape(20), 0.0f);
        // Drop 1 taken at 20 degrees, still at 20: the tip stays 1 long.
        expectNear(s.data().points[1], Vector3(0, 0, 8));
    }
}

TEST(SupportParts, CountsSizesBoxesAndCopies)
{
    auto cube = zrmesh::Simple3DObject::makeCube(1.0f);
    Support s;
    s.convertMeshInfo({piece(support::MESH_TOP_TIP, cube), piece(support::MESH_POST, cube),
                       piece(support::MESH_POST, cube), piece(support::MESH_BASE, cube),
                       piece(support::MESH_TOP_BALL, cube, graph::translationMatrix(Vector3(0, 0, 5)))});
    // Starting at -1 shows that all three are written, including the count that is 0.
    int tips = -1, bottoms = -1, bodies = -1;
    s.getPartCount(tips, bottoms, bodies);
    // The tip and the ball both count as tips, while the base is counted with the two posts as
    // body.
    EXPECT_EQ(tips, 2);
    EXPECT_EQ(bottoms, 0);
    EXPECT_EQ(bodies, 3);
    EXPECT_EQ(s.facetCount(), 5 * static_cast<int>(cube->m_indices.size() / 3));

    s.transform(graph::translationMatrix(Vector3(10, 0, 0)));
    const zrmesh::AABB& box = s.getAABB();
    // The cube is centred in x and y and stands on z 0, so moving by 10 gives 9.5 to 10.5, and the
    // ball raised by 5 ends at 6.
    expectNear(box.min, Vector3(9.5f, -0.5f, 0));
    expectNear(box.max, Vector3(10.5f, 0.5f, 6));
    const auto nest = s.getNestMeshList();
    ASSERT_EQ(nest.size(), 5u);
    EXPECT_EQ(nest[4].type, support::MESH_TOP_BALL);
    // Each listed matrix already includes the support's own transform: 10 across from the support
    // and 5 up from the piece.
    expectNear(nest[4].matrix * Vector3(0, 0, 0), Vector3(10, 0, 5));

    support::SupportStructureParam p;
    p.tipType = 2;
    p.tipSize = 0.6f;
    p.tipBallSize = 0.8f;
    Support sized(structure({}, false, false), support::SUPPORT_TYPE_PILLAR, p);
    // Type 2 has a ball, so the larger of 0.6 and 0.8 counts; for type 0 below the ball size is
    // ignored.
    EXPECT_FLOAT_EQ(sized.getMaxTipSize(), 0.8f);
    p.tipType = 0;
    Support flat(structure({}, false, false), support::SUPPORT_TYPE_PILLAR, p);
    EXPECT_FLOAT_EQ(flat.getMaxTipSize(), 0.6f);

    // Kept in a local because the connection does not own it.
    auto joined = std::make_shared<Support>();
    s.addConnection(joined, true);
    s.setStatus(graph::RENDER_STATUS_PICKED);
    auto batch = std::make_shared<graph::SupportBatch>();
    s.setSupportBatch(batch);
    // Status and batch belong to the original and are not carried over. The meshes are shared, and
    // the connection still points at the original's neighbour, so a caller copying a whole model
    // has to relink the copies.
    auto copy = s.duplicate(nullptr, nullptr);
    EXPECT_FALSE(copy->isPicked());
    EXPECT_FALSE(copy->isDirty());
    EXPECT_EQ(copy->supportBatch(), nullptr);
    ASSERT_EQ(copy->supportParts().size(), 5u);
    EXPECT_EQ(copy->supportParts()[0].mesh, cube);
    ASSERT_EQ(copy->connections().size(), 1u);
    EXPECT_EQ(copy->connections()[0].second.lock(), joined);
    expectNear(copy->getAABB().max, Vector3(10.5f, 0.5f, 6));
}

TEST(SupportPick, NearestPieceWins)
{
    auto cube = zrmesh::Simple3DObject::makeCube(1.0f);
    Support s;
    // Tops at z 5 and 7 under a ray from z 10: distances 5 and 3.
    s.convertMeshInfo({piece(support::MESH_POST, cube, graph::translationMatrix(Vector3(0, 0, 4))),
                       piece(support::MESH_POST, cube, graph::translationMatrix(Vector3(0, 0, 6)))});
    graph::PickInfo info;
    bool hit = false;
    ASSERT_TRUE(s.pointPick(info, hit, zrmesh::Ray(Vector3(0.1f, 0.1f, 10), Vector3(0, 0, -1))));
    EXPECT_TRUE(hit);
    // The nearer piece is listed second, so a search that stopped at the first hit would report 5.
    EXPECT_NEAR(info.distance, 3.0f, 1e-4f);
    expectNear(info.point, Vector3(0.1f, 0.1f, 7));
    expectNear(info.normal, Vector3(0, 0, 1));

    graph::PickInfo miss;
    EXPECT_FALSE(s.pointPick(miss, hit, zrmesh::Ray(Vector3(5, 5, 10), Vector3(0, 0, -1))));
    // The flag was true from the pick above, so a miss has to reset it.
    EXPECT_FALSE(hit);
    EXPECT_EQ(miss.distance, graph::FLOAT_MAX);
}

// Parts and joined supports point back without owning: a dropped model
// with a linked pair and a raft is freed, and so is its mesh.
TEST(SupportLinks, DroppedModelIsFreed)
{
    // Weak pointers declared outside the block can be asked afterwards without keeping anything
    // alive themselves.
    std::weak_ptr<graph::Model> model;
    std::weak_ptr<zrmesh::Mesh> mesh;
    std::weak_ptr<Support> post;
    std::weak_ptr<graph::SupportRaft> raft;
    {
        auto body = zrmesh::Simple3DObject::makeCube(2.0f);
        auto box = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
        auto a = std::make_shared<Support>();
        auto b = std::make_shared<Support>();
        // The two supports refer to each other, a cycle that would keep both alive if connections
        // were owning.
        a->addConnection(b, true);
        b->addConnection(a, false);
        for (const auto& s : {a, b}) {
            s->setParentModel(box);
            box->addSupport(s);
        }
        // The model owns the raft and the raft holds the mesh, so the mesh can go only when the
        // whole chain is released.
        auto plate = std::make_shared<graph::SupportRaft>();
        plate->setModel(box);
        plate->setMesh(body);
        box->setSupportRaft(plate);
        model = box;
        mesh = body;
        post = a;
        raft = plate;
        EXPECT_EQ(a->parentModel(), box);
    }
    EXPECT_TRUE(model.expired());
    EXPECT_TRUE(mesh.expired());
    EXPECT_TRUE(post.expired());
    EXPECT_TRUE(raft.expired());
}

namespace {

// Uses the scene and colours shared by the whole process and not a scene of its own.
class SupportColourGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        scene = graph::Singleton<graph::Scene>::instance();
        testing::internal::GetCapturedStdout();
        colors = graph::Singleton<graph::ColorManager>::instance();
    }
    void TearDown() override
    {
        // Mode and highlight stay in the shared scene, so they are put back for the tests that
        // follow.
        scene->setRenderMode(graph::RENDER_MODE_MODEL, false);
        scene->setHighlightType(graph::HIGHLIGHT_ALL);
    }
    graph::Scene* scene = nullptr;
    graph::ColorManager* colors = nullptr;
};

// Alpha is left out of the comparison.
void expectColour(const graph::Color& a, const graph::Color& b)
{
    EXPECT_FLOAT_EQ(a.r, b.r);
    EXPECT_FLOAT_EQ(a.g, b.g);
    EXPECT_FLOAT_EQ(a.b, b.b);
}

} // namespace

TEST_F(SupportColourGl, ByEditModeAndState)
{
    auto model = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    Support s;
    s.setParentModel(model);

    scene->setRenderMode(graph::RENDER_MODE_SUPPORT, false);
    expectColour(s.getSupportColor(graph::MODEL_RENDER_NORMAL), colors->supportColor);
    s.setStatus(graph::RENDER_STATUS_HOVERED);
    expectColour(s.getSupportColor(graph::MODEL_RENDER_NORMAL), colors->supportHoverColor);
    // States add up: the support is still hovered when it is picked, hence the colour for both.
    s.setStatus(graph::RENDER_STATUS_PICKED);
    expectColour(s.getSupportColor(graph::MODEL_RENDER_NORMAL), colors->pickedSupportHoverColor);
    // The error colour wins over picked and hovered.
    s.data().invalid = true;
    expectColour(s.getSupportColor(graph::MODEL_RENDER_NORMAL), colors->supportPreviewErrorColor);
    // The translucent pass takes the model's colours even here.
    expectColour(s.getSupportColor(graph::MODEL_RENDER_TRANSLUCENT), colors->getModelColor(graph::EXTRUDER_NONE));

    // Outside support editing the model's state decides. The support is still picked, hovered and
    // invalid, yet none of that shows.
    scene->setRenderMode(graph::RENDER_MODE_MODEL, false);
    model->setStatus(graph::RENDER_STATUS_PICKED);
    model->setStatus(graph::RENDER_STATUS_HOVERED);
    // The model is picked and hovered throughout, so the highlight type alone makes the
    // difference: its state shows for all and for support, and the plain model colour is used for
    // the other two.
    const struct {
        graph::HighlightType highlight;
        graph::Color expected;
    } cases[] = {
        {graph::HIGHLIGHT_NONE, colors->getModelColor(graph::EXTRUDER_NONE)},
        {graph::HIGHLIGHT_ALL, colors->getPickedModelHoverColor(graph::EXTRUDER_NONE)},
        {graph::HIGHLIGHT_MODEL, colors->getModelColor(graph::EXTRUDER_NONE)},
        {graph::HIGHLIGHT_SUPPORT, colors->getPickedModelHoverColor(graph::EXTRUDER_NONE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.highlight);
        scene->setHighlightType(c.highlight);
        expectColour(s.getSupportColor(graph::MODEL_RENDER_NORMAL), c.expected);
    }

    // Its model gone, a support takes the plain support colour.
    model.reset();
    // The parent is held weakly, so releasing the local pointer frees the model, and the plain
    // colour applies although model mode is still on.
    expectColour(s.getSupportColor(graph::MODEL_RENDER_NORMAL), colors->supportColor);
}
