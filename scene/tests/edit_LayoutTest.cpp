// Arranging models on the platform: free-spot placement, the computed and
// the applied halves of an arrangement, failure codes and undo.
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "EditManagerImpl.h"
#include "TestModels.h"
#include "graph/BaseFrame.h"
#include "graph/HoleStructure.h"
#include "graph/ModelLayoutCommand.h"
#include "graph/MoveCommand.h"

using namespace edittest;
using graph::ModelMatrixPairs;
using graph::ModelPtr;
using graph::ModelPtrs;
using zrmesh::Vector2;

namespace {

// A box model whose footprint query fails while armed.
class FailingBox : public testmodel::BoxModel {
public:
    std::function<void()> fail;
    FailingBox() : BoxModel(Vector3(0, 0, 0), Vector3(5, 5, 5)) {}
    const zrmesh::AABB& allAABB() const override
    {
        if (fail) {
            fail();
        }
        return BoxModel::allAABB();
    }
};

Matrix4 translation(const Vector3& t)
{
    Matrix4 m = Matrix4::identity;
    m[0][3] = t.x;
    m[1][3] = t.y;
    m[2][3] = t.z;
    return m;
}

// A supported box with a raft and a drain hole.
std::shared_ptr<graph::MeshModel> furnishedBox(const Vector3& lo, const Vector3& hi)
{
    auto model = supportedBox(lo, hi, true);
    graph::HoleParam p;
    p.size = 2.0f;
    p.depth = 3.0f;
    auto hole = std::make_shared<graph::HoleStructure>(Vector3((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, hi.z),
                                                       Vector3(0, 0, 1), p);
    hole->setParentModel(model);
    model->addHole(hole);
    return model;
}

// Every placement the model and its parts have.
struct Placement {
    Matrix4 transformed, init, support, raft, hole;
    explicit Placement(const ModelPtr& m)
        : transformed(m->transformedMatrix()),
          init(m->initMatrix()),
          support(m->supports()[0]->transformMatrix()),
          raft(m->supportRaft()->transformMatrix()),
          hole(m->holes()[0]->transformedMatrix())
    {
    }
};

void expectPlacement(const ModelPtr& m, const Placement& p, float tolerance)
{
    const Placement now(m);
    EXPECT_LT(maxDifference(now.transformed, p.transformed), tolerance);
    EXPECT_LT(maxDifference(now.init, p.init), tolerance);
    EXPECT_LT(maxDifference(now.support, p.support), tolerance);
    EXPECT_LT(maxDifference(now.raft, p.raft), tolerance);
    EXPECT_LT(maxDifference(now.hole, p.hole), tolerance);
}

bool footprintsOverlap(const zrmesh::AABB& a, const zrmesh::AABB& b)
{
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

class EditLayout : public testing::Test {
protected:
    void SetUp() override
    {
        resetScene();
        scene()->addFrame(new graph::BaseFrame(Vector3(100, 60, 150), Vector2(100, 60), scene()));
    }
    void TearDown() override { resetScene(); }

    static std::shared_ptr<graph::MeshModel> addBox(const Vector3& lo, const Vector3& hi)
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        scene()->addModel(model);
        return model;
    }

    graph::EditManagerImpl edit;
};

TEST_F(EditLayout, LayoutModelMovesNewModelsToAFreeSpot)
{
    EXPECT_EQ(edit.layoutModel({}), -1);
    // Alone and already at the platform's centre: nothing to do.
    auto first = addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    EXPECT_EQ(edit.layoutModel({first}), -1);
    EXPECT_EQ(recordedCount(), 0);

    // A second model on top of the first moves beside it, onto z 0.
    auto second = addBox(Vector3(-4, -4, 3), Vector3(4, 4, 9));
    ASSERT_EQ(edit.layoutModel({second}), 0);
    ASSERT_EQ(recordedCount(), 1);
    EXPECT_NE(dynamic_cast<graph::MoveCommand*>(history().frontUndoCommand()), nullptr);
    EXPECT_FALSE(footprintsOverlap(first->allAABB(), second->allAABB()));
    EXPECT_NEAR(second->allAABB().min.z, 0.0f, 1e-4f);
    EXPECT_EQ(first->transformedMatrix(), Matrix4::identity);
    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(second->transformedMatrix(), Matrix4::identity);
}

// A model with no room on the 100 x 60 platform stands beside it and is
// named; the other of the pair still gets the spot left on it. One undo
// step takes both back.
TEST_F(EditLayout, LayoutModelNamesTheModelsWithNoRoom)
{
    auto middle = addBox(Vector3(-20, -30, 0), Vector3(20, 30, 10));
    auto left = addBox(Vector3(0, 0, 2), Vector3(25, 20, 8));
    auto big = addBox(Vector3(0, 0, 2), Vector3(40, 40, 8));
    ModelPtrs noRoom;
    ASSERT_EQ(edit.layoutModel({left, big}, &noRoom), 0);
    EXPECT_EQ(noRoom, ModelPtrs{big});
    ASSERT_EQ(recordedCount(), 1);
    for (const auto& m : {left, big}) {
        EXPECT_FALSE(footprintsOverlap(m->allAABB(), middle->allAABB()));
        EXPECT_NEAR(m->allAABB().min.z, 0.0f, 1e-4f);
    }
    EXPECT_FALSE(footprintsOverlap(left->allAABB(), big->allAABB()));
    const auto onPlatform = [](const zrmesh::AABB& b) {
        return b.min.x >= -50 && b.max.x <= 50 && b.min.y >= -30 && b.max.y <= 30;
    };
    EXPECT_TRUE(onPlatform(left->allAABB()));
    EXPECT_FALSE(onPlatform(big->allAABB()));
    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(left->transformedMatrix(), Matrix4::identity);
    EXPECT_EQ(big->transformedMatrix(), Matrix4::identity);
}

// The task half computes pairs; the GUI half records them as one step.
TEST_F(EditLayout, ComputedArrangementIsAppliedAndUndone)
{
    ModelMatrixPairs pairs;
    EXPECT_EQ(edit.makeLayout(pairs, graph::LAYOUT_DEFAULT, 3.0f, 0.0f, nullptr, nullptr), 0) << "empty scene";
    EXPECT_TRUE(pairs.empty());

    auto a = addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    auto b = addBox(Vector3(-2, -2, 4), Vector3(6, 6, 12));
    const ModelMatrixPairs untouched = {{a, translation(Vector3(1, 2, 3))}};
    pairs = untouched;
    EXPECT_EQ(edit.makeLayout(pairs, graph::LAYOUT_NONE, 3.0f, 0.0f, nullptr, nullptr), -1);
    EXPECT_EQ(pairs, untouched);

    ASSERT_EQ(edit.makeLayout(pairs, graph::LAYOUT_DEFAULT, 3.0f, 0.0f, nullptr, nullptr), 0);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, a);
    EXPECT_EQ(pairs[1].first, b);
    EXPECT_EQ(recordedCount(), 0) << "computing records nothing";
    EXPECT_EQ(a->transformedMatrix(), Matrix4::identity);

    edit.layoutModels(ModelMatrixPairs{}, graph::LAYOUT_DEFAULT);
    EXPECT_EQ(recordedCount(), 0);
    edit.layoutModels(pairs, graph::LAYOUT_DEFAULT);
    ASSERT_EQ(recordedCount(), 1);
    EXPECT_FALSE(footprintsOverlap(a->allAABB(), b->allAABB()));
    EXPECT_NEAR(b->allAABB().min.z, 0.0f, 1e-4f);
    ASSERT_TRUE(edit.undo());
    EXPECT_LT(maxDifference(a->transformedMatrix(), Matrix4::identity), 1e-5f);
    EXPECT_LT(maxDifference(b->transformedMatrix(), Matrix4::identity), 1e-5f);

    // The one-call form computes and records at once.
    EXPECT_TRUE(edit.layoutModels(3.0f, graph::LAYOUT_DEFAULT, 0.0f));
    EXPECT_FALSE(footprintsOverlap(a->allAABB(), b->allAABB()));
    resetScene();
    EXPECT_FALSE(edit.layoutModels(3.0f, graph::LAYOUT_DEFAULT, 0.0f));
}

// The task thread's form lays out the models it is given in the volume it
// is given, whatever the scene holds, and records nothing.
TEST_F(EditLayout, SnapshotFormTakesItsModelsAndVolume)
{
    auto a = addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    auto b = addBox(Vector3(-2, -2, 4), Vector3(6, 6, 12));
    ModelMatrixPairs fromScene;
    ASSERT_EQ(edit.makeLayout(fromScene, graph::LAYOUT_DEFAULT, 3.0f, 0.0f, nullptr, nullptr), 0);

    const graph::ModelPtrs snapshot = scene()->getModel();
    resetScene(); // the scene changes on the GUI thread meanwhile
    ModelMatrixPairs given;
    ASSERT_EQ(edit.makeLayout(given, snapshot, Vector3(100, 60, 150), graph::LAYOUT_DEFAULT, 3.0f, 0.0f, nullptr,
                              nullptr),
              0);
    ASSERT_EQ(given.size(), fromScene.size());
    for (size_t i = 0; i < given.size(); ++i) {
        EXPECT_EQ(given[i].first, fromScene[i].first);
        EXPECT_LT(maxDifference(given[i].second, fromScene[i].second), 1e-5f);
    }
    EXPECT_EQ(recordedCount(), 0);

    ModelMatrixPairs none = fromScene;
    EXPECT_EQ(edit.makeLayout(none, {}, Vector3(100, 60, 150), graph::LAYOUT_DEFAULT, 3.0f, 0.0f, nullptr, nullptr),
              0);
    EXPECT_EQ(none, fromScene) << "nothing to lay out leaves the pairs";
    EXPECT_EQ(edit.makeLayout(none, snapshot, Vector3(100, 60, 150), graph::LAYOUT_NONE, 3.0f, 0.0f, nullptr,
                              nullptr),
              -1);
    EXPECT_EQ(none, fromScene);
}

TEST_F(EditLayout, FailingLayoutGivesCodesAndLeavesPairsAlone)
{
    struct Case {
        std::function<void()> fail;
        int code;
        std::string line;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, 2, "Bad Alloc: std::bad_alloc\n"},
        {[] { throw std::runtime_error("grid"); }, 3, "Runtime Error: grid\n"},
        {[] { throw std::logic_error("odd"); }, 3, "Unknown Error: odd\n"},
        {[] { throw 7; }, 1, "Unknown Error!\n"},
    };
    auto model = std::make_shared<FailingBox>();
    scene()->addModel(model);
    addBox(Vector3(20, 0, 0), Vector3(30, 10, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        model->fail = c.fail;
        ModelMatrixPairs pairs = {{model, translation(Vector3(1, 2, 3))}};
        const ModelMatrixPairs before = pairs;
        testing::internal::CaptureStdout();
        EXPECT_EQ(edit.makeLayout(pairs, graph::LAYOUT_DEFAULT, 3.0f, 0.0f, nullptr, nullptr), c.code);
        EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr(c.line));
        EXPECT_EQ(pairs, before);
    }
    model->fail = nullptr;
    EXPECT_EQ(recordedCount(), 0);
}

// A voxel packing sets full placements: undo restores both matrices of
// every model, and supports, raft and holes come back with them.
TEST_F(EditLayout, VoxelArrangementCarriesPartsAndUndoes)
{
    auto a = furnishedBox(Vector3(-5, -5, 3), Vector3(5, 5, 10));
    auto b = furnishedBox(Vector3(-3, -4, 3), Vector3(4, 4, 8));
    scene()->addModel(a);
    scene()->addModel(b);
    // A model whose initial matrix already holds a move.
    b->setInitMatrix(translation(Vector3(2, 1, 0)));
    const Placement pa(a), pb(b);

    // By hand: a quarter turn about z and a move for a, a move for b.
    zrmesh::Matrix3 quarter;
    quarter.fromAngleAxis(Vector3::unitZ, 3.14159265f / 2);
    const Matrix4 aTarget = translation(Vector3(30, 0, 0)) * Matrix4(quarter) * a->fullTransformedMatrix();
    const Matrix4 bTarget = translation(Vector3(-20, 10, 0)) * b->fullTransformedMatrix();
    const Vector3 postFoot = a->supports()[0]->transformMatrix() * Vector3::zero;
    edit.layoutModels(ModelMatrixPairs{{a, aTarget}, {b, bTarget}}, graph::LAYOUT_3D);
    ASSERT_EQ(recordedCount(), 1);
    EXPECT_EQ(a->initMatrix(), aTarget);
    EXPECT_EQ(a->transformedMatrix(), Matrix4::identity);
    EXPECT_EQ(b->initMatrix(), bTarget);
    // The parts moved as the model did.
    const Vector3 carried = a->supports()[0]->transformMatrix() * Vector3::zero;
    const Vector3 expected = translation(Vector3(30, 0, 0)) * Matrix4(quarter) * postFoot;
    EXPECT_NEAR(carried.x, expected.x, 1e-4f);
    EXPECT_NEAR(carried.y, expected.y, 1e-4f);
    EXPECT_LT(maxDifference(b->holes()[0]->transformedMatrix(), translation(Vector3(-20, 10, 0)) * pb.hole), 1e-4f);

    ASSERT_TRUE(edit.undo());
    {
        SCOPED_TRACE("a");
        expectPlacement(a, pa, 1e-4f);
    }
    {
        SCOPED_TRACE("b");
        expectPlacement(b, pb, 1e-4f);
    }

    // The packing itself, computed and applied in one call, undoes alike.
    ASSERT_TRUE(edit.layoutModels(2.0f, graph::LAYOUT_3D, 1.0f));
    EXPECT_FALSE(footprintsOverlap(a->aabb(), b->aabb()));
    ASSERT_TRUE(edit.undo());
    expectPlacement(a, pa, 1e-4f);
    expectPlacement(b, pb, 1e-4f);
}

} // namespace
