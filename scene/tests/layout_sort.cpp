// The layouts' model orders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "TestModels.h"
#include "graph/ModelLayout.h"

using graph::Model;
using testmodel::BoxModel;
using zrmesh::Vector3;

namespace {

using Models = std::vector<std::shared_ptr<Model>>;

// A model with the given height and XY diagonal.
std::shared_ptr<Model> model(float height, float diagonal)
{
    const float side = diagonal / std::sqrt(2.0f);
    return std::make_shared<BoxModel>(Vector3::zero, Vector3(side, side, height));
}

float diag2(const std::shared_ptr<Model>& m)
{
    const Vector3 s = m->allAABB().getSize();
    return s.x * s.x + s.y * s.y;
}

// The pairwise rule as the layouts state it.
bool tallerFirst(const std::shared_ptr<Model>& a, const std::shared_ptr<Model>& b)
{
    const float za = a->allAABB().getSize().z, zb = b->allAABB().getSize().z;
    if (za - zb > 0.001f) {
        return true;
    }
    return std::fabs(za - zb) <= 0.001f && diag2(a) - diag2(b) > 0.001f;
}

} // namespace

TEST(LayoutSort, NearEqualHeightsThatChaseEachOtherStillGiveOneOrder)
{
    // Each sorts before the next by the pairwise rule, and the last before
    // the first: no ordering. Every input order gives the same result.
    const Models models{model(10.0f, 100.0f), model(10.0008f, 50.0f), model(10.0016f, 1.0f)};
    ASSERT_TRUE(tallerFirst(models[0], models[1]));
    ASSERT_TRUE(tallerFirst(models[1], models[2]));
    ASSERT_TRUE(tallerFirst(models[2], models[0]));
    Models first;
    std::vector<int> order{0, 1, 2};
    do {
        Models input{models[size_t(order[0])], models[size_t(order[1])], models[size_t(order[2])]};
        graph::sortModelsByHeight(input);
        if (first.empty()) {
            first = input;
        }
        EXPECT_EQ(input, first);
    } while (std::next_permutation(order.begin(), order.end()));
    // Of the tallest model's near equals the larger one goes first.
    EXPECT_EQ(first[0], models[1]);
}

TEST(LayoutSort, HeightOrderKeepsTheRuleWhereItIsConsistent)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> level(0, 6);
    std::uniform_real_distribution<float> diag(1.0f, 200.0f), jitter(-0.0004f, 0.0004f);
    for (int trial = 0; trial < 200; ++trial) {
        // Heights in levels 1 mm apart, each within 0.0004 of its level, so
        // near equals only meet their own level: the rule is consistent.
        Models models;
        for (int i = 0; i < 2 + trial % 10; ++i) {
            models.push_back(model(20.0f + float(level(rng)) + jitter(rng), diag(rng)));
        }
        Models sorted = models;
        graph::sortModelsByHeight(sorted);
        ASSERT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), models.begin()));
        for (size_t i = 0; i < sorted.size(); ++i) {
            for (size_t j = i + 1; j < sorted.size(); ++j) {
                ASSERT_FALSE(tallerFirst(sorted[j], sorted[i])) << "trial " << trial;
            }
        }
    }
    // A hair shorter but larger goes first.
    Models pair{model(10.0f, 50.0f), model(9.9995f, 100.0f)};
    graph::sortModelsByHeight(pair);
    EXPECT_EQ(pair[0]->allAABB().getSize().z, 9.9995f);
}

TEST(LayoutSort, SizeOrderIsLargestDiagonalFirstAndStable)
{
    const Models models{model(5, 10), model(5, 30), model(9, 10), model(1, 20)};
    EXPECT_FALSE(graph::ModelSortSizeFunc(models[0], models[0]));
    EXPECT_FALSE(graph::ModelSortSizeFunc(models[0], models[2]));
    EXPECT_FALSE(graph::ModelSortSizeFunc(models[2], models[0]));
    Models sorted = models;
    graph::sortModelsBySize(sorted);
    EXPECT_EQ(sorted, (Models{models[1], models[3], models[0], models[2]}));
}
