/*
 * Drives the manual support tools through screen pixels, as a mouse would, and checks what reaches
 * the models, the cache and the undo stack. Scene points become pixels through a fixed camera, so
 * the view is set before a test clicks. Tests that need the generator fill the scene, call
 * prepare() and then click, or press, drag and release. A drag leaves a preview in the scene,
 * which carries an invalid mark when the path is refused, and the release records one command or
 * none. The geometry rules behind this, path slope and snapping to a support, are also tested
 * directly through static helpers.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <support/SupportGenerator.h>

#include "EditManagerImpl.h"
#include "SupportFixtures.h"
#include "graph/ColorManager.h"
#include "graph/MeshModel.h"
#include "graph/SupportAddCommand.h"
#include "graph/UnattachedSupportCommand.h"

using namespace supportfix;
using graph::SupportPtr;
using zrmesh::Vector2;

namespace {

// A closed box turned about X, so that its front face (towards -y) looks
// down at 37 degrees: an overhang that the camera sees.
std::shared_ptr<zrmesh::Mesh> overhangBlock(const Vector3& centre)
{
    // Worked example: the front face's middle (0, -5, 0) turns to (0, -4, -3), and a centre at z
    // 20 puts it at (0, -4, 17), which is kOverhang. Its normal (0, -1, 0) becomes (0, -0.8,
    // -0.6), so it faces down as well as forward.
    auto mesh = testmesh::box(Vector3(-5, -5, -5), Vector3(5, 5, 5));
    // Cosine and sine of the same angle, 0.64 + 0.36 = 1, so the box is turned without being
    // scaled.
    const float c = 0.8f, s = 0.6f;
    for (Vector3& v : mesh->m_vertices) {
        v = Vector3(v.x, v.y * c - v.z * s, v.y * s + v.z * c) + centre;
    }
    // Comes after the loop because the vertices were edited in place; whatever finish works out
    // has to see the turned positions.
    testmesh::finish(*mesh);
    return mesh;
}

// The command the next undo would take back. Tests cast it to the expected class to learn which
// kind of step was recorded.
graph::Command* lastCommand()
{
    return commands()->activeStack().frontUndoCommand();
}

class ManualSupport : public SceneTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the view chosen below is the one in force when
        // pixel() projects points.
        SceneTest::SetUp();
        // From the front, 30 degrees down: overhangs facing the camera and
        // the platform in front of them are in sight.
        fixedView(30.0f);
        param.supportParam.type = support::SUPPORT_TYPE_PILLAR;
    }
    void TearDown() override
    {
        // The prepared slices are not held by the fixture, so they are dropped here while the
        // scene still stands; otherwise a later test could add supports from this test's models.
        support::SupportGenerator().clearup();
        SceneTest::TearDown();
        defaultView();
    }

    std::shared_ptr<graph::MeshModel> addMesh(const std::shared_ptr<zrmesh::Mesh>& mesh)
    {
        auto model = std::make_shared<graph::MeshModel>(mesh);
        scene()->addModel(model);
        return model;
    }

    // Manual adds work on what a preparation sliced.
    void prepare()
    {
        // Call this once the models, and any raft, are in place: it takes the scene as it stands,
        // and a model added later would be missing from the slices.
        support::ModelInfo info;
        // Starts from the invalid box so that the first merge yields the first model's box, not a
        // union with some default one.
        info.aabb = zrmesh::AABB::invalid;
        for (const graph::ModelPtr& m : scene()->getModel()) {
            auto mesh = graph::PublicFunc::modelToMeshModel(m);
            // The mesh goes in with its full matrix beside it, while the box is the one the model
            // itself reports.
            info.meshes.push_back({mesh->getModelMesh(), m->fullTransformedMatrix(), m->aabb()});
            info.aabb.merge(m->aabb());
        }
        // Swallows what the preparation prints, to keep it out of the test output; the text is not
        // checked.
        testing::internal::CaptureStdout();
        support::SupportGenerator().prepareForSupport(info, param.supportParam, nullptr, nullptr);
        testing::internal::GetCapturedStdout();
        cache()->setSceneModels(scene()->getModel());
    }

    // Counts the steps that can be undone, so a preview or a refused release must leave it
    // unchanged.
    int recorded() { return commands()->activeStack().undoCount(); }

    // The result tells that the click was handled, not that a support was made: clicks on a wall
    // or an upward face return true and add nothing. Cutting the pixel to whole numbers shifts the
    // picked point a little, hence the loose tolerances on picked positions.
    bool click(const Vector3& p, bool preview)
    {
        const Vector2 w = pixel(p);
        return edit.addSupport(int(w.x), int(w.y), param, preview);
    }

    // Passed to each edit call. A test may change it freely, since each test gets its own fixture
    // object.
    graph::SupportParam param;
    // Carries the pressed point from a begin call to the drag and end calls, so one gesture has to
    // stay on the same object.
    graph::EditManagerImpl edit;
};

// At this height the turned block's lowest edge is at 20 - 0.6 * 5 - 0.8 * 5 = 13, which leaves
// room for a post between the overhang and the platform.
const Vector3 kBlockCentre(0, 0, 20);
// The middle of the block's front face and its normal.
const Vector3 kOverhang(0, -4, 17);

} // namespace

TEST_F(ManualSupport, AClickOnAnOverhangAddsAPostOnTheModel)
{
    auto model = addMesh(overhangBlock(kBlockCentre));
    prepare();
    ASSERT_TRUE(click(kOverhang, true));
    SupportPtr preview = scene()->getPreviewSupport();
    ASSERT_NE(preview, nullptr) << "a preview under the mouse";
    EXPECT_EQ(recorded(), 0) << "a preview adds nothing";
    EXPECT_TRUE(model->supports().empty());

    ASSERT_TRUE(click(kOverhang, false));
    ASSERT_EQ(recorded(), 1);
    auto* add = dynamic_cast<graph::SupportAddCommand*>(lastCommand());
    ASSERT_NE(add, nullptr);
    ASSERT_FALSE(model->supports().empty());
    SupportPtr post = model->supports().front();
    EXPECT_EQ(post->parentModel(), model);
    EXPECT_EQ(post->supportType(), support::STRUCTURE_POST);
    EXPECT_TRUE(post->data().hasTop);
    // Path points run from the top down, so the last one is the foot.
    EXPECT_NEAR(post->data().points.back().z, 0.0f, 1e-3f) << "stands on the platform";
    // Adding a support also stores the parameters it used in the cache.
    EXPECT_EQ(cache()->modeSupportParam().supportParam.type, support::SUPPORT_TYPE_PILLAR);
}

// Faces up, walls and the empty platform: which give a preview and which add.
TEST_F(ManualSupport, ClicksThatAddNothing)
{
    addMesh(testmesh::box(Vector3(20, -5, 0), Vector3(30, 5, 10)));
    prepare();
    const struct {
        const char* name;
        Vector3 at;
        bool preview;
    } cases[] = {
        // The generator grows no post from a face that does not look down.
        {"upward face", Vector3(25, 0, 10), false},
        {"wall", Vector3(25, -5, 5), false},
    };
    for (const auto& c : cases) {
        // Cleared before each click, so that a preview found afterwards can only come from that
        // click.
        scene()->setPreviewSupport(nullptr);
        ASSERT_TRUE(click(c.at, true));
        EXPECT_EQ(scene()->getPreviewSupport() != nullptr, c.preview) << c.name;
        scene()->setPreviewSupport(nullptr);
        ASSERT_TRUE(click(c.at, false));
        EXPECT_EQ(recorded(), 0) << c.name;
    }

    // Support type 1 beside the models: the platform is picked, but only
    // the pillar kind asks the generator, which would complain unprepared.
    support::SupportGenerator().clearup();
    param.supportParam.type = static_cast<support::SupportType>(1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(click(Vector3(-30, 0, 0), false));
    // Silence shows that the generator was not asked.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(scene()->getPreviewSupport(), nullptr);
    EXPECT_EQ(recorded(), 0);
}

TEST_F(ManualSupport, AModelOnARaftGivesTheGeneratorTheRaftHeight)
{
    auto model = addMesh(overhangBlock(kBlockCentre));
    auto raft = std::make_shared<graph::SupportRaft>();
    raft->makeRaft(graph::RAFT_RECTANGLE, model, 10.0f, 0.6f);
    // The raft is attached before prepare(), and the click then has to find the post's foot on it.
    model->setSupportRaft(raft);
    prepare();
    ASSERT_TRUE(click(kOverhang, false));
    ASSERT_FALSE(model->supports().empty());
    // Whole layers of the raft: on the platform without one.
    EXPECT_GT(model->supports().front()->data().points.back().z, 0.3f) << "stands on the raft";
}

// Overhang to platform: a tip, a point at the tip length, the platform.
TEST_F(ManualSupport, ADrawnSupportFromAnOverhangToThePlatform)
{
    auto model = addMesh(overhangBlock(kBlockCentre));
    prepare();
    const Vector2 press = pixel(kOverhang);
    // From (0, -4, 17) to here the path runs 2 sideways and drops 17, far steeper than the 45
    // degree limit.
    const Vector2 release = pixel(Vector3(0, -6, 0));
    ASSERT_TRUE(edit.beginAddSupport(int(press.x), int(press.y)));
    ASSERT_TRUE(edit.dragPreviewSupport(int(release.x), int(release.y), param));
    SupportPtr preview = scene()->getPreviewSupport();
    ASSERT_NE(preview, nullptr);
    // Refers into the preview's own data; the local preview pointer keeps that alive, whatever the
    // scene does with its own.
    const support::SupportData& path = preview->data();
    EXPECT_FALSE(path.invalid);
    EXPECT_TRUE(path.hasTop);
    EXPECT_FALSE(path.hasBottom);
    ASSERT_EQ(path.points.size(), 3u);
    const float tip = graph::PublicFunc::calcTipLength(param.supportParam.structureParam);
    EXPECT_NEAR((path.points[1] - path.points[0]).length(), tip, 1e-3f);
    EXPECT_NEAR(path.points[2].z, 0.0f, 1e-3f);
    EXPECT_NEAR(path.points[0].z, kOverhang.z, 0.5f);

    ASSERT_TRUE(edit.endAddSupport(int(release.x), int(release.y), param));
    EXPECT_EQ(scene()->getPreviewSupport(), nullptr);
    ASSERT_EQ(model->supports().size(), 1u);
    EXPECT_EQ(model->supports().front()->supportType(), support::STRUCTURE_POST);
    EXPECT_EQ(model->supports().front()->parentModel(), model);
    EXPECT_EQ(recorded(), 1);
}

// From a support down onto a model: a link joined both ways, on the
// anchor's model, or on the model below when the anchor stands on none.
TEST_F(ManualSupport, ADrawnSupportFromASupportToAModel)
{
    for (bool anchorOnModel : {true, false}) {
        // Each pass needs an empty undo stack and scene, because the counts below are absolute.
        resetScene();
        auto model = addMesh(testmesh::box(Vector3(20, -5, 0), Vector3(30, 5, 4)));
        // The anchor's box is 2 wide around an upright axis at x 25, y 7. Placing it directly on
        // the model or in the cache records no command, so the link is the one step counted.
        SupportPtr anchor = pieceSupport(anchorOnModel ? model : nullptr, Vector3(24, 6, 0), Vector3(26, 8, 12),
                                         {Vector3(25, 7, 12), Vector3(25, 7, 0)}, false, true);
        if (anchorOnModel) {
            model->addSupport(anchor);
        } else {
            cache()->addUnattachedSupport(anchor);
        }
        prepare();
        // Picks the anchor's front side at y 6, while the link must start on the axis at y 7. Down
        // to the release point at y 3, z 4 it runs 4 sideways and drops 6, so the slope is
        // allowed.
        const Vector2 press = pixel(Vector3(25, 6, 10));
        const Vector2 release = pixel(Vector3(25, 3, 4));
        ASSERT_TRUE(edit.beginAddSupport(int(press.x), int(press.y)));
        // No drag comes between press and release: the end call builds the support from the
        // release pixel by itself.
        ASSERT_TRUE(edit.endAddSupport(int(release.x), int(release.y), param));
        ASSERT_EQ(recorded(), 1) << anchorOnModel;
        ASSERT_FALSE(model->supports().empty()) << anchorOnModel;
        // The anchor, when it stands on the model, was added first, so the link is the last entry.
        SupportPtr link = model->supports().back();
        EXPECT_EQ(link->supportType(), support::STRUCTURE_LINK);
        EXPECT_EQ(link->parentModel(), model);
        ASSERT_EQ(link->connections().size(), 1u);
        // The flag differs by side: true in the link's entry for its anchor, false in the anchor's
        // entry for the link. Each side refers to the other weakly and must be locked to compare.
        EXPECT_TRUE(link->connections().front().first);
        EXPECT_EQ(link->connections().front().second.lock(), anchor);
        ASSERT_EQ(anchor->connections().size(), 1u);
        EXPECT_FALSE(anchor->connections().front().first);
        EXPECT_EQ(anchor->connections().front().second.lock(), link);
        EXPECT_NEAR(link->data().points.front().x, 25.0f, 0.05f) << "starts on the anchor's axis";
        EXPECT_NEAR(link->data().points.front().y, 7.0f, 0.05f);
        commands()->undo();
        // Undo takes away the link alone; an anchor on the model stays.
        EXPECT_EQ(model->supports().size(), anchorOnModel ? 1u : 0u);
    }
}

TEST_F(ManualSupport, PathsAtFortyFiveDegreesOrFlatterAreRefused)
{
    // A path is refused unless it drops by more than it runs sideways. From z 10, (5, 0, 5) runs 5
    // and drops 5, exactly 45 degrees, and is refused; (4, 0, 5) runs 4 and passes. With no drop
    // at all, even the top point itself is refused.
    const Vector3 top(0, 0, 10);
    const struct {
        Vector3 bottom;
        bool refused;
    } cases[] = {{Vector3(5, 0, 5), true}, {Vector3(4, 0, 5), false}, {Vector3(3, 0, 10), true},
                 {Vector3(0, 0, 10), true}, {Vector3(0, 0, 0), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(graph::EditManagerImpl::isPathTooSteep(top, c.bottom), c.refused)
            << c.bottom.x << " " << c.bottom.z;
    }
}

// A drag at equal height is marked and its release adds nothing.
TEST_F(ManualSupport, ADragAlongTheSurfaceIsMarkedAndAddsNothing)
{
    addMesh(overhangBlock(kBlockCentre));
    prepare();
    const Vector2 press = pixel(kOverhang);
    ASSERT_TRUE(edit.beginAddSupport(int(press.x), int(press.y)));
    ASSERT_TRUE(edit.dragPreviewSupport(int(press.x), int(press.y), param));
    ASSERT_NE(scene()->getPreviewSupport(), nullptr);
    EXPECT_TRUE(scene()->getPreviewSupport()->data().invalid);
    // The release still returns true here, unlike the end call for a refused vertical support, so
    // the undo count is what proves that nothing was added.
    ASSERT_TRUE(edit.endAddSupport(int(press.x), int(press.y), param));
    EXPECT_EQ(recorded(), 0);
}

TEST_F(ManualSupport, PointsOnAnExistingSupport)
{
    // Upright from z 10 to 5, then slanting to x 2 at z 0. At z 2.5, halfway down the slant, the
    // axis is at x 1.
    const std::vector<Vector3> path{Vector3(0, 0, 10), Vector3(0, 0, 5), Vector3(2, 0, 0)};
    SupportPtr tipless = pieceSupport(nullptr, Vector3(0, 0, 0), Vector3(1, 1, 1), path, false, true);
    SupportPtr tipped = pieceSupport(nullptr, Vector3(0, 0, 0), Vector3(1, 1, 1), path, true, true);
    const struct {
        const SupportPtr* support;
        Vector3 picked;
        Vector3 expected;
    } cases[] = {
        {&tipless, Vector3(0.3f, 0, 9.5f), Vector3(0, 0, 10)},  // within 0.999 below a tipless top
        {&tipless, Vector3(0.3f, 0, 9.0f), Vector3(0, 0, 9)},   // farther: on the axis
        {&tipped, Vector3(0.3f, 0, 9.5f), Vector3(0, 0, 9.5f)}, // a tip does not snap
        {&tipless, Vector3(0, 0, 11), Vector3(0, 0, 10)},       // above the top
        {&tipless, Vector3(0, 0, -1), Vector3(2, 0, 0)},        // below the end
        {&tipless, Vector3(0, 0, 2.5f), Vector3(1, 0, 2.5f)},   // interpolated
        {&tipless, Vector3(0.2f, 0.1f, 5), Vector3(0.2f, 0.1f, 5)}, // at a path point
    };
    for (const auto& c : cases) {
        const Vector3 got = graph::EditManagerImpl::convertSupportPoint(*c.support, c.picked);
        EXPECT_NEAR((got - c.expected).length(), 0.0f, 1e-4f) << c.picked.z;
    }
    // The support's matrix places its path in the scene.
    zrmesh::Matrix4 up = zrmesh::Matrix4::identity;
    // Raises the path's top from 10 to 13. A pick at 12.5 is then 0.5 below the top and snaps to
    // 13; with the matrix ignored it would lie above the path and give 10.
    up[2][3] = 3.0f;
    tipless->transform(up);
    EXPECT_NEAR(graph::EditManagerImpl::convertSupportPoint(tipless, Vector3(0, 0, 12.5f)).z, 13.0f, 1e-4f);
}

TEST_F(ManualSupport, AVerticalSupportStandsOnThePlatform)
{
    EXPECT_FALSE(edit.beginAddVerticalSupport(400, 300)) << "no models";
    addMesh(testmesh::box(Vector3(20, -5, 0), Vector3(30, 5, 10)));
    const Vector2 onModel = pixel(Vector3(25, 0, 10));
    EXPECT_FALSE(edit.beginAddVerticalSupport(int(onModel.x), int(onModel.y)));

    // Beside the box, 3 short of it in both x and y: near enough to the models to be accepted.
    const Vector3 foot(17, -8, 0);
    const Vector2 press = pixel(foot);
    ASSERT_TRUE(edit.beginAddVerticalSupport(int(press.x), int(press.y)));
    // Aims far above the scene on purpose, so that the height limit and not the mouse decides the
    // top.
    const Vector2 high = pixel(Vector3(foot.x, foot.y, 100));
    ASSERT_TRUE(edit.dragPreviewVerticalSupport(int(high.x), int(high.y), param));
    SupportPtr preview = scene()->getPreviewSupport();
    ASSERT_NE(preview, nullptr);
    const support::SupportData& path = preview->data();
    EXPECT_FALSE(path.invalid);
    EXPECT_FALSE(path.hasTop);
    EXPECT_TRUE(path.hasBottom);
    ASSERT_EQ(path.points.size(), 3u);
    EXPECT_FLOAT_EQ(path.points[0].z, 10.0f) << "stops at the top of the scene box";
    EXPECT_NEAR(path.points[1].z, param.supportParam.structureParam.baseHeight, 1e-4f);
    EXPECT_EQ(path.points[2].z, 0.0f);
    EXPECT_NEAR(path.points[0].x, path.points[2].x, 1e-5f);

    ASSERT_TRUE(edit.endAddVerticalSupport(int(high.x), int(high.y), param));
    // It belongs to no model, so the cache holds it.
    ASSERT_EQ(cache()->unattachedSupports().size(), 1u);
    SupportPtr made = cache()->unattachedSupports().front();
    EXPECT_EQ(made->parentModel(), nullptr);
    EXPECT_NE(dynamic_cast<graph::UnattachedSupportAddCommand*>(lastCommand()), nullptr);
}

// Too far from the models, or ending on or under the platform: marked, and
// nothing added.
TEST_F(ManualSupport, VerticalSupportsThatAreRefused)
{
    addMesh(testmesh::box(Vector3(20, -5, 0), Vector3(30, 5, 10)));
    // Each case breaks one rule. The first ends at 8, below the box's top at 10, but stands 60
    // away in x; the second uses a foot that is accepted elsewhere and fails by its end alone.
    const struct {
        const char* name;
        Vector3 foot;
        float end;
    } cases[] = {{"far from the models", Vector3(-40, -10, 0), 8.0f}, {"under the platform", Vector3(17, -8, 0), -5.0f}};
    for (const auto& c : cases) {
        const Vector2 press = pixel(c.foot);
        // The press is accepted in both cases; the refusal shows as a mark during the drag and as
        // false on release.
        ASSERT_TRUE(edit.beginAddVerticalSupport(int(press.x), int(press.y))) << c.name;
        const Vector2 end = pixel(Vector3(c.foot.x, c.foot.y, c.end));
        ASSERT_TRUE(edit.dragPreviewVerticalSupport(int(end.x), int(end.y), param));
        ASSERT_NE(scene()->getPreviewSupport(), nullptr);
        EXPECT_TRUE(scene()->getPreviewSupport()->data().invalid) << c.name;
        EXPECT_FALSE(edit.endAddVerticalSupport(int(end.x), int(end.y), param)) << c.name;
        EXPECT_EQ(recorded(), 0) << c.name;
    }
}

TEST_F(ManualSupport, ThePreviewSwitch)
{
    auto preview = std::make_shared<graph::Support>();
    scene()->setPreviewSupport(preview);
    edit.disableSupportPreview();
    EXPECT_FALSE(preview->isVisible());
    edit.enableSupportPreview();
    EXPECT_TRUE(preview->isVisible());
    // Hidden behind the switch's back: enabling acts on a change from off to on, so a second
    // enable must leave this alone.
    preview->hide();
    edit.enableSupportPreview();
    EXPECT_FALSE(preview->isVisible()) << "already on: nothing shown again";
    edit.resetPreviewedSupport();
    EXPECT_EQ(scene()->getPreviewSupport(), nullptr);
}

// A move over nothing takes the preview away and the height band off.
TEST_F(ManualSupport, AMouseMoveOverNothing)
{
    addMesh(overhangBlock(kBlockCentre));
    prepare();
    EXPECT_FALSE(edit.mouseMoveForSupport(0, 0, param, false, false));
    const Vector2 over = pixel(kOverhang);
    ASSERT_TRUE(edit.mouseMoveForSupport(int(over.x), int(over.y), param, true, true));
    EXPECT_NE(scene()->getPreviewSupport(), nullptr);
    float height = 0;
    graph::Color colour;
    graph::Singleton<graph::ColorManager>::instance()->modelCurrentHeightColor(height, colour);
    // The height band follows the picked point, here z 17 give or take the pixel rounding.
    EXPECT_NEAR(height, kOverhang.z, 0.5f);
    ASSERT_TRUE(edit.mouseMoveForSupport(5, 5, param, true, false));
    EXPECT_EQ(scene()->getPreviewSupport(), nullptr);
    graph::Singleton<graph::ColorManager>::instance()->modelCurrentHeightColor(height, colour);
    // FLOAT_MIN is the height that stands for no band. It replaces the value near 17 read above,
    // which shows that the move really reset it.
    EXPECT_EQ(height, graph::FLOAT_MIN);
    EXPECT_EQ(recorded(), 0);
}
