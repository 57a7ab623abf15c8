/*
 * Checks the way from scene models to recorded supports: models become generator input, a
 * generation fills lists of posts and rafts, and adding those lists moves the models and records
 * an undo step. Preparation has to come before generation, because a model missing from the
 * prepared list gets no posts. The support cache links the steps: it holds the prepared models and
 * the parameters of the last successful generation, and the add takes its lift from there.
 * Generated results stay in plain lists until they are added, so the tests compare the scene
 * before and after that point. The conversion steps at both ends are also called directly with
 * hand-made input.
 */
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <support/SupportGenerator.h>

#include "EditFixtures.h"
#include "EditManagerImpl.h"
#include "SlcFixtures.h"
#include "SupportFixtures.h"
#include "graph/RenderSlcData.h"
#include "graph/SlcModel.h"

using graph::ModelPtr;
using graph::ModelPtrs;
using graph::SupportPtr;
using graph::SupportPtrs;
using graph::SupportRaftPtrs;
using supportfix::cache;
using supportfix::scene;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Square pyramid standing on its apex (5, 5, 5), base 10 x 10 at z 15 (z0
// moves it up or down): it needs exactly one post, under the apex.
std::shared_ptr<zrmesh::Mesh> invertedPyramid(float z0 = 0.0f)
{
    // Vertex 0 is the apex and 1 to 4 are the base corners, listed counterclockwise as seen from
    // above. The sides move out 5 while rising 10, about 27 degrees from the vertical, which is
    // why the slopes ask for no posts of their own.
    auto m = std::make_shared<zrmesh::Mesh>("pyramid");
    m->m_vertices = {{5, 5, 5 + z0}, {0, 0, 15 + z0}, {10, 0, 15 + z0}, {10, 10, 15 + z0}, {0, 10, 15 + z0}};
    m->m_indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    testmesh::finish(*m);
    return m;
}

std::shared_ptr<graph::MeshModel> addMesh(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    // Returns the scene's own handle, so a test can pass the same model to a generation and later
    // compare it with a parent pointer.
    auto model = std::make_shared<graph::MeshModel>(mesh);
    scene()->addModel(model);
    return model;
}

std::shared_ptr<graph::SlcModel> slcSquare(float x0, float y0, float x1, float y1, int layers)
{
    // Repeats one square outline on each layer. The model is not put into the scene here; a caller
    // that wants it there adds it, or hands it straight to the edit manager.
    auto model = std::make_shared<graph::SlcModel>();
    model->setData(std::make_shared<graph::RenderSlcData>(testslc::stack({testslc::square(x0, y0, x1, y1)}, layers)));
    return model;
}

// A pillar request at a coarse layer height, so that a generation is quick.
graph::SupportParam request(float raise, int raftType = graph::RAFT_RECTANGLE, float raftHeight = 0.5f,
                            support::SupportType type = support::SUPPORT_TYPE_PILLAR)
{
    // Raft settings sit on the outer parameter, generator settings on the nested one. The nested
    // raftHeight is not set here: tests read it back from the cache after a generation, where it
    // holds the height actually used, such as 1.0 for a requested 2.0 under a lift of 1.0.
    graph::SupportParam p;
    p.raftType = raftType;
    p.raftHeight = raftHeight;
    p.raftOffset = 1.0f;
    p.supportParam.type = type;
    p.supportParam.layerHeight = 0.1f;
    p.supportParam.raiseHeight = raise;
    return p;
}

Matrix4 lift(float dz)
{
    // Writes just the z translation, row 2 column 3, so the default matrix has to be the identity
    // for comparisons with this one to mean a pure lift.
    Matrix4 m;
    m[2][3] = dz;
    return m;
}

// A model whose box throws what the test arms it with.
class ThrowingModel : public graph::MeshModel {
public:
    // The base constructor runs before the hook exists, but a virtual call made there does not
    // reach this override, so the hook is not read too early.
    ThrowingModel() : MeshModel(testmesh::box(Vector3(0, 0, 0), Vector3(5, 5, 5))) {}
    const zrmesh::AABB& aabb() const override
    {
        // An empty hook means normal behaviour. This lets the model be added and prepared first
        // and armed just before the call under test.
        if (fail) {
            fail();
        }
        return MeshModel::aabb();
    }
    std::function<void()> fail;
};

// Fixture that clears the generator around each test and keeps the outputs of the last generation
// as members, so that tests can inspect them and then add them.
class SupportGeneration : public supportfix::SceneTest {
protected:
    void SetUp() override
    {
        supportfix::SceneTest::SetUp();
        // Called on a temporary, so what it clears has to outlive a single generator object; a
        // leftover from an earlier test would otherwise reach this one.
        support::SupportGenerator().clearup();
    }
    void TearDown() override
    {
        // Undoes the setup in reverse order: the generator lets go of its data before the base
        // fixture takes the scene down.
        support::SupportGenerator().clearup();
        supportfix::SceneTest::TearDown();
    }

    int generate(const ModelPtrs& models, const graph::SupportParam& p)
    {
        // EXPECT is used because the ASSERT macros need a void function. A failed preparation is
        // therefore reported, but the generation still runs and its code is returned. The results
        // replace the fixture's lists, so a test that needs an earlier result copies it first.
        EXPECT_EQ(edit.prepareForSupport(p, nullptr, nullptr), 0);
        return edit.generateSupport(supports, rafts, models, p, nullptr, nullptr);
    }

    // GoogleTest builds a new fixture object for each test, so the manager and both lists start
    // fresh, unlike the scene and the cache, which are reached through global accessors.
    graph::EditManagerImpl edit;
    SupportPtrs supports;
    SupportRaftPtrs rafts;
};

} // namespace

// Chosen models are lifted in the generator's input only, so that their
// lowest point sits at the raise height.
TEST_F(SupportGeneration, ModelInfoLiftsOnlyTheChosenModels)
{
    // Made with a different helper from the three below: this is the box model that counts for the
    // joint box but gets no mesh entry, used in the last part of the test.
    auto onPlatform = supportfix::addBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    auto floating = addMesh(testmesh::box(Vector3(20, 0, 5), Vector3(30, 10, 15)));
    auto other = addMesh(testmesh::box(Vector3(40, 0, 5), Vector3(50, 10, 15)));
    auto meshOf = addMesh(testmesh::box(Vector3(60, 0, 0), Vector3(70, 10, 10)));
    struct Case {
        float raise;
        float dzPlatform, dzFloating;
    };
    // A raise of 3 brings the floating box from 5 down to 3, hence -2, and a box on the platform
    // up by 3. A raise of exactly 0.001 still counts as no raise, so the floating box keeps its
    // height instead of dropping to the platform.
    for (const Case& c : {Case{3.0f, 3.0f, -2.0f}, Case{0.001f, 0.0f, 0.0f}, Case{0.0f, 0.0f, 0.0f}}) {
        // Built anew for each case because the conversion takes the list by reference and may
        // reorder it or drop entries.
        ModelPtrs models{floating, other, meshOf};
        support::ModelInfo info;
        graph::EditManagerImpl::convertModelToModelInfo(models, info, {floating, meshOf}, c.raise);
        ASSERT_EQ(info.meshes.size(), 3u);
        // The limit is strict: 0.001 gives 0, while 3 is the full lift for a box that starts at z
        // 0.
        const float dzMesh = c.raise > 0.001f ? c.raise : 0.0f;
        EXPECT_LT(edittest::maxDifference(info.meshes[0].matrix, lift(c.dzFloating)), 1e-6f) << c.raise;
        EXPECT_FLOAT_EQ(info.meshes[0].aabb.min.z, 5.0f + c.dzFloating);
        EXPECT_FLOAT_EQ(info.meshes[0].aabb.max.z, 15.0f + c.dzFloating);
        EXPECT_LT(edittest::maxDifference(info.meshes[1].matrix, Matrix4::identity), 1e-6f);
        EXPECT_FLOAT_EQ(info.meshes[2].aabb.min.z, dzMesh);
        // At a raise of 3 both chosen boxes end at 13, so the 15 can come only from the box that
        // was not chosen; the joint box has to use the lifted heights together with the unlifted
        // one.
        EXPECT_FLOAT_EQ(info.aabb.max.z, 15.0f);
        EXPECT_EQ(info.meshes[0].mesh, floating->getModelMesh());
        EXPECT_FLOAT_EQ(floating->aabb().min.z, 5.0f) << "the scene model stays";
    }
    // A box model of another class: its box counts, it gets no entry.
    ModelPtrs models{onPlatform, floating};
    support::ModelInfo info;
    graph::EditManagerImpl::convertModelToModelInfo(models, info, {onPlatform, floating}, 3.0f);
    EXPECT_EQ(info.meshes.size(), 1u);
    EXPECT_LT(edittest::maxDifference(info.meshes[0].matrix, lift(-2.0f)), 1e-6f);
    // The floating box starts at x 20, so a minimum of 0 proves that the dropped model still
    // widened the joint box.
    EXPECT_FLOAT_EQ(info.aabb.min.x, 0.0f);
    // The model without an entry is also taken out of the caller's list, which keeps position i in
    // the list matching entry i of the input.
    EXPECT_EQ(models, ModelPtrs{floating});
}

TEST_F(SupportGeneration, SlcModelsAreListedAfterMeshModels)
{
    // Added to the scene ahead of the mesh, so that the reordering by the conversion shows.
    auto slc = slcSquare(-20, -20, -10, -10, 30);
    scene()->addModel(slc);
    auto mesh = addMesh(testmesh::box(Vector3(0, 0, 0), Vector3(10, 10, 10)));
    ASSERT_EQ(scene()->getModel(), (ModelPtrs{slc, mesh}));

    // A copy of the scene's list: the conversion reorders this copy in place.
    ModelPtrs models = scene()->getModel();
    support::ModelInfo info;
    graph::EditManagerImpl::convertModelToModelInfo(models, info, {}, 0.0f);
    EXPECT_EQ(models, (ModelPtrs{mesh, slc}));
    ASSERT_EQ(info.meshes.size(), 1u);
    ASSERT_EQ(info.slcModels.size(), 1u);
    EXPECT_EQ(info.slcModels[0].slc, slc->data()->data());
    // The contour model gives the -20 and the mesh the 10, so both kinds enter the joint box.
    EXPECT_FLOAT_EQ(info.aabb.min.x, -20.0f);
    EXPECT_FLOAT_EQ(info.aabb.max.x, 10.0f);

    // The preparation stores the list in that order; the SLC model chosen
    // alone is entry 1 and gets no posts.
    ASSERT_EQ(generate({slc}, request(0.0f)), 0);
    EXPECT_EQ(cache()->sceneModels(), (ModelPtrs{mesh, slc}));
    EXPECT_TRUE(supports.empty());
}

// The raft rule: no lift, no raft; never thicker than the lift; a
// non-pillar request fails but its rafts are still built.
TEST_F(SupportGeneration, RaftFollowsTheRaiseHeight)
{
    // The rafts flag and the raft height are separate, since a height can be recorded without a
    // raft being made, as in the case with a lift and no raft.
    struct Case {
        const char* name;
        graph::SupportParam param;
        int result;
        bool rafts;
        float raftHeight;
        // A 1 mm gap is too low for a tip.
        bool post;
    };
    // The height used is the smaller of request and lift: 2.0 under a lift of 1.0 gives 1.0, and
    // 0.5 under a lift of 3.0 stays 0.5. Without a lift it becomes 0, whatever was asked for.
    const Case cases[] = {
        {"on the platform", request(0.0f, graph::RAFT_RECTANGLE, 0.5f), 0, false, 0.0f, true},
        {"raft as thick as the lift", request(1.0f, graph::RAFT_RECTANGLE, 2.0f), 0, true, 1.0f, false},
        {"raft thinner than the lift", request(3.0f, graph::RAFT_RECTANGLE, 0.5f), 0, true, 0.5f, true},
        {"lift without raft", request(3.0f, graph::RAFT_NONE, 0.5f), 0, false, 0.5f, true},
        {"not pillar", request(3.0f, graph::RAFT_RECTANGLE, 0.5f, support::SupportType(1)), -1, true, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty scene and a cleared generator, so the lone pyramid is the
        // whole prepared list and nothing carries over from the case before.
        supportfix::resetScene();
        support::SupportGenerator().clearup();
        auto pyramid = addMesh(invertedPyramid());
        // A raise of 7 appears in none of the cases, so finding it afterwards proves that the
        // record was not written.
        graph::SupportParam before = request(7.0f);
        cache()->setModeSupportParam(before);

        // Captured and thrown away: the text a generation may print is not checked here.
        testing::internal::CaptureStdout();
        EXPECT_EQ(generate({pyramid}, c.param), c.result);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(cache()->sceneModels(), ModelPtrs{pyramid});
        EXPECT_FLOAT_EQ(pyramid->aabb().min.z, 5.0f) << "nothing moves before the add";
        // A hard stop on a wrong count, because the next block indexes the first raft.
        ASSERT_EQ(rafts.size(), c.rafts ? 1u : 0u);
        if (c.rafts) {
            EXPECT_FLOAT_EQ(rafts[0]->height(), c.raftHeight);
            EXPECT_EQ(rafts[0]->model(), pyramid);
            EXPECT_EQ(rafts[0]->raftType(), graph::RAFT_RECTANGLE);
        }
        const graph::SupportParam& used = cache()->modeSupportParam();
        if (c.result != 0) {
            EXPECT_TRUE(supports.empty());
            EXPECT_FLOAT_EQ(used.supportParam.raiseHeight, 7.0f) << "a failure leaves the record";
            continue;
        }
        // The type recorded is the one used, not the one requested: on the platform a rectangle
        // was asked for, yet none is recorded.
        EXPECT_EQ(used.raftType, c.rafts ? graph::RAFT_RECTANGLE : graph::RAFT_NONE);
        EXPECT_FLOAT_EQ(used.supportParam.raftHeight, c.raftHeight);
        EXPECT_FLOAT_EQ(used.supportParam.raiseHeight, c.param.supportParam.raiseHeight);
        if (!c.post) {
            continue;
        }

        // One post from the raised apex down to the platform or raft, not
        // yet on its model.
        ASSERT_EQ(supports.size(), 1u);
        const SupportPtr& post = supports[0];
        EXPECT_EQ(post->parentModel(), pyramid);
        EXPECT_EQ(post->supportType(), support::STRUCTURE_POST);
        EXPECT_TRUE(pyramid->supports().empty());
        const std::vector<Vector3>& path = post->data().points;
        ASSERT_GE(path.size(), 2u);
        const float raise = c.param.supportParam.raiseHeight;
        // With a lift the apex sits at the raise height; without one the model is not moved and
        // the apex stays at its own z of 5.
        const float apex = raise > 0.001f ? raise : 5.0f;
        EXPECT_NEAR(path.front().x, 5.0f, 1e-3f);
        EXPECT_NEAR(path.front().y, 5.0f, 1e-3f);
        // The tolerance of 0.2 equals two layers at the requested 0.1 layer height.
        EXPECT_NEAR(path.front().z, apex, 0.2f);
        EXPECT_TRUE(post->data().hasBottom);
        EXPECT_FALSE(post->data().bottomOnModel);
        // The path runs from the tip down, so its last point is the foot. It has to end between
        // the platform and the raft's top: at most 0.5 for a 0.5 raft, and at 0 within the
        // tolerance when the height used is 0.
        EXPECT_GE(path.back().z, -1e-4f);
        EXPECT_LE(path.back().z, c.raftHeight + 1e-4f);
    }
}

TEST_F(SupportGeneration, EmptyListChangesNothing)
{
    // This first generation leaves a raise of 3 in the cache, which the empty call below must not
    // replace with its 5.
    auto pyramid = addMesh(invertedPyramid());
    ASSERT_EQ(generate({pyramid}, request(3.0f)), 0);
    const SupportPtrs generated = supports;
    const SupportRaftPtrs madeRafts = rafts;

    // The outputs go in filled, so their being empty afterwards shows that the call clears them
    // even though it generates nothing.
    SupportPtrs out = generated;
    SupportRaftPtrs outRafts = madeRafts;
    EXPECT_EQ(edit.generateSupport(out, outRafts, ModelPtrs{}, request(5.0f), nullptr, nullptr), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(outRafts.empty());
    EXPECT_FLOAT_EQ(cache()->modeSupportParam().supportParam.raiseHeight, 3.0f);

    // The models of the earlier generation are still the ones lifted.
    ASSERT_TRUE(edit.addSupport(generated, madeRafts));
    // The apex moves from 5 to 3, the raise of the earlier generation. Had the empty call been
    // recorded, the model would have stayed at 5.
    EXPECT_FLOAT_EQ(pyramid->aabb().min.z, 3.0f);
}

// Models outside the prepared list get no posts, only their raft.
TEST_F(SupportGeneration, ModelsOutsideThePreparedListGetOnlyARaft)
{
    // The second pyramid joins the scene after the preparation, with its apex at 25, so the
    // generator has no entry for it. That counts as success, not as an error.
    auto prepared = addMesh(invertedPyramid());
    ASSERT_EQ(edit.prepareForSupport(request(3.0f), nullptr, nullptr), 0);
    auto late = addMesh(invertedPyramid(20.0f));
    ASSERT_EQ(edit.generateSupport(supports, rafts, late, request(3.0f), nullptr, nullptr), 0);
    EXPECT_TRUE(supports.empty());
    ASSERT_EQ(rafts.size(), 1u);
    EXPECT_EQ(rafts[0]->model(), late);
    EXPECT_EQ(cache()->sceneModels(), ModelPtrs{prepared});
}

// The task thread's forms take the scene's models from a snapshot and leave
// the edit-mode cache alone; its recording on the GUI thread sets the cache
// as the landed forms do, and the add then lifts the generated-for model.
TEST_F(SupportGeneration, SnapshotFormsLeaveTheCacheToTheirRecording)
{
    auto pyramid = addMesh(invertedPyramid());
    const ModelPtrs snapshot = scene()->getModel();
    // The cache is emptied and given a raise of 7, so that a write by the snapshot calls would
    // show as a filled list or a raise of 3.
    cache()->setSceneModels({});
    cache()->setModeSupportParam(request(7.0f));
    const graph::SupportParam p = request(3.0f);

    ASSERT_EQ(edit.prepareForSupport(snapshot, p, nullptr, nullptr), 0);
    ASSERT_EQ(edit.generateSupport(supports, rafts, {pyramid}, snapshot, p, nullptr, nullptr), 0);
    ASSERT_EQ(supports.size(), 1u);
    EXPECT_EQ(supports[0]->parentModel(), pyramid);
    ASSERT_EQ(rafts.size(), 1u);
    EXPECT_TRUE(cache()->sceneModels().empty());
    EXPECT_FLOAT_EQ(cache()->modeSupportParam().supportParam.raiseHeight, 7.0f);
    EXPECT_FLOAT_EQ(pyramid->aabb().min.z, 5.0f);
    // An empty selection returns 1 here too and clears the posts of the call before, which is why
    // the generation is repeated further down.
    EXPECT_EQ(edit.generateSupport(supports, rafts, {}, snapshot, p, nullptr, nullptr), 1);
    EXPECT_TRUE(supports.empty());

    // Recorded in the generator's order: contour models after meshes.
    auto slc = slcSquare(-20, -20, -10, -10, 30);
    // The contour model is passed first on purpose; it need not be in the scene for the recording
    // to put it behind the mesh.
    edit.supportPrepared({slc, pyramid});
    EXPECT_EQ(cache()->sceneModels(), (ModelPtrs{pyramid, slc}));
    ASSERT_EQ(edit.generateSupport(supports, rafts, {pyramid}, snapshot, p, nullptr, nullptr), 0);
    // Recording the generation replaces the prepared list with the snapshot, so the contour model
    // is gone again. It has to come before the add, which takes the lift of 3 from the cache and
    // not from the lists it is given.
    edit.supportGenerated({pyramid}, snapshot, p);
    EXPECT_EQ(cache()->sceneModels(), snapshot);
    EXPECT_FLOAT_EQ(cache()->modeSupportParam().supportParam.raiseHeight, 3.0f);
    EXPECT_FLOAT_EQ(cache()->modeSupportParam().supportParam.raftHeight, 0.5f);
    ASSERT_TRUE(edit.addSupport(supports, rafts));
    EXPECT_FLOAT_EQ(pyramid->aabb().min.z, 3.0f);
    EXPECT_EQ(pyramid->supports(), supports);
    ASSERT_TRUE(edit.undo());
    EXPECT_FLOAT_EQ(pyramid->aabb().min.z, 5.0f);
}

TEST_F(SupportGeneration, FailuresBecomeCodes)
{
    // Pairs a throwing hook with the code returned and the exact line printed for it.
    struct Case {
        std::function<void()> fail;
        int code;
        std::string line;
    };
    // Memory failure has its own code. Runtime errors and other standard exceptions share code 3
    // and differ in the text, while a thrown int carries no message and gives 1, the same code as
    // an empty model list. The text of bad_alloc depends on the standard library, so the expected
    // line asks it.
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, 2, std::string("Bad Alloc: ") + std::bad_alloc().what() + "\n"},
        {[] { throw std::runtime_error("slice store"); }, 3, "Runtime Error: slice store\n"},
        {[] { throw std::logic_error("bad index"); }, 3, "Unknown Error: bad index\n"},
        {[] { throw 7; }, 1, "Unknown Error!\n"},
    };
    for (const Case& c : cases) {
        supportfix::resetScene();
        auto model = std::make_shared<ThrowingModel>();
        scene()->addModel(model);
        // Prepared while the hook is still empty, since an exception from the box would leave the
        // preparation uncaught.
        ASSERT_EQ(edit.prepareForSupport(request(3.0f), nullptr, nullptr), 0);
        model->fail = c.fail;
        // Seeded with a support so that the check for an empty list proves the failure path
        // cleared it.
        supports = {supportfix::makeSupport(model, 1, 1, 1)};
        testing::internal::CaptureStdout();
        EXPECT_EQ(edit.generateSupport(supports, rafts, ModelPtrs{model}, request(3.0f), nullptr, nullptr), c.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_TRUE(supports.empty());
        EXPECT_TRUE(rafts.empty());
        // The preparation lets it pass to the task thread.
        EXPECT_ANY_THROW(edit.prepareForSupport(request(3.0f), nullptr, nullptr));
        // Disarmed so that resetting the scene for the next case, or the teardown, cannot set off
        // the exception.
        model->fail = nullptr;
    }
}

// The added result is one undo step; undo takes the model back down and
// gives back its old raft, redo lifts it again.
TEST_F(SupportGeneration, AddedResultIsOneUndoStep)
{
    // The pyramid starts with a raft of its own, so undo has something to give back. The second
    // model takes no part in the generation and must keep its height throughout.
    auto pyramid = addMesh(invertedPyramid());
    const graph::SupportRaftPtr oldRaft = supportfix::makeRaft(pyramid);
    pyramid->setSupportRaft(oldRaft);
    auto bystander = addMesh(testmesh::box(Vector3(30, 0, 0), Vector3(40, 10, 10)));

    EXPECT_TRUE(edit.addSupport({}, {}));
    EXPECT_EQ(edittest::recordedCount(), 0) << "nothing to add records nothing";

    ASSERT_EQ(generate({pyramid}, request(3.0f)), 0);
    ASSERT_EQ(supports.size(), 1u);
    ASSERT_EQ(rafts.size(), 1u);
    ASSERT_TRUE(edit.addSupport(supports, rafts));
    EXPECT_EQ(edittest::recordedCount(), 1);

    // Captures by reference and compares with the fixture's lists, so it may be called only while
    // these still hold the added result, that is, before the next generation.
    auto expectAdded = [&] {
        EXPECT_FLOAT_EQ(pyramid->aabb().min.z, 3.0f);
        EXPECT_EQ(pyramid->supports(), supports);
        EXPECT_EQ(pyramid->supportRaft(), rafts[0]);
        EXPECT_FLOAT_EQ(edit.supportModelRaiseUp(), 3.0f);
        EXPECT_FLOAT_EQ(bystander->aabb().min.z, 0.0f);
    };
    expectAdded();
    // The second round undoes what redo rebuilt, which catches a redo that restores the look but
    // not the data the next undo relies on.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(edit.undo());
        EXPECT_FLOAT_EQ(pyramid->aabb().min.z, 5.0f);
        EXPECT_TRUE(pyramid->supports().empty());
        EXPECT_EQ(pyramid->supportRaft(), oldRaft);
        EXPECT_FLOAT_EQ(edit.supportModelRaiseUp(), 0.0f);
        ASSERT_TRUE(edit.redo());
        expectAdded();
    }

    // A second generation hands the posts on as existing supports; they stay
    // and the new ones are not joined to them.
    const SupportPtrs first = supports;
    // The earlier posts were copied first because this call replaces the fixture's list. The new
    // posts are not added, so the model has to show just the old ones.
    ASSERT_EQ(generate({pyramid}, request(3.0f)), 0);
    EXPECT_EQ(pyramid->supports(), first);
    for (const SupportPtr& s : supports) {
        for (const graph::SupportConnection& c : s->connections()) {
            EXPECT_NE(c.second.lock(), first[0]);
        }
    }
}

// Joins among generated structures: a post is named with the flag set, a
// link with it clear; structures outside the result are left out.
TEST_F(SupportGeneration, GeneratedStructuresAreJoined)
{
    // Calls the conversion directly with hand-made structures, so the joins are known exactly and
    // no slicing is needed.
    auto a = supportfix::addBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    auto b = supportfix::addBox(Vector3(20, 0, 0), Vector3(30, 10, 10));
    auto structure = [](support::SupportStructureType type, float x) {
        auto s = std::make_shared<support::SupportStructure>();
        s->type = type;
        s->data.points = {Vector3(x, 0, 5), Vector3(x, 0, 0)};
        return s;
    };
    auto p1 = structure(support::STRUCTURE_POST, 1);
    auto p2 = structure(support::STRUCTURE_POST, 21);
    auto link = structure(support::STRUCTURE_LINK, 11);
    // Named by the link but placed in no result list, so its join has nothing to point to and must
    // disappear.
    auto stranger = structure(support::STRUCTURE_POST, 50);
    link->connections = {p1, p2, stranger};
    p1->connections = {link};
    p2->connections = {link};

    const support::SupportParam param = request(0.0f).supportParam;
    // Starts with one support already in it, to tell appending from replacing.
    SupportPtrs out{supportfix::makeSupport(a, 0, 0, 1)};
    // The outer list runs parallel to the models: the first group goes to a, the second to b. The
    // link hangs on a and still joins the post on b, so joins are resolved across groups.
    graph::EditManagerImpl::convertSupport(out, {{p1, link}, {p2}}, ModelPtrs{a, b}, param);
    ASSERT_EQ(out.size(), 4u) << "appended";
    // References into the vector: they are no longer valid once the second conversion below
    // replaces its contents.
    const SupportPtr &s1 = out[1], &sl = out[2], &s2 = out[3];
    EXPECT_EQ(s1->parentModel(), a);
    EXPECT_EQ(sl->parentModel(), a);
    EXPECT_EQ(s2->parentModel(), b);
    EXPECT_EQ(sl->supportType(), support::STRUCTURE_LINK);
    EXPECT_EQ(s1->supportType(), support::STRUCTURE_POST);
    EXPECT_FLOAT_EQ(s2->data().points[0].x, 21.0f);
    // Connections hold weak references; locking them gives pointers that compare directly, and a
    // dead partner would show up as null.
    auto joins = [](const SupportPtr& s) {
        std::vector<std::pair<bool, SupportPtr>> list;
        for (const graph::SupportConnection& c : s->connections()) {
            list.emplace_back(c.first, c.second.lock());
        }
        return list;
    };
    using Joins = std::vector<std::pair<bool, SupportPtr>>;
    EXPECT_EQ(joins(sl), (Joins{{true, s1}, {true, s2}}));
    EXPECT_EQ(joins(s1), (Joins{{false, sl}}));
    EXPECT_EQ(joins(s2), (Joins{{false, sl}}));

    // One model with existing supports: the output is replaced, and the
    // named existing supports are joined both ways; unknown indices are
    // skipped.
    const SupportPtr existing = supportfix::hangSupport(a, 3, 3, 4);
    // The second post is not in the list of the next call, so the link is cut back to the first
    // one.
    link->connections = {p1};
    // Index 0 is in the map passed below and 7 is not, so exactly one existing support gets
    // joined.
    link->existingConnections = {0, 7};
    graph::EditManagerImpl::convertSupport(out, {p1, link}, a, param, {{0, existing}});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(joins(out[1]), (Joins{{true, out[0]}, {true, existing}}));
    EXPECT_EQ(joins(existing), (Joins{{false, out[1]}}));
    EXPECT_EQ(out[0]->parentModel(), a);
    // The link and the posts name each other. Clearing the lists breaks these cycles, which would
    // keep the structures alive if the connections own their targets.
    for (const auto& s : {p1, p2, link}) {
        s->connections.clear();
    }
}
