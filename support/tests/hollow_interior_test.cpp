// Cavity layers: the shrunk outlines cut down by their neighbours within the
// wall thickness.
#include <gtest/gtest.h>

#include "HollowFixtures.h"
#include "HollowLayers.h"
#include "HollowMesh.h"
#include "MakeInterior.h"
#include "PolygonFixtures.h"
#include "SliceFixtures.h"

using ClipperLib::IntPoint;
using fixtures::square;
using zrmesh::Vector3;
using namespace support;

namespace {

// Both values are in mm: the layer height first, then the wall thickness.
HollowParam param(float precision, float thickness)
{
    return hollowParamFor(fixtures::hollowParam(precision, thickness));
}

// One poly per outline; an empty list makes a layer without model.
HollowData layersOf(const std::vector<std::vector<Paths>>& outlines)
{
    // Builds layers without slicing a mesh, so each outline's box has to be filled in here as
    // well.
    HollowData data;
    for (const auto& layer : outlines) {
        HollowLayer l;
        for (const Paths& outline : layer) {
            HollowPoly poly;
            poly.outline = outline;
            poly.box = Polygon::aabb(outline);
            l.polys.push_back(poly);
        }
        data.layers.push_back(l);
    }
    return data;
}

// Integer units per mm; an area of 1 mm² is therefore 1e8 square units.
const int64_t kMM = 10000;

} // namespace

TEST(HollowInterior, DefaultsGiveTheWallLayersTolerancesAndAreaLimits)
{
    MakeInterior interior;
    interior.initVals(param(0.2f, 2.5f));
    // 2.5 / 0.2 is 12.5 in single precision, rounded up.
    EXPECT_EQ(interior.wallLayers, 13);
    // The lengths are in integer units: 0.2 mm is 2000 and 2.5 mm is 25000. The minimum area of
    // 4000000 is 2000 x 2000, or 0.04 mm².
    EXPECT_EQ(interior.layerStep, 1);
    EXPECT_EQ(interior.precision, 2000);
    EXPECT_EQ(interior.thickness, 25000);
    EXPECT_EQ(interior.spanTolerance, 2000);
    EXPECT_EQ(interior.stepTolerance, 500);
    EXPECT_EQ(interior.minArea, 4000000);

    HollowMesh mesh;
    mesh.initVals(param(0.2f, 2.5f));
    EXPECT_EQ(mesh.precision, 2000);
    EXPECT_EQ(mesh.minPlaneArea, 16000000);
    // The mesh hands its parameters on to the interior it owns, so that one needs no separate
    // setup.
    EXPECT_EQ(mesh.interior.wallLayers, 13);
}

TEST(HollowInterior, CubeHasASixMillimetreCavityBetweenItsWallLayers)
{
    HollowData data;
    // 10 mm cut into 1 mm layers gives ten layers with one outline each.
    sliceHollowLayers(fixtures::modelOf(fixtures::makeBox(Vector3(0, 0, 0), Vector3(10, 10, 10))), 1.0f, data,
                      nullptr, nullptr, 0, 20);
    ASSERT_EQ(data.layers.size(), 10u);
    for (const HollowLayer& layer : data.layers) ASSERT_EQ(layer.polys.size(), 1u);

    MakeInterior interior;
    interior.initVals(param(1.0f, 2.0f));
    EXPECT_EQ(interior.wallLayers, 2);
    interior.makeInterior(data);
    for (size_t i = 0; i < data.layers.size(); ++i) {
        const HollowPoly& poly = data.layers[i].polys[0];
        // makeInterior uses up the outlines and the shrunk raw interiors; afterwards only the
        // parts hold a result.
        EXPECT_TRUE(poly.outline.empty());
        EXPECT_TRUE(poly.rawInterior.empty());
        // A 2 mm wall takes two whole layers at the bottom and two at the top, leaving layers 2 to
        // 7 as a cavity 6 mm high.
        if (i < 2 || i >= 8) {
            EXPECT_TRUE(poly.parts.empty()) << "layer " << i;
            continue;
        }
        ASSERT_EQ(poly.parts.size(), 1u) << "layer " << i;
        const HollowPart& part = poly.parts[0];
        ASSERT_EQ(part.polys.size(), 1u);
        EXPECT_EQ(part.polys[0].size(), 4u);
        // The 10 mm square loses 2 mm on each side, which leaves 2 to 8 mm and an area of 6 x 6 =
        // 36 mm².
        EXPECT_EQ(part.box, AABB2i(IntPoint(2 * kMM, 2 * kMM), IntPoint(8 * kMM, 8 * kMM))) << "layer " << i;
        EXPECT_DOUBLE_EQ(Polygon::area(part.polys), 36.0 * kMM * kMM);
    }
}

// Each cavity is the layer's own shrunk outline intersected with the shrunk outlines of its
// neighbours. The wide square shrinks to 2..18 mm and the narrow one to 7..13 mm, so a narrow
// neighbour within reach leaves 7..13. A neighbour with no model, or with its model elsewhere,
// leaves nothing.
TEST(HollowInterior, NeighboursWithinTheWallCutTheCavity)
{
    const Paths wide{square(0, 0, 20 * kMM)};
    const Paths narrow{square(5 * kMM, 5 * kMM, 10 * kMM)};
    const Paths away{square(100 * kMM, 0, 20 * kMM)};
    struct Case {
        const char* name;
        std::vector<std::vector<Paths>> layers;
        // The cavity box of layer 3, empty for none.
        AABB2i cavity;
    } cases[] = {
        {"all alike", {{wide}, {wide}, {wide}, {wide}, {wide}, {wide}, {wide}},
         AABB2i(IntPoint(2 * kMM, 2 * kMM), IntPoint(18 * kMM, 18 * kMM))},
        // Two layers up is out of reach: with 2 wall layers the cavity is
        // cut by two layers below and one above.
        {"narrow two above", {{wide}, {wide}, {wide}, {wide}, {wide}, {narrow}, {wide}},
         AABB2i(IntPoint(2 * kMM, 2 * kMM), IntPoint(18 * kMM, 18 * kMM))},
        {"narrow above", {{wide}, {wide}, {wide}, {wide}, {narrow}, {wide}, {wide}},
         AABB2i(IntPoint(7 * kMM, 7 * kMM), IntPoint(13 * kMM, 13 * kMM))},
        {"narrow two below", {{wide}, {narrow}, {wide}, {wide}, {wide}, {wide}, {wide}},
         AABB2i(IntPoint(7 * kMM, 7 * kMM), IntPoint(13 * kMM, 13 * kMM))},
        {"no model below", {{wide}, {}, {wide}, {wide}, {wide}, {wide}, {wide}}, AABB2i()},
        {"model elsewhere above", {{wide}, {wide}, {wide}, {wide}, {away}, {wide}, {wide}}, AABB2i()},
    };
    for (const Case& c : cases) {
        HollowData data = layersOf(c.layers);
        MakeInterior interior;
        interior.initVals(param(1.0f, 2.0f));
        interior.makeInterior(data);
        // Layer 3 is the middle of seven, clear of the two layers at either end that never get a
        // cavity with two wall layers.
        const HollowPoly& poly = data.layers[3].polys[0];
        // A default box is empty and stands for the cases where no cavity may remain.
        if (c.cavity.isEmpty()) {
            EXPECT_TRUE(poly.parts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(poly.parts.size(), 1u) << c.name;
        EXPECT_EQ(poly.parts[0].box, c.cavity) << c.name;
    }
}

TEST(HollowInterior, CuttingKeepsOnlyWhatTheNeighbourCoversAndDropsSlivers)
{
    MakeInterior interior;
    interior.initVals(param(0.2f, 2.5f));
    HollowLayer neighbour;
    HollowPoly poly;
    // intersectLayer cuts with the neighbour's raw interior and its box, so the outline can stay
    // unset here.
    poly.rawInterior = {square(0, 0, 10 * kMM)};
    poly.interiorBox = Polygon::aabb(poly.rawInterior);
    neighbour.polys.push_back(poly);

    HollowPart overlapping;
    overlapping.polys = {square(5 * kMM, 5 * kMM, 10 * kMM)};
    overlapping.box = Polygon::aabb(overlapping.polys);
    interior.intersectLayer(overlapping, neighbour);
    ASSERT_EQ(overlapping.polys.size(), 1u);
    // The squares 5..15 and 0..10 mm share 5..10; the box has to shrink along with the polygon.
    EXPECT_EQ(overlapping.box, AABB2i(IntPoint(5 * kMM, 5 * kMM), IntPoint(10 * kMM, 10 * kMM)));

    // A 0.1 mm strip, 0.03 mm², is below the 0.04 mm² minimum.
    HollowPart sliver;
    // The strip is 13000 x 1000 units, above the minimum of 4000000. The neighbour covers only x
    // from 0 to 3000, which leaves 3000000, so the limit applies to what remains after the cut.
    sliver.polys = {{{-kMM, 0}, {3000, 0}, {3000, 1000}, {-kMM, 1000}}};
    sliver.box = Polygon::aabb(sliver.polys);
    interior.intersectLayer(sliver, neighbour);
    EXPECT_TRUE(sliver.polys.empty());
    EXPECT_TRUE(sliver.box.isEmpty());

    // Boxes that only touch still cut.
    HollowPart touching;
    // The two squares share just the line x = 10 mm, which encloses no area, so nothing of the
    // part may survive.
    touching.polys = {square(10 * kMM, 0, 5 * kMM)};
    touching.box = Polygon::aabb(touching.polys);
    interior.intersectLayer(touching, neighbour);
    EXPECT_TRUE(touching.polys.empty());
}

// Where two outlines share a vertex, the later one gives way: its point moves back a little along
// the edge leading to it, while the earlier outline keeps its corner. The two squares then come
// out as separate parts.
TEST(HollowInterior, CavitiesMeetingInAVertexArePulledApart)
{
    MakeInterior interior;
    interior.initVals(param(0.2f, 2.5f));
    HollowPart w;
    // The second square starts at the corner the first one reached last.
    w.polys = {square(0, 0, 10 * kMM), square(10 * kMM, 10 * kMM, 10 * kMM)};
    std::vector<Paths> parts;
    interior.splitInteriorParts(w, parts);
    // Back along its incoming edge, from (10, 20) mm, by 250 units.
    EXPECT_EQ(w.polys[1][0], IntPoint(10 * kMM, 10 * kMM + 250));
    EXPECT_EQ(w.polys[0][2], IntPoint(10 * kMM, 10 * kMM));
    EXPECT_EQ(parts.size(), 2u);

    // A repeated point right after itself has no edge to move along.
    HollowPart repeated;
    // Point 2 equals point 1, so the edge leading to it has no length and no direction; the point
    // must stay where it is.
    repeated.polys = {{{0, 0}, {kMM, 0}, {kMM, 0}, {kMM, kMM}, {0, kMM}}};
    interior.splitInteriorParts(repeated, parts);
    EXPECT_EQ(repeated.polys[0][2], IntPoint(kMM, 0));
}

// Progress is reported once per layer in two passes and must never run backwards, with the
// callback set on the mesh reaching its interior.
TEST(HollowInterior, ProgressRunsThroughTheCavitySubRange)
{
    std::vector<std::vector<Paths>> outlines(12, {Paths{square(0, 0, 20 * kMM)}});
    HollowData data = layersOf(outlines);
    std::vector<int> seen;
    HollowMesh mesh;
    mesh.setCallback(fixtures::recordProgress, &seen, 20.0f, 80.0f);
    mesh.interior.initVals(param(1.0f, 2.0f));
    mesh.interior.makeInterior(data);
    // 12 raw layers up to 20 + 0.4 x 51, then 8 cavity layers up to 20 + 51.
    ASSERT_EQ(seen.size(), 20u);
    // The twelfth report ends the raw pass at 20 + 20.4 = 40.4, recorded as 40.
    EXPECT_EQ(seen[11], 40);
    // The cavity stage stops at 71, short of the 80 given to the mesh as its upper end.
    EXPECT_EQ(seen.back(), 71);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
}
