/*
 * Drives the hole calls of the edit manager with mouse positions and picks, and checks what they
 * leave in the model, the preview, the cache and the undo history. The rule that turns a surface
 * normal into a hole axis is tested alone, from a table. The other tests share a fixture: they
 * build boxes, enter the hole mode, edit, and step through undo and redo. Several then leave the
 * mode to check that the same calls answer -1 outside it.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditManagerImpl.h"
#include "HoleFixtures.h"
#include "SceneManagerImpl.h"
#include "graph/HoleAddCommand.h"
#include "graph/HoleRemoveCommand.h"
#include "graph/HoleUpdateCommand.h"
#include "graph/ModelHoleClearCommand.h"

using namespace holetest;
using edittest::commands;
using edittest::history;
using edittest::picks;
using edittest::scene;
using graph::HoleParam;
using graph::HoleStructurePtrs;

namespace {

// The edit manager and the scene manager get no link to each other here, so the mode set through
// one reaches the other through shared state.
class Holes : public PickScene {
protected:
    std::shared_ptr<graph::MeshModel> addBox(const Vector3& lo, const Vector3& hi)
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        scene()->addModel(model);
        return model;
    }
    void SetUp() override
    {
        PickScene::SetUp();
        // Some tests pick two or three holes in a row and count on all of them staying picked.
        picks()->setPickMode(graph::PICK_ADD);
    }
    // A failed ASSERT in this helper ends the helper only; the test itself runs on.
    void enterHoleMode() { ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_HOLE, true)); }
    void leaveHoleMode() { ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true)); }

    graph::EditManagerImpl edit;
    graph::SceneManagerImpl manager;
};

} // namespace

// Directions 0 and 7 give the normal itself. 1 keeps only its z part, 2 only x and y, 3 only x and
// 4 only y, scaled back to length one: under 2, (0.3, 0.4, 0.866) becomes (0.3, 0.4, 0) and,
// divided by 0.5, (0.6, 0.8, 0).
TEST(HoleAxis, TheDirectionRuleAndItsNoHoleCases)
{
    struct Case {
        int direction;
        Vector3 normal;
        bool placed;
        Vector3 axis;
    };
    // The near-zero rows fix the limit: a part of 0.001 is too small, 0.0011 is enough. It applies
    // to x and y one by one, not to their length: (0.001, -0.001) is refused although its length
    // of about 0.0014 exceeds the 0.0011 accepted in the next row.
    const Case cases[] = {
        {0, Vector3(0.6f, 0, 0.8f), true, Vector3(0.6f, 0, 0.8f)},
        {7, Vector3(0, 0, 1), true, Vector3(0, 0, 1)},
        {1, Vector3(0.6f, 0, 0.8f), true, Vector3(0, 0, 1)},
        {1, Vector3(0, 0.6f, -0.8f), true, Vector3(0, 0, -1)},
        {1, Vector3(1, 0, 0.001f), false, Vector3()},
        {1, Vector3(1, 0, -0.0011f), true, Vector3(0, 0, -1)},
        {2, Vector3(0.3f, 0.4f, 0.866f), true, Vector3(0.6f, 0.8f, 0)},
        {2, Vector3(0.001f, -0.001f, 1), false, Vector3()},
        {2, Vector3(0.0011f, 0, 1), true, Vector3(1, 0, 0)},
        {3, Vector3(-0.5f, 0, 0.866f), true, Vector3(-1, 0, 0)},
        {3, Vector3(0.0015f, 0, 1), true, Vector3(1, 0, 0)},
        {3, Vector3(-0.001f, 1, 0), false, Vector3()},
        {4, Vector3(0, 0.002f, 1), true, Vector3(0, 1, 0)},
        {4, Vector3(0, -0.7f, 0.7f), true, Vector3(0, -1, 0)},
        {4, Vector3(1, 0.001f, 0), false, Vector3()},
    };
    for (const Case& c : cases) {
        // No rule can yield (9, 9, 9), so a call that reports an axis without writing one fails.
        // After a refusal the axis is not looked at.
        Vector3 axis(9, 9, 9);
        const bool placed = graph::EditManagerImpl::holeAxis(c.normal, c.direction, axis);
        SCOPED_TRACE("direction " + std::to_string(c.direction) + " normal " + std::to_string(c.normal.x) + " " +
                     std::to_string(c.normal.y) + " " + std::to_string(c.normal.z));
        ASSERT_EQ(placed, c.placed);
        if (placed) {
            EXPECT_NEAR(axis.x, c.axis.x, 1e-5f);
            EXPECT_NEAR(axis.y, c.axis.y, 1e-5f);
            EXPECT_NEAR(axis.z, c.axis.z, 1e-5f);
        }
    }
}

TEST_F(Holes, APreviewFollowsTheMouseAndAClickPlacesAFreshHole)
{
    auto box = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    enterHoleMode();
    const Vector3 top(0, 0, 10);
    // The last argument chooses between showing a preview (true) and placing the hole (false).
    ASSERT_EQ(edit.addHole(wx(top), wy(top), holeParam(3.0f), true), 0);
    const graph::HoleStructurePtr preview = scene()->previewHole();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(box->holes().empty());
    // A preview is no edit: it has the box as its parent, yet is missing from the box's holes and
    // from the history.
    EXPECT_EQ(history(graph::RENDER_MODE_HOLE).undoCount(), 0);
    EXPECT_NEAR(preview->position().z, 10.0f, 1e-3f);
    EXPECT_NEAR(preview->normal().z, 1.0f, 1e-5f);
    EXPECT_EQ(preview->param().size, 3.0f);
    EXPECT_EQ(preview->parentModel(), box);

    // The next move reuses the preview object.
    ASSERT_EQ(edit.addHole(wx(top) + 3, wy(top), holeParam(3.0f), true), 0);
    EXPECT_EQ(scene()->previewHole(), preview);

    ASSERT_EQ(edit.addHole(wx(top), wy(top), holeParam(3.0f), false), 0);
    ASSERT_EQ(box->holes().size(), 1u);
    EXPECT_EQ(box->holes().front(), preview) << "the preview is the placed hole";
    EXPECT_FALSE(scene()->previewHole());
    EXPECT_EQ(history(graph::RENDER_MODE_HOLE).undoCount(), 1);
    // The cache follows the net change of the stay: the placed hole enters the added list here,
    // and undo takes it out again.
    EXPECT_EQ(cache()->addedHoles(), HoleStructurePtrs{preview});

    // The preview object has become the hole, so the next move needs a new one; reusing it would
    // drag the placed hole along with the mouse.
    ASSERT_EQ(edit.addHole(wx(top), wy(top), holeParam(3.0f), true), 0);
    EXPECT_NE(scene()->previewHole(), preview) << "a placed hole is never the preview again";

    // Undo runs while that second preview is still shown and has to take away the placed hole.
    ASSERT_TRUE(commands()->undo());
    EXPECT_TRUE(box->holes().empty());
    EXPECT_TRUE(cache()->addedHoles().empty());
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(box->holes(), HoleStructurePtrs{preview});
}

TEST_F(Holes, ClicksThatPlaceNothing)
{
    auto box = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    // The wall's normal is (0, -1, 0), with no z part for direction 1; the top's is (0, 0, 1),
    // with no x or y for direction 2. The third point lies well past the box, which ends at x =
    // 10.
    const Vector3 wall(0, -10, 5);
    const Vector3 top(0, 0, 10);
    const Vector3 beside(60, 0, 0);
    enterHoleMode();

    // A vertical rule on a wall: no hole, no preview, but a preview is gone.
    ASSERT_EQ(edit.addHole(wx(top), wy(top), holeParam(3.0f), true), 0);
    // The result is 0 although no hole fits, because the mouse is over a model. -1 is left for a
    // position that hits nothing and has no preview to remove.
    EXPECT_EQ(edit.addHole(wx(wall), wy(wall), holeParam(3.0f, 1), true), 0);
    EXPECT_FALSE(scene()->previewHole());
    EXPECT_EQ(edit.addHole(wx(wall), wy(wall), holeParam(3.0f, 1), false), 0);
    // A horizontal rule on the top face.
    EXPECT_EQ(edit.addHole(wx(top), wy(top), holeParam(3.0f, 2), false), 0);
    // Beside the model: -1 without a preview, 0 when one was shown.
    EXPECT_EQ(edit.addHole(wx(beside), wy(beside), holeParam(3.0f), false), -1);
    ASSERT_EQ(edit.addHole(wx(top), wy(top), holeParam(3.0f), true), 0);
    // Same miss as the one that gave -1, but now a preview was there to be removed, and that makes
    // it 0.
    EXPECT_EQ(edit.addHole(wx(beside), wy(beside), holeParam(3.0f), false), 0);
    EXPECT_FALSE(scene()->previewHole());
    EXPECT_TRUE(box->holes().empty());
    EXPECT_EQ(history(graph::RENDER_MODE_HOLE).undoCount(), 0);

    // The wall with the horizontal rule takes the hole along its normal.
    ASSERT_EQ(edit.addHole(wx(wall), wy(wall), holeParam(3.0f, 2), false), 0);
    ASSERT_EQ(box->holes().size(), 1u);
    EXPECT_NEAR(box->holes().front()->normal().y, -1.0f, 1e-5f);

    // Outside the hole mode.
    leaveHoleMode();
    // Outside the mode the result tells only whether a preview had to go: -1 with none, then 0
    // after one is set by hand, even though the call asks for a preview.
    EXPECT_EQ(edit.addHole(wx(top), wy(top), holeParam(3.0f), true), -1);
    scene()->setPreviewHole(std::make_shared<graph::HoleStructure>());
    EXPECT_EQ(edit.addHole(wx(top), wy(top), holeParam(3.0f), true), 0);
    EXPECT_FALSE(scene()->previewHole());
    EXPECT_EQ(box->holes().size(), 1u);
}

TEST_F(Holes, OnlyAVisibleHoleIsRemovedByAClick)
{
    auto box = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    // One hole lies on the top face, the other on the back wall at y = 10, which the box itself
    // hides from the view.
    auto seen = hangHole(box, Vector3(0, 0, 10), Vector3(0, 0, 1));
    auto behind = hangHole(box, Vector3(0, 10, 5), Vector3(0, 1, 0));
    enterHoleMode();
    // 0 does not mean that a hole was removed: a hidden hole, a miss and a real removal all give
    // it. The tests therefore look at the holes themselves.
    EXPECT_EQ(edit.removeHole(wx(Vector3(0, 10, 5)), wy(Vector3(0, 10, 5))), 0);
    EXPECT_EQ(box->holes().size(), 2u) << "the front wall hides it";
    EXPECT_EQ(edit.removeHole(wx(Vector3(60, 0, 0)), wy(Vector3(60, 0, 0))), 0);

    // The hole is picked and hovered as well, so its removal has to clear both; otherwise they
    // would go on naming a hole the model no longer has.
    picks()->addHole(seen);
    picks()->setHoverObject(seen);
    EXPECT_EQ(edit.removeHole(wx(Vector3(0, 0, 10)), wy(Vector3(0, 0, 10))), 0);
    EXPECT_EQ(box->holes(), HoleStructurePtrs{behind});
    EXPECT_TRUE(picks()->holes().empty());
    EXPECT_FALSE(picks()->hoverObject());
    EXPECT_EQ(cache()->removedHoles(), HoleStructurePtrs{seen});
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->holes().size(), 2u);
    EXPECT_TRUE(cache()->removedHoles().empty());

    leaveHoleMode();
    EXPECT_EQ(edit.removeHole(wx(Vector3(0, 0, 10)), wy(Vector3(0, 0, 10))), -1);
}

TEST_F(Holes, PickedHolesReportTheirCommonSizes)
{
    auto box = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    struct Case {
        float a, b, reported;
    };
    // Sizes 3 and 3.0005 count as equal, and the value of the hole picked first is reported. 3 and
    // 3.1 do not, and give -1, the mark that an update reads as "keep".
    const Case cases[] = {{3.0f, 3.0005f, 3.0f}, {3.0f, 3.1f, -1.0f}, {2.0f, 2.0f, 2.0f}};
    enterHoleMode();
    HoleParam out;
    EXPECT_EQ(edit.getPickedHoleParam(out), -1) << "nothing picked";
    for (const Case& c : cases) {
        // Clears the picks, not the box: the holes of earlier rounds stay, so the box has nine at
        // the end.
        picks()->clearHole();
        auto h1 = hangHole(box, Vector3(-3, 0, 10), Vector3(0, 0, 1), c.a);
        auto h2 = hangHole(box, Vector3(3, 0, 10), Vector3(0, 0, 1), c.b);
        HoleParam third = h2->param();
        // The third hole differs from the other two in depth, 2.5 against 2, so picking it turns
        // the common depth into -1.
        third.depth = 2.5f;
        auto h3 = hangHole(box, Vector3(0, 3, 10), Vector3(0, 0, 1), c.a);
        h3->setParam(third);
        picks()->addHole(h1);
        picks()->addHole(h2);
        ASSERT_EQ(edit.getPickedHoleParam(out), 0);
        EXPECT_EQ(out.size, c.reported) << c.a << " and " << c.b;
        EXPECT_EQ(out.depth, 2.0f);
        picks()->addHole(h3);
        ASSERT_EQ(edit.getPickedHoleParam(out), 0);
        EXPECT_EQ(out.depth, -1.0f);
        EXPECT_TRUE(edit.hasHoldPicked());
    }
    picks()->addModel(box);
    EXPECT_EQ(edit.getPickedModelHoleCount(), static_cast<int>(box->holes().size()));
    leaveHoleMode();
    EXPECT_EQ(edit.getPickedHoleParam(out), -1);
}

TEST_F(Holes, UpdatesKeepSizesMarkedMinusOneAndRecordOnlyChanges)
{
    auto box = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    auto h1 = hangHole(box, Vector3(-3, 0, 10), Vector3(0, 0, 1), 3.0f);
    auto h2 = hangHole(box, Vector3(3, 0, 10), Vector3(0, 0, 1), 4.0f);
    enterHoleMode();
    picks()->addHole(h1);
    picks()->addHole(h2);

    // Direction 3 differs from the 0 the holes have, but an update leaves directions alone, so
    // this request changes nothing and records nothing.
    HoleParam keep = holeParam(-1.0f, 3);
    keep.depth = -1.0f;
    EXPECT_EQ(edit.updatePickedHole(keep), -1) << "same shape, sizes kept";
    EXPECT_EQ(history(graph::RENDER_MODE_HOLE).undoCount(), 0);

    HoleParam deeper = keep;
    deeper.depth = 5.0f;
    // Only the depth is asked for; the two holes keep their different sizes, 3 and 4.
    ASSERT_EQ(edit.updatePickedHole(deeper), 0);
    EXPECT_EQ(h1->param().size, 3.0f);
    EXPECT_EQ(h2->param().size, 4.0f);
    EXPECT_EQ(h1->param().depth, 5.0f);
    EXPECT_EQ(h1->param().direction, 0) << "the direction is not taken";
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(h1->param().depth, 2.0f);
    EXPECT_EQ(h2->param().depth, 2.0f);

    // A different shape alone is a change; -0.001 is still a size.
    HoleParam cube = keep;
    cube.shape = graph::HoleParam::CUBE;
    cube.bottomSize = -0.001f;
    // This command is built but not called, so after() already has the results before it runs.
    // Only -1 means "keep": -0.001 is stored as given, while the size of -1 leaves the second hole
    // at 4.
    graph::HoleUpdateCommand command({h1, h2}, cube);
    EXPECT_TRUE(command.needUpdate());
    EXPECT_EQ(command.after()[0].bottomSize, -0.001f);
    EXPECT_EQ(command.after()[1].size, 4.0f);

    leaveHoleMode();
    EXPECT_EQ(edit.updatePickedHole(deeper), -1);
}

TEST_F(Holes, RemovingPickedAndModelHoles)
{
    auto a = addBox(Vector3(-10, -10, 0), Vector3(10, 10, 10));
    auto b = addBox(Vector3(20, -10, 0), Vector3(30, 10, 10));
    auto a1 = hangHole(a, Vector3(0, 0, 10), Vector3(0, 0, 1));
    auto a2 = hangHole(a, Vector3(4, 0, 10), Vector3(0, 0, 1));
    auto b1 = hangHole(b, Vector3(25, 0, 10), Vector3(0, 0, 1));
    enterHoleMode();
    EXPECT_EQ(edit.removePickedHoles(), -1);
    picks()->addHole(a2);
    picks()->addHole(b1);
    // Picks on two models go in one command, so a single undo gives both models their holes back,
    // in the old order.
    ASSERT_EQ(edit.removePickedHoles(), 0);
    EXPECT_EQ(a->holes(), HoleStructurePtrs{a1});
    EXPECT_TRUE(b->holes().empty());
    EXPECT_TRUE(picks()->holes().empty());
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(a->holes(), (HoleStructurePtrs{a1, a2}));
    EXPECT_EQ(b->holes(), HoleStructurePtrs{b1});

    // An empty list and a model without holes both count as nothing to do.
    EXPECT_EQ(edit.removeModelHoles({}, true), -1);
    auto bare = addBox(Vector3(-30, -10, 0), Vector3(-20, 10, 5));
    EXPECT_EQ(edit.removeModelHoles({bare}, true), -1);
    const int recorded = history(graph::RENDER_MODE_HOLE).undoCount();
    ASSERT_EQ(edit.removeModelHoles({a, b}, true), 0);
    EXPECT_EQ(history(graph::RENDER_MODE_HOLE).undoCount(), recorded + 1);
    EXPECT_TRUE(a->holes().empty());
    // Both models are cleared in one step: a1, a2 and b1.
    EXPECT_EQ(cache()->removedHoles().size(), 3u);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(a->holes(), (HoleStructurePtrs{a1, a2}));
    EXPECT_TRUE(cache()->removedHoles().empty());

    // Without a command the cache still follows in the hole mode.
    ASSERT_EQ(edit.removeModelHoles({b}, false), 0);
    EXPECT_TRUE(b->holes().empty());
    EXPECT_EQ(cache()->removedHoles(), HoleStructurePtrs{b1});
    // The undone removal above no longer counts and this one is not recorded, so the number is the
    // one from before both.
    EXPECT_EQ(history(graph::RENDER_MODE_HOLE).undoCount(), recorded);

    // Called with no preview shown, which has to be allowed.
    edit.resetPreviewHole();
    EXPECT_FALSE(scene()->previewHole());
}
