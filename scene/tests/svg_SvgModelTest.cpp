/*
 * Checks SvgModel on a file put together in memory, so no svgx file is written or parsed here.
 * squareWithHole supplies layers with known areas, initialize takes them over, and the tests
 * compare the counts, consumption, box, progress and triangles that follow with values worked out
 * by hand. The progress callback reports through a file-wide pointer, which must be set before a
 * model is given that callback.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/GluPoly2Tri.h>

#include "SvgxFiles.h"
#include "graph/SvgModel.h"
#include "graph/TimeConsume.h"

using graph::svg_file_t;
using graph::SvgModel;

namespace {

std::vector<int>* g_progress = nullptr;
void recordProgress(int percent, void*) { g_progress->push_back(percent); }

graph::svg_part_t part(const std::vector<svgxtest::Contour>& contours)
{
    graph::svg_part_t out;
    for (const auto& c : contours) {
        for (const auto& p : c) {
            out.points.push_back({p.first, p.second});
        }
        out.contourEnds.push_back(int(out.points.size()));
    }
    return out;
}

// A square of 10 mm with a 4 mm hole in each layer; areas 0.84 cm^2.
svg_file_t squareWithHole(size_t layers)
{
    svg_file_t file;
    file.layerHeight = 0.1f;
    file.attachLayer = 2;
    file.buildInLayer = 3;
    file.attachTime = 20;
    file.baseTime = 5;
    file.printMode = 1;
    file.volume = 7;
    file.materialName = "resin";
    for (size_t i = 0; i < layers; ++i) {
        graph::svg_layer_t layer;
        // The area is set by hand and not computed from the points, so a change to the squares
        // needs a change here too.
        layer.area = 0.84f;
        layer.parts.push_back(part({svgxtest::square(0, 0, 5), svgxtest::square(0, 0, 2)}));
        file.layers.push_back(layer);
    }
    return file;
}

// Takes plain index triples and sums unsigned areas, so winding does not matter and an overlap
// counts twice. Leftover indices after the last full triple are ignored.
double triangleArea(const std::vector<graph::svg_point_t>& p, const std::vector<int32_t>& tris)
{
    double area = 0;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        const auto& a = p[size_t(tris[t])];
        const auto& b = p[size_t(tris[t + 1])];
        const auto& c = p[size_t(tris[t + 2])];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}

} // namespace

TEST(SvgModel, InitializeTakesTheFile)
{
    svg_file_t file = squareWithHole(10);
    std::vector<int> progress;
    g_progress = &progress;
    SvgModel model;
    model.initialize("/tmp/job.svgx", file, recordProgress, nullptr);
    g_progress = nullptr;

    EXPECT_TRUE(file.layers.empty()) << "the layers are moved out";
    EXPECT_EQ(model.getLayerCount(), 10u);
    EXPECT_EQ(model.getLowerLayer(), 0u);
    EXPECT_EQ(model.getUpperLayer(), 10u);
    EXPECT_EQ(model.getVagueLayer(), 1u);
    EXPECT_FLOAT_EQ(model.getLayerHeight(), 0.1f);
    // Area 10 x 0.84 = 8.4 cm^2 times a height of 0.1 mm, turned into 0.01 cm by the factor 0.1,
    // gives 0.084 cm^3.
    EXPECT_FLOAT_EQ(model.getMaterialConsume(), float(0.1 * double(0.1f) * double(10 * 0.84f)));
    EXPECT_FLOAT_EQ(model.volume(), 7.0f);
    EXPECT_EQ(model.materialName(), "resin");
    EXPECT_EQ(model.getName(), "/tmp/job.svgx");
    EXPECT_EQ(model.getFileName(), "/tmp/job.svgx");
    model.setName("job");
    EXPECT_EQ(model.getName(), "job");
    EXPECT_EQ(model.getFileName(), "/tmp/job.svgx");

    const zrmesh::AABB& box = model.getAABB();
    EXPECT_FLOAT_EQ(box.min.x, -5);
    EXPECT_FLOAT_EQ(box.max.y, 5);
    EXPECT_GT(box.min.z, box.max.z) << "no height range";

    // 60 + i * 40 / 10 after each layer.
    EXPECT_EQ(progress, (std::vector<int>{60, 64, 68, 72, 76, 80, 84, 88, 92, 96}));

    // The model is expected to hand its buildInLayer on as gradualLayer, attachTime as
    // attachExposure and baseTime as normalExposure.
    graph::TimeParam p;
    p.attachLayer = 2;
    p.gradualLayer = 3;
    p.attachExposure = 20;
    p.normalExposure = 5;
    p.mode = 1;
    EXPECT_FLOAT_EQ(model.getTimeConsume(graph::PrinterType(1)),
                    graph::TimeConsume::calcTimeConsume(10, graph::PrinterType(1), p));
    // The fixed number, 34.2962 + 40 + 30 + 40, also catches an error in calcTimeConsume, which
    // the comparison above would share.
    EXPECT_NEAR(model.getTimeConsume(graph::PrinterType(1)), 144.2962f, 1e-4);
}

// The tessellation covers the outline minus its hole: 100 - 16 mm^2.
TEST(SvgModel, TessellationLeavesTheHoleOpen)
{
    svg_file_t file = squareWithHole(3);
    SvgModel model;
    model.initialize("a.svgx", file, nullptr, nullptr);
    ASSERT_EQ(model.triangleLists().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(model.triangleLists()[i].size(), 1u);
        std::vector<int32_t> tris = model.triangleLists()[i][0];
        // The tessellation is kept as triangles, fans and strips; the last two are turned into
        // triples added to the copy, since the area sum reads triples only.
        zrmesh::GluPoly2Tri::convertIndex(tris, model.fanLists()[i][0], model.stripLists()[i][0]);
        EXPECT_NEAR(triangleArea(model.layers()[i].parts[0].points, tris), 84.0, 1e-3) << i;
    }

    model.clear();
    EXPECT_TRUE(model.layers().empty());
    EXPECT_TRUE(model.triangleLists().empty());
    // The box is worked out again from the emptied layers before it is checked.
    model.initAabb();
    EXPECT_FALSE(model.getAABB().isValid()) << "no points, no box";
}

TEST(SvgModel, EmptyFile)
{
    svg_file_t file;
    SvgModel model;
    model.initialize("empty.svgx", file, nullptr, nullptr);
    EXPECT_EQ(model.getLayerCount(), 0u);
    EXPECT_EQ(model.getUpperLayer(), 0u);
    EXPECT_FLOAT_EQ(model.getMaterialConsume(), 0.0f);
    EXPECT_FALSE(model.getAABB().isValid());
}
