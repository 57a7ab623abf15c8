/*
 * Checks that the hole edits made between entering and leaving the hole mode come out as one undo
 * step once the model mode is back. A record of the holes is taken before and after a stay, seeded
 * random commands run in between, and the records are compared after undo and redo. Two further
 * tests look at single cases: a lone change of parameters, and models swapped during the stay.
 * Everything works on the shared scene and command manager, so the fixture resets the scene around
 * each test.
 */
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HoleFixtures.h"
#include "SceneManagerImpl.h"
#include "graph/HoleAddCommand.h"
#include "graph/HoleRemoveCommand.h"
#include "graph/HoleReplaceCommand.h"
#include "graph/HoleUpdateCommand.h"
#include "graph/ModelHoleClearCommand.h"

using namespace holetest;
using edittest::commands;
using edittest::history;
using edittest::scene;
using graph::HoleParam;
using graph::HoleStructurePtr;
using graph::ModelPtr;

namespace {

// Every model's holes by identity with their parameters.
struct HoleRecord {
    // One map per model in scene order. The raw pointers serve as identity only: a hole replaced
    // by an equal copy counts as lost.
    std::vector<std::map<graph::HoleStructure*, HoleParam>> models;

    // Parameters are copied by value, so later edits leave an earlier record alone. A model
    // without holes still gets an empty map, which keeps the index of the models after it.
    static HoleRecord take()
    {
        HoleRecord r;
        for (const ModelPtr& m : scene()->getModel()) {
            r.models.emplace_back();
            for (const HoleStructurePtr& h : m->holes()) {
                r.models.back()[h.get()] = h->param();
            }
        }
        return r;
    }
};

// Equal sizes plus each wanted hole being found make the two sets equal, so there is no search the
// other way. The order of holes within a model is not compared. A failed ASSERT ends this function
// only, not the calling test.
void expectSame(const HoleRecord& got, const HoleRecord& want, const std::string& when)
{
    SCOPED_TRACE(when);
    ASSERT_EQ(got.models.size(), want.models.size());
    for (size_t i = 0; i < want.models.size(); ++i) {
        ASSERT_EQ(got.models[i].size(), want.models[i].size()) << "model " << i;
        for (const auto& [hole, param] : want.models[i]) {
            auto it = got.models[i].find(hole);
            ASSERT_NE(it, got.models[i].end()) << "model " << i << " lost a hole";
            EXPECT_TRUE(graph::HoleUpdateCommand::isSame(it->second, param)) << "model " << i;
        }
    }
}

class HoleStay : public testing::Test {
protected:
    void SetUp() override
    {
        resetHoleScene();
        // gtest allows one capture of standard output at a time, so TearDown has to end it; the
        // text is dropped there.
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // A failed ASSERT can end a test inside the stay; this closes the stay before the scene
        // under it is reset.
        manager.setRenderMode(graph::RENDER_MODE_MODEL, true);
        resetHoleScene();
        testing::internal::GetCapturedStdout();
    }

    // Two models with holes, one without.
    void buildScene()
    {
        // The boxes span x 0 to 20, 30 to 50 and 60 to 80 and get 2, 1 and 0 holes. Those on the
        // first box sit at x 5 and 10 with sizes 2 and 3.
        for (int i = 0; i < 3; ++i) {
            auto m = std::make_shared<graph::MeshModel>(
                testmesh::box(Vector3(30.0f * i, 0, 0), Vector3(30.0f * i + 20, 20, 10)));
            scene()->addModel(m);
            for (int k = 0; k < 2 - i; ++k) {
                hangHole(m, Vector3(30.0f * i + 5 + 5 * k, 10, 10), Vector3(0, 0, 1), 2.0f + k);
            }
        }
    }

    graph::SceneManagerImpl manager;
};

class RandomHoleEdits {
public:
    explicit RandomHoleEdits(unsigned seed) : m_rng(seed) {}

    void step()
    {
        const ModelPtr model = scene()->getModel()[pick(scene()->getModel().size())];
        // Of nine equal draws, adding, updating and undo get two each; removing, clearing and redo
        // get one each.
        switch (pick(9)) {
        case 0:
        case 1: {
            auto hole = std::make_shared<graph::HoleStructure>(Vector3(1, 1, 10), Vector3(0, 0, 1),
                                                               holeParam(1.0f + pick(4)));
            hole->setParentModel(model);
            commands()->callCommand(new graph::HoleAddCommand(hole, model), true);
            break;
        }
        case 2:
            if (!model->holes().empty()) {
                commands()->callCommand(
                    new graph::HoleRemoveCommand({model->holes()[pick(model->holes().size())]}), true);
            }
            break;
        case 3:
        case 4: {
            graph::HoleStructurePtrs some;
            for (const HoleStructurePtr& h : model->holes()) {
                if (pick(2)) {
                    some.push_back(h);
                }
            }
            // A size or depth of -1 leaves that value of each hole as it is, so a request may
            // change much, little or nothing.
            HoleParam request = holeParam(pick(2) ? -1.0f : 1.0f + pick(5), 0, static_cast<int>(pick(3)));
            request.depth = pick(2) ? -1.0f : 1.0f + pick(3);
            auto* command = new graph::HoleUpdateCommand(some, request);
            if (command->needUpdate()) {
                commands()->callCommand(command, true);
            } else {
                // Only a command passed to callCommand is handed over; one that would change
                // nothing still belongs to this function.
                delete command;
            }
            break;
        }
        case 5:
            if (!model->holes().empty()) {
                commands()->callCommand(new graph::ModelHoleClearCommand({model}), true);
            }
            break;
        case 6:
        case 7:
            commands()->undo();
            break;
        default:
            commands()->redo();
            break;
        }
    }

private:
    // Needs n above 0: with 0, n - 1 wraps to the largest size_t. That is why the removing case
    // tests for holes first.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    std::mt19937 m_rng;
};

} // namespace

TEST_F(HoleStay, AStayIsOneStepThatUndoesAndRedoesExactly)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        resetHoleScene();
        buildScene();
        const HoleRecord start = HoleRecord::take();
        ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_HOLE, true));
        RandomHoleEdits edits(seed);
        for (int i = 0; i < 40; ++i) {
            edits.step();
        }
        ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
        const HoleRecord end = HoleRecord::take();
        ASSERT_EQ(history().undoCount(), 1) << "seed " << seed;
        // The second round shows that undo and redo leave the command fit for use again.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(commands()->undo());
            expectSame(HoleRecord::take(), start, "undo, seed " + std::to_string(seed));
            ASSERT_TRUE(commands()->redo());
            expectSame(HoleRecord::take(), end, "redo, seed " + std::to_string(seed));
        }
        // Stops at the first bad seed, since the ASSERTs in expectSame cannot end the test
        // themselves.
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(HoleStay, AReshapeAloneIsRecordedAndAnUntouchedStayIsNot)
{
    buildScene();
    const HoleStructurePtr hole = scene()->getModel().front()->holes().front();
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_HOLE, true));
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    EXPECT_EQ(history().undoCount(), 0);

    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_HOLE, true));
    commands()->callCommand(new graph::HoleUpdateCommand({hole}, holeParam(6.0f)), true);
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    // The cast gives null when the newest step is of another kind or there is none.
    auto* stay = dynamic_cast<graph::HoleReplaceCommand*>(commands()->frontUndoCommand());
    ASSERT_TRUE(stay);
    EXPECT_EQ(stay->reshaped().size(), 1u);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(hole->param().size, 2.0f);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(hole->param().size, 6.0f);
}

// Hole splitting replaces models inside the stay; the stay puts them back.
TEST_F(HoleStay, ModelsAddedAndRemovedInTheStayGoBackOnUndo)
{
    buildScene();
    const ModelPtr old = scene()->getModel().front();
    auto fresh = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(5, 5, 5)));
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_HOLE, true));
    // No command is called for the swap: it is made directly in the scene and noted in the cache,
    // and the step recorded on leaving must still cover it.
    scene()->removeModel(old);
    cache()->removeCacheModel(old);
    scene()->addModel(fresh);
    cache()->addCacheModel(fresh);
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    ASSERT_TRUE(commands()->undo());
    const auto& models = scene()->getModel();
    // Counting rather than finding also catches a model put back twice.
    EXPECT_EQ(std::count(models.begin(), models.end(), old), 1);
    EXPECT_EQ(std::count(models.begin(), models.end(), fresh), 0);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(std::count(models.begin(), models.end(), old), 0);
    EXPECT_EQ(std::count(models.begin(), models.end(), fresh), 1);
}
