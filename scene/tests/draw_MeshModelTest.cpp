// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "TestMeshes.h"
#include "TestParts.h"
#include "draw_Target.h"
#include "graph/ColorManager.h"
#include "graph/MeshModel.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

using drawtest::pixelNear;
using graph::Color;
using graph::MeshModel;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

const Color kBackground(0.0f, 0.0f, 0.0f, 1.0f);

// Draws box models into a 64 by 64 target and reads single pixels back. Each test has a scene of
// its own, apart from the singleton one that the shaders read. A test normally makes a box with
// model(), sets its state, calls draw() and checks colours through at(), clearing the target
// itself between draws.
class MeshModelGl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        // The shaders read the one scene's zoom; made now, its viewport
        // cannot land in the middle of a draw.
        graph::Singleton<graph::Scene>::instance();
        scene = std::make_unique<graph::Scene>();
        testing::internal::GetCapturedStdout();
        target = std::make_unique<drawtest::Target>(64, 64);
        target->clear(kBackground);
        drawtest::setAmbientOnlyLight();
        // x and y from -1 to 1 over the target, looking down -z.
        glMatrixMode(GL_PROJECTION);
        // Two units over 64 pixels make 32 pixels per unit. A box from -0.5 to 0.5 therefore
        // covers pixels 16 to 47, and pixel 32 is just beside the centre.
        glOrtho(-1, 1, -1, 1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
    }
    void TearDown() override
    {
        target.reset();
        // Output printed while the models and the scene are destroyed is dropped, as in SetUp.
        testing::internal::CaptureStdout();
        models.clear();
        scene.reset();
        testing::internal::GetCapturedStdout();
    }

    // The fixture keeps a reference to each model until TearDown, so a model taken out of the
    // scene by a test stays alive. Passing false for inScene leaves the model without a scene,
    // which is a case of its own.
    std::shared_ptr<MeshModel> model(const Vector3& lo, const Vector3& hi, bool inScene = true)
    {
        auto m = std::make_shared<MeshModel>(testmesh::box(lo, hi));
        if (inScene) {
            scene->addModel(m);
        }
        models.push_back(m);
        return m;
    }
    // The widest limits are passed for the upper and lower clip, so none of these boxes is cut.
    void draw(MeshModel& m, graph::ModelRenderMode mode = graph::MODEL_RENDER_NORMAL)
    {
        m.render(mode, zrmesh::AABB::invalid, graph::FLOAT_MAX, graph::FLOAT_MIN);
    }
    drawtest::Pixel at(int x, int y) const { return target->pixel(x, y); }
    static const graph::ColorManager& colours() { return *graph::Singleton<graph::ColorManager>::instance(); }

    std::unique_ptr<graph::Scene> scene;
    std::unique_ptr<drawtest::Target> target;
    std::vector<std::shared_ptr<MeshModel>> models;
};

TEST_F(MeshModelGl, OverhangFacesTakeTheSteepColourAtTheSceneAngle)
{
    // The turned face is 30 degrees from level and so 60 degrees from vertical. That is above a
    // scene angle of 45 but below 70, so only the first row colours it, and the third shows that
    // the switch has to be on as well.
    const struct {
        bool steep;
        float angle;
        bool overhang;
    } cases[] = {{true, 45.0f, true}, {true, 70.0f, false}, {false, 45.0f, false}};
    for (const auto& c : cases) {
        target->clear(kBackground);
        scene->showSteep(c.steep);
        scene->setSteepAngle(c.angle);
        // The bottom face turned 30 degrees away from straight down, well above the floor.
        auto m = model(Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1));
        // The factor turns degrees into radians. Turning about the centre at z = 0.5 puts the
        // lowest edge at 0.5 - 0.683 = -0.183, and the lift that follows brings it to 0.817, so
        // the floor colour cannot interfere.
        m->rotate(Vector3::unitX, 30.0f * 0.017453292f, graph::ROTATE_MODEL_CENTER, Vector3());
        m->translate(Vector3(0, 0, 1));
        // glRotatef multiplies the current matrix, so without the reset every second case would
        // look from above again.
        glLoadIdentity();
        glRotatef(180.0f, 1, 0, 0);
        draw(*m);
        // The bottom face's centre lies at y = 0.25, seen from below at y = -0.25.
        EXPECT_TRUE(pixelNear(at(32, 24), c.overhang ? colours().getSteepSurfaceColor()
                                                     : colours().getModelColor(graph::EXTRUDER_NONE)))
            << "steep " << c.steep << " angle " << c.angle;
        scene->removeModel(m);
    }
}

TEST_F(MeshModelGl, FacesOnTheFloorTakeTheFloorColour)
{
    // The box stands with its bottom at z = 0, and the half turn below brings that face towards
    // the viewer.
    auto m = model(Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1));
    glRotatef(180.0f, 1, 0, 0);
    draw(*m);
    EXPECT_TRUE(pixelNear(at(32, 32), colours().getTouchFloorSurfaceColor()));
}

TEST_F(MeshModelGl, SilhouetteByCheckStateDisplayModeAndPass)
{
    const Color plain = colours().getModelColor(graph::EXTRUDER_NONE);
    // Check state 1 means errors and 2 means none. In the normal pass the outline display decides
    // the line's colour even when there are errors. The preview pass disregards the display mode,
    // so there a line appears for errors only, in the error colour.
    const struct {
        const char* name;
        int checkState;
        graph::DisplayMode display;
        graph::ModelRenderMode pass;
        bool silhouette;
        Color edge;
    } cases[] = {
        {"errors, normal display", 1, graph::DISPLAY_NORMAL, graph::MODEL_RENDER_NORMAL, true,
         colours().getModelErrorColor()},
        {"errors, outline display", 1, graph::DISPLAY_SHADER_OUTLINE, graph::MODEL_RENDER_NORMAL, true,
         colours().getModelOutlineColor()},
        {"outline display", 2, graph::DISPLAY_SHADER_OUTLINE, graph::MODEL_RENDER_NORMAL, true,
         colours().getModelOutlineColor()},
        {"preview pass ignores the display mode", 2, graph::DISPLAY_SHADER_OUTLINE, graph::MODEL_RENDER_PREVIEW,
         false, kBackground},
        {"preview pass with errors", 1, graph::DISPLAY_SHADER_OUTLINE, graph::MODEL_RENDER_PREVIEW, true,
         colours().getModelErrorColor()},
        {"no errors", 2, graph::DISPLAY_NORMAL, graph::MODEL_RENDER_NORMAL, false, kBackground},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target->clear(kBackground);
        auto m = model(Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1));
        m->setMeshCheckState(c.checkState);
        m->setDisplayMode(c.display);
        glLoadIdentity();
        draw(*m, c.pass);
        // The body keeps its plain colour in every row: errors and outlines affect the line around
        // it and not the faces.
        EXPECT_TRUE(pixelNear(at(32, 32), plain));
        // The body spans pixels 16 to 47; the 3 pixel line is centred on its edge.
        EXPECT_TRUE(pixelNear(at(48, 32), c.edge));
        // Pixel 15 is the first row below the body, so the line is checked on a horizontal edge as
        // well as a vertical one. Pixel 52 in the next check is past the line's outer side.
        EXPECT_TRUE(pixelNear(at(32, 15), c.edge));
        EXPECT_TRUE(pixelNear(at(52, 32), kBackground));
        scene->removeModel(m);
    }
}

TEST_F(MeshModelGl, ErrorEdgesAreDrawnInTheErrorColour)
{
    auto m = model(Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1));
    m->setMeshCheckState(1);
    // Two points make one edge. At z = 1.5 it lies in front of the top face at z = 1, so it is not
    // hidden by the body.
    m->setErrorEdges({Vector3(-0.9f, 0.0f, 1.5f), Vector3(0.9f, 0.0f, 1.5f)});
    // The second round repeats the draw with nothing changed, so the edges must not depend on it
    // being the first draw after they were set.
    for (int pass = 0; pass < 2; ++pass) {
        target->clear(kBackground);
        draw(*m);
        // Across the body and beyond its silhouette.
        EXPECT_TRUE(pixelNear(at(32, 32), colours().getModelErrorColor())) << "pass " << pass;
        // Pixel 58 is at about x = 0.83, inside the edge's end at 0.9 but well past the
        // silhouette. Pixel 40 in the next check is above the edge, where the body shows.
        EXPECT_TRUE(pixelNear(at(58, 32), colours().getModelErrorColor())) << "pass " << pass;
        EXPECT_TRUE(pixelNear(at(32, 40), colours().getModelColor(graph::EXTRUDER_NONE)));
    }
    // The check state is still 1, so the silhouette may remain. The probe at pixel 58 looks only
    // at the place the edge alone can reach.
    m->clearErrorEdges();
    target->clear(kBackground);
    draw(*m);
    EXPECT_TRUE(pixelNear(at(58, 32), kBackground));
}

TEST_F(MeshModelGl, ModelInNoSceneDrawsNothing)
{
    auto m = model(Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1), false);
    draw(*m);
    EXPECT_TRUE(pixelNear(at(32, 32), kBackground));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // The modelview stack starts at depth 1, so a larger value would mean a push without its pop
    // on the early way out.
    EXPECT_EQ(depth, 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_DEPTH_TEST)) << "no state was touched";
}

TEST_F(MeshModelGl, ImagePassesUseTheSlotColourAndWhite)
{
    auto m = model(Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1));
    m->setExtruder(graph::EXTRUDER_FIRST);
    // The picked status is set to prove that it does not show: the image pass still gives the
    // plain colour of the slot.
    m->setStatus(graph::RENDER_STATUS_PICKED);
    m->renderForImage();
    EXPECT_TRUE(pixelNear(at(32, 32), colours().getModelColor(graph::EXTRUDER_FIRST)));
    target->clear(kBackground);
    m->renderProjectionImage();
    EXPECT_TRUE(pixelNear(at(32, 32), Color(1, 1, 1, 1)));
    target->clear(kBackground);
    m->hide();
    m->renderForImage();
    EXPECT_TRUE(pixelNear(at(32, 32), kBackground)) << "hidden models stay out of thumbnails";
    // No clear is needed before this pass, as the check above found the pixel still black.
    m->renderProjectionImage();
    EXPECT_TRUE(pixelNear(at(32, 32), Color(1, 1, 1, 1))) << "the footprint does not look at visibility";
}

TEST_F(MeshModelGl, PickTakesTheFirstHitWithinTheClip)
{
    // After the move the box spans x from 2 to 4 and z from 0 to 10. The ray falls from z = 50 at
    // x = 3.5, so it meets the top after 40 and the bottom after 50.
    auto m = model(Vector3(-1, -1, 0), Vector3(1, 1, 10));
    m->translate(Vector3(3, 0, 0));
    const zrmesh::Ray ray(Vector3(3.5f, 0.2f, 50), Vector3(0, 0, -1));
    // A hit slightly above the upper clip still counts: 9.995 accepts the top at 10, being 0.005
    // short. At 9.98 the gap is 0.02, so the top is passed over and the bottom at 0 is taken.
    const struct {
        float upper;
        float z;
    } cases[] = {{graph::FLOAT_MAX, 10.0f}, {9.995f, 10.0f}, {9.98f, 0.0f}};
    for (const auto& c : cases) {
        graph::PickInfo info;
        // A support is put in beforehand to show that picking a model clears it.
        info.support = std::make_shared<graph::Support>();
        ASSERT_TRUE(m->pointPick(info, ray, c.upper, graph::FLOAT_MIN)) << c.upper;
        EXPECT_NEAR(info.point.z, c.z, 1e-5f) << c.upper;
        EXPECT_NEAR(info.point.x, 3.5f, 1e-5f);
        EXPECT_NEAR(info.distance, 50.0f - c.z, 1e-4f);
        EXPECT_EQ(info.support, nullptr);
        // The sign is left open, so only the direction of the line through the hit face is
        // checked.
        EXPECT_NEAR(std::fabs(info.normal.z), 1.0f, 1e-6f);
    }
    graph::PickInfo info;
    // Neither the top at 10 nor the bottom at 0 lies between -5 and -1. A miss returns false and
    // leaves the distance at its largest value.
    EXPECT_FALSE(m->pointPick(info, ray, -1.0f, -5.0f));
    EXPECT_EQ(info.distance, graph::FLOAT_MAX);
}

// A mesh of n vertices with a fan of faces over them.
std::shared_ptr<zrmesh::Mesh> points(size_t n, const Vector3& at)
{
    auto m = std::make_shared<zrmesh::Mesh>("points");
    for (size_t i = 0; i < n; ++i) {
        // The vertices form a grid with ten to a row, so vertex 1 lies one unit along x from
        // vertex 0. The merge test relies on that step to see a mirrored label.
        m->m_vertices.push_back(at + Vector3(static_cast<float>(i % 10), static_cast<float>(i / 10), 0));
    }
    // All faces share vertex 0, which gives n - 2 of them: 98 for 100 vertices. Fewer than three
    // vertices give none.
    for (uint32_t i = 1; i + 1 < n; ++i) {
        m->m_indices.insert(m->m_indices.end(), {0, i, i + 1});
    }
    return m;
}

// Labels are placed in the scene while the body's vertices are in its own space, so merging has to
// undo the model's transform on each label. A mirrored model also reverses the corner order, which
// has to be swapped to keep the faces pointing outwards.
TEST_F(MeshModelGl, MergedLabelsAreAppendedInTheBodySpace)
{
    auto body = points(1000, Vector3());
    body->m_name = "jaw";
    const struct {
        const char* name;
        zrmesh::Vector3 scale;
        bool reversed;
    } cases[] = {{"plain", Vector3(1, 1, 1), false}, {"mirrored", Vector3(-1, 1, 1), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = std::make_shared<MeshModel>(body);
        models.push_back(m);
        EXPECT_EQ(m->mergeFontModel(), nullptr) << "no labels";
        // Scaling comes before the move, so a body point x ends at x * scale + 5. Going back, a
        // label point at 5 becomes 0.
        m->scale(c.scale, graph::SCALE_GIVEN_POINT, Vector3());
        m->translate(Vector3(5, 0, 0));
        m->addFontModel(std::make_shared<testpart::FakeLabel>(points(100, Vector3(5, 0, 0))));
        m->addFontModel(std::make_shared<testpart::FakeLabel>(points(50, Vector3(5, 0, 7))));
        auto merged = m->mergeFontModel();
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->m_name, "jaw");
        // The body's 1000 vertices come first, then 100 and 50 from the labels in the order they
        // were added, so the second label starts at vertex 1100.
        ASSERT_EQ(merged->m_vertices.size(), 1150u);
        EXPECT_EQ(merged->m_normals.size(), merged->m_indices.size() / 3);
        EXPECT_NEAR(merged->m_vertices[1100].x, 0.0f, 1e-5f);
        EXPECT_NEAR(merged->m_vertices[1100].z, 7.0f, 1e-5f);
        // This vertex is at x = 6 in the scene. Undoing the move leaves 1, and undoing the
        // mirroring makes it -1.
        EXPECT_NEAR(merged->m_vertices[1101].x, c.reversed ? -1.0f : 1.0f, 1e-5f);
        // The second label's faces follow the body's indices and the 98 faces of the first label,
        // with three indices to a face.
        const size_t second = body->m_indices.size() + 98 * 3;
        EXPECT_EQ(merged->m_indices[second], 1100u);
        EXPECT_EQ(merged->m_indices[second + 1], c.reversed ? 1102u : 1101u);
        EXPECT_EQ(merged->m_indices[second + 2], c.reversed ? 1101u : 1102u);
        // Both rows use the same body, so the merge has to build a new mesh and leave this one as
        // it was.
        EXPECT_EQ(m->getModelMesh(), body) << "the model is not changed";
        EXPECT_EQ(body->m_vertices.size(), 1000u);
    }
}

TEST_F(MeshModelGl, NamesAndMeshReplacement)
{
    auto m = model(Vector3(0, 0, 0), Vector3(1, 1, 1));
    m->setName("jaw");
    // Sequence 0 adds no suffix, and the pure name stays without one for any of these numbers.
    const struct {
        int sequence;
        const char* name;
    } cases[] = {{0, "jaw"}, {2, "jaw(2)"}, {12, "jaw(12)"}};
    for (const auto& c : cases) {
        m->setSequence(c.sequence);
        EXPECT_EQ(m->name(), c.name);
        EXPECT_EQ(m->pureName(), "jaw");
    }

    // The box is read and both change marks are cleared first, so the checks below see only what
    // setModelMesh does. Setting the mesh it already has must leave the marks alone.
    m->aabb();
    m->clearDirtyFlag();
    scene->needRerender(graph::UPDATE_NONE);
    m->setModelMesh(m->getModelMesh());
    EXPECT_FALSE(m->isDirty());
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_NONE);
    m->setModelMesh(testmesh::box(Vector3(0, 0, 0), Vector3(3, 1, 1)));
    // The box was read before with a width of 1, so a result of 3 shows that a new mesh replaces
    // the earlier bounds.
    EXPECT_FLOAT_EQ(m->aabb().max.x, 3.0f);
    EXPECT_TRUE(m->isDirty());
    EXPECT_FALSE(m->isUnrenderable());
}

} // namespace
