/*
 * Checks how holes are cut out of models and how the results replace the originals in the scene.
 * plate() and hole() build the input, and run() drives zrmesh::MeshBoolean directly to get a
 * reference volume to hold against graph::splitModelHoles. That function returns one list per
 * input model, and the replace command takes lists of the same form. The boolean kit and the scene
 * are process-wide state, so the fixture loads the kit before each of its tests and the command
 * test empties the scene at both ends.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/MeshBoolean.h>

#include "TestMeshes.h"
#include "graph/HoleSplitting.h"
#include "graph/HoleStructure.h"
#include "graph/ReplaceHoleModelCommand.h"
#include "graph/MeshModel.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"

namespace {

using zrmesh::Vector3;

const std::string kKit = std::string(SV_BIN_DIR) + "/rovivozoriv.so";

void record(int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); }

// Position is in scene coordinates, not in those of the model: plate() spans 5 to 25 in x, so x =
// 15, y = 10 is the middle of its top face at z = 20. The link is set in both directions, parent
// in the hole and hole in the model.
graph::HoleStructurePtr hole(const graph::ModelPtr& model, float x, float y)
{
    graph::HoleParam p;
    p.size = 4.0f;
    p.depth = 8.0f;
    auto h = std::make_shared<graph::HoleStructure>(Vector3(x, y, 20.0f), Vector3(0, 0, 1), p);
    h->setParentModel(model);
    model->addHole(h);
    return h;
}

// A 20 mm cube moved 5 mm along x, with supports and a raft.
std::shared_ptr<graph::MeshModel> plate()
{
    auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(), Vector3(20, 20, 20)));
    model->setName("plate");
    model->setSequence(3);
    zrmesh::Matrix4 m = zrmesh::Matrix4::identity;
    m[0][3] = 5.0f;
    model->setTransformedMatrix(m);
    model->calcVolume();
    return model;
}

float volumeOf(const std::shared_ptr<zrmesh::Mesh>& mesh) { return mesh->calcVolume(); }

// Operand a goes into the model channel and b into the tool channel, which would matter for a
// difference but not for the union and intersection asked for here. The expectations are not
// fatal, so after a failure the caller still receives a mesh, possibly an empty one.
std::shared_ptr<zrmesh::Mesh> run(const zrmesh::PlacedMesh& a, const zrmesh::PlacedMesh& b, zrmesh::BooleanMode mode)
{
    zrmesh::MeshBoolean kit;
    auto out = std::make_shared<zrmesh::Mesh>();
    EXPECT_TRUE(kit.addMesh(a, zrmesh::BooleanChannelModel));
    EXPECT_TRUE(kit.addMesh(b, zrmesh::BooleanChannelTool));
    EXPECT_TRUE(kit.doBoolean(mode));
    EXPECT_TRUE(kit.getMesh(out));
    return out;
}

class HoleSplitting : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so no test of this fixture
    // works without the kit. Loading it here also makes the tests independent of one that unloads
    // it.
    void SetUp() override { ASSERT_TRUE(zrmesh::MeshBoolean::init(kKit)) << kKit; }
};

TEST_F(HoleSplitting, HolesAreCutOutOfTheModel)
{
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> holes;
    };
    const Case cases[] = {
        {"one hole", {{15.0f, 10.0f}}},
        // Two overlapping and one apart: two unions, then the difference.
        {"three holes", {{15.0f, 10.0f}, {17.5f, 10.0f}, {10.0f, 16.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = plate();
        for (auto [x, y] : c.holes) hole(model, x, y);
        // The holes are merged first because the ones at x = 15 and 17.5 overlap: adding up their
        // separate volumes would count the shared part twice. After a union the placement is
        // already in the vertices, hence the identity matrix.
        zrmesh::PlacedMesh holes = model->holes()[0]->getMeshInfo();
        for (size_t j = 1; j < model->holes().size(); ++j)
            holes = {run(holes, model->holes()[j]->getMeshInfo(), zrmesh::BooleanUnion), zrmesh::Matrix4::identity};
        // What the merged holes share with the cube is exactly what cutting must remove, so 8000
        // minus the new volume has to match it within 1 percent. The lower bound of 50 keeps holes
        // that miss the cube from passing as a trivial match.
        const float inside =
            volumeOf(run({model->getModelMesh(), model->fullTransformedMatrix()}, holes, zrmesh::BooleanIntersection));
        ASSERT_GT(inside, 50.0f);

        std::vector<graph::ModelPtrs> out;
        std::vector<int> progress;
        ASSERT_EQ(graph::splitModelHoles({model}, out, record, &progress), 0);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].size(), 1u);
        auto split = std::static_pointer_cast<graph::MeshModel>(out[0][0]);
        ASSERT_NE(split, model);
        EXPECT_NEAR(8000.0f - split->volume(), inside, 0.01f * inside);
        // The 5 mm shift has moved from the matrix into the vertices: the placement is identity,
        // yet the box still starts at x = 5. Applying the old matrix again would shift the part
        // twice.
        EXPECT_EQ(split->fullTransformedMatrix(), zrmesh::Matrix4::identity);
        EXPECT_NEAR(split->aabb().min.x, 5.0f, 1e-4f);
        // Three holes give the same two reports as one, so progress follows the model and not the
        // single boolean steps.
        EXPECT_EQ(progress, (std::vector<int>{5, 95}));
        // The model itself is not changed.
        EXPECT_EQ(model->holes().size(), c.holes.size());
        EXPECT_EQ(model->getModelMesh()->faceCount(), 12u);
    }
}

TEST_F(HoleSplitting, NewModelCarriesCopiesOfSupportsAndRaftButNoHoles)
{
    auto model = plate();
    hole(model, 15.0f, 10.0f);
    auto first = std::make_shared<graph::Support>();
    auto second = std::make_shared<graph::Support>();
    model->addSupport(first);
    model->addSupport(second);
    auto raft = std::make_shared<graph::SupportRaft>();
    raft->setHeight(0.7f);
    model->setSupportRaft(raft);
    auto bare = plate();

    std::vector<graph::ModelPtrs> out;
    ASSERT_EQ(graph::splitModelHoles({bare, model}, out, nullptr, nullptr), 0);
    ASSERT_EQ(out.size(), 2u);
    // A model without holes stays itself.
    EXPECT_EQ(out[0], graph::ModelPtrs{bare});
    ASSERT_EQ(out[1].size(), 1u);
    const graph::ModelPtr split = out[1][0];
    EXPECT_EQ(split->pureName(), "plate");
    EXPECT_EQ(split->sequence(), 3);
    EXPECT_TRUE(split->holes().empty());
    EXPECT_TRUE(split->fontModels().empty());
    ASSERT_EQ(split->supports().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(split->supports()[i], model->supports()[i]);
        // A copy must point to the new model; with the old parent it would stay tied to the model
        // being replaced.
        EXPECT_EQ(split->supports()[i]->parentModel(), split);
    }
    ASSERT_TRUE(split->supportRaft());
    EXPECT_NE(split->supportRaft(), raft);
    EXPECT_EQ(split->supportRaft()->height(), 0.7f);
    EXPECT_EQ(model->supports()[0], first);

    // Flattens the lists per model into a single one, in input order.
    EXPECT_EQ(graph::splitHoleResults(out), (graph::ModelPtrs{bare, split}));
}

TEST_F(HoleSplitting, ProgressPerModelAndEmptyInput)
{
    // Starts with four stale entries to show that even an empty input resets the output.
    std::vector<graph::ModelPtrs> out(4);
    ASSERT_EQ(graph::splitModelHoles({}, out, nullptr, nullptr), 0);
    EXPECT_TRUE(out.empty());

    auto a = plate(), b = plate();
    hole(a, 15.0f, 10.0f);
    hole(b, 15.0f, 10.0f);
    std::vector<int> progress;
    ASSERT_EQ(graph::splitModelHoles({a, b}, out, record, &progress), 0);
    // Two models get 50 percent each, with reports at 5 and 95 percent of that share, cut to whole
    // numbers: 2.5 gives 2 and 47.5 gives 47, then 52 and 97 for the second.
    EXPECT_EQ(progress, (std::vector<int>{2, 47, 52, 97}));
}

TEST(ReplaceHoleModelCommand, SwapsModelsAndBringsTheOldOnesBackWithTheirHoles)
{
    graph::Scene* scene = graph::Singleton<graph::Scene>::instance();
    scene->clearModel();
    auto bored = plate(), bare = plate();
    auto h1 = hole(bored, 15.0f, 10.0f), h2 = hole(bored, 8.0f, 8.0f);
    scene->addModel(bored);
    scene->addModel(bare);
    auto cut = plate();

    // With no result for any model there is nothing to swap, and the factory returns null.
    // Otherwise it returns a raw pointer that the caller owns.
    EXPECT_EQ(graph::makeReplaceHoleModelCommand({bored, bare}, {{}, {}}), nullptr);
    std::unique_ptr<graph::ReplaceHoleModelCommand> command(
        graph::makeReplaceHoleModelCommand({bored, bare}, {{cut}, {bare}}));
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->doLimit());
    EXPECT_TRUE(command->undoLimit());

    // The second round proves that cancel restores enough for start to run again. Holes are
    // compared by pointer and order, so undo has to bring back the same objects, not equal ones.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        command->start();
        EXPECT_EQ(scene->getModel(), (graph::ModelPtrs{cut, bare}));
        EXPECT_TRUE(bored->holes().empty());
        command->cancel();
        EXPECT_EQ(scene->getModel(), (graph::ModelPtrs{bored, bare}));
        EXPECT_EQ(bored->holes(), (graph::HoleStructurePtrs{h1, h2}));
    }
    scene->clearModel();
}

// A plain TEST in a suite of its own, because the fixture would load the kit again and gtest does
// not allow TEST and TEST_F in one suite.
TEST(HoleSplittingWithoutKit, FailsWithThree)
{
    zrmesh::MeshBoolean::uninit();
    auto done = plate();
    auto model = plate();
    hole(model, 15.0f, 10.0f);
    std::vector<graph::ModelPtrs> out;
    // The first model has no holes and passes without the kit. The second fails and ends the run,
    // so the third keeps an empty list although it has no holes either; the output still has one
    // entry per input.
    EXPECT_EQ(graph::splitModelHoles({done, model, plate()}, out, nullptr, nullptr), 3);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], graph::ModelPtrs{done});
    EXPECT_TRUE(out[1].empty());
    EXPECT_TRUE(out[2].empty());
}

} // namespace
