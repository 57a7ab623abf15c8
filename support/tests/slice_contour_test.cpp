#include <gtest/gtest.h>

#include <zrmesh/SlcData.h>

#include "SliceFixtures.h"
#include "support/SlcSlicer.h"
#include "support/Slicer.h"

using fixtures::areaMM2;
using fixtures::makeBox;
using fixtures::translation;
using fixtures::triMesh;
using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {

// n layers of thickness t from z 0; layer k is a closed square of side
// k + 1 mm with its first point repeated at the end.
std::shared_ptr<zrmesh::slc_data_t> stack(size_t n, float t = 0.1f)
{
    auto slc = std::make_shared<zrmesh::slc_data_t>();
    slc->firstZ = 0.0f;
    slc->layerThickness = t;
    for (size_t k = 0; k < n; ++k) {
        const float s = static_cast<float>(k + 1);
        slc->layers.push_back({{{0, 0}, {s, 0}, {s, s}, {0, s}, {0, 0}}});
    }
    return slc;
}

SlcInfo placed(std::shared_ptr<zrmesh::slc_data_t> slc, const Matrix4& m = Matrix4::identity)
{
    SlcInfo info;
    info.slc = std::move(slc);
    info.matrix = m;
    return info;
}

// The side of the square a layer entry holds, 0 for none.
double side(const ModelPaths& entry) { return entry.paths.empty() ? 0.0 : std::sqrt(areaMM2(entry.paths)); }

} // namespace

TEST(SliceContour, LayersPickTheContourLayerUnderTheirMiddle)
{
    SliceData out;
    SlcSlicer(250, 50).doSlice(placed(stack(10)), 0.0f, 0.1f, out);
    ASSERT_EQ(out.layers.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(out.layers[i].models.size(), 1u);
        EXPECT_EQ(out.layers[i].models[0].id, 0);
        ASSERT_EQ(out.layers[i].models[0].paths.size(), 1u);
        // The closing point is left out.
        EXPECT_EQ(out.layers[i].models[0].paths[0].size(), 4u);
        EXPECT_NEAR(side(out.layers[i].models[0]), i + 1.0, 1e-6) << i;
    }
    // Twice as thick slice layers take every other contour layer.
    SliceData coarse;
    SlcSlicer(250, 50).doSlice(placed(stack(10)), 0.0f, 0.2f, coarse);
    ASSERT_EQ(coarse.layers.size(), 5u);
    EXPECT_NEAR(side(coarse.layers[1].models[0]), 4.0, 1e-6);
}

TEST(SliceContour, MirroredHeightMapsLayerZeroToTheLastContourLayer)
{
    Matrix4 flip = translation(5, 0, 1);
    flip[2][2] = -1.0f;
    SliceData out;
    SlcSlicer(250, 50).doSlice(placed(stack(10), flip), 0.0f, 0.1f, out);
    ASSERT_EQ(out.layers.size(), 10u);
    EXPECT_NEAR(side(out.layers[0].models[0]), 10.0, 1e-6);
    EXPECT_NEAR(side(out.layers[9].models[0]), 1.0, 1e-6);
    // Placed in the plane by the matrix.
    const Path& ring = out.layers[0].models[0].paths[0];
    EXPECT_EQ(Polygon::aabb(ring).min, ClipperLib::IntPoint(50000, 0));
}

TEST(SliceContour, HigherContourModelGrowsTheLayersBehindTheMeshes)
{
    std::vector<TriMesh> meshes{triMesh(makeBox(Vector3(0, 0, 0), Vector3(1, 1, 1)), Matrix4::identity, 0)};
    SliceData out;
    Slicer(250, 50).doSlice(meshes, {placed(stack(20))}, 0.0f, 0.1f, out);
    ASSERT_EQ(out.layers.size(), 20u);
    for (size_t i = 0; i < out.layers.size(); ++i) {
        const LayerData& layer = out.layers[i];
        ASSERT_EQ(layer.models.size(), 2u) << i;
        EXPECT_EQ(layer.models[0].id, 0);
        EXPECT_EQ(layer.models[1].id, 1);
        EXPECT_EQ(layer.models[0].paths.empty(), i >= 10) << i;
        EXPECT_NEAR(side(layer.models[1]), i + 1.0, 1e-6) << i;
    }
}

TEST(SliceContour, ProgressGivesTheMeshesNineTenths)
{
    std::vector<int> seen;
    Slicer slicer(250, 50);
    slicer.setProgressCallback(fixtures::recordProgress, &seen, 0, 100);
    SliceData out;
    slicer.doSlice({triMesh(makeBox(Vector3(0, 0, 0), Vector3(1, 1, 1)))}, {placed(stack(5))}, 0.0f, 0.1f, out);
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen[0], 9);
    EXPECT_EQ(seen[9], 90);
    EXPECT_EQ(seen[10], 100);
    // Contour models only: each reports its share of the whole range.
    seen.clear();
    slicer.doSlice({}, {placed(stack(5)), placed(stack(3))}, 0.0f, 0.1f, out = SliceData());
    EXPECT_EQ(seen, (std::vector<int>{50, 100}));
}

TEST(SliceContour, DamagedContourDataGivesEmptyEntries)
{
    // No data, a layer thickness of 0, a flattening matrix and an empty
    // contour: every model still has its entry, without outlines.
    auto flat = stack(4, 0.0f);
    auto holey = stack(3);
    holey->layers[1].push_back({});
    Matrix4 squash;
    squash[2][2] = 0.0f;
    squash[2][3] = 0.5f;
    SliceData out;
    Slicer(250, 50).doSlice({}, {placed(nullptr, translation(0, 0, 0.5f)), placed(flat, translation(0, 0, 0.3f)),
                                 placed(stack(4), squash), placed(holey)},
                            0.0f, 0.1f, out);
    ASSERT_EQ(out.layers.size(), 5u);
    for (const LayerData& layer : out.layers) {
        ASSERT_EQ(layer.models.size(), 4u);
        EXPECT_TRUE(layer.models[0].paths.empty());
        EXPECT_TRUE(layer.models[1].paths.empty());
        EXPECT_TRUE(layer.models[2].paths.empty());
    }
    EXPECT_EQ(out.layers[1].models[3].paths.size(), 1u);
}
