/*
 * Runs the undoable commands that add, remove, clear and reshape supports, and compares the state
 * after doing, undoing and redoing them. Tests build models and supports with the fixture helpers
 * and hand commands to the shared command stack, or question a command without running it. The
 * cache is the state shared between them: it holds the mode parameters, the lift height, the
 * unattached supports and the lists of added and removed ones. Links between supports decide what
 * a removal takes along. The last test copies a linked model and draws it, so it needs GL.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include "SupportFixtures.h"
#include "draw_Target.h"
#include "graph/MeshModel.h"
#include "graph/ModelSupportClearCommand.h"
#include "graph/SupportAddCommand.h"
#include "graph/SupportBatch.h"
#include "graph/SupportRemoveCommand.h"
#include "graph/SupportReplaceCommand.h"
#include "graph/SupportUpdateCommand.h"
#include "graph/UnattachedSupportCommand.h"

using graph::SupportPtrs;
using supportfix::addBox;
using supportfix::asSet;
using supportfix::cache;
using supportfix::commands;
using supportfix::makeLink;
using supportfix::makeRaft;
using supportfix::makeSupport;
using supportfix::scene;
using zrmesh::Vector3;

namespace {

using SupportCommands = supportfix::SceneTest;

// Reads the whole parameter set, changes one field and writes it back, so the other mode
// parameters keep their values.
void setRaise(float height)
{
    graph::SupportParam p = cache()->modeSupportParam();
    p.supportParam.raiseHeight = height;
    cache()->setModeSupportParam(p);
}

} // namespace

TEST(SupportCommandFlags, EachCommandCountsTowardsTheLimitAsItsKindDoes)
{
    // The commands are asked for their flags and not run, so empty lists and a null support are
    // enough.
    const SupportPtrs none;
    // Commands that take supports away report the limit on doing, those that bring them report it
    // on undoing, and a reshape reports it on neither.
    struct Case {
        std::string name;
        std::unique_ptr<graph::Command> command;
        bool doLimit;
        bool undoLimit;
    };
    // A plain array is filled in place. A vector built from such a list would have to copy the
    // unique_ptr members, which does not compile.
    Case cases[] = {
        {"add", std::make_unique<graph::SupportAddCommand>(none, graph::SupportRaftPtrs{}, graph::ModelPtrs{}, false),
         false, true},
        {"unattached add", std::make_unique<graph::UnattachedSupportAddCommand>(nullptr), false, true},
        {"remove", std::make_unique<graph::SupportRemoveCommand>(none), true, false},
        {"clear", std::make_unique<graph::ModelSupportClearCommand>(graph::ModelPtrs{}), true, false},
        {"unattached remove", std::make_unique<graph::UnattachedSupportRemoveCommand>(none), true, false},
        {"update", std::make_unique<graph::SupportUpdateCommand>(none, support::SupportStructureParam()), false,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.command->doLimit(), c.doLimit) << c.name;
        EXPECT_EQ(c.command->undoLimit(), c.undoLimit) << c.name;
    }
}

TEST_F(SupportCommands, AGenerationLiftsEachModelToTheRaiseHeightUnlessItIsAtMostAThousandth)
{
    struct Case {
        float raise;
        float bottom; // the model's lowest z before
        bool lift;
        float expectedBottom;
    };
    // The raise is a target height and not a step: a model at 5 with a raise of 3 comes down to 3.
    // A raise of exactly 0.001 still counts as none, so that model stays at 0.
    const Case cases[] = {
        {3.0f, 0.0f, true, 3.0f},   {3.0f, 5.0f, true, 3.0f},   {0.001f, 0.0f, true, 0.0f},
        {0.0005f, 2.0f, true, 2.0f}, {3.0f, 0.0f, false, 0.0f}, {0.0f, 4.0f, true, 4.0f},
    };
    for (const Case& c : cases) {
        // The models and the command stack are shared, so each row starts from an empty scene.
        supportfix::resetScene();
        SCOPED_TRACE(testing::Message() << "raise " << c.raise << " from " << c.bottom << " lift " << c.lift);
        auto model = addBox(Vector3(-5, -5, c.bottom), Vector3(5, 5, c.bottom + 10));
        auto kept = supportfix::hangSupport(model, 1, 1, c.bottom);
        // No row expects 7, so a command that failed to write the lift height would be noticed.
        cache()->setModelUp(7.0f);
        setRaise(c.raise);
        auto fresh = makeSupport(model, 2, 2, c.bottom);
        // The new support is passed in unattached and joins the model when the command runs. The
        // test does not delete the command after handing it to the stack.
        auto command = new graph::SupportAddCommand({fresh}, {}, {model}, c.lift);
        ASSERT_TRUE(commands()->callCommand(command, true));

        EXPECT_NEAR(model->aabb().min.z, c.expectedBottom, 1e-5f);
        // Entry [2][3] is the z translation. The support moves by the same step as its model, such
        // as 3 - 5 = -2 in the second row.
        EXPECT_NEAR(kept->transformMatrix()[2][3], c.expectedBottom - c.bottom, 1e-5f) << "supports follow";
        // With a raise of 0.0005 the model stays at 2, yet the cache still reports 0.0005.
        EXPECT_EQ(cache()->modelUp(), c.lift ? c.raise : 0.0f) << "set even when nothing moved";
        // The order is part of the check: new supports go behind those already there.
        EXPECT_EQ(model->supports(), (SupportPtrs{kept, fresh}));
        EXPECT_EQ(fresh->parentModel(), model);

        // The marker is set again, because after a run without lift the value would already be 0
        // before the undo.
        cache()->setModelUp(7.0f);
        ASSERT_TRUE(commands()->undo());
        EXPECT_NEAR(model->aabb().min.z, c.bottom, 1e-5f);
        EXPECT_NEAR(kept->transformMatrix()[2][3], 0.0f, 1e-5f);
        EXPECT_EQ(cache()->modelUp(), 0.0f) << "undo always sets 0";
        EXPECT_EQ(model->supports(), SupportPtrs{kept});
        // A support taken off must lose its parent as well, since the search for connected links
        // skips links without one.
        EXPECT_EQ(fresh->parentModel(), nullptr);
    }
}

TEST_F(SupportCommands, AddingSwapsTheRaftsAndUndoSwapsThemBack)
{
    auto model = addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    auto bare = addBox(Vector3(20, -5, 0), Vector3(30, 5, 10));
    auto oldRaft = makeRaft(model);
    model->setSupportRaft(oldRaft);
    // Making a raft does not attach it; the model keeps the old one until the command runs.
    auto newRaft = makeRaft(model);
    auto bareRaft = makeRaft(bare);
    setRaise(2.0f);
    ASSERT_TRUE(commands()->callCommand(
        new graph::SupportAddCommand({makeSupport(model, 0, 0, 2)}, {newRaft, bareRaft}, {model, bare}, true), true));
    EXPECT_EQ(model->supportRaft(), newRaft);
    EXPECT_EQ(bare->supportRaft(), bareRaft);
    // The lift comes before the swap: the raft attached at that moment rises by 2, while the new
    // one keeps its translation of 0.
    EXPECT_NEAR(oldRaft->transformMatrix()[2][3], 2.0f, 1e-5f) << "the old raft went up with its model";
    EXPECT_EQ(newRaft->transformMatrix()[2][3], 0.0f);

    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(model->supportRaft(), oldRaft);
    // A model that had no raft goes back to having none.
    EXPECT_EQ(bare->supportRaft(), nullptr);
    EXPECT_NEAR(oldRaft->transformMatrix()[2][3], 0.0f, 1e-5f);
    EXPECT_NEAR(bare->aabb().min.z, 0.0f, 1e-5f);

    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(model->supportRaft(), newRaft);
    // Redo repeats the lift as well as the swap.
    EXPECT_NEAR(bare->aabb().min.z, 2.0f, 1e-5f);
}

// Two posts braced by a link, a second link hanging from the first, and a
// third post with a link of its own:
//   p1 --l1-- p2,   l1 --l2,   p3 --l3
class HangingLinks : public SupportCommands {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since the model is put into the scene it prepares.
        SupportCommands::SetUp();
        model = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
        p1 = supportfix::hangSupport(model, 1, 0, 5);
        p2 = supportfix::hangSupport(model, 2, 0, 5);
        p3 = supportfix::hangSupport(model, 3, 0, 5);
        // A link needs its anchors to exist already, so l1 is made before l2, which hangs from it.
        l1 = makeLink(model, {p1, p2});
        l2 = makeLink(model, {l1});
        l3 = makeLink(model, {p3});
        // The posts were attached by hangSupport, but makeLink leaves that to the caller.
        for (const auto& l : {l1, l2, l3}) {
            model->addSupport(l);
        }
    }

    std::shared_ptr<testmodel::BoxModel> model;
    graph::SupportPtr p1, p2, p3, l1, l2, l3;
};

TEST_F(HangingLinks, RemovingTakesTheLinksThatHangTransitivelyButNeverAnAnchor)
{
    struct Case {
        std::string name;
        SupportPtrs given;
        // Holds the links found in addition to the given supports, in the order of discovery.
        SupportPtrs found;
    };
    // From p1 the walk reaches l1 and from there l2. With p1 and p2 given, both lead to l1, which
    // is listed once. The check for repeats looks at the found list and not at the given one, so a
    // given l1 can turn up again.
    const Case cases[] = {
        {"a post takes its link and the link on that link", {p1}, {l1, l2}},
        {"a link keeps its anchors", {l1}, {l2}},
        {"a link on a link keeps the link it hangs from", {l2}, {}},
        {"each link once", {p1, p2}, {l1, l2}},
        {"a given link found again stands twice", {p1, l1}, {l1, l2}},
        {"other posts are left alone", {p3}, {l3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graph::SupportRemoveCommand::findConnections(c.given), c.found) << c.name;
    }

    // A link that hangs on no model is not followed.
    model->removeSupport(l1);
    // The walk from p1 stops at l1 because it has no parent, so l2 behind it is not reached
    // either.
    EXPECT_EQ(graph::SupportRemoveCommand::findConnections({p1}), SupportPtrs{}) << "l1 has no parent now";
    EXPECT_EQ(graph::SupportRemoveCommand::findConnections({l1}), SupportPtrs{}) << "nor are its links";
}

TEST_F(HangingLinks, RemovalAndUndoKeepTheModelAndTheCacheInStep)
{
    cache()->initCachedSupport();
    graph::SupportParam inMode;
    // A value of 4 that can be told from the default, to be recognised after the undo.
    inMode.raftHeight = 4.0f;
    cache()->setModeSupportParam(inMode);
    ASSERT_TRUE(commands()->callCommand(new graph::SupportRemoveCommand({p1, l1}), true));
    // Compared as a set, since the order in which supports remain is not what this test fixes.
    EXPECT_EQ(asSet(model->supports()), asSet({p2, p3, l3}));
    EXPECT_EQ(l1->parentModel(), nullptr);
    // l1 was given and found: the cache lists it twice.
    EXPECT_EQ(cache()->removedSupports(), (SupportPtrs{p1, l1, l1, l2}));
    EXPECT_TRUE(cache()->addedSupports().empty());

    // The mode parameters are overwritten between the removal and its undo, so the 4 can come back
    // only from what the command stored.
    cache()->setModeSupportParam(graph::SupportParam());
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(asSet(model->supports()), asSet({p1, p2, p3, l1, l2, l3}));
    for (const auto& s : {p1, l1, l2}) {
        EXPECT_EQ(s->parentModel(), model);
    }
    EXPECT_TRUE(cache()->removedSupports().empty());
    EXPECT_TRUE(cache()->addedSupports().empty());
    EXPECT_EQ(cache()->modeSupportParam().raftHeight, 4.0f) << "the parameters of the removal come back";
}

TEST_F(SupportCommands, AShapeRequestChangesOnlyTheFieldsItSets)
{
    const support::SupportStructureParam shape; // tip 2, 2.0, 0.6, 20, 0.8, 3.6, 0.4
    // A float of -1 and a tip type of 0 both mean that the field is not requested, so each request
    // sets at most the post size and the tip type.
    auto request = [](float post, int tip) {
        support::SupportStructureParam q;
        q.tipType = tip;
        q.postSize = post;
        q.tipSize = q.tipAngle = q.tipBallSize = q.baseSize = q.baseHeight = -1.0f;
        return q;
    };
    struct Case {
        std::string name;
        support::SupportStructureParam request;
        bool changes;
    };
    // A base height of 0 is a real request, because the mark for an unset size is negative.
    support::SupportStructureParam thin = request(-1.0f, 0);
    thin.baseHeight = 0.0f;
    // Sizes are compared with the current 2.0: 2.001 differs by a thousandth and is ignored, while
    // 2.002 counts. A request of -0.0005 is already above the unset bound, so it is taken as a
    // size and differs from 2.0.
    const Case cases[] = {
        {"all unset", request(-1.0f, 0), false},
        {"just above the unset bound", request(-0.0005f, 0), true},
        {"a thousandth is no change", request(2.001f, 0), false},
        {"two thousandths are", request(2.002f, 0), true},
        {"another tip", request(-1.0f, 1), true},
        {"the same tip", request(-1.0f, 2), false},
        {"zero is a value", thin, true},
    };
    auto model = addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    auto s = supportfix::hangSupport(model, 0, 0, 5);
    for (const Case& c : cases) {
        // The command is questioned but not run, so each row compares against the same unchanged
        // support.
        graph::SupportUpdateCommand command({s}, c.request);
        EXPECT_EQ(command.needUpdate(), c.changes) << c.name;
    }
    // The merge takes the requested 0 and keeps the shape's own value wherever the request is
    // unset.
    const auto merged = graph::SupportUpdateCommand::applied(shape, thin);
    EXPECT_EQ(merged.baseHeight, 0.0f);
    EXPECT_EQ(merged.postSize, shape.postSize);
    EXPECT_EQ(merged.tipType, shape.tipType);
}

TEST_F(SupportCommands, UndoingAReshapeGivesBackTheBentPath)
{
    auto model = addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    model->setSupportRaft(makeRaft(model, 1.0f));
    auto bent = supportfix::hangSupport(model, 0, 0, 6);
    auto other = supportfix::hangSupport(model, 3, 0, 6);
    // A copy by value, because the reshape rewrites the support's own data.
    const support::SupportData before = bent->data();
    ASSERT_EQ(before.points.size(), 4u);

    support::SupportStructureParam q;
    q.tipType = 0;
    q.postSize = 1.0f;
    q.tipSize = q.tipAngle = q.tipBallSize = q.baseSize = q.baseHeight = -1.0f;
    auto command = new graph::SupportUpdateCommand({bent, other}, q);
    ASSERT_TRUE(command->needUpdate());
    ASSERT_TRUE(commands()->callCommand(command, true));
    EXPECT_EQ(bent->param().postSize, 1.0f);
    // The tip size was left unset in the request, so the old 0.6 survives beside the new post
    // size.
    EXPECT_EQ(bent->param().tipSize, 0.6f);
    const support::SupportData reshaped = bent->data();
    ASSERT_EQ(reshaped.points.size(), 4u);
    // The number of points stays 4 on both sides, so the position of a lower point has to show
    // that the path was rebuilt.
    EXPECT_NE(reshaped.points[2].z, before.points[2].z) << "the reshape drops the bend";

    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(bent->param().postSize, 2.0f);
    ASSERT_EQ(bent->data().points.size(), before.points.size());
    // Compared exactly, since undo must put the stored points back. Working them out again from
    // the old parameters would lose the bend.
    for (size_t i = 0; i < before.points.size(); ++i) {
        EXPECT_EQ(bent->data().points[i].x, before.points[i].x);
        EXPECT_EQ(bent->data().points[i].z, before.points[i].z);
    }
    // The mesh pieces return too: the single piece from the fixture, by the same pointer, and not
    // a newly built set.
    ASSERT_EQ(bent->supportParts().size(), 1u);
    EXPECT_EQ(bent->supportParts()[0].mesh, supportfix::unitPiece());

    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(bent->param().postSize, 1.0f);
    ASSERT_EQ(bent->data().points.size(), reshaped.points.size());
    EXPECT_EQ(bent->data().points[2].z, reshaped.points[2].z);
}

TEST_F(SupportCommands, ClearingTakesSupportsRaftsAndUnattachedAndUndoGivesThemBack)
{
    auto supported = addBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    // This model carries a raft but no supports, which a clear that looked at supports alone would
    // pass over.
    auto raftOnly = addBox(Vector3(20, -5, 0), Vector3(30, 5, 10));
    auto a = supportfix::hangSupport(supported, 0, 0, 5);
    auto b = supportfix::hangSupport(supported, 1, 0, 5);
    auto raftA = makeRaft(supported);
    auto raftB = makeRaft(raftOnly);
    supported->setSupportRaft(raftA);
    raftOnly->setSupportRaft(raftB);
    // Belongs to no model, so the cache is what keeps track of it.
    auto loose = makeSupport(nullptr, 40, 0, 5);
    cache()->addUnattachedSupport(loose);
    cache()->initCachedSupport();
    graph::SupportParam inMode;
    // Set to 2 before the clear and overwritten before the undo, so its return shows that the
    // command kept its own copy.
    inMode.raftType = 2;
    cache()->setModeSupportParam(inMode);

    ASSERT_TRUE(commands()->callCommand(new graph::ModelSupportClearCommand({supported, raftOnly}), true));
    EXPECT_TRUE(supported->supports().empty());
    EXPECT_EQ(supported->supportRaft(), nullptr);
    EXPECT_EQ(raftOnly->supportRaft(), nullptr);
    EXPECT_TRUE(cache()->unattachedSupports().empty());
    // The list names the supports taken from models; the rafts and the unattached support are left
    // out of it.
    EXPECT_EQ(cache()->removedSupports(), (SupportPtrs{a, b}));

    cache()->setModeSupportParam(graph::SupportParam());
    ASSERT_TRUE(commands()->undo());
    // Undo restores the order of the supports here, not just their number.
    EXPECT_EQ(supported->supports(), (SupportPtrs{a, b}));
    EXPECT_EQ(supported->supportRaft(), raftA);
    EXPECT_EQ(raftOnly->supportRaft(), raftB) << "a raft comes back without supports too";
    EXPECT_EQ(cache()->unattachedSupports(), SupportPtrs{loose});
    EXPECT_TRUE(cache()->removedSupports().empty());
    EXPECT_EQ(cache()->modeSupportParam().raftType, 2);
}

TEST_F(SupportCommands, UnattachedSupportsComeAndGoWithTheirCommands)
{
    auto loose = makeSupport(nullptr, 0, 0, 5);
    ASSERT_TRUE(commands()->callCommand(new graph::UnattachedSupportAddCommand(loose), true));
    EXPECT_EQ(cache()->unattachedSupports(), SupportPtrs{loose});
    ASSERT_TRUE(commands()->undo());
    EXPECT_TRUE(cache()->unattachedSupports().empty());
    // Puts the support back so that the removal below has something to take.
    ASSERT_TRUE(commands()->redo());

    ASSERT_TRUE(commands()->callCommand(new graph::UnattachedSupportRemoveCommand({loose}), true));
    EXPECT_TRUE(cache()->unattachedSupports().empty());
    EXPECT_TRUE(cache()->removedSupports().empty()) << "not part of the snapshot";
    // One undo reverses the removal alone; the add below it on the stack stays done, so the
    // support is back.
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(cache()->unattachedSupports(), SupportPtrs{loose});
}

TEST_F(SupportCommands, ADuplicatedModelsSupportsLinkOnlyToEachOtherAndOutliveTheOriginal)
{
    // The static limits glewInit to one call, which needs a current GL context at this point.
    static const bool glew = glewInit() == GLEW_OK;
    ASSERT_TRUE(glew);
    auto other = addBox(Vector3(30, -5, 0), Vector3(40, 5, 10));
    const graph::SupportPtr foreign = supportfix::hangSupport(other, 31, 0, 5);

    auto original = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(-10, -10, 0), Vector3(10, 10, 10)));
    scene()->addModel(original);
    // Declared outside the block so that the local pointers to the original supports end with it,
    // and the test itself does not keep them alive.
    graph::ModelPtr copy;
    {
        // p1 --l1-- p2, l2 hanging from l1, and lx braced between p1 and a
        // post of the other model.
        const graph::SupportPtr p1 = supportfix::hangSupport(original, 1, 0, 5);
        const graph::SupportPtr p2 = supportfix::hangSupport(original, 2, 0, 5);
        const graph::SupportPtr l1 = makeLink(original, {p1, p2});
        const graph::SupportPtr l2 = makeLink(original, {l1});
        const graph::SupportPtr lx = makeLink(original, {p1, foreign});
        for (const auto& l : {l1, l2, lx}) {
            original->addSupport(l);
        }
        copy = original->duplicate();
        ASSERT_TRUE(copy);
        scene()->addModel(copy);
    }
    // Counted once the copy exists, so the later comparison covers the removal of the original.
    const size_t foreignLinks = foreign->connections().size();
    scene()->removeModel(original);
    original.reset();

    const SupportPtrs& copies = copy->supports();
    ASSERT_EQ(copies.size(), 5u);
    // The copies keep the order in which the originals were attached, which lets them be named by
    // index.
    const graph::SupportPtr &p1 = copies[0], &p2 = copies[1], &l1 = copies[2], &l2 = copies[3], &lx = copies[4];
    using Links = std::vector<std::pair<bool, graph::Support*>>;
    // The bool is true on the side that hangs and false on the side of the anchor: l1 lists its
    // posts with true and l2 with false. The other end is a weak pointer, so a link to a freed
    // original would show up as null and fail the comparison.
    auto links = [](const graph::SupportPtr& s) {
        Links out;
        for (const graph::SupportConnection& c : s->connections()) {
            const graph::SupportPtr joined = c.second.lock();
            out.emplace_back(c.first, joined.get());
        }
        return out;
    };
    EXPECT_EQ(links(p1), (Links{{false, l1.get()}, {false, lx.get()}}));
    EXPECT_EQ(links(p2), (Links{{false, l1.get()}}));
    EXPECT_EQ(links(l1), (Links{{true, p1.get()}, {true, p2.get()}, {false, l2.get()}}));
    EXPECT_EQ(links(l2), (Links{{true, l1.get()}}));
    EXPECT_EQ(links(lx), (Links{{true, p1.get()}})) << "the link to the other model is dropped";
    EXPECT_EQ(foreign->connections().size(), foreignLinks) << "the other model's supports are not touched";
    // Removing a copied post takes the copy's own links.
    EXPECT_EQ(asSet(graph::SupportRemoveCommand::findConnections({p1})), asSet({l1, l2, lx}));

    // Every copy sits in a batch of the copy, and the batches draw them all.
    const auto& batches = copy->supportBatch().batches();
    int facets = 0;
    for (const graph::SupportPtr& s : copies) {
        EXPECT_EQ(s->parentModel(), copy);
        ASSERT_TRUE(s->supportBatch());
        EXPECT_NE(std::find(batches.begin(), batches.end(), s->supportBatch()), batches.end());
        facets += s->facetCount();
    }
    // Without this, two zeros would satisfy the comparison below.
    ASSERT_GT(facets, 0);
    // A copy left out of the batches would lower the count of triangles, and one drawn twice would
    // raise it.
    const int drawn = drawtest::drawnTriangles([&] {
        for (const auto& batch : batches) {
            batch->render();
        }
    });
    EXPECT_EQ(drawn, facets);
}
