/*
 * Tests removing, reshaping and summarising supports that are chosen by a screen position or
 * through the shared pick container. The view is fixed before each test, so a point in space can
 * be turned into the pixel handed to the edit manager. Results are read from three places: the
 * model's or the cache's support list, the picks, and the type of the newest undo command. The
 * return values alone do not tell whether something changed, because several calls return true
 * without recording a command.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "EditManagerImpl.h"
#include "SupportFixtures.h"
#include "graph/MeshModel.h"
#include "graph/ModelSupportClearCommand.h"
#include "graph/SupportRemoveCommand.h"
#include "graph/SupportUpdateCommand.h"
#include "graph/UnattachedSupportCommand.h"

using namespace supportfix;
using graph::SupportPtr;

namespace {

// One container for the whole process, so a pick mode changed by a test has to be put back by it.
graph::PickContainer* picks()
{
    return graph::Singleton<graph::PickContainer>::instance();
}

graph::Command* lastCommand()
{
    // The newest command that can be undone. The pointer is borrowed from the stack; tests use it
    // at once, with a dynamic_cast to learn which kind was recorded.
    return commands()->activeStack().frontUndoCommand();
}

class EditSupportPick : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Set after the base setup and put back after the base teardown, so that tests outside
        // this fixture meet the default view.
        fixedView(90.0f);
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        defaultView();
    }

    std::shared_ptr<graph::MeshModel> addMeshBox(const Vector3& lo, const Vector3& hi)
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        scene()->addModel(model);
        return model;
    }

    // A post whose piece spans the box, hung on the model.
    SupportPtr hangPost(const graph::ModelPtr& model, const Vector3& lo, const Vector3& hi)
    {
        // The path runs from the centre of the piece's top straight down to z 0, whatever lo.z is;
        // the callers here pass 0 for it.
        const Vector3 c((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, 0);
        SupportPtr s = pieceSupport(model, lo, hi, {Vector3(c.x, c.y, hi.z), c}, true, true);
        // Making the piece with a parent is a separate step from hanging it; without this call the
        // model's own list would not contain it.
        model->addSupport(s);
        return s;
    }

    bool removeAt(const Vector3& p)
    {
        // The pixel is cut to whole numbers, so a point should lie well inside its target and not
        // on an edge.
        const zrmesh::Vector2 w = pixel(p);
        return edit.removeSupport(int(w.x), int(w.y));
    }

    graph::EditManagerImpl edit;
};

} // namespace

// Looking straight down: a support under the model's top face stays, one
// whose top lies in that face goes, and the model's removal command holds it.
TEST_F(EditSupportPick, ASupportGoesOnlyWhenNothingIsInFront)
{
    // False means that the scene has no models. With a model present the call returns true even
    // when it removes nothing, so the checks below look at the lists and the undo count.
    EXPECT_FALSE(edit.removeSupport(400, 300)) << "no models";
    auto model = addMeshBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    SupportPtr hidden = hangPost(model, Vector3(-1, -1, 0), Vector3(1, 1, 4));
    // The model's top is at 10 and the support ends at 4, so from above the model is hit first.
    EXPECT_TRUE(removeAt(Vector3(0, 0, 10)));
    EXPECT_EQ(model->supports().size(), 1u) << "behind the model surface";
    EXPECT_EQ(commands()->activeStack().undoCount(), 0);

    auto side = addMeshBox(Vector3(20, -5, 0), Vector3(30, 5, 10));
    SupportPtr level = hangPost(side, Vector3(24, -1, 0), Vector3(26, 1, 10));
    // Picked and hovered beforehand, to show that removal also takes the support out of both
    // places and leaves no stale entry.
    picks()->addSupport(level);
    picks()->setHoverObject(level);
    EXPECT_TRUE(removeAt(Vector3(25, 0, 10)));
    EXPECT_TRUE(side->supports().empty()) << "as far as the surface: removed";
    EXPECT_TRUE(picks()->getSupport().empty());
    EXPECT_EQ(picks()->hoverObject(), nullptr);
    ASSERT_NE(dynamic_cast<graph::SupportRemoveCommand*>(lastCommand()), nullptr);
    commands()->undo();
    EXPECT_EQ(side->supports().size(), 1u);

    // The undo above left a command to redo. Recording a new one would drop it, so an intact redo
    // proves that the miss recorded nothing.
    EXPECT_TRUE(removeAt(Vector3(-60, 40, 0))) << "nothing under the mouse";
    EXPECT_EQ(commands()->activeStack().undoCount(), 0);
    EXPECT_TRUE(commands()->canRedo()) << "nothing recorded";
}

TEST_F(EditSupportPick, ASupportOnNoModelGoesWithTheUnattachedCommand)
{
    // This model only keeps the scene from being empty, since without models the call gives up at
    // once.
    addMeshBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    SupportPtr loose = pieceSupport(nullptr, Vector3(29, -1, 0), Vector3(31, 1, 6),
                                    {Vector3(30, 0, 6), Vector3(30, 0, 0.4f), Vector3(30, 0, 0)}, false, true);
    cache()->addUnattachedSupport(loose);
    EXPECT_TRUE(removeAt(Vector3(30, 0, 6)));
    EXPECT_TRUE(cache()->unattachedSupports().empty());
    ASSERT_NE(dynamic_cast<graph::UnattachedSupportRemoveCommand*>(lastCommand()), nullptr);
    commands()->undo();
    EXPECT_EQ(cache()->unattachedSupports().size(), 1u);
}

// The bits of one picked support, and the mixed markers of two.
TEST_F(EditSupportPick, SummaryOfThePickedSupports)
{
    auto model = addMeshBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    // Starts at a value that is not a valid result, to show that the bits are reset even when
    // nothing is picked and the call returns false.
    unsigned int bits = 99;
    support::SupportStructureParam summary;
    EXPECT_FALSE(edit.getPickedSupportParam(bits, summary));
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(summary.tipType, 0);
    EXPECT_EQ(summary.postSize, -1.0f);
    EXPECT_EQ(summary.tipAngle, -20.0f);
    EXPECT_EQ(summary.baseHeight, -1.0f);
    EXPECT_FALSE(edit.hasSupportPicked());

    support::SupportStructureParam ball;
    ball.tipType = 1;
    // Bit 1 is set in each case. Bits 2 and 4 depend on having a top, and bit 8 on the lowest
    // point reaching the platform: 0.0005 still counts, 0.2 does not. So a top at height 0.2 gives
    // 1 + 2 + 4 = 7, and no top at 0.0005 gives 1 + 8 = 9.
    const struct {
        bool hasTop;
        float lowest;
        unsigned int bits;
    } cases[] = {{true, 0.0f, 15u}, {true, 0.2f, 7u}, {false, 0.0005f, 9u}};
    for (const auto& c : cases) {
        picks()->clearSupport();
        SupportPtr s = pieceSupport(model, Vector3(-1, -1, 0), Vector3(1, 1, 4),
                                    {Vector3(0, 0, 4), Vector3(0, 0, c.lowest)}, c.hasTop, true, ball);
        picks()->addSupport(s);
        EXPECT_TRUE(edit.getPickedSupportParam(bits, summary));
        EXPECT_EQ(bits, c.bits) << "top " << c.hasTop << " lowest " << c.lowest;
        EXPECT_EQ(summary.tipType, 1);
    }

    // Sizes 0.0005 apart count as equal and the first one's 2.0 is reported; with 2.5 against 2.0
    // the answer is the marker -1.
    const struct {
        float second;
        float reported;
    } sizes[] = {{2.0005f, 2.0f}, {2.5f, -1.0f}};
    // In this mode the second pick joins the first, so two supports are held at once.
    picks()->setPickMode(graph::PICK_ADD);
    for (const auto& c : sizes) {
        picks()->clearSupport();
        support::SupportStructureParam a, b;
        b.postSize = c.second;
        b.tipType = 1;
        picks()->addSupport(pieceSupport(model, Vector3(0, 0, 0), Vector3(1, 1, 1), {Vector3(0, 0, 1)}, false, false, a));
        picks()->addSupport(pieceSupport(model, Vector3(0, 0, 0), Vector3(1, 1, 1), {Vector3(0, 0, 1)}, false, false, b));
        EXPECT_TRUE(edit.getPickedSupportParam(bits, summary));
        // Neither piece has a top and the single path point lies at z 1, above the platform, which
        // leaves just bit 1.
        EXPECT_EQ(bits, 1u);
        EXPECT_FLOAT_EQ(summary.postSize, c.reported) << c.second;
        EXPECT_EQ(summary.tipType, 0) << "tip types differ";
        // The tip sizes agree, so the real value is reported next to the marker for the differing
        // tip type.
        EXPECT_FLOAT_EQ(summary.tipSize, a.tipSize);
    }
    EXPECT_EQ(edit.getPickedSupportCount(), 2u);
    // Put back because the container outlives this test.
    picks()->setPickMode(graph::PICK_SINGLE);
}

TEST_F(EditSupportPick, ReshapingRecordsOnlyAChange)
{
    auto model = addMeshBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    // Nothing is picked yet, so there is nothing to reshape and the call returns false.
    EXPECT_FALSE(edit.updatePickedSupport(support::SupportStructureParam()));
    SupportPtr s = pieceSupport(model, Vector3(-1, -1, 0), Vector3(1, 1, 4),
                                {Vector3(0, 0, 4), Vector3(0, 0, 3), Vector3(0, 0, 0)}, true, true);
    model->addSupport(s);
    picks()->addSupport(s);
    // Succeeds without a command, so applying unchanged values does not fill the undo history.
    EXPECT_TRUE(edit.updatePickedSupport(s->param()));
    EXPECT_EQ(commands()->activeStack().undoCount(), 0) << "the same shape";
    // A copy with one field changed, so the update can be traced to the post size.
    support::SupportStructureParam thicker = s->param();
    thicker.postSize = 3.0f;
    EXPECT_TRUE(edit.updatePickedSupport(thicker));
    ASSERT_NE(dynamic_cast<graph::SupportUpdateCommand*>(lastCommand()), nullptr);
    EXPECT_FLOAT_EQ(s->param().postSize, 3.0f);
}

TEST_F(EditSupportPick, RemovingPickedSupportsAndClearingModels)
{
    auto model = addMeshBox(Vector3(-5, -5, 0), Vector3(5, 5, 10));
    // Both forms return false while nothing is picked.
    EXPECT_FALSE(edit.removePickedSupport());
    EXPECT_FALSE(edit.removePickedModelSupport(true));
    SupportPtr a = hangPost(model, Vector3(-1, -1, 0), Vector3(1, 1, 4));
    SupportPtr b = hangPost(model, Vector3(2, -1, 0), Vector3(3, 1, 4));
    picks()->addSupport(a);
    EXPECT_TRUE(edit.removePickedSupport());
    EXPECT_TRUE(picks()->getSupport().empty());
    EXPECT_EQ(model->supports(), graph::SupportPtrs{b});
    ASSERT_NE(dynamic_cast<graph::SupportRemoveCommand*>(lastCommand()), nullptr);

    // With a command: recorded only when there is something to clear.
    auto bare = addMeshBox(Vector3(20, -5, 0), Vector3(30, 5, 10));
    // Returns true, yet the count stays at 1, the command of the removal above.
    EXPECT_TRUE(edit.removeModelSupport({bare}, true));
    EXPECT_EQ(commands()->activeStack().undoCount(), 1);
    // Picks the model this time, not a support: the clearing works on picked models.
    picks()->addModel(model);
    EXPECT_TRUE(edit.removePickedModelSupport(true));
    EXPECT_TRUE(model->supports().empty());
    ASSERT_NE(dynamic_cast<graph::ModelSupportClearCommand*>(lastCommand()), nullptr);
    // Brings back just the second support; the first went with an earlier command that is still in
    // force.
    commands()->undo();
    EXPECT_EQ(model->supports(), graph::SupportPtrs{b});

    // Without a command outside the support mode: the supports and the
    // unattached ones go, the cache's lists stay.
    SupportPtr loose = pieceSupport(nullptr, Vector3(40, 0, 0), Vector3(41, 1, 3), {Vector3(40, 0, 3)}, false, true);
    cache()->addUnattachedSupport(loose);
    // Compared with a count taken here, as the earlier steps may already have put entries into the
    // list.
    const size_t removedBefore = cache()->removedSupports().size();
    // The loose support belongs to no model in the list passed, but it is cleared as well.
    EXPECT_TRUE(edit.removeModelSupport({model}, false));
    EXPECT_TRUE(model->supports().empty());
    EXPECT_TRUE(cache()->unattachedSupports().empty());
    EXPECT_EQ(cache()->removedSupports().size(), removedBefore);

    scene()->clearModel();
    // With an empty scene the call returns false, unlike the model without supports above.
    EXPECT_FALSE(edit.removeModelSupport({}, true));
}

TEST_F(EditSupportPick, TheSupportTypeInForceFollowsTheMode)
{
    // The committed type and the one of the support mode differ, so the number returned shows
    // which record was read: 2 is the pillar type, 1 the other.
    graph::SupportParam committed;
    committed.supportParam.type = support::SUPPORT_TYPE_PILLAR;
    cache()->setSupportParam(committed);
    graph::SupportParam inMode;
    inMode.supportParam.type = static_cast<support::SupportType>(1);
    cache()->setModeSupportParam(inMode);
    EXPECT_EQ(edit.getCurrentSupportType(), 2);
    scene()->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    // Stored again after the switch, so the check does not depend on what entering the mode does
    // to this record.
    cache()->setModeSupportParam(inMode);
    EXPECT_EQ(edit.getCurrentSupportType(), 1);
}
