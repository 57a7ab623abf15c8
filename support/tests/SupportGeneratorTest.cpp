/*
 * Checks how the generator answers requests it can't or needn't build: wrong types, no models,
 * manual posts without prepared layers, clicks too low and paths too short. Each case looks at the
 * return value and, where it matters, at the exact text on stdout, the progress calls and whether
 * the caller's output was changed. The mesh used has no vertices, so these answers have to come
 * before any real geometry is needed.
 */
#include <gtest/gtest.h>

#include "support/SupportGenerator.h"

using namespace support;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The user pointer has to point to an int; it counts calls and ignores the percentage.
void countCalls(int, void* user) { ++*static_cast<int*>(user); }

ModelInfo oneMesh()
{
    ModelInfo info;
    info.meshes.push_back({std::make_shared<zrmesh::Mesh>(), zrmesh::Matrix4::identity, zrmesh::AABB()});
    return info;
}

} // namespace

TEST(SupportGenerator, RefusesOtherSupportTypes)
{
    // 2 is left out because it is the pillar type, the one that gets built.
    for (int type : {0, 1, 3, -1}) {
        SupportParam param;
        param.type = static_cast<SupportType>(type);
        // Three lists against one chosen index, with one list filled, so that a resize or a clear
        // before the refusal would show.
        std::vector<std::vector<SupportStructurePtr>> result(3);
        result[1].push_back(std::make_shared<SupportStructure>());
        int calls = 0;
        CaptureStdout();
        int rc = SupportGenerator().generateSupport(result, {0}, oneMesh(), param, {}, countCalls, &calls);
        EXPECT_EQ(GetCapturedStdout(), "support type (" + std::to_string(type) + ") not supported\n");
        EXPECT_EQ(rc, -1);
        // The output is untouched.
        ASSERT_EQ(result.size(), 3u);
        EXPECT_EQ(result[1].size(), 1u);
        EXPECT_EQ(calls, 0);
    }
}

TEST(SupportGenerator, NoModelsGiveOneEmptyListPerChosenIndex)
{
    SupportParam param;
    param.type = SUPPORT_TYPE_PILLAR;
    // Starts with one filled list, so both the growth to three and the removal of old content are
    // visible.
    std::vector<std::vector<SupportStructurePtr>> result(1);
    result[0].push_back(std::make_shared<SupportStructure>());
    int calls = 0;
    CaptureStdout();
    // The chosen indices refer to no model here, yet the call succeeds and still gives a list for
    // each.
    EXPECT_EQ(SupportGenerator().generateSupport(result, {2, 0, 1}, ModelInfo(), param, {}, countCalls, &calls), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_EQ(result.size(), 3u);
    for (const auto& list : result) EXPECT_TRUE(list.empty());
    EXPECT_EQ(calls, 0);
}

TEST(SupportGenerator, ManualAddsNeedPreparedLayers)
{
    SupportParam param;
    param.type = SUPPORT_TYPE_PILLAR;
    param.layerHeight = 0.1f;
    SupportGenerator gen;
    zrmesh::Vector3 down(0, 0, -1);

    CaptureStdout();
    // The point is 5 mm up, so the height check can't be what refuses it.
    auto posts = gen.generateSinglePillarSupport_1(oneMesh(), {}, zrmesh::Vector3(1, 2, 5), down, param);
    EXPECT_EQ(GetCapturedStdout(), "call beginSupport first!\n");
    EXPECT_TRUE(posts.empty());

    CaptureStdout();
    auto dragged = gen.generateSinglePillarSupport_2(oneMesh(), zrmesh::Vector3(0, 0, 10), down,
                                                     zrmesh::Vector3(0, 0, 2), down, true, true, param);
    EXPECT_EQ(GetCapturedStdout(), "call beginSupport first!\n");
    EXPECT_EQ(dragged, nullptr);

    // After a clean-up the store is empty again.
    gen.clearup();
    // Reading the captured text also ends the capture, so it has to be started again for each
    // call.
    CaptureStdout();
    posts = gen.generateSinglePillarSupport_1(oneMesh(), {}, zrmesh::Vector3(1, 2, 5), down, param);
    EXPECT_EQ(GetCapturedStdout(), "call beginSupport first!\n");
    EXPECT_TRUE(posts.empty());
}

TEST(SupportGenerator, ClickBelowThePlatformIsRefusedSilently)
{
    SupportParam param;
    param.type = SUPPORT_TYPE_PILLAR;
    CaptureStdout();
    // No layers are prepared here either, so the empty output shows that the height check comes
    // before the one that prints the beginSupport message.
    auto posts = SupportGenerator().generateSinglePillarSupport_1(oneMesh(), {}, zrmesh::Vector3(1, 2, 0.005f),
                                                                   zrmesh::Vector3(0, 0, -1), param);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(posts.empty());
}

TEST(SupportGenerator, UnbuiltKindsAndShortPaths)
{
    SupportParam param;
    SupportGenerator gen;
    // A tree gives a null pointer, while a line gives an empty structure by value, so callers have
    // to test them differently.
    EXPECT_EQ(gen.generateSingleTreeSupport(oneMesh(), {}, {}, true, true, param), nullptr);
    SupportStructure line = gen.generateSingleLineSupport(oneMesh(), zrmesh::AABB(), {}, true, 1.0f, param);
    EXPECT_TRUE(line.data.points.empty());
    EXPECT_TRUE(line.meshes.empty());

    SupportData data;
    // A single point spans no stretch, and type 0 is not the pillar type; the answer is an empty
    // piece list.
    data.points = {zrmesh::Vector3(0, 0, 5)};
    EXPECT_TRUE(gen.getSupportMeshInfo(static_cast<SupportType>(0), data, param.structureParam, 0.0f).empty());
}
