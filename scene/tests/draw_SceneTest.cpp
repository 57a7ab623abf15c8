// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include <GL/glu.h>
#include <zrmesh/Math.h>

#include "GlContext.h"
#include "SlcFixtures.h"
#include "TestMeshes.h"
#include "TestModels.h"
#include "TestParts.h"
#include "draw_Target.h"
#include "graph/BaseFrame.h"
#include "graph/CutPlane.h"
#include "graph/DataCache.h"
#include "graph/Eraser.h"
#include "graph/MeshModel.h"
#include "graph/ModelManipulation.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/SupportBatch.h"
#include "graph/SvgModel.h"

using graph::Scene;
using testpart::FakeHole;
using testpart::FakeLabel;
using testpart::FakeSupport;
using zrmesh::AABB;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// Runs a scene against a live OpenGL context and checks the passes drawn per edit mode, picking,
// ray geometry, rendered images, frame limits and name numbering. A fixture gives each test a
// fresh scene with a 192 by 120 by 200 frame in the home view. It also empties the shared pick
// container and the cache of unattached supports before and after, because both outlive the scene.
// Fakes count draw calls or return preset hits, and the geometry results are compared with values
// computed separately in the tests.
const Vector3 kFrame(192, 120, 200);

// Counts what the scene asks of a model.
class CountingModel : public testmodel::BoxModel {
public:
    // These only ever go up, so a test that renders more than once has to zero them between
    // frames.
    int renders = 0, supports = 0, rafts = 0, holes = 0, spheres = 0;
    CountingModel() : BoxModel(Vector3(0, 0, 0), Vector3(10, 10, 10)) {}
    void render(graph::ModelRenderMode, const AABB&, float, float) override { ++renders; }
    void renderSupport(graph::ModelRenderMode, const AABB&, float, float) override { ++supports; }
    void renderSupportRaft(graph::ModelRenderMode, const AABB&, float, float) override { ++rafts; }
    void renderHole(graph::ModelRenderMode, const AABB&, float upper, float lower) override
    {
        // The range is checked inside the override, so it is tested on every hole pass and not
        // only counted. The expected values are the full float limits, which means no cut is
        // applied.
        ++holes;
        EXPECT_EQ(upper, graph::FLOAT_MAX) << "holes are never cut";
        EXPECT_EQ(lower, graph::FLOAT_MIN);
    }
    void renderSupportMesh(const graph::RenderMesh&) override { ++spheres; }
};

struct CountingPreview : graph::SvgModel {
    int renders = 0;
    void render() override { ++renders; }
};
struct CountingGizmo : graph::ModelManipulation {
    int renders = 0;
    void render() override { ++renders; }
};
// A plane whose hit lies at a set distance.
struct FakeCutPlane : graph::CutPlane {
    int renders = 0;
    float distance = 0.0f;
    void render() override { ++renders; }
    // Reports a hit for any ray and fills in only the distance. The outcome of a pick then depends
    // on how the scene weighs that distance against the model hits.
    bool pointPick(graph::PickInfo& info, const zrmesh::Ray&) override
    {
        info.distance = distance;
        return true;
    }
};
// Visible unconditionally, so whether it gets drawn depends only on the scene's own conditions.
struct VisibleEraser : graph::Eraser {
    int renders = 0;
    bool isVisible() const override { return true; }
    void render(float) override { ++renders; }
};

// Holds the scene under test and a second reference to each model made through add(). Tests that
// register local objects by raw pointer must unregister them before they return, because the scene
// is destroyed later, in TearDown.
class SceneViewGl : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs. No capture has been
        // started at this point, so the one in TearDown does not collide with it; gtest allows a
        // single stdout capture at a time.
        ASSERT_TRUE(drawtest::initShaders()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        // The singleton scene is a separate object from the scene under test. It is requested
        // first and inside the capture, so anything printed on the way stays out of the test
        // output.
        graph::Singleton<Scene>::instance();
        scene = std::make_unique<Scene>();
        scene->initialize(kFrame, Vector2(192, 120), {}, nullptr);
        scene->setView(graph::VIEW_HOME);
        testing::internal::GetCapturedStdout();
        picks()->reset();
        graph::Singleton<graph::DataCache>::instance()->clearUnattachedSupport();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        // The scene goes first, while the models list still holds its references, so models made
        // through add() are not destroyed before the scene that used them.
        scene.reset();
        models.clear();
        testing::internal::GetCapturedStdout();
        graph::Singleton<graph::DataCache>::instance()->clearUnattachedSupport();
        picks()->reset();
    }
    static graph::PickContainer* picks() { return graph::Singleton<graph::PickContainer>::instance(); }

    // Returns the concrete mesh type so that tests can reach its display and transform methods.
    // The extra reference in the list keeps the model alive even after the scene removes it.
    std::shared_ptr<graph::MeshModel> add(const std::shared_ptr<zrmesh::Mesh>& mesh)
    {
        auto m = std::make_shared<graph::MeshModel>(mesh);
        scene->addModel(m);
        models.push_back(m);
        return m;
    }
    // Projects a scene point to window coordinates and drops the depth, giving the kind of
    // position the pick methods take.
    Vector2 window(const Vector3& p) const
    {
        Vector3 w = scene->sceneToViewport(p);
        return Vector2(w.x, w.y);
    }

    std::unique_ptr<Scene> scene;
    std::vector<std::shared_ptr<graph::Model>> models;
};

TEST_F(SceneViewGl, EachEditModeDrawsItsOwnPasses)
{
    auto model = std::make_shared<CountingModel>();
    scene->addModel(model);
    auto preview = new CountingPreview;
    scene->addGcodeModel(preview);
    CountingGizmo gizmo;
    scene->setModelManipulation(&gizmo);
    FakeCutPlane plane;
    scene->setCutPlane(&plane);
    auto hole = std::make_shared<FakeHole>();
    scene->setPreviewHole(hole);
    auto label = std::make_shared<FakeLabel>();
    scene->setPreviewFontModel(label);
    auto eraser = std::make_shared<VisibleEraser>();
    scene->setEraser(eraser);
    auto loose = std::make_shared<FakeSupport>();
    graph::Singleton<graph::DataCache>::instance()->addUnattachedSupport(loose);

    // Expected draws in one frame for a mode and the sphere switch. In support editing the switch
    // trades supports 1, spheres 0 for supports 0, spheres 1. In model editing it changes nothing,
    // and label editing still expects supports with it on. Unattached supports are drawn in every
    // listed mode except preview.
    const struct {
        graph::RenderMode mode;
        bool sphere;
        int models, supports, spheres, preview, gizmo, plane, hole, label, loose;
    } cases[] = {
        {graph::RENDER_MODE_MODEL, false, 1, 1, 0, 0, 1, 1, 0, 0, 1},
        {graph::RENDER_MODE_MODEL, true, 1, 1, 0, 0, 1, 1, 0, 0, 1},
        {graph::RENDER_MODE_PREVIEW, false, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        {graph::RENDER_MODE_SUPPORT, false, 1, 1, 0, 0, 0, 0, 0, 0, 1},
        {graph::RENDER_MODE_SUPPORT, true, 1, 0, 1, 0, 0, 0, 0, 0, 1},
        {graph::RENDER_MODE_HOLE, true, 1, 0, 1, 0, 0, 0, 1, 0, 1},
        {graph::RENDER_MODE_LABEL, true, 1, 1, 0, 0, 0, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " sphere " << c.sphere);
        scene->setRenderMode(c.mode, true);
        scene->setSupportSphere(c.sphere);
        model->renders = model->supports = model->rafts = model->holes = model->spheres = 0;
        preview->renders = gizmo.renders = plane.renders = hole->renders = label->renders = loose->renders = 0;
        // Requests a redraw so that each case really renders. The last check of the loop then
        // shows that rendering consumed the request.
        scene->needRerender(graph::UPDATE_SCENE);
        scene->render();
        EXPECT_EQ(model->renders, c.models);
        EXPECT_EQ(model->supports, c.supports);
        // Rafts are expected exactly when supports are, and holes exactly when models are, so
        // neither has a column of its own in the table.
        EXPECT_EQ(model->rafts, c.supports);
        EXPECT_EQ(model->spheres, c.spheres);
        EXPECT_EQ(model->holes, c.models);
        EXPECT_EQ(preview->renders, c.preview);
        EXPECT_EQ(gizmo.renders, c.gizmo);
        EXPECT_EQ(plane.renders, c.plane);
        EXPECT_EQ(hole->renders, c.hole);
        EXPECT_EQ(label->renders, c.label);
        EXPECT_EQ(loose->renders, c.loose);
        EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_NONE);
    }

    // The eraser only in model editing with a model selected.
    scene->setRenderMode(graph::RENDER_MODE_MODEL, true);
    scene->render();
    EXPECT_EQ(eraser->renders, 0);
    // Selection goes through the shared pick container, not through the scene. Adding the model
    // there is the only change between the frame without the eraser and the frame with it.
    picks()->addModel(model);
    scene->render();
    EXPECT_EQ(eraser->renders, 1);
    // The model is still selected here, so the unchanged count of 1 comes from the mode alone.
    scene->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    scene->render();
    EXPECT_EQ(eraser->renders, 1);
    // The gizmo and the plane are locals registered by address. They die when the test body
    // returns, before TearDown destroys the scene, so the scene has to let go of them now.
    scene->setModelManipulation(nullptr);
    scene->setCutPlane(nullptr);
}

// One mesh model is added before the switches are set and one after. The loop therefore covers
// both spreading a setting to models already present and applying it to a newcomer. The contour
// model in between shows that the scene copes with a model of another kind.
TEST_F(SceneViewGl, DisplaySwitchesReachEveryMeshModel)
{
    auto a = add(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    auto slc = std::make_shared<graph::SlcModel>();
    scene->addModel(slc);
    scene->showOutline(true);
    scene->showSteep(true);
    scene->setSteepAngle(30.0f);
    auto b = add(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    for (const auto& m : {a, b}) {
        EXPECT_EQ(m->displayMode(), graph::DISPLAY_SHADER_OUTLINE);
        EXPECT_TRUE(m->isSteepShown());
        // A steep angle of 30 degrees is expected to arrive in the model as sin(60 degrees), about
        // 0.866, and not as sin(30 degrees), which is 0.5.
        EXPECT_NEAR(m->steepSinValue(), std::sin(60.0f * zrmesh::Math::deg2Rad), 1e-6f);
    }
    scene->showOutline(false);
    scene->enableHighlight(false);
    EXPECT_EQ(a->displayMode(), graph::DISPLAY_NORMAL);
    EXPECT_FALSE(a->isHighlightEnabled());
    EXPECT_FALSE(slc->isHighlightEnabled());
    scene->removeModel(a);
    EXPECT_FALSE(a->isSteepShown()) << "a model leaving the scene loses the scene's look";
}

TEST_F(SceneViewGl, BoxOfWhatIsShownTakesUnattachedSupportsInSupportEditing)
{
    // With no models the box is invalid rather than a zero-sized box at the origin, so callers
    // have to test isValid() before using it.
    EXPECT_FALSE(scene->getBoundingBox(true, false).isValid());
    add(testmesh::box(Vector3(0, 0, 0), Vector3(10, 10, 10)));
    auto loose = std::make_shared<FakeSupport>();
    loose->pieces.push_back(testpart::piece(testmesh::box(Vector3(30, 0, 0), Vector3(31, 1, 5)), {}));
    graph::Singleton<graph::DataCache>::instance()->addUnattachedSupport(loose);
    EXPECT_FLOAT_EQ(scene->getBoundingBox(true, false).max.x, 10.0f);
    scene->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    // The model ends at x = 10 and the loose support at x = 31. Outside support editing the box
    // stops at 10; in support editing it reaches 31, unless the second argument is true, which
    // brings it back to 10.
    EXPECT_FLOAT_EQ(scene->getBoundingBox(true, false).max.x, 31.0f);
    EXPECT_FLOAT_EQ(scene->getBoundingBox(true, true).max.x, 10.0f);
}

TEST_F(SceneViewGl, PointPickTakesTheNearestModelAndTheEarlierOnATie)
{
    // From the front, a box in front of another along the view.
    scene->setView(graph::VIEW_FRONT);
    auto back = add(testmesh::box(Vector3(-20, 20, -50), Vector3(20, 30, 50)));
    auto front = add(testmesh::box(Vector3(-5, -10, 0), Vector3(5, 0, 10)));
    // Has the same geometry as the front box, so both hits have equal distances. The pick must
    // then keep the model that was added first.
    auto twin = add(testmesh::box(Vector3(-5, -10, 0), Vector3(5, 0, 10)));
    const Vector2 p = window(Vector3(0, -10, 5));
    graph::PickInfo info;
    ASSERT_TRUE(scene->pointPickModel(info, p));
    EXPECT_EQ(info.model, front);
    EXPECT_NEAR(info.point.y, -10.0f, 1e-3f);
    // Rebuilds the pick ray from the same matrices to show that the reported distance is measured
    // from the ray's origin to the hit point.
    const zrmesh::Ray ray = graph::PublicFunc::getRay(p, scene->getFullViewMatrix(), scene->viewport(),
                                                      scene->projectionMatrix());
    EXPECT_NEAR(info.distance, (info.point - ray.origin).length(), 1e-3f);

    // A cut plane in front wins and carries no model; behind, it loses.
    FakeCutPlane plane;
    scene->setCutPlane(&plane);
    // One unit nearer than the model hit is enough for the plane to win.
    plane.distance = info.distance - 1.0f;
    ASSERT_TRUE(scene->pointPickModel(info, p));
    EXPECT_TRUE(plane.isPicked());
    EXPECT_EQ(info.model, nullptr);
    // The previous pick was won by the plane, one unit before the model. Adding 100 to the last
    // distance therefore puts the plane well behind the front box.
    plane.distance = info.distance + 100.0f;
    ASSERT_TRUE(scene->pointPickModel(info, p));
    EXPECT_FALSE(plane.isPicked());
    EXPECT_EQ(info.model, front);
    scene->setCutPlane(nullptr);

    // Only the listed models are tested: the back box is found although the front box hides it at
    // this pixel.
    EXPECT_TRUE(scene->pointPickSelectedModel(p, {back}));
    EXPECT_FALSE(scene->pointPickSelectedModel(window(Vector3(60, 0, 5)), {back, front}));
    graph::PickInfo miss;
    miss.point = Vector3(1, 2, 3);
    EXPECT_FALSE(scene->pointPickModel(miss, window(Vector3(60, 0, 5))));
    // After a miss the distance is FLOAT_MAX, while the caller's point keeps its old value. The
    // return value has to be checked before the point is used.
    EXPECT_EQ(miss.distance, graph::FLOAT_MAX);
    EXPECT_EQ(miss.point.y, 2.0f);
}

// The nearest hit of a ray with the placed faces, in double precision.
bool nearestHit(const zrmesh::Mesh& mesh, const zrmesh::Matrix4& m, const double o[3], const double d[3],
                double out[3])
{
    double best = 1e300;
    auto at = [&](uint32_t i, double p[3]) {
        const Vector3 v = m * mesh.m_vertices[i];
        p[0] = v.x;
        p[1] = v.y;
        p[2] = v.z;
    };
    for (size_t f = 0; f + 2 < mesh.m_indices.size(); f += 3) {
        double a[3], b[3], c[3];
        at(mesh.m_indices[f], a);
        at(mesh.m_indices[f + 1], b);
        at(mesh.m_indices[f + 2], c);
        double e1[3], e2[3], s[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = b[k] - a[k];
            e2[k] = c[k] - a[k];
            s[k] = o[k] - a[k];
        }
        const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        // A determinant near zero means the ray runs parallel to the triangle or the triangle has
        // no area. Skipping it avoids dividing by almost zero. The sign is not examined, so faces
        // count from either side.
        if (std::fabs(det) < 1e-12) {
            continue;
        }
        const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        // u, v and 1 - u - v are the weights of the hit within the triangle, and a negative one
        // lies outside it. Hits at or behind the origin are dropped, and on equal t the earlier
        // face stays.
        if (u < 0 || v < 0 || u + v > 1 || t <= 0 || t >= best) {
            continue;
        }
        best = t;
        for (int k = 0; k < 3; ++k) {
            out[k] = o[k] + t * d[k];
        }
    }
    return best < 1e300;
}

TEST_F(SceneViewGl, PickAtTheWindowPointOfASurfacePointFindsThatPoint)
{
    auto mesh = testmesh::arch();
    auto m = add(mesh);
    m->translate(Vector3(10, -5, 0));
    m->rotate(Vector3::unitZ, 0.4f, graph::ROTATE_MODEL_CENTER, Vector3());
    // Read after the move and the turn, so the independent intersection sees the mesh where the
    // scene draws it.
    const zrmesh::Matrix4 full = m->fullTransformedMatrix();
    double view[16];
    graph::PublicFunc::toGLMatrix(scene->getFullViewMatrix(), view);
    const zrmesh::Rect rect =
        m->projectionRect(scene->getFullViewMatrix(), scene->projectionMatrix(), scene->viewport(), false);
    const int x0 = static_cast<int>(rect.min.x), x1 = static_cast<int>(rect.max.x);
    const int y0 = static_cast<int>(rect.min.y), y1 = static_cast<int>(rect.max.y);
    int tried = 0;
    // Surface points under whole pixels, found by an intersection of our own.
    for (int y = y0; y <= y1; y += std::max(1, (y1 - y0) / 12)) {
        for (int x = x0; x <= x1; x += std::max(1, (x1 - x0) / 12)) {
            double n[3], f[3];
            // Window depth 0 unprojects to the near plane and depth 1 to the far plane, so the two
            // points span the pixel's whole viewing ray.
            gluUnProject(x, y, 0.0, view, scene->projectionMatrix(), scene->viewport(), &n[0], &n[1], &n[2]);
            gluUnProject(x, y, 1.0, view, scene->projectionMatrix(), scene->viewport(), &f[0], &f[1], &f[2]);
            const double d[3] = {f[0] - n[0], f[1] - n[1], f[2] - n[2]};
            double hit[3];
            if (!nearestHit(*mesh, full, n, d, hit)) {
                continue;
            }
            const Vector3 p(static_cast<float>(hit[0]), static_cast<float>(hit[1]), static_cast<float>(hit[2]));
            const Vector3 w = scene->sceneToViewport(p);
            // The pick ray is built on whole pixels.
            const Vector2 at(std::round(w.x), std::round(w.y));
            // The surface point must project back to the pixel it came from. Otherwise the pick
            // below would follow a different ray, and comparing the two hits would mean nothing.
            ASSERT_EQ(at.x, x);
            ASSERT_EQ(at.y, y);
            graph::PickInfo info;
            ASSERT_TRUE(scene->pointPickModel(info, at)) << x << ", " << y;
            EXPECT_LE((info.point - p).length(), 0.01f) << x << ", " << y;
            EXPECT_EQ(info.model, m);
            ++tried;
        }
    }
    // Pixels that miss the mesh are skipped, so without this check the test could pass having
    // compared nothing.
    EXPECT_GT(tried, 30);
}

// Both fakes return preset hits, at z = 1 for the attached support and z = 150 for the loose one.
// In the home view the higher one is nearer to the eye. A hit on a loose support has no model to
// report, while one on an attached support names its owner.
TEST_F(SceneViewGl, SupportPicksSkipTheSphereDisplayAndTakeUnattachedSupports)
{
    auto m = add(testmesh::box(Vector3(0, 0, 0), Vector3(10, 10, 10)));
    auto onModel = std::make_shared<FakeSupport>();
    onModel->hits = true;
    onModel->hitPoint = Vector3(0, 0, 1);
    m->addSupport(onModel);
    auto loose = std::make_shared<FakeSupport>();
    loose->hits = true;
    loose->hitPoint = Vector3(0, 0, 150);
    graph::Singleton<graph::DataCache>::instance()->addUnattachedSupport(loose);

    graph::PickInfo info;
    ASSERT_TRUE(scene->pointPickSupport(info, Vector2(400, 300)));
    EXPECT_EQ(info.support, loose) << "the nearer one along the ray";
    EXPECT_EQ(info.model, nullptr);
    loose->hits = false;
    ASSERT_TRUE(scene->pointPickSupport(info, Vector2(400, 300)));
    EXPECT_EQ(info.support, onModel);
    EXPECT_EQ(info.model, m);

    // The vector starts with three blank entries, so its size alone would not prove that the pick
    // wrote anything. The check that the first entry names the attached support does.
    std::vector<graph::PickInfo> infos(3);
    onModel->inRectangle = onModel->whole = true;
    loose->inRectangle = true;
    ASSERT_TRUE(scene->rectanglePickSupport(infos, Vector2(0, 0), Vector2(800, 600)));
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].support, onModel);
    EXPECT_EQ(infos[0].model, m);

    scene->setSupportSphere(true);
    graph::PickInfo untouched;
    EXPECT_FALSE(scene->pointPickSupport(untouched, Vector2(400, 300)));
    EXPECT_EQ(untouched.distance, graph::FLOAT_MAX);
    // With spheres shown the rectangle pick returns false and leaves the caller's list at its old
    // size, so entries from an earlier pick survive.
    EXPECT_FALSE(scene->rectanglePickSupport(infos, Vector2(0, 0), Vector2(800, 600)));
    EXPECT_EQ(infos.size(), 3u);
}

TEST_F(SceneViewGl, RectanglePickClearsOnlyWhenThereAreModels)
{
    // The two blank entries make the difference visible: a scene without models leaves them in
    // place, while a scene with models empties the list even when nothing is hit.
    std::vector<graph::PickInfo> infos(2);
    EXPECT_FALSE(scene->rectanglePick(infos, Vector2(0, 0), Vector2(800, 600)));
    EXPECT_EQ(infos.size(), 2u);
    auto a = add(testmesh::box(Vector3(-50, 0, 0), Vector3(-40, 10, 10)));
    auto b = add(testmesh::box(Vector3(40, 0, 0), Vector3(50, 10, 10)));
    // The rectangle runs from x = -55 to x = -35, which encloses the first box (-50 to -40) and
    // leaves out the second (40 to 50). The extra 20 pixels each way give it some height, since
    // both corners come from the same scene height.
    const Vector2 lo = window(Vector3(-55, 5, 5)), hi = window(Vector3(-35, 5, 5));
    ASSERT_TRUE(scene->rectanglePick(infos, Vector2(lo.x, lo.y - 20), Vector2(hi.x, hi.y + 20)));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].model, a);
    EXPECT_FALSE(scene->rectanglePick(infos, Vector2(0, 0), Vector2(2, 2)));
    EXPECT_TRUE(infos.empty());
}

TEST_F(SceneViewGl, FencesGiveTheViewsThatLookAtThem)
{
    const graph::ViewMode views[] = {graph::VIEW_FRONT, graph::VIEW_BACK, graph::VIEW_LEFT,
                                     graph::VIEW_RIGHT, graph::VIEW_TOP,  graph::VIEW_BOTTOM};
    for (graph::ViewMode v : views) {
        scene->setView(v);
        // Starts as the home view, which is not in the list, so a pick that forgot to write its
        // result could not pass.
        graph::ViewMode picked = graph::VIEW_HOME;
        ASSERT_TRUE(scene->pointPickFrame(picked, Vector2(400, 300))) << "view " << v;
        EXPECT_EQ(picked, v);
    }
    scene->setView(graph::VIEW_FRONT);
    // Differs from the current front view, so the check after the miss would notice if the pick
    // had overwritten it.
    graph::ViewMode kept = graph::VIEW_LEFT;
    EXPECT_FALSE(scene->pointPickFrame(kept, Vector2(0, 0)));
    EXPECT_EQ(kept, graph::VIEW_LEFT);
}

TEST_F(SceneViewGl, PointOnAHorizontalPlaneLiesOnTheRayOrIsItsFarEnd)
{
    // The heights cover the platform, planes raised above it, and one at 3000, far over the 200
    // high frame. The front view adds rays that are level or nearly so.
    const struct {
        graph::ViewMode view;
        float height;
    } cases[] = {{graph::VIEW_HOME, 0.0f}, {graph::VIEW_HOME, 30.0f}, {graph::VIEW_HOME, 3000.0f},
                 {graph::VIEW_FRONT, 50.0f}, {graph::VIEW_TOP, 20.0f}};
    int crossings = 0, farEnds = 0, levelCrossingsAboveThePlatform = 0;
    for (const auto& c : cases) {
        scene->setView(c.view);
        for (int y = 0; y < 600; y += 25) {
            for (int x = 0; x < 800; x += 100) {
                const Vector3 n = scene->viewportToScene(x, y, 0.0f);
                const Vector3 f = scene->viewportToScene(x, y, 1.0f);
                const graph::XYPlanePoint r = scene->getPointOnXYPlane(Vector2(x, y), c.height, false);
                EXPECT_NEAR(r.distance, (r.point - n).length(), 1e-3f);
                // A negative product means that the near and far ends lie on opposite sides of the
                // plane. For height 30, ends at z = 100 and z = -50 give 70 * -80, a crossing. The
                // small margins leave out rays that barely touch the plane or run level with it.
                if ((n.z - c.height) * (f.z - c.height) < -0.001f && std::fabs(n.z - f.z) > 0.001f) {
                    ++crossings;
                    // Adds one when both ends are above z = 0. Such a ray meets the raised plane
                    // but never the platform, so a method that intersected with z = 0 would fail
                    // here.
                    levelCrossingsAboveThePlatform += n.z > 0.0f && f.z > 0.0f;
                    EXPECT_NEAR(r.point.z, c.height, 1e-3f * std::max(1.0f, std::fabs(c.height)));
                    // On the segment from the near to the far end.
                    const float t = (r.point - n).length() / (f - n).length();
                    EXPECT_LE(((n + (f - n) * t) - r.point).length(), 1e-2f);
                } else {
                    ++farEnds;
                    EXPECT_EQ(r.point.x, f.x);
                    EXPECT_EQ(r.point.z, f.z);
                }
            }
        }
    }
    // These counts ensure that both branches of the loop were actually exercised.
    EXPECT_GT(crossings, 0);
    EXPECT_GT(farEnds, 0);
    EXPECT_GT(levelCrossingsAboveThePlatform, 0) << "rays that cross a raised plane but not the platform";

    scene->setView(graph::VIEW_HOME);
    const AABB& region = scene->getBaseFrame()->getBoundingBox();
    // With the last argument true the result is confined to the base frame's box in x and y, even
    // for a pixel in the corner of the window.
    const graph::XYPlanePoint clamped = scene->getPointOnXYPlane(Vector2(799, 599), 0.0f, true);
    EXPECT_LE(clamped.point.x, region.max.x);
    EXPECT_LE(clamped.point.y, region.max.y);
    EXPECT_GE(clamped.point.x, region.min.x);
}

TEST_F(SceneViewGl, VerticalPointFollowsTheRayOrKeepsTheGivenPointFromAbove)
{
    scene->setView(graph::VIEW_FRONT);
    // Only its x and y matter at first: they name the vertical line through (10, 5). The pixel
    // belongs to (10, 5, 30), so the method has to find z = 30. Casting to whole pixels shifts the
    // ray slightly, hence the tolerance of 0.5.
    const Vector3 q(10, 5, 0);
    const Vector3 w = scene->sceneToViewport(Vector3(10, 5, 30));
    const Vector3 p = scene->getVertical3DPoint(static_cast<int>(w.x), static_cast<int>(w.y), q);
    EXPECT_NEAR(p.x, 10.0f, 0.5f);
    EXPECT_NEAR(p.y, 5.0f, 0.5f);
    EXPECT_NEAR(p.z, 30.0f, 0.5f);

    scene->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    scene->setView(graph::VIEW_TOP);
    scene->setFrustum();
    // Seen from above in orthographic projection the ray is itself vertical, so a pixel says
    // nothing about height. The given point must come back exactly.
    const Vector3 top = scene->getVertical3DPoint(400, 300, q);
    EXPECT_EQ(top.x, q.x);
    EXPECT_EQ(top.y, q.y);
    EXPECT_EQ(top.z, q.z);
}

TEST_F(SceneViewGl, ThumbnailsHaveTheRequestedBackground)
{
    add(testmesh::box(Vector3(-10, -10, 0), Vector3(10, 10, 20)));
    for (bool alpha : {true, false}) {
        const QImage image = scene->getModelImage(64, 48, false, false, 1.0f, alpha);
        ASSERT_EQ(image.width(), 64);
        ASSERT_EQ(image.height(), 48);
        // The corner lies outside the model, so it shows the bare background: black either way,
        // with alpha 0 when transparency is requested and 255 otherwise.
        const QRgb corner = image.pixel(0, 0);
        EXPECT_EQ(qRed(corner) + qGreen(corner) + qBlue(corner), 0);
        EXPECT_EQ(qAlpha(corner), alpha ? 0 : 255);
        const QRgb centre = image.pixel(32, 24);
        EXPECT_GT(qRed(centre) + qGreen(centre) + qBlue(centre), 60) << "the model fills the middle";
        EXPECT_EQ(qAlpha(centre), 255);
    }
    // Compares exactly, without tolerance, because the empty scene is expected to give a true
    // identity and not a computed matrix close to one.
    auto isIdentity = [](const zrmesh::Matrix4& m) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (m[i][j] != (i == j ? 1.0f : 0.0f))
                    return false;
        return true;
    };
    EXPECT_FALSE(isIdentity(scene->getHomeviewMatrixForImage(true)));
    scene->clearModel();
    EXPECT_TRUE(isIdentity(scene->getHomeviewMatrixForImage(true)));
    // An empty scene still yields an image, here opaque black right to its middle.
    const QImage empty = scene->getModelImage(16, 16, true, true, 1.0f, false);
    EXPECT_EQ(qAlpha(empty.pixel(8, 8)), 255);
    EXPECT_EQ(qRed(empty.pixel(8, 8)), 0);
}

TEST_F(SceneViewGl, FootprintSpansTheImageAlongTheLongerSide)
{
    auto m = add(testmesh::box(Vector3(0, 0, 0), Vector3(20, 10, 5)));
    m->translate(Vector3(30, -20, 0));
    // At scale 1 the 20 unit side fills 64 pixels, or 3.2 pixels per unit. The 10 unit side then
    // takes 32 pixels, about rows 16 to 47, so rows 14 and 49 are black while 17 and 46 are white.
    // The model was moved off the origin first, so the footprint must be centred on the model.
    const QImage image = scene->getModelProjectImage(m, 64, 64, 1.0f);
    ASSERT_EQ(image.width(), 64);
    auto white = [&](int x, int y) { return qRed(image.pixel(x, y)) > 200; };
    for (int x = 0; x < 64; ++x) {
        EXPECT_TRUE(white(x, 31)) << x;
    }
    for (int y : {0, 10, 14, 49, 53, 63}) {
        EXPECT_FALSE(white(32, y)) << y;
    }
    for (int y : {17, 24, 40, 46}) {
        EXPECT_TRUE(white(32, y)) << y;
    }
    // At half scale the long side covers 32 pixels, about columns 16 to 47, so column 4 is black
    // and column 20 is white.
    const QImage half = scene->getModelProjectImage(m, 64, 64, 0.5f);
    EXPECT_FALSE(qRed(half.pixel(4, 31)) > 200);
    EXPECT_TRUE(qRed(half.pixel(20, 31)) > 200);
}

TEST_F(SceneViewGl, FrameChecksAllowTheirSlack)
{
    // The frame is centred on the origin in x and y and rises from z = 0, so its limits are 96, 60
    // and 200. The sides tolerate 0.002 but not 0.003 (96.002 passes, 96.003 fails); the bottom
    // and top tolerate 0.004 but not 0.006.
    const float hw = kFrame.x / 2, hd = kFrame.y / 2, h = kFrame.z;
    const struct {
        const char* name;
        AABB box;
        bool inside;
    } cases[] = {
        {"whole", AABB(Vector3(-10, -10, 0), Vector3(10, 10, 10)), true},
        {"0.002 past the right side", AABB(Vector3(0, 0, 0), Vector3(hw + 0.002f, 10, 10)), true},
        {"0.003 past the right side", AABB(Vector3(0, 0, 0), Vector3(hw + 0.003f, 10, 10)), false},
        {"0.002 past the front", AABB(Vector3(0, -hd - 0.002f, 0), Vector3(1, 1, 1)), true},
        {"0.003 past the back", AABB(Vector3(0, 0, 0), Vector3(1, hd + 0.003f, 1)), false},
        {"0.004 below the platform", AABB(Vector3(0, 0, -0.004f), Vector3(1, 1, 1)), true},
        {"0.006 below the platform", AABB(Vector3(0, 0, -0.006f), Vector3(1, 1, 1)), false},
        {"0.004 above the top", AABB(Vector3(0, 0, 0), Vector3(1, 1, h + 0.004f)), true},
        {"0.006 above the top", AABB(Vector3(0, 0, 0), Vector3(1, 1, h + 0.006f)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scene->isAABBInFrame(c.box), c.inside) << c.name;
    }
    EXPECT_TRUE(scene->isPointInFrame(Vector2(hw + 0.002f, -hd)));
    EXPECT_FALSE(scene->isPointInFrame(Vector2(0, -hd - 0.003f)));
    // A missing preview counts as outside the frame rather than being dereferenced.
    EXPECT_FALSE(scene->isGcodeInFrame(nullptr));
    // Sets the inherited box directly, so the check needs no loaded preview.
    struct Preview : graph::SvgModel {
        explicit Preview(const AABB& box) { m_aabb = box; }
    };
    const Preview inside(AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    EXPECT_TRUE(scene->isGcodeInFrame(&inside));

    // An empty list counts as standing on the platform. Otherwise one model that is too high, here
    // with its bottom at 0.006, is enough to fail the whole list.
    EXPECT_TRUE(scene->isModelOnPlatform({}));
    auto low = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0.004f), Vector3(1, 1, 1));
    auto high = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0.006f), Vector3(1, 1, 1));
    low->settle();
    high->settle();
    EXPECT_TRUE(scene->isModelOnPlatform({low}));
    EXPECT_FALSE(scene->isModelOnPlatform({low, high}));
}

TEST_F(SceneViewGl, NamesAreNumberedPerName)
{
    // A sequence of -1 asks for the next number of that name; zero or more requests a specific
    // one. Number 0 is not shown, so the first model is plain "jaw" and the second "jaw(1)".
    auto named = [&](const std::string& name, int sequence) {
        auto m = add(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
        scene->setModelFileInfo(m, name, sequence);
        return m;
    };
    auto a = named("jaw", -1);
    auto b = named("jaw", -1);
    auto c = named("jaw", -1);
    EXPECT_EQ(a->name(), "jaw");
    EXPECT_EQ(b->name(), "jaw(1)");
    EXPECT_EQ(c->name(), "jaw(2)");
    // The requested 7 is dropped along with the empty name: the model becomes the first "unnamed"
    // and gets 0.
    auto u = named("", 7);
    EXPECT_EQ(u->name(), "unnamed") << "an empty name is numbered like a new one";
    EXPECT_EQ(u->sequence(), 0);
    auto three = named("arch", 3);
    auto next = named("arch", -1);
    EXPECT_EQ(three->sequence(), 3);
    EXPECT_EQ(next->sequence(), 4);
    // The model gets the 1 it asked for, but the highest number seen for the name stays 4, so the
    // following automatic one is 5.
    auto lower = named("arch", 1);
    EXPECT_EQ(lower->sequence(), 1);
    EXPECT_EQ(named("arch", -1)->sequence(), 5) << "a lower given number keeps the highest";

    // The name of a contour model lives in its contour data.
    auto slc = std::make_shared<graph::SlcModel>();
    slc->setData(std::make_shared<graph::RenderSlcData>(testslc::stack({testslc::square(0, 0, 1, 1)}, 2)));
    scene->addModel(slc);
    scene->setModelFileInfo(slc, "jaw", -1);
    EXPECT_EQ(slc->pureName(), "jaw");
    // The mesh models took 0, 1 and 2 of this name, so the contour model gets 3: both kinds draw
    // on the same numbering.
    EXPECT_EQ(slc->sequence(), 3);

    // Rebuilt after a load: the stored numbers come back from the models.
    scene->clearFileNameChecker();
    scene->initFileNameChecker();
    EXPECT_EQ(named("jaw", -1)->sequence(), 4);
    EXPECT_EQ(named("arch", -1)->sequence(), 6);
    EXPECT_EQ(c->sequence(), 2) << "models keep their numbers";
}

// The task thread names loaded and cut models while the GUI thread names
// copies: every model of one name gets a number of its own.
TEST_F(SceneViewGl, NamesGivenOnSeveralThreadsAreAllDistinct)
{
    const int threads = 4;
    const int each = 500;
    std::vector<std::vector<graph::ModelPtr>> named(threads);
    // The models are built before any thread starts, so the workers do nothing but ask for names
    // and overlap as much as possible. They are not added to the scene, so numbering must work
    // without that.
    for (auto& list : named) {
        for (int i = 0; i < each; ++i) {
            list.push_back(std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1)));
        }
    }
    std::vector<std::thread> workers;
    for (auto& list : named) {
        // The capture refers to the vector element itself, not to the loop variable, and the outer
        // vector no longer changes size. Each worker touches only its own list; the scene's
        // numbering is what they share.
        workers.emplace_back([&] {
            for (const graph::ModelPtr& m : list) {
                scene->setModelFileInfo(m, "jaw", -1);
            }
        });
    }
    for (std::thread& t : workers) {
        t.join();
    }
    std::set<int> numbers;
    for (const auto& list : named) {
        for (const graph::ModelPtr& m : list) {
            numbers.insert(m->sequence());
        }
    }
    // The set drops duplicates, so 2000 entries mean 2000 distinct numbers. Together with a lowest
    // of 0 and a highest of 1999, that also rules out gaps.
    ASSERT_EQ(numbers.size(), static_cast<size_t>(threads * each));
    EXPECT_EQ(*numbers.begin(), 0);
    EXPECT_EQ(*numbers.rbegin(), threads * each - 1);
}

TEST_F(SceneViewGl, ModeObjects)
{
    auto s = std::make_shared<FakeSupport>();
    // Setting a preview support also attaches it to the scene's batch. Setting null must undo both
    // sides: the batch ends up empty and the support no longer points to it.
    scene->setPreviewSupport(s);
    EXPECT_EQ(scene->getPreviewSupport(), s);
    EXPECT_EQ(s->supportBatch(), scene->supportBatch());
    scene->setPreviewSupport(nullptr);
    EXPECT_EQ(scene->getPreviewSupport(), nullptr);
    EXPECT_TRUE(scene->supportBatch()->supports().empty());
    EXPECT_EQ(s->supportBatch(), nullptr);

    auto m = add(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    // Hidden before the facet is set, so the check shows that giving it new geometry and a model
    // does not make it visible again.
    scene->showPickedFacet(false);
    scene->setPickedFacet(zrmesh::Triangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)), m);
    EXPECT_FALSE(scene->pickedFacet().isVisible()) << "the facet keeps its visibility";
    EXPECT_EQ(scene->pickedFacet().model(), m);
    EXPECT_FALSE(scene->isDrawingPinShown());
    // Updating the pin is what shows it and resetting hides it; no separate visibility call is
    // needed.
    scene->updateDrawingPin(Vector3(1, 2, 3), Vector3(0, 0, -1), m);
    EXPECT_TRUE(scene->isDrawingPinShown());
    scene->resetDrawingPin();
    EXPECT_FALSE(scene->isDrawingPinShown());
}

} // namespace
