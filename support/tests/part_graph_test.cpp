/*
 * Builds part graphs from small hand-made slice stacks and checks which parts hang, how they are
 * stored and how neighbouring layers are linked. Squares become layers in slices(), and build()
 * hands them to a SupportCreateGraph, where initVals must come before createGraph because it
 * supplies the distances and the bottom layer. The tests then read the nodes layer by layer,
 * following pointers between nodes and their intersection records. One test stops after initVals
 * and looks at the derived numbers alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SupportCreateGraph.h"
#include "support/Polygon.h"

using namespace support;
using ClipperLib::IntPoint;

namespace {

// Units per millimetre: 5 * kMM is 5 mm, and 1 mm^2 is 100000000 square units.
constexpr ClipperLib::cInt kMM = 10000;

// Takes half the side, so 5 * kMM gives a 10 mm square. The corners run counter-clockwise, which
// ClipperLib counts as positive area.
Path centredSquare(ClipperLib::cInt half)
{
    return {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
}

SupportParam graphParam()
{
    SupportParam p;
    p.space = 3.6f;
    p.structureParam.tipSize = 0.6f;
    p.layerHeight = 0.1f;
    p.overhangAngle = 45.0f;
    return p;
}

// Puts one model with id 0 in every layer, even where its paths are empty, so an index into the
// argument is also the layer number in the graph.
SliceData slices(const std::vector<Paths>& layers)
{
    SliceData data;
    for (const Paths& paths : layers) {
        LayerData layer;
        ModelPaths model;
        model.id = 0;
        model.paths = paths;
        layer.models.push_back(model);
        data.layers.push_back(layer);
    }
    return data;
}

// Skips layers whose models are all empty: five empty layers under a square give 5. A wholly empty
// stack gives 0.
int firstLayer(const SliceData& data)
{
    for (size_t i = 0; i < data.layers.size(); ++i)
        for (const ModelPaths& m : data.layers[i].models)
            if (!m.paths.empty()) return int(i);
    return 0;
}

// Nodes and records hold each other's addresses, so the graph has to leave here by elision or
// move; a memberwise copy would still point into the source.
support_part_graph_t build(const SliceData& data, const SupportParam& param = graphParam())
{
    SupportCreateGraph builder;
    builder.initVals(param, 250, 50, firstLayer(data));
    support_part_graph_t graph;
    builder.createGraph(data, graph);
    return graph;
}

} // namespace

TEST(PartGraphTest, ValuesFromTheRequest)
{
    SupportCreateGraph builder;
    builder.initVals(graphParam(), 250, 50, 3);
    // 27000 units are 2.7 mm, three quarters of the 3.6 mm space.
    EXPECT_EQ(builder.expandDist, 27000);
    EXPECT_EQ(builder.overhangOpenDist, 500);
    // 0.7854 * 6000 * 6000 in double is just below 28274400; truncation gives 28274399.
    EXPECT_EQ(builder.tipArea, 28274399);
    EXPECT_EQ(builder.bottomLayer, 3);
}

TEST(PartGraphTest, ColumnFromThePlatformHasNoOverhang)
{
    const Paths square{centredSquare(5 * kMM)};
    support_part_graph_t graph = build(slices(std::vector<Paths>(6, square)));
    ASSERT_EQ(graph.layers.size(), 6u);
    for (size_t L = 0; L < graph.layers.size(); ++L) {
        ASSERT_EQ(graph.layers[L].size(), 1u);
        const part_graph_node_t& node = graph.layers[L].front();
        EXPECT_TRUE(node.overhangs.empty()) << L;
        // The lowest layer has nothing under it to intersect.
        if (L == 0) continue;
        ASSERT_EQ(node.lowerIntersections.size(), 1u);
        const part_intersection_t& record = node.lowerIntersections.front();
        EXPECT_EQ(record.lower, &graph.layers[L - 1].front());
        EXPECT_EQ(record.upper, &node);
        EXPECT_NEAR(Polygon::area(record.polys), Polygon::area(square), 1.0);
        EXPECT_GT(Polygon::area(record.expandPolys), Polygon::area(square));
        ASSERT_EQ(record.lower->upperIntersections.size(), 1u);
        // Compares addresses: both nodes must refer to the same record, not to equal ones.
        EXPECT_EQ(record.lower->upperIntersections.front(), &record);
    }
}

TEST(PartGraphTest, LiftedModelHangsAsAWhole)
{
    std::vector<Paths> layers(5);
    for (int i = 0; i < 4; ++i) layers.push_back({centredSquare(5 * kMM)});
    support_part_graph_t graph = build(slices(layers));
    ASSERT_EQ(graph.layers.size(), 9u);
    for (size_t L = 0; L < 5; ++L) EXPECT_TRUE(graph.layers[L].size() == (L < 5 ? 0u : 1u));
    const part_graph_node_t& bottom = graph.layers[5].front();
    ASSERT_EQ(bottom.overhangs.size(), 1u);
    // A part with nothing below is kept as area in polys, leaving paths empty. The tolerance is
    // one square unit.
    EXPECT_NEAR(Polygon::area(bottom.overhangs[0].polys), Polygon::area(bottom.polys), 1.0);
    EXPECT_TRUE(bottom.overhangs[0].paths.empty());
    for (size_t L = 6; L < 9; ++L) EXPECT_TRUE(graph.layers[L].front().overhangs.empty());
}

TEST(PartGraphTest, SlowlyWideningSquareIsSelfSupporting)
{
    std::vector<Paths> layers;
    // Each side moves out 200 units, 0.02 mm per 0.1 mm layer, far steeper than the 45 degree
    // limit.
    for (int i = 0; i < 6; ++i) layers.push_back({centredSquare(5 * kMM + i * 200)});
    support_part_graph_t graph = build(slices(layers));
    for (size_t L = 0; L < graph.layers.size(); ++L) EXPECT_TRUE(graph.layers[L].front().overhangs.empty()) << L;
}

TEST(PartGraphTest, FastWideningRimIsStoredAsMedialAxis)
{
    // Here the side jumps 5000 units, 0.5 mm, within one layer.
    std::vector<Paths> layers{{centredSquare(5 * kMM)}, {centredSquare(5 * kMM + 5000)}};
    support_part_graph_t graph = build(slices(layers));
    const part_graph_node_t& top = graph.layers[1].front();
    ASSERT_EQ(top.overhangs.size(), 1u);
    EXPECT_TRUE(top.overhangs[0].polys.empty());
    ASSERT_FALSE(top.overhangs[0].paths.empty());
    // The axis runs along the middle of the 0.5 mm rim.
    for (const Path& p : top.overhangs[0].paths)
        for (const IntPoint& q : p) EXPECT_GT(std::max(std::llabs(q.X), std::llabs(q.Y)), 5 * kMM);
}

TEST(PartGraphTest, TinyIslandUnderLargePartIsRemoved)
{
    // 0.1 mm^2 in mid-air under a 1 mm^2 part: smaller than a 0.6 mm tip's disc.
    const ClipperLib::cInt islandHalf = ClipperLib::cInt(std::sqrt(0.1) * kMM / 2);
    // Truncated, the half side is 1581 units, so the island covers 3162 * 3162 = 9998244 square
    // units, below the tipArea of 28274399. Three empty layers put it on layer 3.
    std::vector<Paths> layers(3);
    layers.push_back({centredSquare(islandHalf)});
    layers.push_back({centredSquare(kMM / 2)});
    layers.push_back({centredSquare(kMM / 2)});
    support_part_graph_t graph = build(slices(layers));
    EXPECT_TRUE(graph.layers[3].empty());
    const part_graph_node_t& upper = graph.layers[4].front();
    // The link has to go along with the island, which leaves the part above hanging whole.
    EXPECT_TRUE(upper.lowerIntersections.empty());
    ASSERT_EQ(upper.overhangs.size(), 1u);
    EXPECT_NEAR(Polygon::area(upper.overhangs[0].polys), Polygon::area(upper.polys), 1.0);

    // With a tip too small to be outweighed, the island stays a foundation.
    SupportParam fine = graphParam();
    // The disc is now about 0.7854 * 2000 * 2000 = 3141600 square units, less than the island's
    // 9998244.
    fine.structureParam.tipSize = 0.2f;
    support_part_graph_t kept = build(slices(layers), fine);
    EXPECT_EQ(kept.layers[3].size(), 1u);
    EXPECT_EQ(kept.layers[4].front().lowerIntersections.size(), 1u);
}

TEST(PartGraphTest, PartsOfOtherModelsAndSplitOverlapsAreLinked)
{
    // Model 0: two bars below; model 1: one plate above spanning both.
    SliceData data;
    LayerData low;
    ModelPaths bars;
    bars.id = 0;
    bars.paths = {{{-4 * kMM, -2 * kMM}, {-kMM, -2 * kMM}, {-kMM, 2 * kMM}, {-4 * kMM, 2 * kMM}},
                  {{kMM, -2 * kMM}, {4 * kMM, -2 * kMM}, {4 * kMM, 2 * kMM}, {kMM, 2 * kMM}}};
    // The absent model keeps an empty entry, so position and id agree in both layers.
    low.models = {bars, ModelPaths{1, {}}};
    LayerData high;
    high.models = {ModelPaths{0, {}}, ModelPaths{1, {centredSquare(4 * kMM)}}};
    data.layers = {low, high};
    support_part_graph_t graph = build(data);
    ASSERT_EQ(graph.layers[0].size(), 2u);
    ASSERT_EQ(graph.layers[1].size(), 1u);
    const part_graph_node_t& plate = graph.layers[1].front();
    EXPECT_EQ(plate.modelIndex, 1);
    // One record per bar: the 2 mm gap between them splits the overlap.
    EXPECT_EQ(plate.lowerIntersections.size(), 2u);
    for (const part_graph_node_t& bar : graph.layers[0]) EXPECT_EQ(bar.upperIntersections.size(), 1u);
}
