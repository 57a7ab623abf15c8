/*
 * Drives a pick container through picks, removals, hovering and reset, and compares its lists with
 * the picked and hovered bits left on the objects themselves. The lists and the bits are separate
 * state, so the tests look at both sides. Each test builds its own container and objects, and
 * update counters on the objects show whether a call reached them or was taken as no change.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestModels.h"
#include "graph/PickContainer.h"

using graph::PickContainer;
using testmodel::BoxModel;
using zrmesh::Vector3;

namespace {

// Counts the update requests, so a test can tell a repeated pick from a new one.
class CountingHole : public graph::HoleStructure {
public:
    int updates = 0;
    void needUpdate() override { ++updates; }
};

// Box i spans i to i + 1 along x, so the three together fill (0,0,0) to (3,1,1), the box that
// ClearAndRemoveModels expects.
std::vector<std::shared_ptr<BoxModel>> threeModels()
{
    std::vector<std::shared_ptr<BoxModel>> m;
    for (int i = 0; i < 3; ++i) {
        m.push_back(std::make_shared<BoxModel>(Vector3(float(i), 0, 0), Vector3(float(i) + 1, 1, 1)));
        m.back()->settle();
    }
    return m;
}

} // namespace

TEST(PickContainer, PickSequencesPerMode)
{
    // Letters stand for the models by index, and listed gives the expected content in list order.
    // A second pick takes a model out in multi mode ("ABCB" leaves "AC") but changes nothing in
    // add mode ("CBAC" stays "CBA").
    const struct {
        graph::PickMode mode;
        const char* picks;
        const char* listed;
    } cases[] = {
        {graph::PICK_SINGLE, "AB", "B"},
        {graph::PICK_SINGLE, "ABB", "B"},
        {graph::PICK_SINGLE, "ABCA", "A"},
        {graph::PICK_MULTI, "ABA", "B"},
        {graph::PICK_MULTI, "ABC", "ABC"},
        {graph::PICK_MULTI, "CAB", "CAB"},
        {graph::PICK_MULTI, "AA", ""},
        {graph::PICK_MULTI, "ABCB", "AC"},
        {graph::PICK_ADD, "ABA", "AB"},
        {graph::PICK_ADD, "CBAC", "CBA"},
    };
    for (const auto& c : cases) {
        // The picked bit lives on the model, so models shared between cases would carry old picks
        // over.
        auto models = threeModels();
        PickContainer picks;
        picks.setPickMode(c.mode);
        for (const char* p = c.picks; *p; ++p) {
            picks.addModel(models[*p - 'A']);
        }
        std::string listed;
        // Letters are collected in the container's order, so "CAB" checks the order of picking as
        // well as membership.
        for (const auto& m : picks.getModel()) {
            for (int i = 0; i < 3; ++i) {
                if (m == models[i]) listed += char('A' + i);
            }
        }
        EXPECT_EQ(listed, c.listed) << "mode " << c.mode << " picks " << c.picks;
        // Exactly the listed models carry the picked bit.
        for (int i = 0; i < 3; ++i) {
            bool inList = listed.find(char('A' + i)) != std::string::npos;
            EXPECT_EQ(models[i]->isPicked(), inList) << "mode " << c.mode << " picks " << c.picks << " model " << i;
            EXPECT_FALSE(models[i]->isHovered());
        }
    }
}

TEST(PickContainer, EachKindKeepsItsOwnList)
{
    PickContainer picks;
    auto a = std::make_shared<CountingHole>();
    auto b = std::make_shared<CountingHole>();
    picks.addHole(a);
    picks.addHole(b);
    // No mode was set, and the second hole replaced the first: a new container picks singly.
    ASSERT_EQ(picks.holes().size(), 1u);
    EXPECT_EQ(picks.holes()[0], b);
    EXPECT_FALSE(a->isPicked());
    EXPECT_TRUE(b->isPicked());
    // The hole is picked already, so its count stays at the 1 from its first pick.
    picks.addHole(b);
    EXPECT_EQ(b->updates, 1);

    auto s = std::make_shared<graph::Support>();
    picks.addSupport(s);
    picks.addSupport(nullptr);
    EXPECT_EQ(picks.getSupport().size(), 1u);
    // Supports are matched by identity; another support with the same default content removes
    // nothing.
    picks.removeSupport(std::make_shared<graph::Support>());
    EXPECT_EQ(picks.getSupport().size(), 1u);
    picks.removeSupport(s);
    EXPECT_TRUE(picks.getSupport().empty());
    EXPECT_FALSE(s->isPicked());
    EXPECT_EQ(picks.holes().size(), 1u);
    // The result tells whether there was something to clear: true for the one hole, false for the
    // supports already removed.
    EXPECT_TRUE(picks.clearHole());
    EXPECT_FALSE(b->isPicked());
    EXPECT_FALSE(picks.clearSupport());
}

TEST(PickContainer, ClearAndRemoveModels)
{
    auto models = threeModels();
    PickContainer picks;
    EXPECT_FALSE(picks.clearModel());
    // With nothing picked the box is inverted, its min above its max.
    zrmesh::AABB none = picks.getModelAABB();
    EXPECT_GT(none.min.x, none.max.x);

    picks.setPickMode(graph::PICK_ADD);
    for (const auto& m : models) picks.addModel(m);
    zrmesh::AABB box = picks.getModelAABB();
    EXPECT_EQ(box.min, Vector3(0, 0, 0));
    EXPECT_EQ(box.max, Vector3(3, 1, 1));

    picks.removeModel(models[1]);
    ASSERT_EQ(picks.getModel().size(), 2u);
    EXPECT_EQ(picks.getModel()[0], models[0]);
    EXPECT_EQ(picks.getModel()[1], models[2]);
    EXPECT_FALSE(models[1]->isPicked());
    picks.removeModel(nullptr);

    // Counters start from zero here so that clearing alone is measured. The sum of 2 fits the two
    // models still listed; models[1] left the list earlier.
    for (const auto& m : models) m->updates = 0;
    EXPECT_TRUE(picks.clearModel());
    EXPECT_EQ(models[0]->updates + models[1]->updates + models[2]->updates, 2);
    EXPECT_TRUE(picks.getModel().empty());
}

TEST(PickContainer, HoverRules)
{
    auto models = threeModels();
    PickContainer picks;
    picks.setHoverObject(nullptr);
    EXPECT_EQ(picks.hoverObject(), nullptr);

    picks.addModel(models[0]);
    picks.setHoverObject(models[0]);
    // 3 is the picked and the hovered bit together.
    EXPECT_EQ(models[0]->status(), 3);
    models[0]->updates = 0;
    picks.setHoverObject(models[0]);
    EXPECT_EQ(models[0]->updates, 0);

    // Moving on clears only the hovered bit of the old object.
    picks.setHoverObject(models[1]);
    EXPECT_EQ(models[0]->status(), graph::RENDER_STATUS_PICKED);
    EXPECT_EQ(models[1]->status(), graph::RENDER_STATUS_HOVERED);
    picks.setHoverObject(nullptr);
    EXPECT_EQ(models[1]->status(), 0);
    EXPECT_EQ(picks.hoverObject(), nullptr);
}

TEST(PickContainer, ResetForgetsWithoutTouchingBits)
{
    auto models = threeModels();
    PickContainer picks;
    picks.setPickMode(graph::PICK_ADD);
    picks.addModel(models[0]);
    picks.addModel(models[1]);
    picks.setHoverObject(models[2]);
    auto hole = std::make_shared<graph::HoleStructure>();
    picks.addHole(hole);
    auto support = std::make_shared<graph::Support>();
    picks.addSupport(support);

    // Models, supports and the hovered object are forgotten, while the holes and the pick mode
    // survive. The forgotten objects go on reporting themselves as picked or hovered.
    picks.reset();
    EXPECT_TRUE(picks.getModel().empty());
    EXPECT_TRUE(picks.getSupport().empty());
    EXPECT_EQ(picks.hoverObject(), nullptr);
    EXPECT_EQ(picks.holes().size(), 1u);
    EXPECT_TRUE(models[0]->isPicked());
    EXPECT_TRUE(models[1]->isPicked());
    EXPECT_TRUE(models[2]->isHovered());
    EXPECT_TRUE(support->isPicked());
    EXPECT_EQ(picks.getPickMode(), graph::PICK_ADD);
}
