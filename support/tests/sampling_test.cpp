#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AutoSupportFixtures.h"
#include "MSTree.h"
#include "TMesh.h"
#include "TestMeshes.h"
#include "support/IntPoint.h"

using fixtures::makeBox;
using fixtures::makeMesh;
using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {

SupportParam defaults(float space = 3.0f)
{
    SupportParam p;
    p.layerHeight = 0.1f;
    p.space = space;
    return p;
}

struct Working {
    explicit Working(std::shared_ptr<zrmesh::Mesh> m, const SupportParam& p = defaults())
        : mesh(std::move(m)), param(p), t(mesh->m_vertices, mesh->m_indices, mesh->m_normals, Matrix4::identity, 3, param)
    {
        t.buildTopology();
        t.findOverhang();
    }
    std::shared_ptr<zrmesh::Mesh> mesh;
    SupportParam param;
    TMesh t;
};

// Distance in XY from p to the outline of the square [lo, hi]^2.
float toOutline(const Vector3& p, float lo, float hi)
{
    return std::min(std::min(p.x - lo, hi - p.x), std::min(p.y - lo, hi - p.y));
}

} // namespace

TEST(SamplePaths, PointsRoundToNearestAndLayersToHalf)
{
    Working w(makeBox({0, 0, 1}, {1, 1, 2}));
    struct Case {
        Vector3 p;
        int64_t x;
        int32_t layer;
    } cases[] = {
        {{1.23456789f, 0, 0.149f}, 12346, 1},
        {{-1.23456f, 0, 0.151f}, -12346, 2},
        {{0.00006f, 0, 5.0f}, 1, 50},
    };
    for (const Case& c : cases) {
        SupportPath path = w.t.makePath(c.p, Vector3::negativeUnitZ);
        ASSERT_EQ(path.points.size(), 1u);
        EXPECT_EQ(path.points[0].point.X, c.x);
        EXPECT_EQ(path.points[0].layer, c.layer);
        EXPECT_EQ(path.id, 3);
        EXPECT_TRUE(path.hasTop);
        EXPECT_FALSE(path.hasBottom);
    }
}

TEST(SamplePolyline, OpenClosedAndShort)
{
    std::vector<Vector3> out;
    TMesh::samplePolyline({{0, 0, 0}, {4, 0, 1}, {10, 0, 1}}, 3.0f, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0].x, 5.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(out[0].z, 5.0f / 12.0f, 1e-4f);
    EXPECT_NEAR(out[1].x, 5.0f, 1e-4f);
    EXPECT_NEAR(out[2].x, 25.0f / 3.0f, 1e-4f);

    // A closed loop of length 12 starts at its first vertex.
    TMesh::samplePolyline({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {0, 0, 0}}, 3.0f, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], Vector3(0, 0, 0));
    EXPECT_EQ(out[1], Vector3(3, 0, 0));
    EXPECT_EQ(out[3], Vector3(0, 3, 0));

    // Shorter than half the spacing, vertical, or without spacing: nothing.
    TMesh::samplePolyline({{0, 0, 0}, {1.4f, 0, 0}}, 3.0f, out);
    EXPECT_TRUE(out.empty());
    TMesh::samplePolyline({{0, 0, 0}, {0, 0, 5}}, 3.0f, out);
    EXPECT_TRUE(out.empty());
    TMesh::samplePolyline({{0, 0, 0}, {10, 0, 0}}, 0.0f, out);
    EXPECT_TRUE(out.empty());
}

TEST(FaceRegions, SplitByVerticesInFaceOrder)
{
    // Two downward triangles touching at one vertex, and one apart.
    auto mesh = makeMesh({{0, 0, 5}, {0, 2, 5}, {2, 0, 5}, {2, 2, 5}, {4, 0, 5}, {10, 0, 5}, {10, 2, 5}, {12, 0, 5}},
                         {5, 6, 7, 0, 1, 2, 2, 3, 4});
    Working w(mesh);
    ASSERT_EQ(w.t.overhangFaces.size(), 3u);
    std::vector<FaceRegion> regions;
    w.t.splitFaceRegions(regions);
    EXPECT_EQ(regions, (std::vector<FaceRegion>{{0}, {1, 2}}));

    std::vector<HEdge> border;
    w.t.findBorderEdges({0}, border);
    ASSERT_EQ(border.size(), 3u);
    for (const HEdge& e : border) {
        const int k = w.t.vInnerIdx(e.start, e.face);
        EXPECT_EQ(w.t.corner(e.face, (k + 1) % 3), e.end);
        EXPECT_FALSE(e.flipped);
    }
    // Two faces sharing an edge have four border edges.
    Working square(makeBox({0, 0, 5}, {4, 4, 6}));
    square.t.findBorderEdges({0, 1}, border);
    EXPECT_EQ(border.size(), 4u);
}

TEST(FaceRegions, SlenderAndTinyRegionsAreDropped)
{
    struct Case {
        std::vector<Vector3> corners;
        bool dropped;
    } cases[] = {
        // 0.00005 mm^2.
        {{{0, 0, 5}, {0, 0.01f, 5}, {0.01f, 0, 5}}, true},
        // 0.0005 mm^2 over 1 mm: 2000 times longer than wide.
        {{{0, 0, 5}, {0, 0.001f, 5}, {1, 0, 5}}, true},
        // 0.0005 mm^2, but compact.
        {{{0, 0, 5}, {0, 0.0316f, 5}, {0.0316f, 0, 5}}, false},
    };
    for (const Case& c : cases) {
        Working w(makeMesh(c.corners, {0, 1, 2}));
        FaceRegion region{0};
        w.t.removeSlenderRegion(region);
        EXPECT_EQ(region.empty(), c.dropped);
    }
}

TEST(FaceRegions, ShelfFacesNearAConcaveWallCountAsSupported)
{
    // An L: a wall from x 0 to 2 up to z 20, a shelf sticking out to x 10
    // between z 10 and 11; the shelf's underside meets the wall's face
    // along a concave crease at x 2. The underside is cut in strips.
    std::vector<Vector3> v;
    std::vector<uint32_t> idx;
    auto quad = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
        const uint32_t n = uint32_t(v.size());
        v.insert(v.end(), {a, b, c, d});
        idx.insert(idx.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
    };
    // Underside strips (facing down), 0.5 mm wide from the crease, then a
    // large plate.
    quad({2, 0, 10}, {2, 4, 10}, {2.5f, 4, 10}, {2.5f, 0, 10});
    quad({2.5f, 0, 10}, {2.5f, 4, 10}, {10, 4, 10}, {10, 0, 10});
    // The wall face below the shelf, facing +x.
    quad({2, 0, 10}, {2, 0, 2}, {2, 4, 2}, {2, 4, 10});
    auto mesh = makeMesh(v, idx);
    // Share the crease vertices so that the faces are neighbours.
    Working w(mesh);
    // Faces 0, 1: strip; 2, 3: plate; 4, 5: wall.
    ASSERT_EQ(w.t.overhangFaces, (std::vector<uint32_t>{0, 1, 2, 3}));
    FaceRegion region{0, 1, 2, 3};
    w.t.removeSupportedFace(region);
    // Without shared vertices there is no crease: nothing is erased.
    EXPECT_EQ(region, (FaceRegion{0, 1, 2, 3}));

    // The same with welded vertices.
    std::vector<Vector3> welded;
    std::vector<uint32_t> map;
    for (const Vector3& p : v) {
        auto it = std::find(welded.begin(), welded.end(), p);
        map.push_back(uint32_t(it - welded.begin()));
        if (it == welded.end()) welded.push_back(p);
    }
    for (uint32_t& i : idx) i = map[i];
    Working joined(makeMesh(welded, idx));
    region = {0, 1, 2, 3};
    joined.t.removeSupportedFace(region);
    // The strip lies within space/4 (0.75 mm) of the crease; the plate's
    // faces exceed 2 mm^2 and stay.
    EXPECT_EQ(region, (FaceRegion{2, 3}));
}

TEST(ClusteringTree, CutsAndCentres)
{
    SampleGrid grid;
    auto add = [&](float x, float y) {
        SamplePtInfo s;
        s.pos = Vector3(x, y, 1);
        return grid.insert(GridCell{0, 0}, s);
    };
    const float cut = std::nextafter(0.2f, 1.0f);
    // 0.3 mm apart: one group, the first of two equally near the middle.
    {
        std::vector<int32_t> nodes{add(0, 0), add(0.3f, 0)};
        MSTree tree(nodes, grid);
        ASSERT_EQ(tree.uniqueEdges().size(), 1u);
        int32_t out = -1;
        EXPECT_TRUE(tree.minGroupCenter(cut, out));
        EXPECT_EQ(out, nodes[0]);
    }
    // 0.5 mm apart: cut, both groups of one, nothing returned.
    {
        std::vector<int32_t> nodes{add(5, 0), add(5.5f, 0)};
        MSTree tree(nodes, grid);
        int32_t out = -7;
        EXPECT_FALSE(tree.minGroupCenter(cut, out));
        EXPECT_EQ(out, -7);
    }
    // Arcs of five and three points, 1 mm apart: the middle of the short one.
    {
        std::vector<int32_t> nodes;
        for (int i = 0; i < 5; ++i) nodes.push_back(add(10 + 0.2f * i, 0));
        for (int i = 0; i < 3; ++i) nodes.push_back(add(10.8f + 1.0f + 0.2f * i, 0));
        MSTree tree(nodes, grid);
        EXPECT_EQ(tree.uniqueEdges().size(), 7u);
        int32_t out = -1;
        EXPECT_TRUE(tree.minGroupCenter(cut, out));
        EXPECT_EQ(out, nodes[6]);
    }
    // A node at the root's place stays out of the tree but counts in the
    // single group: its mean lies nearest the root.
    {
        std::vector<int32_t> nodes{add(20, 0), add(20, 0), add(20.1f, 0)};
        MSTree tree(nodes, grid);
        EXPECT_EQ(tree.uniqueEdges().size(), 1u);
        EXPECT_TRUE(tree.adjacentNodes(nodes[1]).empty());
        int32_t out = -1;
        EXPECT_TRUE(tree.minGroupCenter(cut, out));
        EXPECT_EQ(out, nodes[0]);
    }
}

TEST(FaceSampling, LatticeStrictlyInsideAndCentroidOfSmallFaces)
{
    // A downward square of two triangles: lattice points inside each,
    // none on the outline or the diagonal.
    Working w(makeBox({0, 0, 5}, {2, 2, 6}));
    SampleGrid grid;
    w.t.sampleFaceRegion({0, 1}, grid);
    size_t inner = 0;
    grid.forEachInCells(INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX, [&](int32_t i) {
        const Vector3& p = grid[i].pos;
        EXPECT_NEAR(p.z, 5.0f, 1e-5f);
        EXPECT_GE(toOutline(p, 0, 2), -1e-4f);
        if (toOutline(p, 0, 2) > 0.01f && std::fabs(p.x - p.y) > 0.01f) ++inner;
    });
    // 9 x 9 inner lattice points less the 9 on the diagonal.
    EXPECT_EQ(inner, 72u);

    Working small(makeMesh({{0.01f, 0.01f, 5}, {0.01f, 0.12f, 5}, {0.12f, 0.01f, 5}}, {0, 1, 2}));
    SampleGrid one;
    small.t.sampleFaceRegion({0}, one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].pos.x, 0.14f / 3.0f, 1e-5f);
}

TEST(PointSelection, FlatSquareSpacingAndClearance)
{
    // 10 x 10 mm underside at z 5, spacing 3, tip 0.6 mm.
    Working w(makeBox({0, 0, 5}, {10, 10, 6}), defaults(3.0f));
    std::vector<FaceRegion> regions;
    w.t.splitFaceRegions(regions);
    ASSERT_EQ(regions.size(), 1u);
    SampleGrid grid;
    w.t.sampleFaceRegion(regions[0], grid);
    std::vector<SupportPath> paths;
    std::vector<SamplePtInfo> unmoved;
    w.t.selectSamplePtDirectly(regions[0], grid, paths, &unmoved);
    EXPECT_TRUE(grid.empty());
    ASSERT_GE(paths.size(), 9u);
    ASSERT_EQ(paths.size(), unmoved.size());
    // The first point is the sample nearest the centre.
    EXPECT_NEAR(unmoved[0].pos.x, 5.0f, 0.21f);
    EXPECT_NEAR(unmoved[0].pos.y, 5.0f, 0.21f);
    for (size_t i = 0; i < unmoved.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_GE(TMesh::distInXYPlane(unmoved[i].pos, unmoved[j].pos), 3.0f) << i << " " << j;
    for (const SupportPath& path : paths) {
        const Vector3 p(float(unitsToMM(path.points[0].point.X)), float(unitsToMM(path.points[0].point.Y)), 5.0f);
        EXPECT_GE(toOutline(p, 0, 10), 0.45f - 0.0002f);
        EXPECT_EQ(path.points[0].layer, 50);
        EXPECT_EQ(path.normal, Vector3(0, 0, -1));
    }
    // Some points were chosen near the outline and moved to the clearance.
    bool moved = false;
    for (size_t i = 0; i < paths.size(); ++i)
        if (toOutline(unmoved[i].pos, 0, 10) < 0.45f) moved = true;
    EXPECT_TRUE(moved);
}

TEST(PointSelection, BorderMoveLandsOnTheClearanceAcrossFaces)
{
    Working w(makeBox({0, 0, 5}, {10, 10, 6}));
    std::vector<HEdge> edges;
    w.t.findBorderEdges({0, 1}, edges);
    const RegionBorder border(edges, w.t.vertices, 0.45f);
    struct Case {
        Vector3 from;
        Vector3 to;
    } cases[] = {
        // 0.2 mm from the edge y = 0: straight in.
        {{4, 0.2f, 5}, {4, 0.45f, 5}},
        // Exactly on the edge x = 10: along its right-hand normal.
        {{10, 6, 5}, {9.55f, 6, 5}},
        // Near a corner: both edges in two passes.
        {{0.1f, 0.3f, 5}, {0.45f, 0.45f, 5}},
        // Far enough: stays.
        {{5, 5, 5}, {5, 5, 5}},
    };
    for (const Case& c : cases) {
        SamplePtInfo s;
        s.pos = c.from;
        s.idx = 0;
        w.t.moveAwayFromBorder(s, border, 0.45f);
        EXPECT_NEAR(s.pos.x, c.to.x, 1e-4f) << c.from.x << "," << c.from.y;
        EXPECT_NEAR(s.pos.y, c.to.y, 1e-4f) << c.from.x << "," << c.from.y;
        EXPECT_NEAR(s.pos.z, c.to.z, 1e-4f);
        EXPECT_TRUE(s.idx == 0 || s.idx == 1);
    }
}

TEST(PointSelection, OverlappingShelvesGetAPointEach)
{
    // Two downward plates 5 mm apart in height, taken as one region.
    auto mesh = makeMesh({{0, 0, 5}, {0, 4, 5}, {4, 4, 5}, {4, 0, 5}, {0, 0, 10}, {0, 4, 10}, {4, 4, 10}, {4, 0, 10}},
                         {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    Working w(mesh);
    const std::vector<FaceRegion> regions{{0, 1, 2, 3}};
    std::vector<int32_t> chosen;
    SampleGrid grid;
    w.t.sampleFaceRegion(regions[0], grid);
    w.t.sampleDirectly(Vector3(2.1f, 2.1f, 0), chosen, grid);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_NEAR(grid[chosen[0]].pos.z, 5.0f, 1e-4f);
    EXPECT_NEAR(grid[chosen[1]].pos.z, 10.0f, 1e-4f);
}
