/*
 * Tests the layout stages of support generation, mostly on synthetic slabs of centred squares.
 * SupportCreateGraph turns slices into a graph of parts and overlaps, SupportTraction passes areas
 * down through the overlaps, and SupportAddPoint reads the graph to place points;
 * SupportLayoutProj runs the stages in one call and reports progress. The tests call initVals on a
 * stage before using it, and createGraph before a stage that reads the graph. One test goes
 * through SupportGenerator instead, from contours to finished structures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SliceFixtures.h"
#include "SupportLayoutProj.h"
#include "support/Polygon.h"
#include "support/SupportGenerator.h"
#include "zrmesh/SlcData.h"

using namespace support;
using ClipperLib::IntPoint;

namespace {

// Clipper units per millimetre, so 1 mm2 is 1e8 square units, the scale of the areas expected
// below.
constexpr ClipperLib::cInt kMM = 10000;

// Several expected numbers below depend on these values, such as the point area of 12.96 mm2,
// which is 3.6 squared, so changing one of them means working those out again.
SupportParam layoutParam()
{
    SupportParam p;
    p.space = 3.6f;
    p.layerHeight = 0.1f;
    p.structureParam.tipSize = 0.6f;
    return p;
}

// `half` is in units. The corners run counter-clockwise, which Clipper reads as a positive area.
Path centredSquare(ClipperLib::cInt half) { return {{-half, -half}, {half, -half}, {half, half}, {-half, half}}; }

// One model: nothing below layer `from`, a square of side `side` mm from there
// to layer `to` (exclusive).
SliceData slab(int from, int to, ClipperLib::cInt side = 10)
{
    SliceData data;
    for (int L = 0; L < to; ++L) {
        LayerData layer;
        ModelPaths m;
        m.id = 0;
        // Layers below `from` keep a model entry without paths, so layer and model indices stay
        // valid. With side 10 the half side is 10 * 10000 / 2 = 50000 units.
        if (L >= from) m.paths = {centredSquare(side * kMM / 2)};
        layer.models.push_back(m);
        data.layers.push_back(layer);
    }
    return data;
}

// `user` has to point to a std::vector<int>, as the cast is unchecked.
void record(int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); }

} // namespace

TEST(TractionTest, WindowAndMergeTable)
{
    SupportTraction t;
    t.initVals(layoutParam(), 250, 50, 0);
    EXPECT_EQ(t.windowLayers, 50);
    EXPECT_EQ(t.nearLayers, 16);
    // The table covers the 50 - 16 = 34 distances that are not near. Entry d - 16 holds the start
    // of the bucket for distance d: entries 4 and 5 both hold 4, so distances 20 and 21 meet at
    // 20.
    const std::vector<int32_t> expected{0,  0,  2,  2,  4,  4,  6,  6,  8,  8,  8,  11, 11, 11, 14, 14, 14,
                                        17, 17, 17, 17, 21, 21, 21, 21, 25, 25, 25, 25, 25, 30, 30, 30, 30};
    EXPECT_EQ(t.mergeTable, expected);

    SupportParam wide = layoutParam();
    wide.space = 12.0f;
    t.initVals(wide, 250, 50, 0);
    EXPECT_EQ(t.windowLayers, 100);
    // 100 layers with 33 near ones leave 67 entries.
    EXPECT_EQ(t.mergeTable.size(), size_t(100 - 33));
}

TEST(TractionTest, FarEntriesShareABucketAndTheLargerSurvives)
{
    SupportTraction t;
    t.initVals(layoutParam(), 250, 50, 0);
    part_intersection_t record;
    // Keys are layer numbers, and the distance to layer `a` picks the bucket. A start of 10
    // instead of 0 would expose a lookup by the bare key.
    const int a = 10;
    record.tractions[a + 3] = {centredSquare(kMM)};
    record.tractions[a + 20] = {centredSquare(kMM)};
    record.tractions[a + 21] = {centredSquare(2 * kMM)};
    record.tractions[a + 23] = {centredSquare(kMM / 2)};
    t.mergeTractions(record, a);
    // Four entries become three, at layers 13, 30 and 32.
    ASSERT_EQ(record.tractions.size(), 3u);
    EXPECT_EQ(record.tractions.count(a + 3), 1u);  // near entries stay
    ASSERT_EQ(record.tractions.count(a + 20), 1u);
    // Areas are not added up: the 4 mm square from layer 31 replaces the 2 mm one and moves to key
    // 30.
    EXPECT_NEAR(Polygon::area(record.tractions[a + 20]), Polygon::area({centredSquare(2 * kMM)}), 1.0);
    // 23 is table entry 7, bucket 22.
    EXPECT_EQ(record.tractions.count(a + 22), 1u);
}

TEST(TractionTest, ColumnPassesItsAreaDownThroughTheOverlaps)
{
    SliceData data = slab(0, 4);
    SupportCreateGraph builder;
    builder.initVals(layoutParam(), 250, 50, 0);
    support_part_graph_t graph;
    builder.createGraph(data, graph);
    SupportTraction t;
    t.initVals(layoutParam(), 250, 50, 0);
    t.analyzeTraction(graph);
    // The overlap of layer 1 with layer 0 carries layers 1, 2 and 3.
    const part_intersection_t& lowest = graph.layers[1].front().lowerIntersections.front();
    // Layer 0 lies below this overlap and adds nothing to it, so four layers give three entries.
    ASSERT_EQ(lowest.tractions.size(), 3u);
    EXPECT_EQ(lowest.tractions.begin()->first, 1);
}

TEST(LayoutProjTest, ProgressWindowsOfTheStages)
{
    struct Case {
        bool old;
        std::vector<int> marks;
    };
    const SupportParam p = layoutParam();
    // Both runs report into the window from 11 to 84, but the marks between differ: 66 without old
    // points, 42 and 65 with them.
    for (const Case& c : {Case{false, {37, 66, 84}}, Case{true, {37, 42, 65, 84}}}) {
        SupportLayoutProj proj;
        std::vector<int> seen;
        proj.setProgressCallback(record, &seen, 11, 84, c.old);
        std::vector<SupportPath> out;
        std::vector<SupportProcOld::OldPoint> old;
        if (c.old) old.emplace_back(SupportPoint(IntPoint(0, 0), 8), 0.6f);
        proj.makeLayout(slab(5, 10), p, {zrmesh::AABB()}, out, old);
        // min_element and back() below need at least one entry, hence the ASSERT.
        ASSERT_FALSE(seen.empty());
        EXPECT_GE(*std::min_element(seen.begin(), seen.end()), 11);
        EXPECT_EQ(seen.back(), 84);
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
        for (int m : c.marks) EXPECT_NE(std::find(seen.begin(), seen.end(), m), seen.end()) << c.old << " " << m;
        EXPECT_FALSE(out.empty());
        // The graph comes back empty, so the result has to be taken from `out`.
        EXPECT_TRUE(proj.graph.layers.empty());
    }
}

TEST(LayoutProjTest, EndLayersLimitThePoints)
{
    SupportParam p = layoutParam();
    p.bottomSupport = true;
    p.bottomThickness = 0.8f;
    const SliceData data = slab(5, 12);
    zrmesh::AABB box;
    auto ends = SupportLayoutProj::getEndLayerMap(data, p, {box});
    ASSERT_EQ(ends.size(), 1u);
    // 0.8 mm at 0.1 mm per layer is 8. Counting from layer 5, where the slab starts, would give 13
    // and run into the top at 12.
    EXPECT_EQ(ends[0], 8);
    EXPECT_TRUE(SupportLayoutProj::getEndLayerMap(SliceData(), p, {box}).empty());
    p.bottomSupport = false;
    EXPECT_EQ(SupportLayoutProj::getEndLayerMap(data, p, {box})[0], 12);
    EXPECT_EQ(SupportLayoutProj::getBottomLayer(data), 5);
    EXPECT_EQ(SupportLayoutProj::getBottomLayer(SliceData()), 0);

    struct Case {
        std::map<int32_t, int32_t> ends;
        bool points;
    };
    // The end layer is exclusive: the lowest part lies in layer 5, so an end of 5 shuts it out and
    // 6 lets it in. In the third case model 0 has no entry and gets no points.
    for (const Case& c : {Case{{{0, 5}}, false}, Case{{{0, 6}}, true}, Case{{{1, 12}}, false}}) {
        support_part_graph_t graph;
        SupportCreateGraph builder;
        builder.initVals(layoutParam(), 250, 50, 5);
        builder.createGraph(data, graph);
        SupportAddPoint add;
        add.initVals(layoutParam(), 250, 50, 5, c.ends);
        std::vector<SupportPath> out;
        add.addSupportPoints(graph, out);
        EXPECT_EQ(!out.empty(), c.points);
        for (const SupportPath& path : out) {
            EXPECT_EQ(path.id, 0);
            EXPECT_EQ(path.points[0].layer, 5);
            EXPECT_FLOAT_EQ(path.normal.z, -1.0f);
        }
    }
}

TEST(PointPlacementTest, PointAreaAndThinRatioFromTheRequest)
{
    struct Case {
        float tip;
        float maxArea;
        float ratio;
    };
    // 1.296e9 is the 3.6 mm spacing squared and acts as a ceiling: a 1.2 mm tip gets no more than
    // a 0.6 mm one, while 0.2 mm falls to about 2.04 mm2. The ratio moves the other way and drops
    // from 65 to 15 as the tip grows.
    for (const Case& c : {Case{0.6f, 1.296e9f, 45.84f}, Case{0.2f, 2.042e8f, 65.0f}, Case{1.2f, 1.296e9f, 15.0f}}) {
        SupportParam p = layoutParam();
        p.structureParam.tipSize = c.tip;
        SupportAddPoint add;
        add.initVals(p, 250, 50, 0, {});
        EXPECT_NEAR(add.maxPointArea, c.maxArea, c.maxArea * 1e-3) << c.tip;
        EXPECT_NEAR(add.thinAreaRatio, c.ratio, 0.05) << c.tip;
        EXPECT_EQ(add.expandDist, 27000);
    }
}

TEST(PointPlacementTest, PlatformPartsHoldTheirSurroundingsAndPassItUp)
{
    support_part_graph_t graph;
    SupportCreateGraph builder;
    builder.initVals(layoutParam(), 250, 50, 0);
    builder.createGraph(slab(0, 3), graph);
    SupportAddPoint add;
    add.initVals(layoutParam(), 250, 50, 0, {{0, 3}});
    std::vector<SupportPath> out;
    add.addSupportPoints(graph, out);
    // The column stands on the platform from layer 0, so it needs no points, although the end
    // layer of 3 would allow them.
    EXPECT_TRUE(out.empty());
    const part_graph_node_t& base = graph.layers[0].front();
    // The 10 mm square grows by 2.7 mm on each side to 15.4 mm, about 237 mm2, checked to within 1
    // mm2.
    EXPECT_NEAR(Polygon::area(base.supportedPolys), (10.0 + 5.4) * (10.0 + 5.4) * 1e8, 1e8);
    EXPECT_FALSE(graph.layers[1].front().supportedPolys.empty());
    // A part in mid-air takes every point it is offered.
    part_graph_node_t loose;
    EXPECT_FLOAT_EQ(add.getMaxTractionValue(loose, 0), 1e14f);
}

TEST(SliceGraphRoad, ContourModelSendsTheRequestThroughTheLayerOutlines)
{
    auto slc = std::make_shared<zrmesh::slc_data_t>();
    slc->firstZ = 2.0f;
    slc->layerThickness = 0.1f;
    // These outlines are in millimetres and repeat their first point at the end, unlike the paths
    // above.
    for (int k = 0; k < 10; ++k) slc->layers.push_back({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    ModelInfo models;
    SlcInfo info;
    info.slc = slc;
    info.aabb = zrmesh::AABB(zrmesh::Vector3(0, 0, 2), zrmesh::Vector3(10, 10, 3));
    models.slcModels.push_back(info);
    SupportParam p = layoutParam();
    p.type = SUPPORT_TYPE_PILLAR;
    p.raftHeight = 0.0f;
    SupportGenerator gen;
    // The generator works on a slice store shared by the whole process, so it is emptied before
    // and after the test.
    gen.clearup();
    std::vector<std::vector<SupportStructurePtr>> result;
    std::vector<int> progress;
    ASSERT_EQ(gen.generateSupport(result, {0}, models, p, {}, fixtures::recordProgress, &progress), 0);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_GE(result[0].size(), 4u);
    for (const SupportStructurePtr& s : result[0]) {
        ASSERT_FALSE(s->data.points.empty());
        // The contours start at 2 mm, and the tolerance is two layers.
        EXPECT_NEAR(s->data.points.front().z, 2.0f, 0.2f);
    }
    for (int mark : {37, 66, 84, 100}) EXPECT_NE(std::find(progress.begin(), progress.end(), mark), progress.end());
    gen.clearup();
}

TEST(PointPlacementTest, PointsNeededFollowTheTraction)
{
    SupportAddPoint add;
    add.initVals(layoutParam(), 250, 50, 0, {});
    EXPECT_EQ(add.pointsNeeded(0.0f), 0);
    // With the formula of the fourth check, 0.8 + 0.25 = 1.05 rounds to 1 and 2.0 + 0.25 = 2.25
    // rounds to 2.
    EXPECT_EQ(add.pointsNeeded(0.8f * add.maxPointArea), 1);
    EXPECT_EQ(add.pointsNeeded(2.0f * add.maxPointArea), 2);
    EXPECT_EQ(add.pointsNeeded(1e14f), int(std::round(1e14f / add.maxPointArea + 0.25f)));
    // A tip of no size gives no point area; the count stays in range.
    SupportParam p = layoutParam();
    p.structureParam.tipSize = 0.0f;
    add.initVals(p, 250, 50, 0, {});
    EXPECT_EQ(add.pointsNeeded(1e14f), SupportAddPoint::kMaxPoints);
}
