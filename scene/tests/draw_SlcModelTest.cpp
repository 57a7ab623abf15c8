// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SlcFixtures.h"
#include "draw_Target.h"
#include "graph/ModelLayout.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"

using graph::SlcModel;
using testslc::square;
using testslc::stack;
using zrmesh::Matrix4;
using zrmesh::Ray;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// glOrtho(-8, 8, -8, 8, -20, 20) over a 64 x 64 viewport: 4 px a mm,
// looking down -z.
const double kProjection[16] = {0.125, 0, 0, 0, 0, 0.125, 0, 0, 0, 0, -0.05, 0, 0, 0, 0, 1};
// The expected pixels and the px() lambda further down rest on this viewport together with
// kProjection: x = 3.5 mm maps to (3.5 + 8) * 4 = 46. Change one and the others must follow.
const int kViewport[4] = {0, 0, 64, 64};

// The start height of 10 has to stay above every model picked from the top; the highest layer met
// this way is at 8.0, on the raised column. Expected distances count from it, so a hit at 3.0 is
// 7.0 away.
Ray down(float x, float y)
{
    return Ray(Vector3(x, y, 10.0f), Vector3(0, 0, -1));
}

class SlcModelGl : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, because the shader setup makes the GL context current and captures
        // stdout itself, and googletest allows one stdout capture at a time. When it fails the
        // test body is skipped, but TearDown still runs, on empty members.
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        graph::Singleton<graph::Scene>::instance();
        scene = std::make_unique<graph::Scene>();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        // Destroying models prints to stdout, so both the models and the scene are released inside
        // the capture.
        testing::internal::CaptureStdout();
        models.clear();
        scene.reset();
        testing::internal::GetCapturedStdout();
    }
    // The fixture keeps a second reference to each model, so resetting the returned pointer does
    // not destroy it; a test that wants the destructor to run must clear the list too. The model
    // is not added to the scene here.
    std::shared_ptr<SlcModel> model(const std::shared_ptr<zrmesh::slc_data_t>& data)
    {
        auto m = std::make_shared<SlcModel>();
        m->setData(std::make_shared<graph::RenderSlcData>(data));
        models.push_back(m);
        return m;
    }
    // A 10 x 10 mm column of 30 layers of 0.1 mm from z = 0.1.
    std::shared_ptr<SlcModel> column() { return model(stack({square(-5, -5, 5, 5)}, 30)); }
    // The same with a 4 x 4 mm hole through it.
    std::shared_ptr<SlcModel> tube()
    {
        return model(stack({square(-5, -5, 5, 5), square(-2, -2, 2, 2, true)}, 30));
    }

    std::unique_ptr<graph::Scene> scene;
    std::vector<std::shared_ptr<SlcModel>> models;
};

} // namespace

TEST_F(SlcModelGl, RayHitsTheNearestLayerHoldingItsCrossing)
{
    auto m = column();
    graph::PickInfo info;
    // Set beforehand so that the null check below proves that a layer hit clears it.
    info.support = std::make_shared<graph::Support>();
    ASSERT_TRUE(m->pointPick(info, down(1, 1), graph::FLOAT_MAX, graph::FLOAT_MIN));
    // Layer 29 at 3.0; layer 25 holds the point, layer 35 does not exist.
    EXPECT_NEAR(info.point.z, 3.0f, 1e-5f);
    EXPECT_EQ(info.normal, Vector3(0, 0, 1));
    EXPECT_NEAR(info.distance, 7.0f, 1e-4f);
    EXPECT_EQ(info.support, nullptr);

    // The info still holds the distance 7 of the first pick, while this hit lies at 10.1. It is
    // expected all the same, so a pick must overwrite an earlier, nearer result.
    ASSERT_TRUE(m->pointPick(info, Ray(Vector3(1, 1, -10), Vector3(0, 0, 1)), graph::FLOAT_MAX, graph::FLOAT_MIN));
    EXPECT_NEAR(info.point.z, 0.1f, 1e-5f);
    EXPECT_EQ(info.normal, Vector3(0, 0, -1));

    // Slanting in through the side wall, well between the top and the bottom.
    Vector3 slant(1, 0, -0.05f);
    // The ray falls 0.05 mm for each mm of x, so it reaches the wall at x = -5 at z = 1.5 - 5 *
    // 0.05 = 1.25.
    slant.normalise();
    ASSERT_TRUE(m->pointPick(info, Ray(Vector3(-10, 0, 1.5f), slant), graph::FLOAT_MAX, graph::FLOAT_MIN));
    // The normal expected for a hit through the side is neither of unit length nor the direction
    // of the wall at x = -5.
    EXPECT_EQ(info.normal, Vector3(1, 1, 0));
    EXPECT_LT(info.point.x, -4.0f);

    graph::PickInfo miss;
    // A recognisable point, so that a miss that writes to the info shows up in the checks below.
    miss.point = Vector3(7, 7, 7);
    EXPECT_FALSE(m->pointPick(miss, down(20, 0), graph::FLOAT_MAX, graph::FLOAT_MIN)) << "beside the box";
    // With no z component the ray has no single crossing with a layer's plane, so it counts as a
    // miss although it runs through the column.
    EXPECT_FALSE(m->pointPick(miss, Ray(Vector3(-10, 0, 1.5f), Vector3(1, 0, 0)), graph::FLOAT_MAX,
                              graph::FLOAT_MIN))
        << "level with the layers";
    EXPECT_EQ(miss.distance, graph::FLOAT_MAX);
    EXPECT_EQ(miss.point, Vector3(7, 7, 7));

    auto t = tube();
    EXPECT_FALSE(t->pointPick(miss, down(0, 0), graph::FLOAT_MAX, graph::FLOAT_MIN)) << "down the hole";
    EXPECT_EQ(miss.distance, graph::FLOAT_MAX);
    EXPECT_TRUE(t->pointPick(info, down(3.5f, 0), graph::FLOAT_MAX, graph::FLOAT_MIN));
}

TEST_F(SlcModelGl, LayersAtOrNearAClipHeightAreNotHit)
{
    auto m = column();
    // A layer is hit only if it is more than 0.001 inside the clip height. For the top layer at
    // 3.0, an upper clip of 3.0009 leaves 0.0009 and the pick falls to 2.9, while 3.0011 leaves
    // 0.0011 and keeps it. From the other side, a lower clip of 2.9985 leaves 0.0015 and keeps it
    // too.
    const struct {
        float upper, lower, hitZ;
    } cases[] = {
        {3.0f, graph::FLOAT_MIN, 2.9f},     {3.0009f, graph::FLOAT_MIN, 2.9f}, {3.0011f, graph::FLOAT_MIN, 3.0f},
        {2.95f, graph::FLOAT_MIN, 2.9f},    {graph::FLOAT_MAX, 2.9985f, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.upper << " " << c.lower);
        graph::PickInfo info;
        ASSERT_TRUE(m->pointPick(info, down(0, 0), c.upper, c.lower));
        EXPECT_NEAR(info.point.z, c.hitZ, 1e-5f);
    }
    graph::PickInfo info;
    EXPECT_FALSE(m->pointPick(info, down(0, 0), graph::FLOAT_MAX, 3.0f)) << "every layer below the lower clip";
    EXPECT_FALSE(m->pointPick(info, down(0, 0), graph::FLOAT_MAX, 2.9995f)) << "the top layer within 0.001";
    // From below, the lower clip keeps the lowest layers from the pick.
    ASSERT_TRUE(m->pointPick(info, Ray(Vector3(0, 0, -10), Vector3(0, 0, 1)), graph::FLOAT_MAX, 0.1f));
    // The lowest layer lies exactly at the clip height 0.1, so the next one up is the first that
    // can be hit.
    EXPECT_NEAR(info.point.z, 0.2f, 1e-5f);
}

// The drawing is clipped in scene heights, so a raised model's pick is too.
TEST_F(SlcModelGl, PickOfAPlacedModelIsInSceneCoordinates)
{
    auto m = column();
    m->translate(Vector3(10, 0, 5));
    graph::PickInfo info;
    ASSERT_TRUE(m->pointPick(info, down(10, 0), graph::FLOAT_MAX, graph::FLOAT_MIN));
    EXPECT_NEAR(info.point.x, 10.0f, 1e-5f);
    EXPECT_NEAR(info.point.z, 8.0f, 1e-5f);
    // The clip at 7.5 is 2.5 in the model's own heights. The layer there sits exactly on the clip
    // and is left out, so the next one down answers: 2.4 + 5 = 7.4.
    ASSERT_TRUE(m->pointPick(info, down(10, 0), 7.5f, graph::FLOAT_MIN));
    EXPECT_NEAR(info.point.z, 7.4f, 1e-4f) << "the layers above the clip height are not shown";
    EXPECT_FALSE(m->pointPick(info, down(0, 0), graph::FLOAT_MAX, graph::FLOAT_MIN)) << "where it stood";

    // Mirrored in z the upward face of the layers points down in the scene.
    auto mirrored = column();
    // Layers from 0.1 to 3.0 now run from -0.1 down to -3.0, so a ray from below meets the former
    // top layer first.
    mirrored->mirror(graph::AXIS_Z, Vector3::zero);
    ASSERT_TRUE(mirrored->pointPick(info, Ray(Vector3(0, 0, -10), Vector3(0, 0, 1)), graph::FLOAT_MAX,
                                    graph::FLOAT_MIN));
    EXPECT_NEAR(info.point.z, -3.0f, 1e-5f);
    EXPECT_EQ(info.normal, Vector3(0, 0, -1));
}

TEST_F(SlcModelGl, PointInsideTheSolidPartOfALayer)
{
    auto t = tube();
    // The last two cases use a point that is solid on layer 0, so only the layer number can make
    // them false: valid numbers run from 0 to 29.
    const struct {
        Vector2 point;
        int layer;
        bool inside;
    } cases[] = {
        {{3.5f, 0}, 0, true},  {{0, 0}, 0, false},   {{6, 0}, 0, false}, {{4.99f, 0}, 0, true},
        {{3.5f, 0}, -1, false}, {{3.5f, 0}, 30, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t->isPointInPolygons(c.point, c.layer), c.inside)
            << c.point.x << ", " << c.point.y << " layer " << c.layer;
    }
    // An island in the hole is solid again.
    auto island = model(stack({square(-5, -5, 5, 5), square(-3, -3, 3, 3, true), square(-1, -1, 1, 1)}, 1));
    // (0, 0) lies within all three outlines and (2, 0) only within the outer two, so each further
    // outline switches between solid and empty.
    EXPECT_TRUE(island->isPointInPolygons(Vector2(0, 0), 0));
    EXPECT_FALSE(island->isPointInPolygons(Vector2(2, 0), 0));
}

TEST_F(SlcModelGl, NamesLiveInTheSharedData)
{
    auto m = column();
    m->setName("jaw");
    EXPECT_EQ(m->name(), "jaw");
    m->setSequence(2);
    EXPECT_EQ(m->name(), "jaw(2)");
    EXPECT_EQ(m->pureName(), "jaw");

    auto copy = std::static_pointer_cast<SlcModel>(m->duplicate());
    ASSERT_TRUE(copy);
    // The duplicate holds the same data object, not a copy, which is why the renaming below shows
    // through both models.
    EXPECT_EQ(copy->data(), m->data());
    copy->setName("upper");
    EXPECT_EQ(m->pureName(), "upper") << "duplicates share one name";

    // Without data there is nowhere to keep a name, so setting one is silently dropped.
    SlcModel empty;
    empty.setName("lost");
    EXPECT_EQ(empty.name(), "");
    testing::internal::CaptureStdout();
    // The data has two owners, the model and its duplicate, and the model itself is held by both
    // the list and m. All three references must go before the renderer is freed.
    models.clear();
    copy.reset();
    m.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Destory SlcModel\n"), std::string::npos);
    EXPECT_NE(out.find("Destory RenderSlcData\n"), std::string::npos) << "the last holder frees the renderer";
}

TEST_F(SlcModelGl, BoxesUnderTheTransform)
{
    auto m = model(stack({square(-3, -1, 4, 2)}, 10));
    EXPECT_EQ(m->aabb().min, Vector3(-3, -1, 0.1f));
    // Ten layers from 0.1 end at 1.0; the box reaches one layer thickness above the last of them.
    EXPECT_NEAR(m->aabb().max.z, 1.1f, 1e-6f);
    EXPECT_EQ(m->modelCenter(), m->data()->aabb().getCenter());

    // Translation sits in the fourth column. In x, -3 and 4 become 2 * -3 + 3 = -3 and 2 * 4 + 3 =
    // 11; in z, 0.1 and 1.1 become 1.2 and 3.2.
    Matrix4 f = Matrix4::identity;
    f[0][0] = 2.0f;
    f[0][3] = 3.0f;
    f[2][2] = 2.0f;
    f[2][3] = 1.0f;
    const zrmesh::AABB b = m->calcAABB(f);
    EXPECT_NEAR(b.min.z, 1.2f, 1e-6f);
    EXPECT_NEAR(b.max.z, 3.2f, 1e-6f);
    EXPECT_FLOAT_EQ(b.min.x, -3.0f);
    EXPECT_FLOAT_EQ(b.max.x, 11.0f);
    EXPECT_NEAR(m->aabb().max.z, 1.1f, 1e-6f) << "the given matrix's box is not stored";

    m->translate(Vector3(0, 0, 2));
    EXPECT_NEAR(m->aabb().min.z, 2.1f, 1e-6f);
    // Acts on the already raised model, whose box runs from 2.1 to 3.1. The flip turns the old top
    // into the new minimum, so the two ends must be swapped.
    m->mirror(graph::AXIS_Z, Vector3::zero);
    EXPECT_NEAR(m->aabb().min.z, -3.1f, 1e-6f) << "a flip keeps the box ordered";
    EXPECT_NEAR(m->aabb().max.z, -2.1f, 1e-6f);
}

TEST_F(SlcModelGl, VolumeOfTheLayersIgnoresTheScale)
{
    auto m = model(stack({square(0, 0, 10, 10), square(4, 4, 6, 6, true)}, 10));
    m->calcVolume();
    // Each layer has 100 - 4 = 96 mm² of solid, and ten layers of 0.1 mm make 1 mm of height.
    EXPECT_NEAR(m->volume(), 96.0f, 1e-3f);
    m->scale(Vector3(2, 2, 2), graph::SCALE_MODEL_CENTER, Vector3::zero);
    // Computed anew after scaling, so that an unchanged result is not just the old stored value.
    // The total below multiplies it by 2 * 2 * 2 = 8.
    m->calcVolume();
    EXPECT_NEAR(m->volume(), 96.0f, 1e-3f);
    m->updateAllVolume();
    EXPECT_NEAR(m->allVolume(), 96.0f * 8.0f, 1e-2f) << "the total applies the scale";
}

TEST_F(SlcModelGl, WindowRectanglesMeetTheOutlinesNotTheHoles)
{
    auto t = tube();
    const Matrix4 view = Matrix4::identity;
    // Window pixel = (mm + 8) * 4.
    auto px = [](float mm) { return (mm + 8.0f) * 4.0f; };
    // A rectangle in the hole touches no outline and misses, though the outer square surrounds it.
    // One around the whole model hits although no outline crosses its border.
    const struct {
        const char* name;
        Vector2 a, b;
        bool hit;
    } cases[] = {
        {"over the wall", {px(3), px(-1)}, {px(4), px(1)}, true},
        {"inside the hole", {px(-1), px(-1)}, {px(1), px(1)}, false},
        {"beside the model", {px(6), px(6)}, {px(7), px(7)}, false},
        {"around everything", {px(-7), px(-7)}, {px(7), px(7)}, true},
        {"corners swapped", {px(4), px(1)}, {px(3), px(-1)}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t->rectanglePick(c.a, c.b, view, kProjection, kViewport), c.hit) << c.name;
    }
    const zrmesh::Rect r = t->projectionRect(view, kProjection, kViewport, false);
    EXPECT_NEAR(r.min.x, px(-5), 1e-3f);
    EXPECT_NEAR(r.max.y, px(5), 1e-3f);
    // A model without data has no outline to project and answers with the invalid rectangle.
    SlcModel empty;
    EXPECT_EQ(empty.projectionRect(view, kProjection, kViewport, true).min.x, zrmesh::Rect::invalid.min.x);
}

TEST_F(SlcModelGl, DrawnInTheSceneOnly)
{
    auto t = tube();
    // Must exist before the first draw: its constructor binds the framebuffer and sets the
    // viewport that the pixel positions assume.
    drawtest::Target target(64, 64);
    const graph::Color black(0, 0, 0, 1);
    auto draw = [&] {
        target.clear(black);
        // Resets both matrices to identity, so the projection can only be loaded after it.
        drawtest::setAmbientOnlyLight();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(kProjection);
        glMatrixMode(GL_MODELVIEW);
        t->render(graph::MODEL_RENDER_NORMAL, zrmesh::AABB::invalid, graph::FLOAT_MAX, graph::FLOAT_MIN);
    };
    draw();
    EXPECT_TRUE(drawtest::pixelNear(target.pixel(46, 32), black)) << "outside a scene nothing is drawn";
    scene->addModel(t);
    draw();
    // Pixel 46 is 46 / 4 - 8 = 3.5 mm, between the hole's edge at 2 and the outer edge at 5. Some
    // channel must differ from black by more than 8.
    EXPECT_FALSE(drawtest::pixelNear(target.pixel(46, 32), black, 8)) << "the wall seen from above";
    EXPECT_TRUE(drawtest::pixelNear(target.pixel(32, 32), black)) << "the hole";
    EXPECT_TRUE(drawtest::pixelNear(target.pixel(2, 2), black));
    scene->removeModel(t);
}

TEST_F(SlcModelGl, ContourModelsAreLaidOutLikeMeshModels)
{
    graph::ModelLayout layout(120, 100, 60);
    // A 20 x 5 mm bar standing at 30 degrees, a tube and a plain column.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    zrmesh::slc_contour_t bar;
    for (const Vector2& p : square(-10, -2.5f, 10, 2.5f)) {
        bar.emplace_back(c * p.x - s * p.y, s * p.x + c * p.y);
    }
    auto tilted = model(stack({bar}, 40));
    zrmesh::AABB box;
    // Left as it stands, the bar's box is about 19.8 x 14.3 mm, or 284 mm². Only a turn that lines
    // it up with the axes brings this down to 20 * 5 = 100.
    const Matrix4 r = layout.rotModel2MinBox(tilted, nullptr, box, 10.0f);
    EXPECT_FALSE(r == Matrix4::identity);
    EXPECT_NEAR(box.getSize().x * box.getSize().y, 100.0f, 1.0f) << "turned back by its contour points";
    EXPECT_NEAR(box.getSize().z, 4.0f, 1e-4f);

    auto t = tube();
    // Starts off centre and above the platform, so the z = 0 check below shows that the layout
    // also brings models down.
    t->translate(Vector3(30, 20, 3));
    const std::vector<std::shared_ptr<graph::Model>> models{tilted, t, column()};
    std::vector<Matrix4> out;
    layout.makeLayout(out, models, graph::LAYOUT_3D, 1.0f, 2.0f, nullptr, nullptr);
    // Fatal on purpose, since the loop below indexes out by model.
    ASSERT_EQ(out.size(), models.size());
    std::vector<zrmesh::AABB> placed;
    for (size_t i = 0; i < models.size(); ++i) {
        // The box is computed from the returned matrix; the model itself is not moved.
        placed.push_back(std::static_pointer_cast<SlcModel>(models[i])->calcAABB(out[i]));
        const zrmesh::AABB& b = placed.back();
        EXPECT_NEAR(b.min.z, 0.0f, 1e-4f) << i;
        EXPECT_GE(b.min.x, -60.0f + 2.0f - 1e-3f) << i << " is on the platform, not parked";
        EXPECT_LE(b.max.x, 60.0f - 2.0f + 1e-3f) << i;
        EXPECT_GE(b.min.y, -50.0f + 2.0f - 1e-3f) << i;
        EXPECT_LE(b.max.y, 50.0f - 2.0f + 1e-3f) << i;
    }
    for (size_t a = 0; a < placed.size(); ++a) {
        for (size_t b = a + 1; b < placed.size(); ++b) {
            // The largest of the four signed distances is positive when the boxes are apart in x
            // or in y, and negative when they overlap in both. Boxes spanning x -5..5 and 6..16
            // give 6 - 5 = 1, just the spacing asked for.
            const float gap = std::max(std::max(placed[a].min.x - placed[b].max.x, placed[b].min.x - placed[a].max.x),
                                       std::max(placed[a].min.y - placed[b].max.y, placed[b].min.y - placed[a].max.y));
            EXPECT_GE(gap, 1.0f - 1e-3f) << a << " " << b;
        }
    }
}
