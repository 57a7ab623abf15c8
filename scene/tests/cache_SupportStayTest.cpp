/*
 * Checks that all support work between entering and leaving the support mode, a stay, becomes one
 * undo step of the model mode. The tests build a scene, enter, run commands through the shared
 * command stacks, leave, and then undo and redo from outside. SceneRecord snapshots taken before
 * entering and after leaving are the two states that undo and redo must reproduce. Scene, cache
 * and commands are shared state reached through supportfix, so tests that loop over seeds or cases
 * reset the scene before each round.
 */
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SceneManagerImpl.h"
#include "SupportFixtures.h"
#include "graph/ModelSupportClearCommand.h"
#include "graph/SupportAddCommand.h"
#include "graph/SupportRemoveCommand.h"
#include "graph/SupportReplaceCommand.h"
#include "graph/SupportUpdateCommand.h"

using graph::ModelPtr;
using graph::SupportPtr;
using graph::SupportPtrs;
using supportfix::addBox;
using supportfix::asSet;
using supportfix::SupportSet;
using supportfix::cache;
using supportfix::commands;
using supportfix::makeLink;
using supportfix::makeRaft;
using supportfix::makeSupport;
using supportfix::scene;
using zrmesh::Vector3;

namespace {

// Supports are told apart by address, not by content, so an equal copy of a support would count as
// a different one. The set does not keep its supports alive.
SupportSet sceneSupports()
{
    SupportSet out;
    for (const ModelPtr& m : scene()->getModel()) {
        for (const SupportPtr& s : m->supports()) {
            out.insert(s.get());
        }
    }
    return out;
}

// The order of the arguments matters: minus(now, before) gives what was added, minus(before, now)
// what was removed.
SupportSet minus(const SupportSet& a, const SupportSet& b)
{
    SupportSet out;
    for (graph::Support* s : a) {
        if (!b.count(s)) {
            out.insert(s);
        }
    }
    return out;
}

// What a stay may change: model placements, rafts with theirs, and every
// support by identity with its model, placement and shape.
struct SceneRecord {
    // The raw pointers in a record serve as identities and are compared, not followed. Undo must
    // therefore bring back the same objects, as a rebuilt equal support would be reported missing.
    struct Part {
        graph::Model* model = nullptr;
        // Whether the support's own parent link names the model that lists it. The two directions
        // are stored separately and could disagree after an undo.
        bool linked = false;
        zrmesh::Matrix4 matrix;
        support::SupportStructureParam param;
        std::vector<Vector3> points;
    };
    std::vector<zrmesh::Matrix4> models;
    std::vector<graph::SupportRaft*> rafts;
    std::vector<zrmesh::Matrix4> raftMatrices;
    std::map<graph::Support*, Part> supports;

    static SceneRecord take()
    {
        SceneRecord r;
        for (const ModelPtr& m : scene()->getModel()) {
            // The three vectors run in parallel, one entry per model in scene order. A model
            // without a raft still adds a null pointer and a default matrix, which keeps the
            // indices aligned.
            r.models.push_back(m->fullTransformedMatrix());
            r.rafts.push_back(m->supportRaft().get());
            r.raftMatrices.push_back(m->supportRaft() ? m->supportRaft()->transformMatrix() : zrmesh::Matrix4());
            for (const SupportPtr& s : m->supports()) {
                r.supports[s.get()] = Part{m.get(), s->parentModel() == m, s->transformMatrix(), s->param(),
                                           s->data().points};
            }
        }
        return r;
    }
};

// Stops at the first entry that differs by more than 1e-5 and names it in the message, so callers
// can wrap it in EXPECT_TRUE and add which object it was.
testing::AssertionResult near(const zrmesh::Matrix4& a, const zrmesh::Matrix4& b)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(a[r][c] - b[r][c]) > 1e-5f) {
                return testing::AssertionFailure() << "entry " << r << "," << c << ": " << a[r][c] << " vs "
                                                   << b[r][c];
            }
        }
    }
    return testing::AssertionSuccess();
}

void expectSame(const SceneRecord& got, const SceneRecord& want, const std::string& when)
{
    SCOPED_TRACE(when);
    // The size check guards the indexing below. A failed ASSERT leaves only this function, so the
    // calling test runs on unless it asks HasFailure.
    ASSERT_EQ(got.models.size(), want.models.size());
    for (size_t i = 0; i < want.models.size(); ++i) {
        EXPECT_TRUE(near(got.models[i], want.models[i])) << "model " << i;
        EXPECT_EQ(got.rafts[i], want.rafts[i]) << "raft of model " << i;
        EXPECT_TRUE(near(got.raftMatrices[i], want.raftMatrices[i])) << "raft of model " << i;
    }
    // Equal counts, with every wanted support found below, mean that there are no extra supports
    // either.
    ASSERT_EQ(got.supports.size(), want.supports.size());
    for (const auto& [support, part] : want.supports) {
        auto it = got.supports.find(support);
        ASSERT_NE(it, got.supports.end()) << "a support is missing";
        const SceneRecord::Part& g = it->second;
        EXPECT_EQ(g.model, part.model);
        // Checked on the new record alone: the link has to be right now, whatever it was in the
        // wanted state.
        EXPECT_TRUE(g.linked) << "its parent link names its model";
        EXPECT_TRUE(near(g.matrix, part.matrix));
        EXPECT_TRUE(graph::SupportUpdateCommand::isSame(g.param, part.param));
        ASSERT_EQ(g.points.size(), part.points.size());
        for (size_t k = 0; k < part.points.size(); ++k) {
            EXPECT_NEAR(g.points[k].z, part.points[k].z, 1e-5f);
            EXPECT_NEAR(g.points[k].x, part.points[k].x, 1e-5f);
        }
    }
}

class SupportStay : public supportfix::SceneTest {
protected:
    void SetUp() override
    {
        supportfix::SceneTest::SetUp();
        // Starts after the base set-up. Only one capture can be open at a time, so TearDown has to
        // end it before the next test begins.
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // A test stopped by an ASSERT may still be in the support mode, so the stay is ended here,
        // before the base class tears down. Doing it ahead of the release below keeps its output
        // captured too.
        manager.setRenderMode(graph::RENDER_MODE_MODEL, true);
        testing::internal::GetCapturedStdout();
        supportfix::SceneTest::TearDown();
    }

    // Three models: one standing with posts and links and a raft, one
    // floating with a post, one bare.
    void buildScene()
    {
        auto a = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
        auto b = addBox(Vector3(20, -10, 4), Vector3(30, 10, 12));
        addBox(Vector3(-30, -10, 0), Vector3(-20, 10, 6));
        auto p1 = supportfix::hangSupport(a, 1, 0, 3);
        auto p2 = supportfix::hangSupport(a, 4, 0, 3);
        // The links form a chain: l1 joins the two posts and l2 hangs on l1. Removing a post thus
        // has dependants at two levels to deal with.
        auto l1 = makeLink(a, {p1, p2});
        a->addSupport(l1);
        auto l2 = makeLink(a, {l1});
        a->addSupport(l2);
        supportfix::hangSupport(b, 25, 0, 4);
        a->setSupportRaft(makeRaft(a));
    }

    // ASSERT needs a void function and returns from this helper only, so a failure is recorded but
    // does not by itself stop the test that called it.
    void enter() { ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_SUPPORT, true)); }
    void leave() { ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true)); }

    graph::SceneManagerImpl manager;
};

// Random support work as the support mode's operations record it.
class RandomEdits {
public:
    // The seed fixes the whole sequence of draws for a given build, so the seed and step in a
    // failure message are enough to replay it.
    explicit RandomEdits(unsigned seed) : m_rng(seed) {}

    std::string step()
    {
        // The repeated case labels are weights out of ten: two each for click, removal and undo,
        // and one each for generation, clear, reshape and redo, which is the default. The returned
        // word goes into the failure message.
        const int op = pick(10);
        const ModelPtr model = anyModel();
        switch (op) {
        case 0:
        case 1: { // a click: one post, sometimes braced to a post there
            SupportPtr post = makeSupport(model, coord(), coord(), 1 + pick(5));
            SupportPtrs added{post};
            // Read before the command runs, so the brace goes to a post that was already on the
            // model. Links are filtered out by postsOf.
            const SupportPtrs posts = postsOf(model);
            if (!posts.empty() && pick(2)) {
                added.push_back(makeLink(model, {post, posts[pick(posts.size())]}));
            }
            commands()->callCommand(new graph::SupportAddCommand(added, {}, {}, false), true);
            return "click";
        }
        case 2: { // a generation with lift and rafts
            graph::SupportParam p = cache()->modeSupportParam();
            // The lift, 0 to 3, reaches the command through the cache and not as an argument, so
            // it has to be stored before the command is made and called.
            p.supportParam.raiseHeight = static_cast<float>(pick(4));
            cache()->setModeSupportParam(p);
            SupportPtrs made;
            graph::SupportRaftPtrs rafts;
            for (const ModelPtr& m : scene()->getModel()) {
                made.push_back(makeSupport(m, coord(), coord(), 2));
                // Raft sizes of 0.3, 0.4 or 0.5, so successive generations can bring rafts that
                // differ.
                rafts.push_back(makeRaft(m, 0.3f + 0.1f * pick(3)));
            }
            commands()->callCommand(new graph::SupportAddCommand(made, rafts, scene()->getModel(), true), true);
            return "generation";
        }
        case 3:
        case 4: { // a single removal, links going along
            const SupportPtrs on = model->supports();
            // pick(0) would wrap its upper bound round to the largest size_t and index far outside
            // the list.
            if (on.empty()) {
                return "nothing to remove";
            }
            commands()->callCommand(new graph::SupportRemoveCommand({on[pick(on.size())]}), true);
            return "removal";
        }
        case 5:
            commands()->callCommand(new graph::ModelSupportClearCommand({model}), true);
            return "clear";
        case 6: { // a reshape of some supports
            SupportPtrs some;
            for (const SupportPtr& s : model->supports()) {
                if (pick(2)) {
                    some.push_back(s);
                }
            }
            support::SupportStructureParam q;
            q.tipType = 0;
            q.postSize = 1.0f + 0.5f * pick(3);
            q.tipSize = q.tipAngle = q.tipBallSize = q.baseSize = q.baseHeight = -1.0f;
            auto* command = new graph::SupportUpdateCommand(some, q);
            // The choice above may be empty or may already have the wanted shape, in which case
            // there is nothing to record. A command that is not handed to callCommand is still
            // owned here, hence the delete.
            if (command->needUpdate()) {
                commands()->callCommand(command, true);
            } else {
                delete command;
            }
            return "reshape";
        }
        case 7:
        case 8:
            // The result is ignored on purpose of the sequence: with nothing to undo or redo, the
            // step simply changes nothing and the lists must still agree.
            commands()->undo();
            return "undo";
        default:
            commands()->redo();
            return "redo";
        }
    }

private:
    // Both bounds are inclusive, so the result is an index from 0 to n - 1. n must be at least 1.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    // Stays within the footprint of the first box, which runs from -10 to 10 in x and y.
    float coord() { return std::uniform_real_distribution<float>(-8.0f, 8.0f)(m_rng); }
    ModelPtr anyModel()
    {
        const auto& models = scene()->getModel();
        // Needs a scene with at least one model. buildScene provides three and no step removes
        // one.
        return models[pick(models.size())];
    }
    static SupportPtrs postsOf(const ModelPtr& model)
    {
        SupportPtrs posts;
        for (const SupportPtr& s : model->supports()) {
            if (s->supportType() == support::STRUCTURE_POST) {
                posts.push_back(s);
            }
        }
        return posts;
    }

    std::mt19937 m_rng;
};

} // namespace

TEST_F(SupportStay, TheAddedAndRemovedListsAreTheSceneDifferenceFromTheSnapshot)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        supportfix::resetScene();
        buildScene();
        enter();
        // Taken after entering, so it is the baseline against which the cache keeps its lists.
        const SupportSet snapshot = sceneSupports();
        RandomEdits edits(seed);
        for (int i = 0; i < 80; ++i) {
            const std::string what = edits.step();
            const SupportSet now = sceneSupports();
            // Compared after every step, undo and redo included. A support added and then removed
            // in the same stay must be in neither list, and so must an original one that was
            // removed and then restored by undo.
            ASSERT_EQ(asSet(cache()->addedSupports()), minus(now, snapshot)) << "seed " << seed << " step " << i
                                                                             << " after " << what;
            ASSERT_EQ(asSet(cache()->removedSupports()), minus(snapshot, now)) << "seed " << seed << " step " << i
                                                                               << " after " << what;
        }
        leave();
    }
}

TEST_F(SupportStay, AStayIsOneStepThatUndoesAndRedoesExactly)
{
    for (unsigned seed = 11; seed <= 16; ++seed) {
        supportfix::resetScene();
        buildScene();
        // Recorded outside the mode, like the end state below, so whatever entering and leaving do
        // to the scene is part of the comparison.
        const SceneRecord start = SceneRecord::take();
        enter();
        RandomEdits edits(seed);
        for (int i = 0; i < 40; ++i) {
            edits.step();
        }
        leave();
        const SceneRecord end = SceneRecord::take();
        // Forty random steps must leave a single entry on the model mode's stack, which also means
        // that the scene was built without recording any.
        ASSERT_EQ(commands()->stack(graph::RENDER_MODE_MODEL).undoCount(), 1) << "seed " << seed;
        // Repeated rounds show drift, such as a lift applied twice, that a single undo and redo
        // might hide.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(commands()->undo());
            expectSame(SceneRecord::take(), start, "undo, seed " + std::to_string(seed));
            ASSERT_TRUE(commands()->redo());
            expectSame(SceneRecord::take(), end, "redo, seed " + std::to_string(seed));
        }
        // Failures inside expectSame do not end this test, so it stops here at the first bad seed
        // instead of reporting the later ones as well.
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(SupportStay, WhatAStayChangedComesBackOnUndo)
{
    struct Case {
        std::string name;
        std::function<void()> edit;
    };
    // Looked up at each call because the scene is rebuilt for every case. A model captured when
    // the table was made would belong to a scene that has since been reset.
    auto firstModel = [] { return scene()->getModel().front(); };
    auto lift = [](float height) {
        graph::SupportParam p = cache()->modeSupportParam();
        p.supportParam.raiseHeight = height;
        cache()->setModeSupportParam(p);
    };
    auto generate = [=](float height) {
        // The same height is used for the lift and for the new support, and the lift has to be
        // stored before the command runs.
        lift(height);
        const ModelPtr m = firstModel();
        commands()->callCommand(
            new graph::SupportAddCommand({makeSupport(m, 0, 0, height)}, {makeRaft(m)}, {m}, true), true);
    };
    const Case cases[] = {
        {"supports removed one by one",
         [=] {
             const SupportPtrs on = firstModel()->supports();
             commands()->callCommand(new graph::SupportRemoveCommand({on.front()}), true);
             // The list is read again, since the first removal may have taken links along and the
             // last entry of the old list might already be gone.
             commands()->callCommand(new graph::SupportRemoveCommand({firstModel()->supports().back()}), true);
         }},
        {"supports kept through a lift", [=] { generate(3.0f); }},
        {"a raft made at a lift", [=] { generate(2.0f); }},
        {"two lifts with a raft each", [=] {
             // Undo has to skip the raft made at the first lift and return to the one from
             // buildScene, because the start record holds that raft's address.
             generate(2.0f);
             generate(5.0f);
         }},
        {"a reshape",
         [=] {
             support::SupportStructureParam q;
             q.tipType = 1;
             q.postSize = 1.2f;
             q.tipSize = q.tipAngle = q.tipBallSize = q.baseSize = q.baseHeight = -1.0f;
             commands()->callCommand(new graph::SupportUpdateCommand(firstModel()->supports(), q), true);
         }},
        {"a clear after a lift", [=] {
             generate(3.0f);
             commands()->callCommand(new graph::ModelSupportClearCommand({firstModel()}), true);
         }},
    };
    for (const Case& c : cases) {
        supportfix::resetScene();
        buildScene();
        const SceneRecord start = SceneRecord::take();
        enter();
        c.edit();
        leave();
        const SceneRecord end = SceneRecord::take();
        ASSERT_TRUE(commands()->undo()) << c.name;
        expectSame(SceneRecord::take(), start, c.name + ": undo");
        ASSERT_TRUE(commands()->redo()) << c.name;
        expectSame(SceneRecord::take(), end, c.name + ": redo");
        // A second undo shows that the redo left a state which can itself be undone, not just one
        // that looks right.
        ASSERT_TRUE(commands()->undo()) << c.name;
        expectSame(SceneRecord::take(), start, c.name + ": undo again");
    }
}

TEST_F(SupportStay, AClearUndoneInTheModelModeIsNotWorkOfTheNextStay)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    auto own = supportfix::hangSupport(model, 0, 0, 3);
    // This clear and its undo happen before entering, so the support returns to the model through
    // a command of the model mode.
    ASSERT_TRUE(commands()->callCommand(new graph::ModelSupportClearCommand({model}), true));
    ASSERT_TRUE(commands()->undo());
    ASSERT_EQ(model->supports(), SupportPtrs{own});

    enter();
    // The restored support was there when the stay began. If it were listed as added, undoing the
    // stay would take it away, which the last check rules out.
    EXPECT_TRUE(cache()->addedSupports().empty());
    leave();
    // Leaving puts a replace command on top of the stack even though nothing was edited. The cast
    // gives null for any other command, and the ASSERT then stops the test before it is used.
    auto* stay = dynamic_cast<graph::SupportReplaceCommand*>(commands()->frontUndoCommand());
    ASSERT_TRUE(stay);
    EXPECT_TRUE(stay->added().empty());
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(model->supports(), SupportPtrs{own}) << "the user's support stays";
}

TEST_F(SupportStay, LiftsFollowTheModelNotItsPlaceInTheList)
{
    auto a = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    auto b = addBox(Vector3(20, -10, 1), Vector3(30, 10, 10));
    enter();
    graph::SupportParam p = cache()->modeSupportParam();
    p.supportParam.raiseHeight = 4.0f;
    cache()->setModeSupportParam(p);
    // Only the first model is passed for lifting, so the second must keep its height of 1
    // throughout.
    ASSERT_TRUE(commands()->callCommand(
        new graph::SupportAddCommand({makeSupport(a, 0, 0, 4)}, {}, {a}, true), true));
    leave();
    ASSERT_NEAR(a->aabb().min.z, 4.0f, 1e-5f);

    // A delete undone after the stay puts the model back at the end.
    scene()->removeModel(a);
    // The list order is now b, a. A stay that stored its lifts by index would take the 4 off b,
    // moving it from 1 to -3, and leave a up in the air. The local pointer keeps the model alive
    // between removal and re-adding.
    scene()->addModel(a);
    ASSERT_EQ(scene()->getModel().back(), a);
    ASSERT_TRUE(commands()->undo());
    EXPECT_NEAR(a->aabb().min.z, 0.0f, 1e-5f);
    EXPECT_NEAR(b->aabb().min.z, 1.0f, 1e-5f);
    ASSERT_TRUE(commands()->redo());
    // Redo has to find the model at its new place as well: 0 + 4 = 4 for a, with b still at 1.
    EXPECT_NEAR(a->aabb().min.z, 4.0f, 1e-5f);
    EXPECT_NEAR(b->aabb().min.z, 1.0f, 1e-5f);
}

TEST_F(SupportStay, TheParametersOfTheStayAreCommittedAndUndoneWithIt)
{
    auto model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    auto own = supportfix::hangSupport(model, 0, 0, 3);
    graph::SupportParam committed;
    committed.raftHeight = 1.0f;
    // There are two sets of parameters, the committed one set here and the one of the mode set
    // after entering. They get different raft heights, 1 and 2, so each check shows which one is
    // in force.
    cache()->setSupportParam(committed);
    enter();
    graph::SupportParam used;
    used.raftHeight = 2.0f;
    cache()->setModeSupportParam(used);
    // The stay both adds a support and removes one, so its single step carries the parameters
    // along with changes of both kinds.
    ASSERT_TRUE(commands()->callCommand(
        new graph::SupportAddCommand({makeSupport(model, 1, 0, 3)}, {}, {}, false), true));
    ASSERT_TRUE(commands()->callCommand(new graph::SupportRemoveCommand({own}), true));
    leave();
    // Leaving has copied the mode's value over the committed one. Exact comparison works because 1
    // and 2 have exact float values and are not computed.
    EXPECT_EQ(cache()->supportParam().raftHeight, 2.0f);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(cache()->supportParam().raftHeight, 1.0f);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(cache()->supportParam().raftHeight, 2.0f);
}
