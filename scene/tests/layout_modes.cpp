// Platform layouts by rectangles and tall models in the middle, and the
// free spot for new models.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestModels.h"
#include "graph/ModelLayout.h"

using graph::Model;
using graph::ModelLayout;
using testmodel::BoxModel;
using zrmesh::AABB;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

using Models = std::vector<std::shared_ptr<Model>>;

std::shared_ptr<BoxModel> box(float x, float y, float z, Vector3 at = Vector3::zero)
{
    return std::make_shared<BoxModel>(at, at + Vector3(x, y, z));
}

// The models' boxes after the layout's moves, model i by output i.
std::vector<AABB> placedBoxes(const Models& models, const std::vector<Matrix4>& out)
{
    EXPECT_EQ(out.size(), models.size());
    std::vector<AABB> boxes;
    for (size_t i = 0; i < models.size() && i < out.size(); ++i) {
        AABB b = models[i]->allAABB();
        b.translate(Vector3(out[i][0][3], out[i][1][3], out[i][2][3]));
        boxes.push_back(b);
    }
    return boxes;
}

// The larger of the x and y gaps between two footprints.
float gapBetween(const AABB& a, const AABB& b)
{
    return std::max(std::max(a.min.x - b.max.x, b.min.x - a.max.x), std::max(a.min.y - b.max.y, b.min.y - a.max.y));
}

std::vector<Matrix4> layoutOf(ModelLayout& layout, const Models& models, graph::LayoutType type, float space)
{
    std::vector<Matrix4> out;
    layout.makeLayout(out, models, type, space, 0.0f, nullptr, nullptr);
    return out;
}

// Boxes of random sizes standing anywhere, some raised or sunk.
Models randomBoxes(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<float> size(2.0f, 40.0f), where(-80.0f, 80.0f), lift(-5.0f, 10.0f);
    Models models;
    for (int i = 0; i < count; ++i) {
        models.push_back(box(size(rng), size(rng), size(rng), Vector3(where(rng), where(rng), lift(rng))));
    }
    return models;
}

} // namespace

TEST(LayoutDefault, OneModelIsCentredAndDropped)
{
    ModelLayout layout(200, 150, 100);
    const Models models{box(30, 20, 10, Vector3(40, -7, 5))};
    const std::vector<AABB> boxes = placedBoxes(models, layoutOf(layout, models, graph::LAYOUT_DEFAULT, 3.0f));
    EXPECT_NEAR(boxes[0].getCenter().x, 0.0f, 1e-4f);
    EXPECT_NEAR(boxes[0].getCenter().y, 0.0f, 1e-4f);
    EXPECT_NEAR(boxes[0].min.z, 0.0f, 1e-5f);
}

TEST(LayoutDefault, TwoEqualModelsStandSideBySideCentredAsAPair)
{
    ModelLayout layout(200, 150, 100);
    const Models models{box(20, 20, 10, Vector3(5, 5, 0)), box(20, 20, 10, Vector3(-50, 20, 3))};
    const std::vector<AABB> b = placedBoxes(models, layoutOf(layout, models, graph::LAYOUT_DEFAULT, 3.0f));
    // The first at the working origin; going on top or to the right gives
    // the same size, and a tie goes to the right.
    EXPECT_NEAR(b[0].min.x, -21.5f, 1e-4f);
    EXPECT_NEAR(b[1].min.x, 1.5f, 1e-4f);
    EXPECT_NEAR(b[1].min.x - b[0].max.x, 3.0f, 1e-4f);
    EXPECT_NEAR(b[0].min.y, -10.0f, 1e-4f);
    EXPECT_NEAR(b[1].min.y, -10.0f, 1e-4f);
    EXPECT_NEAR(b[1].min.z, 0.0f, 1e-5f);
}

TEST(LayoutDefault, RegionWiderThanThePlatformStartsAtItsEdge)
{
    // Either side would leave the platform, so the first choice (to the
    // right) stands: 125 wide on a 100 wide platform, from -50 over +50.
    ModelLayout layout(100, 100, 100);
    const Models models{box(60, 70, 10), box(60, 70, 10)};
    const std::vector<AABB> b = placedBoxes(models, layoutOf(layout, models, graph::LAYOUT_DEFAULT, 5.0f));
    EXPECT_NEAR(std::min(b[0].min.x, b[1].min.x), -50.0f, 1e-4f);
    EXPECT_NEAR(std::max(b[0].max.x, b[1].max.x), 75.0f, 1e-4f);
    EXPECT_NEAR(b[0].getCenter().y, 0.0f, 1e-4f);

    // When only the top stays on the platform, the model goes there.
    ModelLayout deep(100, 150, 100);
    const std::vector<AABB> c = placedBoxes(models, layoutOf(deep, models, graph::LAYOUT_DEFAULT, 5.0f));
    EXPECT_NEAR(c[0].getCenter().x, 0.0f, 1e-4f);
    EXPECT_NEAR(std::max(c[0].max.y, c[1].max.y), 72.5f, 1e-4f);
}

TEST(LayoutHighCenter, OneModelIsCentred)
{
    ModelLayout layout(200, 150, 100);
    const Models models{box(30, 20, 10, Vector3(40, -7, 5))};
    const std::vector<AABB> b = placedBoxes(models, layoutOf(layout, models, graph::LAYOUT_HIGH_CENTER, 3.0f));
    EXPECT_NEAR(b[0].getCenter().x, 0.0f, 1e-4f);
    EXPECT_NEAR(b[0].getCenter().y, 0.0f, 1e-4f);
    EXPECT_NEAR(b[0].min.z, 0.0f, 1e-5f);
}

// Where the second of two models goes, beside the first one in the middle.
TEST(LayoutHighCenter, CandidatesAreScoredInsideFirstThenByDistance)
{
    struct Case {
        const char* what;
        float width, depth, space;
        Vector3 first, second;
        float x, y;
    };
    const Case cases[] = {
        // Left, right, front and back are equally near: the left free
        // rectangle comes first.
        {"ties go to the first", 200, 150, 3, Vector3(20, 20, 30), Vector3(20, 20, 5), -23, 0},
        // Every place is off a platform without depth, so the weighted
        // distance decides: with weight 1, behind (13 mm off), not beside.
        {"no depth weighs alike", 100, 0, 3, Vector3(40, 10, 20), Vector3(40, 10, 10), 0, -13},
        // Beside is 13 mm off but outside the narrow platform; in front is
        // 23 mm off but inside.
        {"inside beats nearer", 20, 100, 3, Vector3(10, 20, 20), Vector3(10, 20, 10), 0, -23},
        // Left is inside but 45 mm off; in front is off the platform but
        // 30 mm off, and its weighted distance is smaller.
        {"weighted beats inside", 100, 100, 0, Vector3(80, 10, 20), Vector3(10, 50, 10), 0, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelLayout layout(c.width, c.depth, 100);
        const Models models{box(c.second.x, c.second.y, c.second.z), box(c.first.x, c.first.y, c.first.z)};
        const std::vector<AABB> b = placedBoxes(models, layoutOf(layout, models, graph::LAYOUT_HIGH_CENTER, c.space));
        EXPECT_NEAR(b[1].getCenter().x, 0.0f, 1e-4f);
        EXPECT_NEAR(b[1].getCenter().y, 0.0f, 1e-4f);
        EXPECT_NEAR(b[0].getCenter().x, c.x, 1e-4f);
        EXPECT_NEAR(b[0].getCenter().y, c.y, 1e-4f);
        EXPECT_NEAR(b[0].min.z, 0.0f, 1e-5f);
    }
}

TEST(LayoutModes, OtherModesLeaveTheOutputAlone)
{
    ModelLayout layout(200, 150, 100);
    const Models models{box(30, 20, 10), box(10, 10, 10)};
    for (graph::LayoutType type : {graph::LAYOUT_NONE, graph::LayoutType(7)}) {
        std::vector<Matrix4> out(3, Matrix4::zero);
        layout.makeLayout(out, models, type, 3.0f, 0.0f, nullptr, nullptr);
        EXPECT_EQ(out, std::vector<Matrix4>(3, Matrix4::zero)) << int(type);
    }
    std::vector<Matrix4> out;
    layout.makeLayout(out, {}, graph::LAYOUT_DEFAULT, 3.0f, 0.0f, nullptr, nullptr);
    EXPECT_TRUE(out.empty());
}

// Every model stands on the platform, output i belongs to model i, and no
// two footprints come closer than the space. Mode 1 used to put a model
// against the neighbour on the far side of a free rectangle less than two
// spaces wider than it.
TEST(LayoutModes, RandomSetsStandOnThePlatformAndKeepTheSpace)
{
    std::mt19937 rng(33);
    for (int trial = 0; trial < 300; ++trial) {
        const Models models = randomBoxes(rng, 2 + trial % 12);
        const float space = trial % 3 == 0 ? 0.5f : 3.0f;
        ModelLayout layout(trial % 4 == 0 ? 80.0f : 220.0f, 140.0f, 100.0f);
        for (graph::LayoutType type : {graph::LAYOUT_DEFAULT, graph::LAYOUT_HIGH_CENTER}) {
            const std::vector<AABB> b = placedBoxes(models, layoutOf(layout, models, type, space));
            for (size_t i = 0; i < b.size(); ++i) {
                const Vector3 before = models[i]->allAABB().getSize(), after = b[i].getSize();
                ASSERT_NEAR(after.x, before.x, 1e-3f);
                ASSERT_NEAR(b[i].min.z, 0.0f, 1e-4f) << "trial " << trial << " mode " << int(type);
                for (size_t j = 0; j < i; ++j) {
                    ASSERT_GE(gapBetween(b[i], b[j]), space - 0.002f)
                        << "trial " << trial << " mode " << int(type) << " models " << j << ", " << i;
                }
            }
        }
    }
}

TEST(LayoutOptimalPos, NothingPlacedCentresTheGroup)
{
    ModelLayout layout(200, 150, 100);
    Vector3 move;
    layout.getOptimalPos(move, {}, {box(10, 10, 10, Vector3(30, 40, 2)), box(10, 10, 10, Vector3(50, 40, 2))}, 3.0f);
    EXPECT_NEAR(move.x, -45.0f, 1e-4f);
    EXPECT_NEAR(move.y, -45.0f, 1e-4f);
    EXPECT_NEAR(move.z, -2.0f, 1e-5f);
}

TEST(LayoutOptimalPos, FullArrangementPutsTheGroupBesideItFacingTheOrigin)
{
    ModelLayout layout(200, 150, 100);
    // A 2 x 2 block with no gap wide enough, right of and above the origin.
    const Models placed{box(20, 20, 5, Vector3(10, 10, 0)), box(20, 20, 5, Vector3(31, 10, 0)),
                        box(20, 20, 5, Vector3(10, 31, 0)), box(20, 20, 5, Vector3(31, 31, 0))};
    const auto group = box(15, 15, 8, Vector3(-70, 50, 0));
    Vector3 move;
    layout.getOptimalPos(move, placed, {group}, 3.0f);
    AABB at = group->allAABB();
    at.translate(move);
    // (15 + 41) / 200 < (15 + 41) / 150: beside the block on its left,
    // the side towards the origin, level with its centre.
    EXPECT_NEAR(at.max.x, 7.0f, 1e-4f);
    EXPECT_NEAR(at.getCenter().y, 30.5f, 1e-4f);
    EXPECT_NEAR(at.min.z, 0.0f, 1e-5f);

    // A wide block puts the group below it instead.
    const Models wide{box(120, 20, 5, Vector3(-60, 10, 0))};
    layout.getOptimalPos(move, wide, {group}, 3.0f);
    at = group->allAABB();
    at.translate(move);
    EXPECT_NEAR(at.getCenter().x, 0.0f, 1e-4f);
    EXPECT_NEAR(at.max.y, 7.0f, 1e-4f);
}

TEST(LayoutOptimalPos, GroupFillsAGapAndKeepsTheSpace)
{
    std::mt19937 rng(7);
    int inside = 0;
    for (int trial = 0; trial < 300; ++trial) {
        ModelLayout layout(220, 140, 100);
        Models placed = randomBoxes(rng, 2 + trial % 9);
        std::vector<Matrix4> out = layoutOf(layout, placed, graph::LAYOUT_DEFAULT, 8.0f);
        for (size_t i = 0; i < placed.size(); ++i) {
            // Stand the laid-out models where the layout put them.
            auto& m = static_cast<BoxModel&>(*placed[i]);
            m.translate(Vector3(out[i][0][3], out[i][1][3], out[i][2][3]));
        }
        const Models group{randomBoxes(rng, 1)[0]};
        Vector3 move;
        layout.getOptimalPos(move, placed, group, 3.0f);
        AABB at = group[0]->allAABB();
        at.translate(move);
        ASSERT_NEAR(at.min.z, 0.0f, 1e-4f);
        const AABB bound = graph::PublicFunc::getModelAABB(placed, true);
        if (at.min.x > bound.min.x && at.max.x < bound.max.x && at.min.y > bound.min.y && at.max.y < bound.max.y) {
            ++inside;
        }
        for (const auto& p : placed) {
            ASSERT_GE(gapBetween(at, p->allAABB()), 3.0f - 0.002f) << "trial " << trial;
        }
    }
    EXPECT_GT(inside, 10);
}
