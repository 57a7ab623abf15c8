#include <memory>

#include <gtest/gtest.h>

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
    EXPECT_EQ(cache.modeSupportParam().raftHeight, 1.0f);
    EXPECT_EQ(cache.supportParam().raftHeight, 2.0f);
    // Handing it its own earlier record exchanges the two.
    cache.setSupportParam(cache.modeSupportParam());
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
    EXPECT_EQ(cache.unattachedSupports(), (graph::SupportPtrs{a, b, c}));
    EXPECT_TRUE(cache.getAttachedSupport().empty());
    c->setParentModel(model);
    a->setParentModel(model);
    EXPECT_EQ(cache.getAttachedSupport(), (graph::SupportPtrs{a, c}));
    cache.removeUnattachedSupport(a);
    cache.removeUnattachedSupport(a);
    EXPECT_EQ(cache.unattachedSupports(), (graph::SupportPtrs{b, c}));
    EXPECT_FALSE(graph::DataCache::isSupportAttached(nullptr));
}
