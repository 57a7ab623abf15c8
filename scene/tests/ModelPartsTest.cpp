/*
 * Checks what a model does with the parts attached to it: supports, holes, labels and a raft. Fake
 * parts answer with hits, pieces and facet counts that a test sets, so a result traces back to the
 * model's own logic. A typical test attaches parts, then reads the stale marks, volumes, boxes,
 * mesh lists or picks that follow. The fixture builds a new scene per test but shares one pick
 * container with the whole process, and removing supports changes that container too. Where stale
 * marks are tested, the model is settled before the step in question.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "TestMeshes.h"
#include "TestModels.h"
#include "TestParts.h"
#include "graph/ColorManager.h"
#include "graph/MeshModel.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SupportRaft.h"

using graph::Color;
using testmodel::BoxModel;
using testpart::FakeHole;
using testpart::FakeLabel;
using testpart::FakeSupport;
using zrmesh::AABB;
using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

const float kPi = 3.14159265f;

Matrix4 rotationAbout(const Vector3& axis, float angle)
{
    Matrix3 r;
    r.fromAngleAxis(axis, angle);
    return Matrix4(r);
}

Matrix4 scaling(float x, float y, float z)
{
    Matrix4 m;
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

class ModelParts : public testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the scene is built. If it fails, the test body is skipped but TearDown
        // still runs; scene is null then and its reset does nothing.
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        scene = std::make_unique<graph::Scene>();
        testing::internal::GetCapturedStdout();
        // A selection or hover object left by an earlier test would otherwise still be found here.
        picks()->reset();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        scene.reset();
        testing::internal::GetCapturedStdout();
    }
    static graph::PickContainer* picks() { return graph::Singleton<graph::PickContainer>::instance(); }

    // Settled on return, so the stale marks a test sees come from its own steps and not from
    // construction.
    std::shared_ptr<BoxModel> boxModel()
    {
        auto m = std::make_shared<BoxModel>(Vector3(0, 0, 0), Vector3(10, 10, 10));
        m->settle();
        return m;
    }
    std::shared_ptr<graph::MeshModel> meshModel(const Vector3& lo, const Vector3& hi)
    {
        auto m = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        m->calcVolume();
        return m;
    }

    std::unique_ptr<graph::Scene> scene;
};

struct Flags {
    bool dirty, allBoxStale, volumeStale, redraw;
};

// A row runs before, settles the model, then runs action, so the marks belong to action alone.
// Adding a support or setting the raft marks both the full box and the total volume. Adding a hole
// marks the volume but not the box, adding a label the box but not the volume.
TEST_F(ModelParts, PartListsFollowTheirRules)
{
    auto absent = std::make_shared<FakeSupport>();
    auto s = std::make_shared<FakeSupport>();
    auto hole = std::make_shared<FakeHole>();
    auto label = std::make_shared<FakeLabel>();
    auto raft = std::make_shared<graph::SupportRaft>();
    using Step = std::function<void(BoxModel&)>;
    // Supports and holes are listed once however often they are added, while a label added twice
    // has two entries.
    const struct {
        const char* name;
        Step before;
        Step action;
        size_t supports, holes, labels;
        Flags flags;
    } cases[] = {
        {"addSupport", nullptr, [&](BoxModel& m) { m.addSupport(s); }, 1, 0, 0, {true, true, true, true}},
        {"addSupport twice changes nothing", [&](BoxModel& m) { m.addSupport(s); },
         [&](BoxModel& m) { m.addSupport(s); }, 1, 0, 0, {false, false, false, false}},
        {"removeSupport of an absent one", [&](BoxModel& m) { m.addSupport(s); },
         [&](BoxModel& m) { m.removeSupport(absent); }, 1, 0, 0, {false, false, true, false}},
        {"removeSupport", [&](BoxModel& m) { m.addSupport(s); }, [&](BoxModel& m) { m.removeSupport(s); }, 0, 0,
         0, {true, true, true, true}},
        {"clearSupport of none", nullptr, [&](BoxModel& m) { m.clearSupport(); }, 0, 0, 0,
         {false, false, false, false}},
        {"addHole", nullptr, [&](BoxModel& m) { m.addHole(hole); }, 0, 1, 0, {true, false, true, true}},
        {"addHole twice", [&](BoxModel& m) { m.addHole(hole); }, [&](BoxModel& m) { m.addHole(hole); }, 0, 1, 0,
         {false, false, false, false}},
        {"removeHole of an absent one", nullptr, [&](BoxModel& m) { m.removeHole(hole); }, 0, 0, 0,
         {false, false, false, false}},
        {"clearHoles", [&](BoxModel& m) { m.addHole(hole); }, [&](BoxModel& m) { m.clearHoles(); }, 0, 0, 0,
         {true, false, true, true}},
        {"setSupportRaft stales the full box", nullptr, [&](BoxModel& m) { m.setSupportRaft(raft); }, 0, 0, 0,
         {true, true, true, true}},
        {"addFontModel twice lists it twice", [&](BoxModel& m) { m.addFontModel(label); },
         [&](BoxModel& m) { m.addFontModel(label); }, 0, 0, 2, {true, true, false, true}},
        {"clearFontModel of none still stales the box", nullptr, [&](BoxModel& m) { m.clearFontModel(); }, 0, 0,
         0, {true, true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = boxModel();
        // Rows without preparation pass nullptr, and calling an empty std::function would throw.
        if (c.before) {
            c.before(*m);
        }
        // Clears what before has marked. Without it the rows that add twice would show the marks
        // of the first add.
        m->settle();
        c.action(*m);
        EXPECT_EQ(m->supports().size(), c.supports);
        EXPECT_EQ(m->holes().size(), c.holes);
        EXPECT_EQ(m->fontModels().size(), c.labels);
        EXPECT_EQ(m->isDirty(), c.flags.dirty);
        EXPECT_EQ(m->allBoxStale(), c.flags.allBoxStale);
        EXPECT_EQ(m->totalVolumeStale(), c.flags.volumeStale);
        EXPECT_EQ(m->updates > 0, c.flags.redraw);
    }
}

// A support is known in several places at once: the model's list, a batch, the selection, the
// hover slot and its own parent link. Taking it out has to undo these together, but removeSupport
// cuts the parent link and clearSupport does not.
TEST_F(ModelParts, SupportsJoinAndLeaveTheBatchSelectionAndParent)
{
    auto m = boxModel();
    auto a = std::make_shared<FakeSupport>();
    auto b = std::make_shared<FakeSupport>();
    a->setParentModel(m);
    b->setParentModel(m);
    m->addSupport(a);
    m->addSupport(b);
    ASSERT_TRUE(m->supportBatch().isValid());
    EXPECT_EQ(a->supportBatch(), m->supportBatch().batches().front());
    EXPECT_EQ(m->supportBatch().batches().front()->supports().size(), 2u);

    picks()->addSupport(a);
    picks()->setHoverObject(a);
    m->removeSupport(a);
    EXPECT_EQ(a->parentModel(), nullptr);
    EXPECT_EQ(a->supportBatch(), nullptr);
    EXPECT_TRUE(picks()->getSupport().empty());
    EXPECT_EQ(picks()->hoverObject(), nullptr);
    EXPECT_EQ(m->supportBatch().batches().front()->supports().size(), 1u);

    // The clearing has to work in add mode too. The mode is put back right afterwards, since the
    // container is a singleton.
    picks()->setPickMode(graph::PICK_ADD);
    picks()->addSupport(b);
    picks()->setHoverObject(b);
    m->clearSupport();
    picks()->setPickMode(graph::PICK_SINGLE);
    EXPECT_EQ(b->parentModel(), m) << "clearSupport keeps the parent links";
    EXPECT_TRUE(picks()->getSupport().empty());
    EXPECT_EQ(picks()->hoverObject(), nullptr);
    EXPECT_FALSE(m->supportBatch().isValid());
    EXPECT_EQ(b->supportBatch(), nullptr);

    auto label = std::make_shared<FakeLabel>();
    auto other = std::make_shared<FakeLabel>();
    m->addFontModel(label);
    m->addFontModel(other);
    // A null label is ignored. The list is label, other, label before the removal and other, label
    // after it.
    m->addFontModel(nullptr);
    m->addFontModel(label);
    m->removeFontModel(label);
    ASSERT_EQ(m->fontModels().size(), 2u);
    EXPECT_EQ(m->fontModels()[0], other) << "only the first entry goes";
    EXPECT_EQ(m->fontModels()[1], label);
}

// A batch holds up to 10000 facets. 9990 + 10 fills the first exactly, and 11 more would make
// 10011, so that support opens a second batch.
TEST_F(ModelParts, BatchesTakeSupportsUntilTheyAreFull)
{
    auto m = boxModel();
    auto support = [](int facets) {
        auto s = std::make_shared<FakeSupport>();
        s->facets = facets;
        return s;
    };
    auto big = support(9990), ten = support(10), eleven = support(11), small = support(5);
    m->addSupport(big);
    m->addSupport(ten);
    m->addSupport(eleven);
    const auto& batches = m->supportBatch().batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0]->facetCount(), 10000) << "a full batch takes a support up to the limit";
    EXPECT_EQ(eleven->supportBatch(), batches[1]);
    // Leaves 9990 in the first batch, so 5 more fit. The second has room as well, but the search
    // goes from the front.
    m->removeSupport(ten);
    m->addSupport(small);
    EXPECT_EQ(small->supportBatch(), batches[0]) << "the first batch with room";
    EXPECT_TRUE(batches[0]->isDirty());
    m->removeSupport(eleven);
    EXPECT_EQ(m->supportBatch().batches().size(), 2u) << "an emptied batch stays";
    EXPECT_EQ(m->supportBatch().batches()[1]->facetCount(), 0);
    m->clearSupport();
    EXPECT_FALSE(m->supportBatch().isValid());
    EXPECT_EQ(big->supportBatch(), nullptr);
}

// The colour is chosen in steps: collision first, then, for a model in a scene, its status under
// the scene's highlight type, and otherwise the plain extruder colour.
TEST_F(ModelParts, ColourFollowsCollideThenTheSceneHighlight)
{
    graph::ColorManager* colours = graph::Singleton<graph::ColorManager>::instance();
    auto m = boxModel();
    m->setExtruder(graph::EXTRUDER_FIRST);
    auto same = [](const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    const Color plain = colours->getModelColor(graph::EXTRUDER_FIRST);

    m->setStatus(graph::RENDER_STATUS_PICKED);
    EXPECT_TRUE(same(m->getModelColor(), plain)) << "a model in no scene";
    scene->addModel(m);
    // In the status number 1 goes with hover, 2 with picked, and 3 is both. The number counts
    // under the highlight types for all and for models. Under none, support and hole the model
    // stays plain, even with 3, 2 and 1.
    const struct {
        graph::HighlightType type;
        int status;
        Color expected;
    } cases[] = {
        {graph::HIGHLIGHT_ALL, 3, colours->getPickedModelHoverColor(graph::EXTRUDER_FIRST)},
        {graph::HIGHLIGHT_ALL, 2, colours->getPickedModelColor(graph::EXTRUDER_FIRST)},
        {graph::HIGHLIGHT_MODEL, 1, colours->getModelHoverColor(graph::EXTRUDER_FIRST)},
        {graph::HIGHLIGHT_MODEL, 0, plain},
        {graph::HIGHLIGHT_NONE, 3, plain},
        {graph::HIGHLIGHT_SUPPORT, 2, plain},
        {graph::HIGHLIGHT_HOLE, 1, plain},
    };
    for (const auto& c : cases) {
        scene->setHighlightType(c.type);
        m->resetStatus(c.status);
        EXPECT_TRUE(same(m->getModelColor(), c.expected)) << "type " << c.type << " status " << c.status;
    }
    m->enableHighlight(false);
    scene->setHighlightType(graph::HIGHLIGHT_ALL);
    m->resetStatus(2);
    EXPECT_TRUE(same(m->getModelColor(), colours->getPickedModelColor(graph::EXTRUDER_FIRST)))
        << "the highlight flag is not consulted";
    // The model is still picked at this point, so this shows that collision wins over status.
    m->setCollide(true);
    EXPECT_TRUE(same(m->getModelColor(), colours->getCollideColor()));
    scene->setHighlightType(graph::HIGHLIGHT_ALL);
}

// The total is a sum of mesh volumes, each multiplied by the absolute determinant of its matrix.
// The body is 2 x 3 x 4 = 24. Mirroring has determinant -1 and still gives 24, a scale of 2 on
// three axes gives 24 * 8 = 192, and 3 on one axis gives 72.
TEST_F(ModelParts, VolumesScaleByTheDeterminantOfEachMatrix)
{
    auto cube = testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto rod = testmesh::box(Vector3(0, 0, 0), Vector3(5, 1, 1));
    const struct {
        const char* name;
        std::function<void(graph::MeshModel&)> place;
        float expected;
    } cases[] = {
        {"body alone", [](graph::MeshModel&) {}, 24.0f},
        {"scaled", [](graph::MeshModel& m) { m.scale(Vector3(2, 1, 1), graph::SCALE_MODEL_CENTER, Vector3()); },
         48.0f},
        {"mirrored", [](graph::MeshModel& m) { m.mirror(graph::AXIS_X, Vector3()); }, 24.0f},
        // Duplication and layouts move the scale into the initial matrix.
        {"initial matrix scaled by 2", [](graph::MeshModel& m) { m.setInitMatrix(scaling(2, 2, 2)); }, 192.0f},
        {"editing matrix replaced", [](graph::MeshModel& m) { m.setTransformedMatrix(scaling(1, 1, 3)); }, 72.0f},
        {"tilted support piece",
         [&](graph::MeshModel& m) {
             auto s = std::make_shared<FakeSupport>();
             // The turn has determinant 1 and the scale 8, so the unit cube adds 8. Multiplying
             // the diagonal entries instead would give 2 * 1.414 * 1.414, about 4.
             s->pieces.push_back(testpart::piece(cube, rotationAbout(Vector3::unitX, kPi / 4) * scaling(2, 2, 2)));
             // A piece without a mesh has to be passed over and adds nothing.
             s->pieces.push_back(testpart::piece(nullptr, Matrix4::identity));
             m.addSupport(s);
         },
         24.0f + 8.0f},
        {"raft turned about Z",
         [&](graph::MeshModel& m) {
             auto raft = std::make_shared<graph::SupportRaft>();
             raft->setMesh(rod);
             // After a quarter turn the first two diagonal entries are near 0, yet the determinant
             // is 1 and the rod counts its full 5.
             raft->setTransformMatrix(rotationAbout(Vector3::unitZ, kPi / 2));
             m.setSupportRaft(raft);
         },
         24.0f + 5.0f},
        {"holes do not count",
         [&](graph::MeshModel& m) {
             auto h = std::make_shared<FakeHole>();
             // The hole has a volume of 1, so counting it would show as 23 or 25.
             h->mesh = cube;
             m.addHole(h);
         },
         24.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = meshModel(Vector3(0, 0, 0), Vector3(2, 3, 4));
        // This read also computes the total once, so the second read shows whether place marked it
        // stale.
        EXPECT_NEAR(m->allVolume(), 24.0f, 1e-4f);
        c.place(*m);
        EXPECT_NEAR(m->allVolume(), c.expected, 1e-3f);
    }

    // calcVolume alone does not refresh the total.
    auto m = meshModel(Vector3(0, 0, 0), Vector3(2, 3, 4));
    EXPECT_NEAR(m->allVolume(), 24.0f, 1e-4f);
    m->setModelMesh(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1), true));
    m->calcVolume();
    EXPECT_NEAR(m->volume(), 1.0f, 1e-6f) << "inward faces give the same positive volume";
    EXPECT_NEAR(m->allVolume(), 24.0f, 1e-4f);
}

// The bounds come from different parts: the support reaches down to z = -3, the label out to x =
// 12 and the body up to z = 10.
TEST_F(ModelParts, FullBoxHoldsSupportsLabelsAndRaftButNoHoles)
{
    auto m = meshModel(Vector3(0, 0, 0), Vector3(10, 10, 10));
    auto s = std::make_shared<FakeSupport>();
    s->pieces.push_back(testpart::piece(testmesh::box(Vector3(0, 0, -3), Vector3(1, 1, 0)), Matrix4::identity));
    m->addSupport(s);
    auto label = std::make_shared<FakeLabel>(testmesh::box(Vector3(10, 0, 0), Vector3(12, 1, 1)));
    m->addFontModel(label);
    auto hole = std::make_shared<FakeHole>();
    m->addHole(hole);
    AABB box = m->allAABB();
    EXPECT_FLOAT_EQ(box.min.z, -3.0f);
    EXPECT_FLOAT_EQ(box.max.x, 12.0f);
    EXPECT_FLOAT_EQ(box.max.z, 10.0f);

    // A raft that arrives, changes or leaves shows in the box at once.
    auto raft = std::make_shared<graph::SupportRaft>();
    // Lies under the support, from z = -5 to -3, and juts out to -2 in x, so it moves two bounds
    // that can be watched.
    raft->setMesh(testmesh::box(Vector3(-2, -2, -5), Vector3(12, 12, -3)));
    m->setSupportRaft(raft);
    EXPECT_FLOAT_EQ(m->allAABB().min.z, -5.0f);
    EXPECT_FLOAT_EQ(m->allAABB().min.x, -2.0f);
    // A null raft takes the old one away, and the bounds return to those of the support and the
    // body.
    m->setSupportRaft(nullptr);
    EXPECT_FLOAT_EQ(m->allAABB().min.z, -3.0f);
    EXPECT_FLOAT_EQ(m->allAABB().min.x, 0.0f);
}

// The matrices scale by 2 to 6, so the first matrix entry tells which piece stands at an index.
// Supports come in the order they were added, with their pieces in order, and the raft comes last.
TEST_F(ModelParts, MeshListsForSaversAndSlicing)
{
    auto m = boxModel();
    auto mesh = testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto a = std::make_shared<FakeSupport>();
    a->pieces.push_back(testpart::piece(mesh, scaling(2, 2, 2)));
    a->pieces.back().type = support::MESH_BASE;
    a->pieces.push_back(testpart::piece(mesh, scaling(3, 3, 3)));
    auto b = std::make_shared<FakeSupport>();
    b->pieces.push_back(testpart::piece(mesh, scaling(4, 4, 4)));
    m->addSupport(a);
    m->addSupport(b);
    auto raft = std::make_shared<graph::SupportRaft>();
    raft->setTransformMatrix(scaling(5, 5, 5));
    m->setSupportRaft(raft);

    // Starts with seven entries to show that old content is replaced, not appended to: index 0
    // must hold the first piece.
    zrmesh::PlacedMeshList placed(7);
    ASSERT_EQ(m->getSupportInfo(placed), 4);
    EXPECT_FLOAT_EQ(placed[0].second[0][0], 2.0f);
    EXPECT_FLOAT_EQ(placed[2].second[0][0], 4.0f);
    EXPECT_EQ(placed[3].first, nullptr) << "the raft's entry even without a mesh";
    EXPECT_FLOAT_EQ(placed[3].second[0][0], 5.0f);

    std::vector<support::MeshTypeInfo> pieces;
    // This overload lists support pieces without the raft, hence 3 where the other gave 4. It
    // carries the piece type too.
    ASSERT_EQ(m->getSupportInfo(pieces), 3);
    EXPECT_EQ(pieces[0].type, support::MESH_BASE);

    auto h1 = std::make_shared<FakeHole>();
    auto h2 = std::make_shared<FakeHole>();
    h1->mesh = mesh;
    h2->matrix = scaling(6, 6, 6);
    m->addHole(h1);
    m->addHole(h2);
    // The list filled above is reused and replaced again. h2 was given a matrix but no mesh and
    // still has an entry.
    ASSERT_EQ(m->getHoleMeshInfo(placed), 2);
    EXPECT_EQ(placed[0].first, mesh);
    EXPECT_FLOAT_EQ(placed[1].second[0][0], 6.0f);
}

// The ray starts at z = 100 and points down, so a hit at height z lies at distance 100 - z and the
// higher hit is the nearer.
TEST_F(ModelParts, SupportAndHolePicksTakeTheNearestWithinTheClip)
{
    auto m = boxModel();
    const zrmesh::Ray ray(Vector3(0, 0, 100), Vector3(0, 0, -1));
    auto high = std::make_shared<FakeSupport>();
    auto low = std::make_shared<FakeSupport>();
    m->addSupport(high);
    m->addSupport(low);
    low->hits = true;
    low->hitPoint = Vector3(0, 0, 2);
    // The upper clip is 10. A hit at 10.005 still counts and one at 10.02 does not, so the
    // tolerance lies between the two. In the last case the lower support is taken, at distance 98.
    const struct {
        float z;
        bool takesHigh;
    } cases[] = {{9.0f, true}, {10.005f, true}, {10.02f, false}};
    for (const auto& c : cases) {
        high->hits = true;
        high->hitPoint = Vector3(0, 0, c.z);
        graph::PickInfo info;
        ASSERT_TRUE(m->pointPickSupport(info, ray, 10.0f, 0.0f));
        EXPECT_EQ(info.support, c.takesHigh ? high : low) << "hit at " << c.z;
        EXPECT_FLOAT_EQ(info.distance, 100.0f - (c.takesHigh ? c.z : 2.0f));
    }
    graph::PickInfo info;
    // high still hits at 10.02 and the clip is open here, so it would win if it were not passed as
    // the one to skip.
    ASSERT_TRUE(m->pointPickSupport(info, ray, high, graph::FLOAT_MAX, graph::FLOAT_MIN));
    EXPECT_EQ(info.support, low) << "the dragged support is skipped";
    // With no hit the distance is set to FLOAT_MAX, although info held a real one before.
    low->hits = high->hits = false;
    EXPECT_FALSE(m->pointPickSupport(info, ray, graph::FLOAT_MAX, graph::FLOAT_MIN));
    EXPECT_EQ(info.distance, graph::FLOAT_MAX);

    auto far = std::make_shared<FakeHole>();
    auto near = std::make_shared<FakeHole>();
    far->hits = near->hits = true;
    far->hitPoint = Vector3(0, 0, 1);
    near->hitPoint = Vector3(0, 0, 50);
    // The farther hole, at distance 99, is listed first, so the one at 50 has to replace it.
    m->addHole(far);
    m->addHole(near);
    ASSERT_TRUE(m->pointPickHole(info, ray, 0.0f, 0.0f)) << "the clip heights are not used";
    EXPECT_EQ(info.hole, near);
    EXPECT_FLOAT_EQ(info.distance, 50.0f);
}

// A support wholly inside gives one record that names it, one partly inside gives its own records,
// and one outside gives none.
TEST_F(ModelParts, RectanglePicksAppendToTheList)
{
    auto m = boxModel();
    auto whole = std::make_shared<FakeSupport>();
    auto partial = std::make_shared<FakeSupport>();
    auto outside = std::make_shared<FakeSupport>();
    whole->inRectangle = whole->whole = true;
    partial->inRectangle = true;
    m->addSupport(whole);
    m->addSupport(partial);
    m->addSupport(outside);
    const int viewport[4] = {0, 0, 10, 10};
    const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<graph::PickInfo> infos(1);
    ASSERT_TRUE(m->rectanglePickSupport(infos, {0, 0}, {1, 1}, Matrix4::identity, projection, viewport));
    // One entry was there before, whole adds one and partial adds two.
    ASSERT_EQ(infos.size(), 1u + 1u + 2u);
    EXPECT_EQ(infos[1].support, whole);
    EXPECT_EQ(infos[2].support, nullptr) << "a partial hit brings the support's own records";

    auto empty = boxModel();
    // The return value tells whether the list has entries, not whether this call found some. With
    // the list cleared the same call gives false.
    std::vector<graph::PickInfo> earlier(1);
    EXPECT_TRUE(empty->rectanglePickSupport(earlier, {0, 0}, {1, 1}, Matrix4::identity, projection, viewport))
        << "entries that were there count";
    earlier.clear();
    EXPECT_FALSE(empty->rectanglePickSupport(earlier, {0, 0}, {1, 1}, Matrix4::identity, projection, viewport));

    auto hole = std::make_shared<FakeHole>();
    hole->inRectangle = true;
    m->addHole(hole);
    m->addHole(std::make_shared<FakeHole>());
    ASSERT_TRUE(m->rectanglePickHole(earlier, {0, 0}, {1, 1}, Matrix4::identity, projection, viewport));
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_EQ(earlier[0].hole, hole);
}

TEST_F(ModelParts, RaftUnderAPoint)
{
    auto m = boxModel();
    // A leftover value, to show that a miss writes 0 instead of leaving height alone.
    float height = 7.0f;
    EXPECT_FALSE(m->isHitSupportRaft(Vector3(0, 0, 10), height));
    EXPECT_EQ(height, 0.0f);
    auto raft = std::make_shared<graph::SupportRaft>();
    raft->setMesh(testmesh::box(Vector3(-1, -1, 0), Vector3(1, 1, 1)));
    // The point (0.5, 0.5), turned back by 0.3, is about (0.63, 0.33) in the raft's own frame,
    // inside the square from -1 to 1. (5, 5) lies well outside.
    raft->setTransformMatrix(rotationAbout(Vector3::unitZ, 0.3f));
    // Differs from the mesh's top at 1, so the check below shows that the set height is reported
    // and not the geometry.
    raft->setHeight(1.5f);
    m->setSupportRaft(raft);
    EXPECT_TRUE(m->isHitSupportRaft(Vector3(0.5f, 0.5f, 10), height));
    EXPECT_EQ(height, 1.5f);
    EXPECT_FALSE(m->isHitSupportRaft(Vector3(5, 5, 10), height));
    EXPECT_EQ(height, 0.0f);
}

// The mesh is shared, supports, holes and raft are cloned and tied to the copy, and labels are not
// taken over. The original is in a scene, while the copy starts in none.
TEST_F(ModelParts, DuplicateCopiesSupportsHolesAndRaftOntoTheCopy)
{
    auto m = meshModel(Vector3(0, 0, 0), Vector3(10, 10, 10));
    scene->addModel(m);
    auto s = std::make_shared<FakeSupport>();
    m->addSupport(s);
    m->addSupport(std::make_shared<FakeSupport>());
    auto hole = std::make_shared<FakeHole>();
    m->addHole(hole);
    auto raft = std::make_shared<graph::SupportRaft>();
    raft->setHeight(2.0f);
    m->setSupportRaft(raft);
    m->addFontModel(std::make_shared<FakeLabel>());

    auto copy = std::dynamic_pointer_cast<graph::MeshModel>(m->duplicate());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getModelMesh(), m->getModelMesh()) << "the mesh object is shared";
    EXPECT_EQ(copy->scene(), nullptr);
    EXPECT_TRUE(copy->fontModels().empty());
    ASSERT_EQ(copy->supports().size(), 2u);
    EXPECT_NE(copy->supports()[0], s);
    // A parent link copied unchanged would lead to the original instead.
    EXPECT_EQ(copy->supports()[0]->parentModel(), copy);
    EXPECT_TRUE(copy->isDirty());
    EXPECT_EQ(copy->supportBatch().batches().front()->supports().size(), 2u);
    ASSERT_EQ(copy->holes().size(), 1u);
    EXPECT_NE(copy->holes()[0], hole);
    EXPECT_EQ(copy->holes()[0]->parentModel(), copy);
    ASSERT_TRUE(copy->supportRaft());
    EXPECT_NE(copy->supportRaft(), raft);
    EXPECT_EQ(copy->supportRaft()->model(), copy);
    EXPECT_EQ(copy->supportRaft()->height(), 2.0f);

    // A change made in place to the shared mesh shows in both.
    m->getModelMesh()->m_vertices[7] = Vector3(20, 20, 20);
    m->updateMesh();
    copy->updateMesh();
    EXPECT_FLOAT_EQ(copy->aabb().max.x, 20.0f);
    // Replaces the mesh of the copy alone, so the original keeps its bound of 20.
    copy->setModelMesh(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    EXPECT_FLOAT_EQ(m->aabb().max.x, 20.0f);
    EXPECT_FLOAT_EQ(copy->aabb().max.x, 1.0f);
    testing::internal::CaptureStdout();
    // The last owner lets go, so the copy is destroyed right here. Its supports, hole and raft
    // lead back to it without keeping it alive; otherwise nothing would be printed.
    copy.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "~Model\n");
}

} // namespace
