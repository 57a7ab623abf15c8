// Where new models go: the free spot nearest the platform's centre that
// keeps the gap to every other model, and beside the platform when there
// is none on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "TestModels.h"
#include "graph/PlatformSpot.h"

using graph::Model;
using graph::Rectangle;
using testmodel::BoxModel;
using zrmesh::AABB;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

using Models = std::vector<std::shared_ptr<Model>>;

std::shared_ptr<BoxModel> box(float x, float y, float z, Vector3 at = Vector3::zero)
{
    return std::make_shared<BoxModel>(at, at + Vector3(x, y, z));
}

float gapBetween(const Rectangle& a, const Rectangle& b)
{
    return std::max(std::max(a.left - b.right, b.left - a.right), std::max(a.bottom - b.top, b.bottom - a.top));
}

Rectangle footprint(const AABB& b) { return Rectangle(b.min.x, b.min.y, b.max.x, b.max.y); }

Rectangle at(float w, float h, const Vector2& c) { return Rectangle(c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2); }

bool inside(const Rectangle& r, const Rectangle& bound)
{
    return r.left >= bound.left - 1e-3f && r.right <= bound.right + 1e-3f && r.bottom >= bound.bottom - 1e-3f &&
           r.top <= bound.top + 1e-3f;
}

// Each model's box after its move.
std::vector<AABB> movedBoxes(const Models& models, const std::vector<Vector3>& moves)
{
    std::vector<AABB> boxes;
    for (size_t i = 0; i < models.size(); ++i) {
        AABB b = models[i]->allAABB();
        b.translate(moves[i]);
        boxes.push_back(b);
    }
    return boxes;
}

} // namespace

TEST(PlatformSpot, NearestFreeSpotCases)
{
    const Rectangle platform(-50, -30, 50, 30);
    struct Case {
        const char* name;
        float w, h;
        std::vector<Rectangle> obstacles;
        bool bounded;
        bool found;
        Vector2 centre;
    };
    const Case cases[] = {
        {"empty platform: the centre", 20, 10, {}, true, true, {0, 0}},
        {"a model at the centre: beside it on the shorter way", 20, 10, {Rectangle(-10, -10, 10, 10)}, true, true,
         {0, 18}},
        {"exactly the gap between two models", 10, 10, {Rectangle(-50, -30, -8, 30), Rectangle(8, -30, 50, 30)},
         true, true, {0, 0}},
        {"a gap one hair too narrow", 10, 10, {Rectangle(-50, -30, -7.9f, 30), Rectangle(8, -30, 50, 30)}, true,
         false, {0, 0}},
        {"wider than the platform", 101, 10, {}, true, false, {0, 0}},
        {"the platform full", 10, 10, {Rectangle(-50, -30, 50, 30)}, true, false, {0, 0}},
        {"unbounded round a full platform: beside its nearer edge", 10, 10, {Rectangle(-50, -30, 50, 30)}, false,
         true, {0, 38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector2 centre(123, 456);
        ASSERT_EQ(graph::nearestFreeSpot(c.w, c.h, c.obstacles, c.bounded ? &platform : nullptr, 3.0f, centre),
                  c.found);
        if (c.found) {
            EXPECT_NEAR(centre.x, c.centre.x, 1e-4f);
            EXPECT_NEAR(centre.y, c.centre.y, 1e-4f);
        }
    }
}

// No free centre nearer the origin than the one found: a fine grid of
// centres finds none that keeps the gap, and where the search finds
// nothing, the grid finds nothing either.
TEST(PlatformSpot, NoFreeSpotIsNearerThanTheOneFound)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> size(4.0f, 30.0f), where(-60.0f, 60.0f);
    const Rectangle platform(-60, -40, 60, 40);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<Rectangle> obstacles;
        for (int i = 0; i < 1 + trial % 8; ++i) {
            const float x = where(rng), y = where(rng) * 0.6f;
            obstacles.emplace_back(x, y, x + size(rng), y + size(rng));
        }
        const float w = size(rng), h = size(rng);
        Vector2 centre;
        const bool found = graph::nearestFreeSpot(w, h, obstacles, &platform, 3.0f, centre);
        if (found) {
            const Rectangle item = at(w, h, centre);
            EXPECT_TRUE(inside(item, platform));
            for (const Rectangle& o : obstacles)
                EXPECT_GE(gapBetween(item, o), 3.0f - 2e-3f);
        }
        const float best = found ? std::hypot(centre.x, centre.y) : 1e9f;
        for (float x = -60 + w / 2; x <= 60 - w / 2; x += 0.5f) {
            for (float y = -40 + h / 2; y <= 40 - h / 2; y += 0.5f) {
                const Rectangle item = at(w, h, Vector2(x, y));
                const bool free = std::all_of(obstacles.begin(), obstacles.end(),
                                              [&](const Rectangle& o) { return gapBetween(item, o) >= 3.0f; });
                if (free)
                    ASSERT_GE(std::hypot(x, y), best - 1e-3f) << "free at " << x << ", " << y;
            }
        }
    }
}

// Ten equal models, each joining the scene after the one before: every one
// stands on the platform or is told to have no room and stands beside it,
// and no two come within the gap of each other.
TEST(PlatformSpot, TenModelsOneAfterAnother)
{
    const float width = 120.6f, depth = 67.8f;
    const Rectangle platform(-width / 2, -depth / 2, width / 2, depth / 2);
    for (const Vector3 size : {Vector3(59.76f, 41.53f, 14), Vector3(25, 18, 10)}) {
        SCOPED_TRACE(size.x);
        Models placed;
        int onPlatform = 0;
        for (int i = 0; i < 10; ++i) {
            // Every new model arrives where the file put it, here off centre.
            auto model = box(size.x, size.y, size.z, Vector3(7, -3, 2));
            Models noRoom;
            const std::vector<Vector3> moves = graph::placeOnPlatform(width, depth, placed, {model}, 3.0f, false,
                                                                      &noRoom);
            model->translate(moves[0]);
            const Rectangle fp = footprint(model->allAABB());
            EXPECT_NEAR(model->allAABB().min.z, 0.0f, 1e-4f);
            if (noRoom.empty()) {
                EXPECT_TRUE(inside(fp, platform)) << i;
                ++onPlatform;
            } else {
                EXPECT_EQ(noRoom, Models{model});
                EXPECT_GE(gapBetween(fp, platform), 3.0f - 2e-3f) << i;
            }
            for (const auto& other : placed)
                EXPECT_GE(gapBetween(fp, footprint(other->allAABB())), 3.0f - 2e-3f) << i;
            placed.push_back(model);
        }
        // One large arch fits on this platform; of the small ones, a 4 x 3
        // grid would, and the nearest spots still give nine.
        EXPECT_EQ(onPlatform, size.x > 50 ? 1 : 9);
    }
}

// A group goes as one block where it fits so; else one by one, the larger
// first, and the one that finds no room goes beside the platform. Copies
// keep their height.
TEST(PlatformSpot, BlockThenOneByOne)
{
    const float width = 100, depth = 60;
    const Models placed{box(30, 30, 5, Vector3(-15, -15, 0))};
    const Models pair{box(10, 10, 5, Vector3(0, 0, 4)), box(10, 10, 5, Vector3(12, 0, 4))};
    Models noRoom;
    std::vector<Vector3> moves = graph::placeOnPlatform(width, depth, placed, pair, 3.0f, false, &noRoom);
    EXPECT_TRUE(noRoom.empty());
    EXPECT_EQ(moves[0], moves[1]);
    EXPECT_NEAR(moves[0].z, -4.0f, 1e-5f);

    // Two 30 mm squares fit only apart, left and right of the middle one;
    // a third finds no room.
    const Models three{box(30, 30, 5, Vector3(0, 0, 1)), box(30, 30, 9, Vector3(40, 0, 1)),
                       box(31, 30, 5, Vector3(80, 0, 1))};
    moves = graph::placeOnPlatform(width, depth, placed, three, 3.0f, true, &noRoom);
    ASSERT_EQ(noRoom.size(), 1u);
    const std::vector<AABB> boxes = movedBoxes(three, moves);
    const Rectangle platform(-50, -30, 50, 30);
    int beside = 0;
    for (size_t i = 0; i < three.size(); ++i) {
        const Rectangle fp = footprint(boxes[i]);
        EXPECT_NEAR(boxes[i].min.z, 1.0f, 1e-5f) << "copies keep their height";
        if (three[i] == noRoom[0]) {
            ++beside;
            EXPECT_GE(gapBetween(fp, platform), 3.0f - 2e-3f);
        } else {
            EXPECT_TRUE(inside(fp, platform));
        }
        EXPECT_GE(gapBetween(fp, footprint(placed[0]->allAABB())), 3.0f - 2e-3f);
        for (size_t j = 0; j < i; ++j)
            EXPECT_GE(gapBetween(fp, footprint(boxes[j])), 3.0f - 2e-3f);
    }
    EXPECT_EQ(beside, 1);
    // The widest was placed first and took a side of the platform.
    EXPECT_TRUE(noRoom[0] != three[2]);
}
