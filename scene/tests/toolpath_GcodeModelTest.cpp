/*
 * Checks how recorded moves become drawable geometry, from one pair of moves up to a whole model.
 * GcodePath turns two neighbouring moves into a tube or a hidden path, GcodeLayer sorts the pairs
 * of its groups into model and support paths, and GcodeModel builds layers either from one flat
 * run of moves or from ready layer commands. Extrusion values are running totals, so a path
 * extrudes the difference between its two moves.
 */
#include <vector>

#include <gtest/gtest.h>

#include "graph/GcodeLayer.h"
#include "graph/GcodeModel.h"
#include "graph/GcodePath.h"
#include "ToolpathFiles.h"

using graph::G1Command;
using graph::GcodeLayer;
using graph::GcodeModel;
using graph::GcodePath;
using graph::LayerCommand;
using graph::PathCommand;
using toolpathtest::move;
using zrmesh::Vector3;

namespace {

// The flat form that GcodeModel splits by height when the second argument of setCommands() is
// true. An empty move list still yields one group, which EmptyInputsGiveAnEmptyModel relies on.
std::vector<LayerCommand> oneGroup(const std::vector<G1Command>& moves, float width = 0.2f)
{
    std::vector<LayerCommand> layers(1);
    layers[0].paths.push_back(PathCommand{width, moves});
    return layers;
}

// Moves that zig-zag at each height, extruding 0.5 mm per 10 mm move.
void addRun(std::vector<G1Command>& moves, float z, int count, double& e)
{
    // Each move takes e before it is raised, so after four moves from 0.5 the caller holds 2.5,
    // the value its next move has to carry. Starting again at zero would read as a retraction and
    // hide the path.
    for (int i = 0; i < count; ++i) {
        moves.push_back(move(i % 2 ? 10.0f : 0.0f, z * 10.0f, z, e));
        e += 0.5;
    }
}

} // namespace

TEST(GcodePath, ExtrudingMoveTube)
{
    GcodePath path;
    ASSERT_TRUE(path.setPath(move(0, 0, 0.2f, 0.0), move(10, 0, 0.2f, 1.0), 0.2f));
    ASSERT_FALSE(path.isHidden());
    EXPECT_EQ(path.tool(), 2);
    // Corners 0 and 2 lie across the move, so their distance is the width: 2.40528 for the 1.0 of
    // e, divided by height times length (0.2 * 10), gives 1.20264.
    const float width = (path.corner(2) - path.corner(0)).length();
    EXPECT_NEAR(width, 2.405281875404685 / (0.2 * 10.0), 1e-5);
    EXPECT_NEAR(width, 1.2026f, 1e-4);
    EXPECT_NEAR(path.corner(4).z - path.corner(2).z, 0.2f, 1e-6);
    // The tube reaches 0.2 mm past both ends of the move.
    EXPECT_NEAR(path.corner(0).x, -0.2f, 1e-6);
    EXPECT_NEAR(path.corner(1).x, 10.2f, 1e-5);
    for (int i = 0; i < 8; ++i) {
        EXPECT_GE(path.corner(i).z, 0.0f) << i;
    }
    EXPECT_EQ(path.normal(1), Vector3(0, 0, -1));
    EXPECT_EQ(path.normal(3), Vector3(0, 0, 1));
    EXPECT_NEAR(path.normal(2).y, 1.0f, 1e-6);
    EXPECT_NEAR(path.normal(0).y, -1.0f, 1e-6);
}

TEST(GcodePath, HiddenAndDroppedMoves)
{
    // stored is what setPath() returns, hidden what the path reports afterwards; a travel move is
    // kept but not shown. The tool is that of the end move, as the change from 2 to 1 shows. In
    // the wide case 2.40528 * 5 / (0.2 * 0.1) gives a width of about 601 mm on a length of 0.1 mm.
    const struct {
        const char* name;
        G1Command a, b;
        bool stored;
        bool hidden;
        int tool;
    } cases[] = {
        {"travel", move(0, 0, 0.2f, 1.0), move(10, 0, 0.2f, 1.0), true, true, 2},
        {"retraction", move(0, 0, 0.2f, 2.0), move(10, 0, 0.2f, 1.0), true, true, 2},
        {"too short", move(0, 0, 0.2f, 0.0), move(0.0005f, 0, 0.2f, 1.0), false, true, 2},
        {"wider than ten lengths", move(0, 0, 0.2f, 0.0), move(0.1f, 0, 0.2f, 5.0), true, true, 2},
        {"tool change", move(0, 0, 0.2f, 0.0, 2), move(10, 0, 0.2f, 1.0, 1), true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GcodePath path;
        EXPECT_EQ(path.setPath(c.a, c.b, 0.2f), c.stored);
        EXPECT_EQ(path.isHidden(), c.hidden);
        EXPECT_EQ(path.tool(), c.tool);
    }
    // The other nozzle's position: shifted by -34 mm towards tool 1, +34 back.
    GcodePath toFirst;
    toFirst.setPath(move(50, 0, 0.2f, 0.0, 2), move(10, 0, 0.2f, 0.0, 1), 0.2f);
    EXPECT_FLOAT_EQ(toFirst.start().x, 16.0f);
    GcodePath toSecond;
    toSecond.setPath(move(50, 0, 0.2f, 0.0, 1), move(10, 0, 0.2f, 0.0, 2), 0.2f);
    EXPECT_FLOAT_EQ(toSecond.start().x, 84.0f);
}

TEST(GcodeLayer, SupportSectionsAndBox)
{
    // The last argument is the model flag, and 0 marks support. Five moves make four pairs: model,
    // border, support, border.
    PathCommand group{0.2f,
                      {move(0, 0, 0.2f, 0), move(10, 0, 0.2f, 1), move(10, 10, 0.2f, 2, 2, 0), move(0, 10, 0.2f, 3, 2, 0),
                       move(0, 20, 0.2f, 4)}};
    GcodeLayer layer;
    layer.setPath(std::vector<PathCommand>{group, PathCommand{0.3f, {}}});
    ASSERT_EQ(layer.modelPaths().size(), 1u); // the empty group has no entry
    ASSERT_EQ(layer.supportPaths().size(), 1u);
    // The two pairs across the borders make no path.
    EXPECT_EQ(layer.modelPaths()[0].paths.size(), 1u);
    EXPECT_EQ(layer.supportPaths()[0].paths.size(), 1u);
    EXPECT_FALSE(layer.isAllHidden());
    // The lone point at y 20 belongs only to a border pair, so the box ends at y 10. It spans the
    // move positions, not the tube corners, which would reach past x 10.
    zrmesh::AABB box = layer.getAABB();
    EXPECT_EQ(box.min, Vector3(0, 0, 0.2f));
    EXPECT_EQ(box.max, Vector3(10, 10, 0.2f));

    GcodeLayer travel;
    travel.setPath(std::vector<PathCommand>{PathCommand{0.2f, {move(0, 0, 0.2f, 0), move(10, 0, 0.2f, 0)}}});
    EXPECT_TRUE(travel.isAllHidden());
    EXPECT_FALSE(travel.getAABB().isValid());
    // merge() appends: the hidden travel entry stays beside the new one, and one visible path is
    // enough for the layer to show.
    travel.merge(layer);
    EXPECT_EQ(travel.modelPaths().size(), 2u);
    EXPECT_FALSE(travel.isAllHidden());
}

TEST(GcodeModel, FlatMovesAreLayeredByHeight)
{
    std::vector<G1Command> moves = {move(0, 0, 0.2f, 0.0)}; // travel to the start
    double e = 0.5;
    for (float z : {0.2f, 0.4f, 0.6f, 0.8f}) {
        addRun(moves, z, 4, e);
    }
    addRun(moves, 5.0f, 4, e); // a jump of more than 1 mm: dropped
    // Only 0.05 above the last height, so it must not open a fifth layer. It carries the final
    // total, 0.5 + 20 * 0.5 = 10.5.
    moves.push_back(move(0, 0, 0.85f, e));

    GcodeModel model("flat.gcode");
    ASSERT_EQ(model.setCommands(oneGroup(moves), true, 0, 0, 0), 0);
    ASSERT_EQ(model.getLayerCount(), 4u);
    // The current layer is a count, not an index: after loading it stands one past the last index,
    // with every layer shown.
    EXPECT_EQ(model.getCurrentLayer(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const GcodeLayer& layer = model.getLayer(i);
        ASSERT_EQ(layer.modelPaths().size(), 1u);
        EXPECT_NEAR(layer.modelPaths()[0].widthFactor, 0.2f, 1e-5);
        EXPECT_NEAR(layer.getAABB().max.z, 0.2f * static_cast<float>(i + 1), 1e-5);
    }
    EXPECT_LT(model.getAABB().max.z, 1.0f);
    EXPECT_GT(model.getTimeConsume(), 0.0f);
    // The dropped run still counts as material: without its 2.0 the result would be 0.0085 instead
    // of 0.0105.
    EXPECT_NEAR(model.getExtrusionConsume(graph::EXTRUDER_SECOND), e * 0.001, 1e-5);
}

TEST(GcodeModel, DipBeforeAnyLayerStartsNoGroup)
{
    std::vector<G1Command> moves;
    double e = 0.0;
    addRun(moves, 5.0f, 2, e);  // dropped: more than 1 mm up
    addRun(moves, -0.5f, 2, e); // below the last height with no layer yet
    addRun(moves, 0.2f, 3, e);
    addRun(moves, 0.4f, 3, e);
    moves.push_back(move(0, 0, 0.45f, e));
    GcodeModel model("dip.gcode");
    ASSERT_EQ(model.setCommands(oneGroup(moves), true, 0, 0, 0), 0);
    ASSERT_EQ(model.getLayerCount(), 2u);
    // Measured from the first kept height, 0.4 - 0.2; the dropped runs at 5 and -0.5 must not
    // shift it.
    EXPECT_NEAR(model.getLayer(1).modelPaths()[0].widthFactor, 0.2f, 1e-5);
}

TEST(GcodeModel, LayerCommandsCurrentLayerAndCounts)
{
    std::vector<LayerCommand> layers;
    for (int i = 0; i < 10; ++i) {
        const float z = 0.2f * static_cast<float>(i + 1);
        LayerCommand layer;
        layer.paths.push_back(PathCommand{0.2f, {move(0, 0, z, i), move(10, 0, z, i + 0.5)}});
        layer.paths.push_back(PathCommand{0.3f, {move(10, 0, z, i + 0.5), move(10, 10, z, i + 1.0)}});
        layers.push_back(layer);
    }
    layers.insert(layers.begin() + 3, LayerCommand()); // no group: no layer
    GcodeModel model("ten.gcode");
    // Time, then the second extruder's material, then the first's. The GcodeConsume constructor
    // takes the two materials the other way round.
    ASSERT_EQ(model.setCommands(layers, false, 42.0f, 1.5f, 0.5f), 0);
    ASSERT_EQ(model.getLayerCount(), 10u);
    // -1 asks for all layers, while -5 gives 0 and 99 counts like all ten. Each layer adds its two
    // groups of two moves, so the first three give 3 * 4 = 12.
    EXPECT_EQ(model.getPathCount(-1), 40u);
    EXPECT_EQ(model.getPathCount(3), 12u);
    EXPECT_EQ(model.getPathCount(-5), 0u);
    EXPECT_EQ(model.getPathCount(99), 40u);
    EXPECT_EQ(model.setCurrentLayer(3), 3u);
    // Unlike in getPathCount(), -1 does not mean all here: the value is clamped to 0..10 and the
    // clamped value returned.
    EXPECT_EQ(model.setCurrentLayer(-1), 0u);
    EXPECT_EQ(model.setCurrentLayer(25), 10u);
    // The given time and materials, not planned ones.
    EXPECT_FLOAT_EQ(model.getTimeConsume(), 42.0f);
    EXPECT_FLOAT_EQ(model.getExtrusionConsume(graph::EXTRUDER_SECOND), 1.5f);
    EXPECT_FLOAT_EQ(model.getExtrusionConsume(graph::EXTRUDER_FIRST), 0.5f);
    EXPECT_EQ(model.getFileName(), "ten.gcode");
    EXPECT_NEAR(model.getAABB().max.x, 10.0f, 1e-6);
    EXPECT_NEAR(model.getAABB().max.y, 10.0f, 1e-6);
    EXPECT_NEAR(model.getAABB().max.z, 2.0f, 1e-5);
    model.clearLayerList();
    EXPECT_EQ(model.getLayerCount(), 0u);
}

TEST(GcodeModel, BuildVolumeBoxIsKept)
{
    // x and y are half extents around the origin, z is the full height. The move to x 500 must not
    // stretch the box.
    GcodeModel model("box.gcode", 60, 40, 100);
    std::vector<G1Command> moves = {move(0, 0, 0.2f, 0), move(500, 0, 0.2f, 1), move(500, 0, 0.4f, 1),
                                    move(0, 0, 0.4f, 2)};
    ASSERT_EQ(model.setCommands(oneGroup(moves), true, 0, 0, 0), 0);
    EXPECT_EQ(model.getAABB().min, Vector3(-60, -40, 0));
    EXPECT_EQ(model.getAABB().max, Vector3(60, 40, 100));
}

TEST(GcodeModel, EmptyInputsGiveAnEmptyModel)
{
    std::vector<LayerCommand> layerWithoutGroup(1);
    std::vector<LayerCommand> groupWithoutMoves = oneGroup({});
    const std::vector<LayerCommand>* inputs[] = {&layerWithoutGroup, &groupWithoutMoves};
    for (const std::vector<LayerCommand>* input : inputs) {
        GcodeModel model("empty.gcode");
        // Having nothing to show is no error: the call still returns 0, and a request for layer 5
        // of none is clamped to 0.
        EXPECT_EQ(model.setCommands(*input, true, 0, 0, 0), 0);
        EXPECT_EQ(model.getLayerCount(), 0u);
        EXPECT_EQ(model.getPathCount(-1), 0u);
        EXPECT_EQ(model.setCurrentLayer(5), 0u);
        EXPECT_FLOAT_EQ(model.getTimeConsume(), 0.0f);
        EXPECT_FALSE(model.getAABB().isValid());
    }
    GcodeModel none("none.gcode");
    EXPECT_EQ(none.setCommands({}, true, 0, 0, 0), 0);
    EXPECT_EQ(none.getLayerCount(), 0u);

    // Only travel: nothing shows, so no layer is left.
    GcodeModel travel("travel.gcode");
    EXPECT_EQ(travel.setCommands(oneGroup({move(0, 0, 0.2f, 0), move(10, 0, 0.2f, 0), move(10, 0, 0.4f, 0),
                                           move(0, 0, 0.4f, 0)}),
                                 true, 0, 0, 0),
              0);
    EXPECT_EQ(travel.getLayerCount(), 0u);
}
