/*
 * Tests SupportGenerator through its public calls and looks at the ModelSliceData behind it, a
 * singleton shared by the whole process. prepareForSupport slices the models and then derives the
 * outlines used later; an equal request reuses them, and clearup empties the store. Captured
 * stdout is part of the checks, because refusals are reported there.
 */
#include <gtest/gtest.h>

#include "ModelSliceData.h"
#include "Singleton.h"
#include "SliceFixtures.h"
#include "support/SupportGenerator.h"

using fixtures::makeBox;
using fixtures::request;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {


ModelInfo cubeModel()
{
    // Static, so that repeated calls hand out the same mesh object. The store takes a copy of a
    // mesh for a changed model, and the repeated request below would slice again.
    static auto cube = makeBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    ModelInfo info;
    info.meshes.push_back({cube, Matrix4::identity, zrmesh::AABB()});
    return info;
}

ModelSliceData& store() { return *Singleton<ModelSliceData>::instance(); }

// The store outlives a test, so it is emptied on both sides; a fresh generator alone would still
// see the layers of the test before.
class StoreFacade : public testing::Test {
protected:
    void SetUp() override { gen.clearup(); }
    void TearDown() override { gen.clearup(); }
    SupportGenerator gen;
};

} // namespace

TEST_F(StoreFacade, PreparationSlicesOnceAndManualAddsMayFollow)
{
    std::vector<int> seen;
    gen.prepareForSupport(cubeModel(), request(), fixtures::recordProgress, &seen);
    ASSERT_EQ(store().sliceData.layers.size(), 100u);
    // There is one report per layer and pass: 100 for slicing, from 0 to 98, then 100 for
    // optimising, from 99 to 100.
    ASSERT_EQ(seen.size(), 200u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[99], 98);
    EXPECT_EQ(seen[100], 99);
    EXPECT_EQ(seen.back(), 100);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
    EXPECT_EQ(store().layerPolygons.size(), 100u);

    // The same request again: only the finished optimisation is reported.
    seen.clear();
    gen.prepareForSupport(cubeModel(), request(), fixtures::recordProgress, &seen);
    EXPECT_EQ(seen, std::vector<int>{100});

    CaptureStdout();
    gen.generateSinglePillarSupport_1(cubeModel(), {}, Vector3(5, 5, 5), Vector3(0, 0, -1), request());
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(StoreFacade, StepsBelowOneUnitAreRefused)
{
    // At 10000 units per millimetre, 0.00004 mm is 0.4 units and rounds to 0, while the 0.00006 mm
    // used further down is 0.6 and rounds to 1. The plate there is 0.1 mm or 1000 units high,
    // hence its 1000 layers.
    for (float height : {0.0f, 0.00004f, -0.1f}) {
        std::vector<int> seen;
        CaptureStdout();
        gen.prepareForSupport(cubeModel(), request(height), fixtures::recordProgress, &seen);
        EXPECT_NE(GetCapturedStdout().find("gives no slice step"), std::string::npos) << height;
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(store().sliceData.layers.empty());

        std::vector<std::vector<SupportStructurePtr>> result(2);
        CaptureStdout();
        EXPECT_EQ(gen.generateSupport(result, {0}, cubeModel(), request(height), {}, fixtures::recordProgress, &seen),
                  -1);
        EXPECT_NE(GetCapturedStdout().find("gives no slice step"), std::string::npos);
        // A refused request leaves the caller's vector at its size.
        EXPECT_EQ(result.size(), 2u);
    }
    // A step that rounds to one unit still slices.
    ModelInfo thin;
    thin.meshes.push_back({makeBox(Vector3(0, 0, 0), Vector3(1, 1, 0.1f)), Matrix4::identity, zrmesh::AABB()});
    gen.prepareForSupport(thin, request(0.00006f), nullptr, nullptr);
    EXPECT_EQ(store().sliceData.layers.size(), 1000u);
    gen.clearup();

    SimpleHollowParam hollow;
    hollow.precision = 0.0f;
    hollow.shellThickness = 2.0f;
    // Starts with a mesh and a zero matrix, so that the reset to null and identity can be seen.
    std::pair<std::shared_ptr<zrmesh::Mesh>, Matrix4> out{std::make_shared<zrmesh::Mesh>(), Matrix4::zero};
    CaptureStdout();
    gen.makeInteriorShell(cubeModel(), out, hollow, nullptr, nullptr, 0, 100);
    EXPECT_NE(GetCapturedStdout().find("hollow precision (0) gives no slice step"), std::string::npos);
    EXPECT_EQ(out.first, nullptr);
    EXPECT_EQ(out.second, Matrix4::identity);
}

TEST_F(StoreFacade, HollowingLeavesTheSupportLayersAlone)
{
    gen.prepareForSupport(cubeModel(), request(), nullptr, nullptr);
    const SliceData before = store().sliceData;
    SimpleHollowParam hollow;
    // Half the stored layer height, so a hollowing that wrote its own layers to the store would
    // show up in the layer count.
    hollow.precision = 0.05f;
    hollow.shellThickness = 2.0f;
    std::pair<std::shared_ptr<zrmesh::Mesh>, Matrix4> out;
    gen.makeInteriorShell(cubeModel(), out, hollow, nullptr, nullptr, 0, 100);
    ASSERT_EQ(store().sliceData.layers.size(), before.layers.size());
    for (size_t i = 0; i < before.layers.size(); ++i)
        EXPECT_EQ(store().sliceData.layers[i].models[0].paths, before.layers[i].models[0].paths);
    EXPECT_FALSE(store().needReslice(cubeModel(), request()));
}

TEST_F(StoreFacade, ClearupEmptiesTheStore)
{
    gen.prepareForSupport(cubeModel(), request(), nullptr, nullptr);
    gen.clearup();
    EXPECT_TRUE(store().sliceData.layers.empty());
    CaptureStdout();
    auto dragged = gen.generateSinglePillarSupport_2(cubeModel(), Vector3(0, 0, 10), Vector3(0, 0, -1),
                                                     Vector3(0, 0, 2), Vector3(0, 0, -1), true, true, request());
    EXPECT_EQ(GetCapturedStdout(), "call beginSupport first!\n");
    EXPECT_EQ(dragged, nullptr);
}
