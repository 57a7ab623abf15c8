// The scene's collision check and printability.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include <QMetaType>

#include "CollisionMeshes.h"
#include "GlContext.h"
#include "TestMeshes.h"
#include "graph/CollisionInfo.h"
#include "graph/MeshModel.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/SceneCollision.h"
#include "graph/Singleton.h"
#include "graph/SlcModel.h"
#include "graph/SupportRaft.h"

using collisiontest::collided;
using collisiontest::infos;
using collisiontest::model;
using collisiontest::moved;
using graph::CollisionInfo;
using graph::Scene;
using testmesh::box;
using zrmesh::Vector3;

namespace {

using Models = std::vector<std::shared_ptr<graph::MeshModel>>;

// Builds new entries and an empty grid cache on each call, so one case can't pass on a grid left
// by another. The flags come back in the order of the models, and the expectations below depend on
// that.
std::vector<bool> check(const Models& models)
{
    auto list = infos(models);
    graph::CollisionGridCache cache;
    graph::collisionCheck(list, cache);
    return collided(list);
}

// A circular arch of centre radius r; tube 8 mm wide, 10 mm high.
std::shared_ptr<zrmesh::Mesh> ring(float r)
{
    return testmesh::arch(r, r, 8.0f, 10.0f, 96, 16);
}

} // namespace

// The second and third boxes cross between 8 and 10 on each axis. The second stays 5 mm inside the
// first one's faces and the third 17 mm from its far ones, so a check that stopped at intersecting
// bounding boxes would flag the first model too.
TEST(SceneCollision, ThreeModelsOnlyTheLaterPairOverlaps)
{
    // The first one's box holds both others but its surface is far from them.
    const Models models{model(box(Vector3(0, 0, 0), Vector3(30, 30, 30))),
                        model(box(Vector3(5, 5, 5), Vector3(10, 10, 10))),
                        model(box(Vector3(8, 8, 8), Vector3(13, 13, 13)))};
    EXPECT_EQ(check(models), (std::vector<bool>{false, true, true}));
}

TEST(SceneCollision, PairsByBoxesAndSurfaces)
{
    // Each row's box is paired with a fixed cube from 0 to 5, so a lower corner at 4.6 means 0.4
    // mm of overlap on that axis. One expected value serves both models, because a colliding pair
    // flags both of its members.
    const struct {
        const char* what;
        Vector3 lo, hi;
        bool collide;
    } cases[] = {
        // 0.05 mm apart: their cells would meet, but boxes that do not
        // intersect are never tested.
        {"boxes apart by less than a cell", Vector3(5.05f, 0, 0), Vector3(8, 5, 5), false},
        // Boxes that only touch meet in a flat region with no cells to test.
        {"faces touching", Vector3(5, 0, 0), Vector3(8, 5, 5), false},
        {"faces 0.4 mm deep", Vector3(4.6f, 0, 0), Vector3(8, 5, 5), true},
        {"edges 0.4 mm deep", Vector3(4.6f, 4.6f, 0), Vector3(8, 8, 5), true},
        {"corners 0.4 mm deep", Vector3(4.6f, 4.6f, 4.6f), Vector3(8, 8, 8), true},
        {"crossing", Vector3(3, 3, 3), Vector3(8, 8, 8), true},
        {"far apart", Vector3(20, 0, 0), Vector3(25, 5, 5), false},
    };
    for (const auto& c : cases) {
        const Models models{model(box(Vector3(0, 0, 0), Vector3(5, 5, 5))), model(box(c.lo, c.hi))};
        EXPECT_EQ(check(models), (std::vector<bool>{c.collide, c.collide})) << c.what;
    }
    // Inside a box's hollow, 1 mm from its faces: the boxes meet, the
    // surfaces do not.
    const Models nested{model(box(Vector3(0, 0, 0), Vector3(10, 10, 10))),
                        model(box(Vector3(1, 1, 1), Vector3(9, 9, 9)))};
    EXPECT_EQ(check(nested), (std::vector<bool>{false, false}));
}

TEST(SceneCollision, ArchCopiesCollideWheneverTheirSurfacesCross)
{
    const auto arch = ring(20.0f);
    // Tube surfaces of the concentric copy are (20 - r) - 8 mm apart.
    const struct {
        float radius;
        bool collide;
    } nested[] = {{11.0f, false}, {10.5f, false}, {9.0f, false}, {14.0f, true}, {18.0f, true}, {12.5f, true}};
    for (const auto& c : nested) {
        EXPECT_EQ(check({model(arch), model(ring(c.radius))}), (std::vector<bool>{c.collide, c.collide}))
            << "radius " << c.radius;
    }
    // The shifted copies have the same shape as the original. A lift of 9.5 mm against a height of
    // 10 still leaves 0.5 mm of overlap, and the zero shift covers surfaces that coincide exactly,
    // which must count as a collision.
    for (const Vector3& shift : {Vector3(0.5f, 0, 0), Vector3(3, 0, 0), Vector3(0, 6, 0), Vector3(12, 2, 0),
                                 Vector3(1, 1, 9.5f), Vector3(0, 0, 0)}) {
        EXPECT_EQ(check({model(arch), model(moved(arch, shift))}), (std::vector<bool>{true, true}))
            << shift.x << " " << shift.y << " " << shift.z;
    }
    // Stacked 1 mm above: the boxes do not meet.
    EXPECT_EQ(check({model(arch), model(moved(arch, Vector3(0, 0, 11)))}), (std::vector<bool>{false, false}));
}

// With a single entry the check returns without touching its flag. From two entries on it clears
// the old flags before testing, so a result from an earlier check can't survive in a list that is
// used again.
TEST(SceneCollision, FewerThanTwoEntriesChangeNothingMoreResetFirst)
{
    auto one = infos({model(box(Vector3(0, 0, 0), Vector3(5, 5, 5)))});
    // Set to true beforehand, since a flag left at false would look the same whether it was
    // skipped or reset.
    one[0].collide = true;
    graph::collisionCheck(one);
    EXPECT_TRUE(one[0].collide);

    auto two = infos({model(box(Vector3(0, 0, 0), Vector3(5, 5, 5))), model(box(Vector3(9, 0, 0), Vector3(12, 5, 5)))});
    // The two boxes are 4 mm apart, so a flag that is still true after the check could only be the
    // stale one set here.
    two[0].collide = two[1].collide = true;
    graph::collisionCheck(two);
    EXPECT_EQ(collided(two), (std::vector<bool>{false, false}));
}

// A slice model yields no grid, so its entry can neither collide nor make another model collide.
TEST(SceneCollision, ModelsWithoutGridTakeNoPart)
{
    auto slc = std::make_shared<graph::SlcModel>();
    auto list = infos({model(box(Vector3(0, 0, 0), Vector3(5, 5, 5)))});
    CollisionInfo entry;
    entry.model = slc;
    // The same box as the mesh model's. If intersecting boxes were enough, both entries would be
    // flagged, so the two false results show that an entry without a grid is skipped.
    entry.box = zrmesh::AABB(Vector3(0, 0, 0), Vector3(5, 5, 5));
    list.push_back(entry);
    graph::collisionCheck(list);
    EXPECT_EQ(collided(list), (std::vector<bool>{false, false}));
    EXPECT_EQ(graph::voxelizeCollisionEntry(entry), nullptr);
}

// Compares the cached check with the plain reference check on random scenes, once after placing
// the models and once more after moving one of them.
TEST(SceneCollision, SameAsThePlainCheckOnRandomPlacements)
{
    // The fixed seed repeats the same scenes from run to run, so the scene number in a failure
    // message is enough to find the case again.
    std::mt19937 random(34);
    std::uniform_real_distribution<float> place(0.0f, 14.0f), angle(0.0f, 6.2831853f), unit(-1.0f, 1.0f);
    const std::vector<std::shared_ptr<zrmesh::Mesh>> shapes{
        testmesh::arch(7, 5, 3, 4, 24, 8), box(Vector3(0, 0, 0), Vector3(4, 3, 5)),
        testmesh::sphere(2.5f, 12, 8), box(Vector3(0, 0, 0), Vector3(1, 6, 1.5f))};
    // One cache serves all scenes and both rounds. A grid wrongly matched to another mesh or
    // placement would therefore show up as a difference from the plain check.
    graph::CollisionGridCache cache;
    int collisions = 0, entries = 0;
    for (int scene = 0; scene < 25; ++scene) {
        Models models;
        // Gives 3 to 6 models, cycling with the scene number.
        const int n = 3 + scene % 4;
        for (int i = 0; i < n; ++i) {
            auto m = model(shapes[random() % shapes.size()]);
            Vector3 axis(unit(random), unit(random), unit(random));
            // A very short random vector has no reliable direction to normalise, so that model
            // simply stays unrotated.
            if (axis.length() > 0.1f) {
                axis.normalise();
                m->rotate(axis, angle(random), graph::ROTATE_MODEL_CENTER, Vector3());
            }
            // Heights are spread over 5.6 mm instead of 14, which keeps the models close enough
            // for a fair share of them to touch.
            m->translate(Vector3(place(random), place(random), place(random) * 0.4f));
            models.push_back(m);
        }
        auto plain = infos(models);
        collisiontest::plainCollisionCheck(plain);
        auto fast = infos(models);
        graph::collisionCheck(fast, cache);
        EXPECT_EQ(collided(fast), collided(plain)) << "scene " << scene;

        // Again after one model moved, with the others' grids reused.
        models[scene % n]->translate(Vector3(unit(random) * 3, unit(random) * 3, 0));
        // The entries are taken again because those from the first round describe the placement
        // before the move.
        auto plainMoved = infos(models);
        collisiontest::plainCollisionCheck(plainMoved);
        auto fastMoved = infos(models);
        graph::collisionCheck(fastMoved, cache);
        EXPECT_EQ(collided(fastMoved), collided(plainMoved)) << "scene " << scene << " moved";
        // Counts flags from the reference result of the first round, so the balance tested at the
        // end doesn't depend on the check under test.
        for (bool c : collided(plain)) {
            collisions += c;
            ++entries;
        }
    }
    // The placements must exercise both outcomes.
    EXPECT_GT(collisions, entries / 5);
    // Together with the line before, this demands that more than 20 and fewer than 80 percent of
    // the entries collide. If shapes or ranges change and this fails, the random scenes have
    // become too one-sided to prove much.
    EXPECT_LT(collisions, entries * 4 / 5);
}

// A cached grid is found again while an entry's mesh and matrix are the ones it was built from.
// Moving the model or giving it another mesh makes the lookup miss.
TEST(SceneCollision, GridsAreReusedWhileMeshAndMatrixStay)
{
    const Models models{model(box(Vector3(0, 0, 0), Vector3(5, 5, 5))), model(box(Vector3(4, 0, 0), Vector3(9, 5, 5))),
                        model(box(Vector3(20, 0, 0), Vector3(25, 5, 5)))};
    graph::CollisionGridCache cache;
    auto list = infos(models);
    graph::collisionCheck(list, cache);
    EXPECT_EQ(collided(list), (std::vector<bool>{true, true, false}));
    // The third model touches neither of the others, yet its grid is cached as well.
    ASSERT_EQ(cache.size(), 3u);
    // Kept so that later lookups can be compared by identity: an equal grid built a second time
    // would not pass.
    const auto first = cache.find(list[0]);
    ASSERT_TRUE(first);

    // The second moves off; the first keeps its grid, the moved one gets a new one.
    models[1]->translate(Vector3(3, 0, 0));
    // The second box now spans 7 to 12 in x, 2 mm clear of the first. No check has run with the
    // new matrix yet, so the lookup for it must come back empty.
    auto after = infos(models);
    EXPECT_EQ(cache.find(after[0]), first);
    EXPECT_EQ(cache.find(after[1]), nullptr);
    graph::collisionCheck(after, cache);
    EXPECT_EQ(collided(after), (std::vector<bool>{false, false, false}));
    // Still the same grid object after another full check, so the unmoved model was not voxelized
    // again.
    EXPECT_EQ(cache.find(after[0]), first);

    // A new mesh, even equal to the old one, is voxelized anew.
    models[0]->setModelMesh(box(Vector3(0, 0, 0), Vector3(5, 5, 5)));
    // The lookup goes by the mesh object and not by its shape, so an identical box in a new mesh
    // misses.
    EXPECT_EQ(cache.find(infos(models)[0]), nullptr);
}

// Entries share ownership of the mesh they were taken from and carry their own box. A model can
// therefore get a new mesh while a check is pending, without changing what that check sees.
TEST(SceneCollision, TheCheckReadsTheSnapshotNotTheLiveModel)
{
    Scene scene;
    auto a = model(box(Vector3(0, 0, 0), Vector3(5, 5, 5)));
    auto b = model(box(Vector3(3, 0, 0), Vector3(8, 5, 5)));
    scene.addModel(a);
    scene.addModel(b);
    // Starts with five default entries to show that the call replaces the list's contents:
    // appending would give seven.
    std::vector<CollisionInfo> list(5);
    graph::collisionModelInfos(scene, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].model, b);
    EXPECT_EQ(list[1].mesh, b->getModelMesh());
    EXPECT_EQ(list[1].box.min.x, 3.0f);
    EXPECT_FALSE(list[1].collide);
    // A further handle on the original mesh, used at the end to prove that replacing and updating
    // the model left it unwritten.
    const auto taken = b->getModelMesh();

    // Replaced after the copy was made: the check still sees the old mesh,
    // which nobody wrote into.
    b->setModelMesh(box(Vector3(30, 0, 0), Vector3(35, 5, 5)));
    b->updateMesh();
    // The live second model is now at 30 to 35, far from the first. The expected collision can
    // only come from the recorded mesh at 3 to 8, which cuts 2 mm into the first.
    graph::collisionCheck(list);
    EXPECT_EQ(collided(list), (std::vector<bool>{true, true}));
    EXPECT_EQ(taken->m_boundingBox.min.x, 3.0f);

    std::map<graph::ModelPtr, bool> result{{a, list[0].collide}, {b, list[1].collide}};
    scene.needRerender(graph::UPDATE_NONE);
    // The result is applied to the live models by pointer, and the return value tells whether any
    // flag changed. Both go from false to true here, so the first call reports a change and the
    // repeated one does not.
    EXPECT_TRUE(graph::setModelCollision(scene, result));
    EXPECT_TRUE(a->isCollide());
    EXPECT_TRUE(b->isCollide());
    scene.needRerender(graph::UPDATE_NONE);
    EXPECT_FALSE(graph::setModelCollision(scene, result)) << "unchanged flags ask for no redraw";
    scene.clearModel();
}

// Updating works in place while the model is the mesh's sole owner. Once someone else holds it,
// the model switches to a new mesh, and the entries of a pending collision check rely on that.
TEST(SceneCollision, UpdateMeshNeverWritesAMeshOthersHold)
{
    auto m = model(box(Vector3(0, 0, 0), Vector3(5, 5, 5)));
    // Held alone: rebuilt in place.
    zrmesh::Mesh* alone = m->getModelMesh().get();
    m->updateMesh();
    EXPECT_EQ(m->getModelMesh().get(), alone);

    // This second owner is what makes the next update leave the old mesh alone.
    const auto snapshot = m->getModelMesh();
    snapshot->m_vertices[7] = Vector3(20, 20, 20); // the box of the mesh is now stale
    m->updateMesh();
    EXPECT_NE(m->getModelMesh(), snapshot);
    // The model's box follows the moved vertex through the new mesh, while the held one keeps its
    // outdated box.
    EXPECT_FLOAT_EQ(m->aabb().max.x, 20.0f);
    EXPECT_FLOAT_EQ(snapshot->m_boundingBox.max.x, 5.0f) << "the held mesh was not written";
}

TEST(SceneContents, RaftsAndSlcModels)
{
    Scene scene;
    EXPECT_FALSE(graph::hasSupportRaft(scene));
    EXPECT_FALSE(graph::hasSlcModel(scene));
    auto mesh = model(box(Vector3(0, 0, 0), Vector3(5, 5, 5)));
    scene.addModel(mesh);
    // Inherits everything and adds nothing, so a test by dynamic cast would accept it. The
    // expectation below pins the comparison to the exact type.
    struct DerivedSlc : graph::SlcModel {};
    scene.addModel(std::make_shared<DerivedSlc>());
    EXPECT_FALSE(graph::hasSlcModel(scene)) << "only the exact type counts";
    scene.addModel(std::make_shared<graph::SlcModel>());
    EXPECT_TRUE(graph::hasSlcModel(scene));
    // A raft is found through the mesh model it is attached to; it is not a scene model of its
    // own.
    mesh->setSupportRaft(std::make_shared<graph::SupportRaft>());
    EXPECT_TRUE(graph::hasSupportRaft(scene));
    scene.clearModel();
}

TEST(SceneContents, PrintableTypeTravelsInQueuedSignals)
{
    graph::registerPrintableType();
    // Qt looks up argument types of queued connections by name at run time. The name must
    // therefore be registered and lead to the same id as the compile-time lookup.
    const int id = QMetaType::type("graph::PrintableType");
    EXPECT_NE(id, int(QMetaType::UnknownType));
    EXPECT_EQ(id, qMetaTypeId<graph::PrintableType>());
}

namespace {

// Gives each test an initialised scene with a build volume of 192 x 120 x 200 mm. Initialising
// needs a current OpenGL context, so that is made first.
class Printable : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        // Swallows what the initialisation prints, to keep the test output readable. The capture
        // has to be ended again below, or later output would vanish too.
        testing::internal::CaptureStdout();
        scene = std::make_unique<Scene>();
        scene->initialize(Vector3(192, 120, 200), zrmesh::Vector2(192, 120), {}, nullptr);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp stopped at the failed assertion, and then no
        // scene exists yet.
        if (scene) {
            scene->clearModel();
        }
    }

    // The default state 0 passes the mesh check, so a test passes another state just where a mesh
    // error matters.
    std::shared_ptr<graph::MeshModel> add(const Vector3& lo, const Vector3& hi, int checkState = 0)
    {
        auto m = model(box(lo, hi));
        m->setMeshCheckState(checkState);
        scene->addModel(m);
        return m;
    }

    std::unique_ptr<Scene> scene;
};

} // namespace

TEST_F(Printable, EmptySceneIsPrintable)
{
    EXPECT_EQ(graph::checkPrintable(*scene), graph::PRINTABLE);
}

// Pins the tolerance: a bottom at 0.0001 mm still counts as standing on the platform, one at
// 0.0002 mm floats. The first model stays in the scene, so the second alone changes the answer.
TEST_F(Printable, HeightAbovePlatform)
{
    add(Vector3(0, 0, 0.0001f), Vector3(10, 10, 10));
    EXPECT_EQ(graph::checkPrintable(*scene), graph::PRINTABLE);
    add(Vector3(20, 0, 0.0002f), Vector3(30, 10, 10));
    EXPECT_EQ(graph::checkPrintable(*scene), graph::PRINTABLE_FLOATING);
}

// One model lies beyond the 192 mm width and the other floats 5 mm up. Swapping the order in which
// they are added swaps the answer, so both tests are made on one model before the next is looked
// at.
TEST_F(Printable, TheEarlierModelDecides)
{
    add(Vector3(200, 0, 0), Vector3(210, 10, 10));
    add(Vector3(0, 0, 5), Vector3(10, 10, 10));
    EXPECT_EQ(graph::checkPrintable(*scene), graph::PRINTABLE_OUT_OF_FRAME);

    scene->clearModel();
    add(Vector3(0, 0, 5), Vector3(10, 10, 10));
    add(Vector3(200, 0, 0), Vector3(210, 10, 10));
    EXPECT_EQ(graph::checkPrintable(*scene), graph::PRINTABLE_FLOATING);

    // Out of the volume and floating at once: the volume test comes first.
    scene->clearModel();
    // Reaches 205 mm, past the 200 mm height, with its bottom at 195 mm, so both faults apply to
    // the same model.
    add(Vector3(0, 0, 195), Vector3(10, 10, 205));
    EXPECT_EQ(graph::checkPrintable(*scene), graph::PRINTABLE_OUT_OF_FRAME);
}

// The model with the mesh error comes first in the scene, yet the later one outside the volume
// decides. All models must pass the volume and floating tests before mesh states are considered.
TEST_F(Printable, TheVolumePassRunsBeforeTheMeshPass)
{
    add(Vector3(0, 0, 0), Vector3(10, 10, 10), 1);
    EXPECT_EQ(graph::checkPrintable(*scene), graph::PRINTABLE_MESH_ERROR);
    add(Vector3(200, 0, 0), Vector3(210, 10, 10), 2);
    EXPECT_EQ(graph::checkPrintable(*scene), graph::PRINTABLE_OUT_OF_FRAME);
}
