/*
 * Checks what the cache remembers while supports, holes and models are edited. An init call takes
 * a snapshot of the scene, later add and remove calls are netted against each other, and the
 * getCached calls hand out what is left as added and removed lists. The other tests cover the
 * support parameter records, the list of supports without a model, and the source and destination
 * lists. Most of them run on a scene fixture, because the snapshots are taken from the models in
 * the scene.
 */
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "Affine.h"
#include "SupportFixtures.h"
#include "TestModels.h"
#include "TestParts.h"
#include "graph/DataCache.h"

using zrmesh::Vector3;

TEST(DataCache, SettingTheSupportParametersKeepsTheEarlierRecord)
{
    graph::DataCache cache;
    EXPECT_EQ(cache.supportParam().raftType, 0);
    EXPECT_EQ(cache.supportParam().supportParam.structureParam.tipType, 2);
    graph::SupportParam a, b;
    a.raftHeight = 1.0f;
    b.raftHeight = 2.0f;
    cache.setSupportParam(a);
    cache.setSupportParam(b);
    // Setting b moved a into the mode record: 1 is the earlier height and 2 the current one.
    EXPECT_EQ(cache.modeSupportParam().raftHeight, 1.0f);
    EXPECT_EQ(cache.supportParam().raftHeight, 2.0f);
    // Handing it its own earlier record exchanges the two.
    cache.setSupportParam(cache.modeSupportParam());
    // The heights have changed places. A set that overwrote the earlier record before reading its
    // argument from there would end with 2 in both.
    EXPECT_EQ(cache.modeSupportParam().raftHeight, 2.0f);
    EXPECT_EQ(cache.supportParam().raftHeight, 1.0f);
}

TEST(DataCache, UnattachedSupportsAreListedOnceAndReportedWhenTheyFindAModel)
{
    graph::DataCache cache;
    auto model = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto a = std::make_shared<testpart::FakeSupport>();
    auto b = std::make_shared<testpart::FakeSupport>();
    auto c = std::make_shared<testpart::FakeSupport>();
    cache.addUnattachedSupport(a);
    cache.addUnattachedSupport(b);
    cache.addUnattachedSupport(a);
    cache.addUnattachedSupport(c);
    // The second add of a is ignored, and the order is that of the first adds.
    EXPECT_EQ(cache.unattachedSupports(), (graph::SupportPtrs{a, b, c}));
    EXPECT_TRUE(cache.getAttachedSupport().empty());
    c->setParentModel(model);
    a->setParentModel(model);
    // The result follows the list order, not the order in which the parents were set. Finding a
    // model does not take a support off the list: c is still there after a has been removed.
    EXPECT_EQ(cache.getAttachedSupport(), (graph::SupportPtrs{a, c}));
    cache.removeUnattachedSupport(a);
    // Removing a support that is no longer listed changes nothing.
    cache.removeUnattachedSupport(a);
    EXPECT_EQ(cache.unattachedSupports(), (graph::SupportPtrs{b, c}));
    EXPECT_FALSE(graph::DataCache::isSupportAttached(nullptr));
}

namespace {

using CacheOnScene = supportfix::SceneTest;

std::shared_ptr<testpart::FakeHole> hole()
{
    return std::make_shared<testpart::FakeHole>();
}

} // namespace

TEST_F(CacheOnScene, TheNetListsCountEachOppositeCallOnce)
{
    auto model = supportfix::addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    auto old1 = supportfix::hangSupport(model, 0, 0, 5);
    auto old2 = supportfix::hangSupport(model, 1, 0, 5);
    auto fresh = supportfix::makeSupport(model, 2, 0, 5);
    graph::DataCache cache;
    // Takes the snapshot the steps are measured against. It holds old1 and old2 but not fresh,
    // which was made for the model without being hung on it.
    cache.initCachedSupport();
    ASSERT_EQ(cache.cachedSupports(), (graph::SupportPtrs{old1, old2}));

    // One call and the complete lists expected after it. The steps run on the same cache, so each
    // depends on those before it and their order matters.
    struct Step {
        bool add;
        graph::SupportPtrs supports;
        graph::SupportPtrs added;
        graph::SupportPtrs removed;
    };
    // An add first cancels a matching removal and is listed as added only if there is none; a
    // removal works the other way round. In the fifth step old2 is removed twice, so one later add
    // leaves old1 and old2 and the next leaves old1. In the last step the first removal of fresh
    // cancels its add and the second leaves no entry.
    const Step steps[] = {
        {false, {old1}, {}, {old1}},
        {true, {old1}, {}, {}},
        {true, {fresh}, {fresh}, {}},
        {false, {fresh}, {}, {}},
        // Removed twice (given, and found as a link of another): two adds
        // are needed to clear it.
        {false, {old2, old1, old2}, {}, {old2, old1, old2}},
        {true, {old2}, {}, {old1, old2}},
        {true, {fresh, old2}, {fresh}, {old1}},
        {false, {fresh, fresh}, {}, {old1}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.add) {
            cache.addCachedSupport(step.supports);
        } else {
            cache.removeCachedSupport(step.supports);
        }
        EXPECT_EQ(cache.addedSupports(), step.added) << "step " << i;
        EXPECT_EQ(cache.removedSupports(), step.removed) << "step " << i;
    }
    graph::SupportPtrs added, removed;
    graph::ModelRaftMap rafts;
    cache.getCachedSupport(added, removed, rafts);
    EXPECT_EQ(removed, graph::SupportPtrs{old1});
    ASSERT_EQ(rafts.size(), 1u);
    // The model was given no raft, yet it has an entry, with null as its raft. A lookup must allow
    // for that.
    EXPECT_EQ(rafts.at(model), nullptr);
}

TEST_F(CacheOnScene, HolesAndModelsFollowTheSameRule)
{
    auto model = supportfix::addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    auto kept = hole();
    // Added before the snapshot, so it counts as present from the start, unlike the hole made
    // below.
    model->addHole(kept);
    auto made = hole();
    auto other = supportfix::addBox(Vector3(20, -5, 0), Vector3(30, 5, 10));
    // Never added to the scene, so it is missing from the snapshot and stands for a model created
    // during the stay.
    auto split = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    graph::DataCache cache;
    cache.initCachedHole();
    EXPECT_EQ(cache.cachedModels(), (graph::ModelPtrs{model, other}));
    EXPECT_EQ(cache.cachedHoles(), graph::HoleStructurePtrs{kept});

    cache.removeCachedHole(kept);
    // The same hole twice in one call gives two entries, so the single removal further down still
    // leaves one.
    cache.addCachedHole(graph::HoleStructurePtrs{made, made});
    EXPECT_EQ(cache.removedHoles(), graph::HoleStructurePtrs{kept});
    EXPECT_EQ(cache.addedHoles(), (graph::HoleStructurePtrs{made, made}));
    cache.addCachedHole(kept);
    cache.removeCachedHole(made);
    EXPECT_TRUE(cache.removedHoles().empty());
    EXPECT_EQ(cache.addedHoles(), graph::HoleStructurePtrs{made});

    // A hole split done and undone leaves no model change.
    cache.removeCacheModel(model);
    cache.addCacheModels({split});
    cache.removeCacheModels({split});
    cache.addCacheModel(model);
    EXPECT_TRUE(cache.addedModels().empty());
    EXPECT_TRUE(cache.removedModels().empty());
    // other is in the snapshot and becomes a removal. split is neither there nor in the added list
    // any more, so removing it again leaves no entry.
    cache.removeCacheModels({other, split});
    graph::HoleStructurePtrs addedHoles, removedHoles;
    graph::ModelPtrs addedModels, removedModels;
    cache.getCachedHole(addedHoles, removedHoles, addedModels, removedModels);
    EXPECT_EQ(addedHoles, graph::HoleStructurePtrs{made});
    EXPECT_EQ(removedModels, graph::ModelPtrs{other});
    EXPECT_TRUE(addedModels.empty());
    // These queries look in the list they are given. The snapshot still holds kept after its
    // removal and return.
    EXPECT_TRUE(graph::DataCache::isHoleCached(kept, cache.cachedHoles()));
    EXPECT_FALSE(graph::DataCache::isModelCached(split, cache.cachedModels()));
}

TEST_F(CacheOnScene, EnteringAModeStartsFromEmptyLists)
{
    // What an undo in the model mode entered (a clear undone there) must not
    // count as work of the next stay.
    auto model = supportfix::addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    auto s = supportfix::hangSupport(model, 0, 0, 5);
    auto h = hole();
    model->addHole(h);
    graph::DataCache cache;
    // No snapshot has been taken yet, so all three calls end up in the added lists.
    cache.addCachedSupport({s});
    cache.addCachedHole(h);
    cache.addCacheModel(model);
    ASSERT_EQ(cache.addedSupports(), graph::SupportPtrs{s});

    // Called twice because a second snapshot has to replace the first: the support must be listed
    // once, not twice.
    cache.initCachedSupport();
    cache.initCachedSupport();
    EXPECT_TRUE(cache.addedSupports().empty());
    EXPECT_EQ(cache.cachedSupports(), graph::SupportPtrs{s}) << "taken once";
    // One call empties the added lists of both holes and models and reads the holes of the scene
    // afresh.
    cache.initCachedHole();
    EXPECT_TRUE(cache.addedHoles().empty());
    EXPECT_TRUE(cache.addedModels().empty());
    EXPECT_EQ(cache.cachedHoles(), graph::HoleStructurePtrs{h});
}

TEST_F(CacheOnScene, TheSnapshotKeepsEachSupportsModelPlacementAndShapeAndHeightsByModel)
{
    auto low = supportfix::addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    auto high = supportfix::addBox(Vector3(20, -5, 4), Vector3(30, 5, 10));
    auto raft = supportfix::makeRaft(high);
    // The raft and the support are moved before the snapshot, so the matrix checks compare real
    // placements and not two untouched ones.
    raft->transform(graph::translationMatrix(Vector3(0, 0, 1)));
    high->setSupportRaft(raft);
    auto s = supportfix::hangSupport(high, 25, 0, 4);
    s->transform(graph::translationMatrix(Vector3(0, 0, 2)));
    graph::DataCache cache;
    cache.initCachedSupport();

    ASSERT_EQ(cache.cachedSupportStates().size(), 1u);
    const graph::SupportState& state = cache.cachedSupportStates()[0];
    EXPECT_EQ(state.support, s);
    EXPECT_EQ(state.model, high);
    EXPECT_EQ(state.matrix, s->transformMatrix());
    EXPECT_EQ(state.data.points.size(), 4u);
    EXPECT_EQ(state.pieces.size(), 1u);
    // The height kept per model is its lowest z: 0 for the first box and 4 for the raised one.
    EXPECT_EQ(cache.getSupportModelZCached().at(low), 0.0f);
    EXPECT_EQ(cache.getSupportModelZCached().at(high), 4.0f);
    EXPECT_EQ(cache.cachedRafts().at(high), raft);
    EXPECT_EQ(cache.cachedRaftMatrices().at(high), raft->transformMatrix());
    // A model without a raft has no matrix entry at all, so look it up with count or find before
    // using at.
    EXPECT_EQ(cache.cachedRaftMatrices().count(low), 0u);

    // The state puts back a moved, reshaped support.
    s->transform(graph::translationMatrix(Vector3(1, 0, 3)));
    support::SupportStructureParam thick;
    thick.postSize = 3.0f;
    // The support now differs from the snapshot both in placement and in post size.
    s->updateData(thick, 0.0f);
    // restore has to put back both. The matrix returns to the saved one, with the earlier move by
    // 2 still in it, and the post size goes from 3 back to 2.
    state.restore();
    EXPECT_EQ(s->transformMatrix(), state.matrix);
    EXPECT_EQ(s->param().postSize, 2.0f);
    EXPECT_TRUE(state.sameShape(*s));
}

TEST_F(CacheOnScene, DestinationAndSourceListsFollowTheirRules)
{
    auto a = supportfix::addBox(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto b = supportfix::addBox(Vector3(2, 0, 0), Vector3(3, 1, 1));
    auto outside = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    graph::DataCache cache;
    cache.setSceneModels({a, b});
    // The source list takes outside without complaint at this point; it is the destination call
    // with the same model that drops it again.
    cache.addSrcModels({a, outside});
    cache.addDstModels({b, outside});
    EXPECT_EQ(cache.dstModels(), graph::ModelPtrs{b}) << "only scene models become destinations";
    EXPECT_EQ(cache.srcModels(), graph::ModelPtrs{a}) << "a model outside the scene leaves the sources";
    // The state is checked after both calls: b has gone from the destinations to the sources.
    // Passing a twice as a destination below is the mirror image.
    cache.addSrcModels({b});
    cache.addSrcModels({b});
    EXPECT_TRUE(cache.dstModels().empty()) << "a known source leaves the destinations";
    cache.addDstModels({a});
    cache.addDstModels({a});
    EXPECT_EQ(cache.dstModels(), graph::ModelPtrs{a});
    EXPECT_EQ(cache.srcModels(), graph::ModelPtrs{b}) << "a known destination leaves the sources";
    cache.removeSrcModels({b});
    // A model named twice in one removal does no harm.
    cache.removeDstModels({a, a});
    EXPECT_TRUE(cache.srcModels().empty());
    EXPECT_TRUE(cache.dstModels().empty());
    cache.clearCachedModels();
    EXPECT_TRUE(cache.sceneModels().empty());
}

TEST_F(CacheOnScene, TheSupportParametersInForceDependOnTheMode)
{
    graph::DataCache cache;
    // The records differ in two fields, each set in one of them only, so a mixture of the two
    // would show up as well as a wrong choice.
    graph::SupportParam committed, inMode;
    committed.supportParam.type = support::SUPPORT_TYPE_PILLAR;
    inMode.raftType = 1;
    // The order matters: setSupportParam also writes the mode record, putting the previous
    // parameters there, so the mode record has to be set second.
    cache.setSupportParam(committed);
    cache.setModeSupportParam(inMode);
    EXPECT_EQ(cache.currentSupportParam().supportParam.type, support::SUPPORT_TYPE_PILLAR);
    supportfix::scene()->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    EXPECT_EQ(cache.currentSupportParam().raftType, 1);
    // The pillar type of the other record must not shine through: the mode record is used as a
    // whole.
    EXPECT_EQ(cache.currentSupportParam().supportParam.type, 0);
    // Support mode is the exception. In hole mode the committed record is in force again, with its
    // default raft type 0.
    supportfix::scene()->setRenderMode(graph::RENDER_MODE_HOLE, true);
    EXPECT_EQ(cache.currentSupportParam().raftType, 0);
}
