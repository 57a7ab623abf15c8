/*
 * Checks the flat plate built under a model: its size and picking, its outline when projected from
 * a mesh, and when it is drawn. The rectangle test stands by itself, while the other two use a
 * fixture that prepares GL and a new scene for each run. The projection test builds the plate on a
 * worker thread and then measures the mesh on the test thread. The drawing test sets a render mode
 * and a view on the scene, renders into a small target and reads its centre pixel.
 */
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>


#include <zrmesh/Simple3DObject.h>

#include "FootprintChecks.h"
#include "GlContext.h"
#include "TestModels.h"
#include "draw_Target.h"
#include "graph/ColorManager.h"
#include "graph/MeshModel.h"
#include "graph/ModelProject.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SupportRaft.h"

using graph::SupportRaft;
using zrmesh::Vector3;

TEST(Raft, RectangleNoneAndCopies)
{
    auto model = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(20, 10, 4));
    SupportRaft raft;
    raft.makeRaft(graph::RAFT_RECTANGLE, model, 1.0f, 0.5f);
    const zrmesh::AABB box = raft.aabb();
    // The offset of 1 widens each side of the 20 by 10 base: x runs from 0 - 1 to 20 + 1. The
    // plate's top comes from its own height of 0.5, not from the model's 4.
    EXPECT_NEAR(box.min.x, -1, 1e-4);
    EXPECT_NEAR(box.max.x, 21, 1e-4);
    EXPECT_NEAR(box.min.y, -1, 1e-4);
    EXPECT_NEAR(box.max.y, 11, 1e-4);
    EXPECT_NEAR(box.min.z, 0, 1e-4);
    EXPECT_NEAR(box.max.z, 0.5, 1e-4);
    EXPECT_EQ(raft.raftType(), graph::RAFT_RECTANGLE);

    graph::PickInfo info;
    ASSERT_TRUE(raft.pointPick(info, zrmesh::Ray(Vector3(5, 5, 10), Vector3(0, 0, -1))));
    EXPECT_NEAR(info.point.z, 0.5f, 1e-4f);
    // The pick fills in the point but leaves the distance at its starting value, so a caller
    // cannot rank a raft by it.
    EXPECT_EQ(info.distance, graph::FLOAT_MAX);

    // The copy shares the mesh pointer and takes its model from the argument, here null.
    auto copy = raft.duplicate(nullptr);
    EXPECT_EQ(copy->model(), nullptr);
    EXPECT_EQ(copy->mesh(), raft.mesh());
    EXPECT_FLOAT_EQ(copy->offset(), 1.0f);
    EXPECT_FLOAT_EQ(copy->height(), 0.5f);

    // Type 0: no mesh, no pick, the box as it was.
    raft.makeRaft(graph::RAFT_NONE, model, 1.0f, 0.5f);
    EXPECT_EQ(raft.mesh(), nullptr);
    graph::PickInfo untouched;
    // The 7 is a marker: a pick without a hit must leave the caller's earlier result alone.
    untouched.distance = 7.0f;
    EXPECT_FALSE(raft.pointPick(untouched, zrmesh::Ray(Vector3(5, 5, 10), Vector3(0, 0, -1))));
    EXPECT_EQ(untouched.distance, 7.0f);
    EXPECT_NEAR(raft.aabb().max.x, 21, 1e-4);

    // Without a model the rectangle changes nothing.
    SupportRaft lone;
    lone.makeRectangleRaft();
    EXPECT_EQ(lone.mesh(), nullptr);
    EXPECT_FLOAT_EQ(lone.transformMatrix()[0][3], 0.0f);
}

namespace {

// Each test gets its own scene; the models it lists here are released before that scene is.
class RaftGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        // glewInit needs a current context, so it comes after the shader setup. The static runs it
        // once and keeps the result for later tests.
        static const bool loaded = glewInit() == GLEW_OK;
        ASSERT_TRUE(loaded);
        testing::internal::CaptureStdout();
        graph::Singleton<graph::Scene>::instance();
        scene = std::make_unique<graph::Scene>();
        scene->initialize(Vector3(192, 120, 200), zrmesh::Vector2(192, 120), {}, nullptr);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        models.clear();
        scene.reset();
        testing::internal::GetCapturedStdout();
    }
    std::unique_ptr<graph::Scene> scene;
    std::vector<graph::ModelPtr> models;
};

// Distance from p to the border of the rectangle |x| <= a, |y| <= b.
float borderDistance(const Vector3& p, float a, float b)
{
    // Negative values mean inside. With a = 22 and b = 12, the point (21, 0) gives dx = -1 and dy
    // = -12, so the border is 1 away.
    const float dx = std::fabs(p.x) - a, dy = std::fabs(p.y) - b;
    if (dx <= 0 && dy <= 0) {
        return std::min(-dx, -dy);
    }
    // Beyond a corner both excesses count: 3 and 4 give 5. Beside an edge the negative one is cut
    // to 0.
    return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
}

// The unit cube is centred in x and y and stands on z 0, so scaling keeps the footprint centred on
// the origin. The bounding box must be refreshed because the vertices are written directly.
std::shared_ptr<zrmesh::Mesh> boxMesh(float x, float y, float z)
{
    auto mesh = zrmesh::Simple3DObject::makeCube(1.0f);
    for (Vector3& v : mesh->m_vertices) {
        v = Vector3(v.x * x, v.y * y, v.z * z);
    }
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace

TEST_F(RaftGl, ProjectionOnAWorkerThreadCoversTheGrownFootprint)
{
    const struct {
        float x, y, offset, height;
    } cases[] = {
        {40, 20, 2, 0.5f},
        // The margin on both sides must fit the image.
        {10, 10, 2, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        auto model = std::make_shared<graph::MeshModel>(boxMesh(c.x, c.y, 5));
        auto raft = std::make_shared<SupportRaft>();
        testing::internal::CaptureStdout();
        // The lambda captures locals by reference and the raft is read straight afterwards, so
        // this call has to return after the work is done.
        const bool current = runOnSharedContextThread(
            [&] { raft->makeRaft(graph::RAFT_PROJECTION, model, c.offset, c.height); });
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(current);
        ASSERT_NE(raft->mesh(), nullptr);
        const zrmesh::Mesh& mesh = *raft->mesh();
        EXPECT_TRUE(footprint::isClosed(mesh));
        EXPECT_GT(mesh.calcVolume(), 0.0f);
        const zrmesh::AABB box = raft->aabb();
        EXPECT_NEAR(box.min.z, 0.0f, 1e-5f);
        EXPECT_NEAR(box.max.z, c.height, 1e-5f);
        // The outline comes from an image, so it may be off by a pixel or so; the image side is
        // taken as 1000 pixels.
        const float pixel = graph::ModelProject::imageExtent(std::max(c.x, c.y), c.offset) / 1000.0f;
        const float tolerance = 0.1f + 2.0f * pixel;
        for (const Vector3& v : mesh.m_vertices) {
            ASSERT_LE(borderDistance(v, c.x / 2 + c.offset, c.y / 2 + c.offset), tolerance)
                << v.x << ", " << v.y;
        }
        // Vertices close to the border could still all lie on one side, so the extremes are
        // checked too: 22 and -12 for the 40 by 20 box.
        EXPECT_NEAR(box.max.x, c.x / 2 + c.offset, tolerance);
        EXPECT_NEAR(box.min.y, -c.y / 2 - c.offset, tolerance);
    }
    ASSERT_TRUE(makeGlContextCurrent());
}

TEST_F(RaftGl, HiddenFromTheSideInSupportEditing)
{
    auto model = std::make_shared<testmodel::BoxModel>(Vector3(-4, -4, 0), Vector3(4, 4, 4));
    scene->addModel(model);
    models.push_back(model);
    SupportRaft raft;
    raft.makeRaft(graph::RAFT_RECTANGLE, model, 1.0f, 0.5f);
    const graph::Color colour(0.2f, 0.6f, 0.4f, 1.0f);

    const struct {
        graph::RenderMode mode;
        graph::ViewMode view;
        bool drawn;
    } cases[] = {
        {graph::RENDER_MODE_SUPPORT, graph::VIEW_TOP, true},
        {graph::RENDER_MODE_SUPPORT, graph::VIEW_FRONT, false},
        {graph::RENDER_MODE_SUPPORT, graph::VIEW_BOTTOM, true},
        {graph::RENDER_MODE_MODEL, graph::VIEW_FRONT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.view));
        scene->setRenderMode(c.mode, false);
        scene->setView(c.view);
        drawtest::Target target(40, 40);
        target.clear(graph::Color(0, 0, 0, 1));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The matrices are fixed here for each case, so the chosen view affects whether the raft
        // draws itself, not where it lands. Pixel (20, 20) is the centre, well inside the plate's
        // -5 to 5.
        glOrtho(-10, 10, -10, 10, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        raft.render(graph::MODEL_RENDER_NORMAL, colour, zrmesh::AABB::invalid, graph::FLOAT_MAX, graph::FLOAT_MIN);
        glFinish();
        const drawtest::Pixel p = target.pixel(20, 20);
        // The target was cleared to black, so a sum above 0 means the raft was drawn.
        EXPECT_EQ(p[0] + p[1] + p[2] > 0, c.drawn);
    }
    scene->setRenderMode(graph::RENDER_MODE_MODEL, false);
}
