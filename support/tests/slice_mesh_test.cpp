/*
 * Tests the way from triangle meshes to layer outlines. triMesh applies a matrix, rounds the
 * vertices to integer units and links facets across shared edges; StlSlicer then cuts the facets
 * at the middle height of each layer and joins the segments into closed paths, with one model
 * entry per mesh in each layer. doSlice handles a whole stack, and its result is compared with
 * sliceLayer, which cuts at one given height. The links are compared with a plain reference built
 * here, including the order of the slots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include <zrmesh/Simple3DObject.h>

#include "SliceFixtures.h"
#include "support/StlSlicer.h"

using ClipperLib::IntPoint;
using fixtures::areaMM2;
using fixtures::makeBox;
using fixtures::translation;
using fixtures::triMesh;
using zrmesh::Matrix4;
using zrmesh::Vector3;
using namespace support;

namespace {

std::shared_ptr<zrmesh::Mesh> cube10() { return makeBox(Vector3(0, 0, 0), Vector3(10, 10, 10)); }

SliceData slice(const std::vector<TriMesh>& meshes, float z0, float step)
{
    SliceData out;
    StlSlicer(250, 50).doSlice(meshes, z0, step, out);
    return out;
}

// The neighbour slots as the plain edge map fills them: facets in order,
// edges 2->0, 0->1, 1->2, an edge pairing with the earliest waiting opposite
// edge of another facet.
std::vector<std::vector<int32_t>> referenceNeighbours(const zrmesh::Mesh& mesh)
{
    const size_t n = mesh.m_indices.size() / 3;
    std::vector<std::vector<int32_t>> slots(n);
    // The keys are directed edges. Equal keys in a multimap keep their insertion order, so the
    // first hit is the edge that has waited longest.
    std::multimap<std::pair<uint32_t, uint32_t>, size_t> waiting;
    for (size_t f = 0; f < n; ++f) {
        const uint32_t* v = &mesh.m_indices[3 * f];
        const std::pair<uint32_t, uint32_t> edges[3] = {{v[2], v[0]}, {v[0], v[1]}, {v[1], v[2]}};
        for (const auto& e : edges) {
            auto range = waiting.equal_range({e.second, e.first});
            auto hit = range.first;
            while (hit != range.second && hit->second == f) ++hit;
            // A facet may not pair with itself. Facet (1, 1, 5) of the fan below has both 5->1 and
            // 1->5; the skip above leaves 1->5 waiting, and the later facet (5, 1, 2) takes it.
            if (hit == range.second) {
                waiting.emplace(e, f);
                continue;
            }
            // Both facets get the link at once, so slots fill in the order in which pairs are
            // found, which need not be the order of a facet's own edges.
            slots[f].push_back(static_cast<int32_t>(hit->second));
            slots[hit->second].push_back(static_cast<int32_t>(f));
            // A paired edge is used up and its newer partner is not stored, so a third facet on
            // that edge has to wait for another opposite one. In the fan, facet 1 takes 0->1 from
            // facet 0, and facet 2 waits until the duplicate, facet 4, arrives.
            waiting.erase(hit);
        }
    }
    return slots;
}

} // namespace

TEST(SliceMesh, CubeGivesOneCounterClockwiseSquarePerLayer)
{
    std::vector<TriMesh> meshes{triMesh(cube10(), Matrix4::identity, 7)};
    SliceData out = slice(meshes, 0.0f, 0.1f);
    ASSERT_EQ(out.layers.size(), 100u);
    StlSlicer slicer(250, 50);
    for (size_t i = 0; i < out.layers.size(); ++i) {
        const LayerData& layer = out.layers[i];
        ASSERT_EQ(layer.models.size(), 1u);
        EXPECT_EQ(layer.models[0].id, 7);
        ASSERT_EQ(layer.models[0].paths.size(), 1u) << "layer " << i;
        const Path& ring = layer.models[0].paths[0];
        EXPECT_EQ(ring.size(), 4u);
        // A 10 mm side is 1e5 units, so the area is 1e10, and its positive sign means
        // counter-clockwise.
        EXPECT_NEAR(ClipperLib::Area(ring), 1e10, 1.0);
        // Layer i is the cut at 500 + 1000 i units.
        LayerData single;
        slicer.sliceLayer(meshes, static_cast<int>(500 + 1000 * i), single);
        EXPECT_EQ(single.models[0].paths, layer.models[0].paths) << "layer " << i;
    }
    // Sorting makes the check independent of the corner the ring starts at. The operator is named
    // in full because IntPoint belongs to ClipperLib, so argument-dependent lookup inside
    // std::sort would not find the one in support.
    Path corners = out.layers[42].models[0].paths[0];
    std::sort(corners.begin(), corners.end(),
              [](const IntPoint& a, const IntPoint& b) { return support::operator<(a, b); });
    EXPECT_EQ(corners, (Path{{0, 0}, {0, 100000}, {100000, 0}, {100000, 100000}}));
}

TEST(SliceMesh, PlaneThroughTheTopFaceCutsOnlyTheSides)
{
    TriMesh mesh = triMesh(cube10());
    StlSlicer::Segment segment;
    // Facets 2 and 3 are the top face: all their vertices count as above.
    EXPECT_FALSE(StlSlicer::instrectFace(mesh, 2, 100000, segment));
    EXPECT_FALSE(StlSlicer::instrectFace(mesh, 3, 100000, segment));
    // The bottom face lies below the plane.
    EXPECT_FALSE(StlSlicer::instrectFace(mesh, 0, 100000, segment));
    // Facet 4 lies in the side wall y = 0. Its bottom vertices are below the plane and its top
    // ones count as above, so it is cut exactly at the top edge.
    ASSERT_TRUE(StlSlicer::instrectFace(mesh, 4, 100000, segment));
    EXPECT_EQ(segment.facet, 4);
    EXPECT_EQ(segment.start.Y, 0);
    EXPECT_EQ(segment.end.Y, 0);

    LayerData layer;
    StlSlicer(250, 50).sliceLayer({mesh}, 100000, layer);
    ASSERT_EQ(layer.models[0].paths.size(), 1u);
    // Counting vertices on the plane as above gives one full square here: the side walls are cut,
    // and the top face adds no segments of its own.
    EXPECT_NEAR(areaMM2(layer.models[0].paths), 100.0, 1e-6);
    // Just above the top nothing is cut.
    StlSlicer(250, 50).sliceLayer({mesh}, 100001, layer = LayerData());
    // The model still has its entry, just without paths.
    EXPECT_TRUE(layer.models[0].paths.empty());
}

TEST(SliceMesh, PlacementAndEveryModelHasAnEntryInEveryLayer)
{
    // One cube lifted by 5 mm and scaled to half width, one on the platform.
    Matrix4 lifted = translation(20, 0, 5);
    // This scales x before the shift: 0 to 10 mm becomes 0 to 5 and lands on 20 to 25 mm.
    lifted[0][0] = 0.5f;
    std::vector<TriMesh> meshes{triMesh(cube10(), Matrix4::identity, 0), triMesh(cube10(), lifted, 1)};
    EXPECT_EQ(meshes[1].min.x, 200000);
    EXPECT_EQ(meshes[1].max.x, 250000);
    EXPECT_EQ(meshes[1].min.z, 50000);
    EXPECT_EQ(meshes[1].max.z, 150000);

    SliceData out = slice(meshes, 0.0f, 0.5f);
    // The lifted cube ends at 15 mm, which makes 30 layers of 0.5 mm; above 10 mm the entries of
    // the other cube go on without paths.
    ASSERT_EQ(out.layers.size(), 30u);
    for (size_t i = 0; i < out.layers.size(); ++i) {
        const LayerData& layer = out.layers[i];
        ASSERT_EQ(layer.models.size(), 2u);
        EXPECT_EQ(layer.models[0].id, 0);
        EXPECT_EQ(layer.models[1].id, 1);
        // Layer 9 is cut at 4.75 mm and layer 10 at 5.25 mm. No cut falls on 5, 10 or 15 mm, so
        // the strict comparisons below meet no ties.
        const double z = (i + 0.5) * 0.5;
        EXPECT_EQ(layer.models[0].paths.size(), z < 10 ? 1u : 0u) << i;
        EXPECT_EQ(layer.models[1].paths.size(), z > 5 && z < 15 ? 1u : 0u) << i;
        if (!layer.models[1].paths.empty()) {
            EXPECT_NEAR(areaMM2(layer.models[1].paths), 50.0, 1e-6);
        }
    }
    // A bottom above z0 starts the layers higher: 10 mm from 2 mm is 8 layers.
    EXPECT_EQ(slice({meshes[0]}, 2.0f, 1.0f).layers.size(), 8u);
}

TEST(SliceMesh, MirroredMeshKeepsItsOutlinesCounterClockwise)
{
    // Mirroring x turns the winding inside out; the union keeps outer
    // boundaries positive.
    Matrix4 mirror;
    mirror[0][0] = -1.0f;
    SliceData out = slice({triMesh(cube10(), mirror)}, 0.0f, 1.0f);
    ASSERT_EQ(out.layers.size(), 10u);
    for (const LayerData& layer : out.layers) {
        ASSERT_EQ(layer.models[0].paths.size(), 1u);
        EXPECT_GT(ClipperLib::Area(layer.models[0].paths[0]), 0.0);
    }
}

TEST(SliceMesh, SweepMatchesTestingEveryFacet)
{
    // Vertices exactly on planes, a torus with holes in its layers, a sphere
    // with tiny facets and an open terrain.
    std::vector<TriMesh> meshes{
        triMesh(makeBox(Vector3(0, 0, 0.05f), Vector3(3, 3, 2.05f)), Matrix4::identity, 0),
        triMesh(zrmesh::Simple3DObject::makeTorus(6, 2, 24, 48), translation(10, 10, 2.5f), 1),
        triMesh(zrmesh::Simple3DObject::makeSphere(3, 40, 30), translation(-8, 4, 3.01f), 2),
        triMesh(fixtures::makeTerrain(12, 0.5f, [](float x, float y) { return 1.0f + 0.3f * std::sin(x + y); }),
                translation(-20, -20, 0), 3)};
    StlSlicer slicer(250, 50);
    SliceData out = slice(meshes, 0.0f, 0.1f);
    // The sphere reaches highest, to about 3.01 + 3 = 6.01 mm.
    ASSERT_EQ(out.layers.size(), 60u);
    size_t withHoles = 0;
    for (size_t i = 0; i < out.layers.size(); ++i) {
        LayerData single;
        // The path lists are compared whole, so path order and start points have to agree too, not
        // just the shapes.
        slicer.sliceLayer(meshes, static_cast<int>(500 + 1000 * i), single);
        ASSERT_EQ(single.models.size(), 4u);
        for (size_t j = 0; j < 4; ++j)
            EXPECT_EQ(single.models[j].paths, out.layers[i].models[j].paths) << i << " " << j;
        // Two paths in a torus layer are the outer boundary and the hole. The count below proves
        // that such layers took part in the comparison.
        if (out.layers[i].models[1].paths.size() == 2) ++withHoles;
    }
    EXPECT_GT(withHoles, 10u);
    // The box's bottom vertices sit on plane 0 and count as above it.
    EXPECT_TRUE(out.layers[0].models[0].paths.empty());
    // Layer 20 is cut at 500 + 1000 * 20 = 20500 units, exactly the box's top at 2.05 mm. The top
    // counts as above and the bottom lies below, so the sides are still cut.
    EXPECT_EQ(out.layers[20].models[0].paths.size(), 1u);
}

TEST(SliceMesh, ProgressRunsOverTheRangeInLayerOrder)
{
    std::vector<int> seen;
    StlSlicer slicer(250, 50);
    slicer.setProgressCallback(fixtures::recordProgress, &seen, 10, 30);
    SliceData out;
    slicer.doSlice({triMesh(cube10())}, 0.0f, 1.0f, out);
    // Ten layers share the range from 10 to 30, so each finished layer adds 2: the first report is
    // 12 and the last reaches 30.
    EXPECT_EQ(seen, (std::vector<int>{12, 14, 16, 18, 20, 22, 24, 26, 28, 30}));
}

TEST(TriMeshBuild, VerticesRoundHalfAwayFromZeroUnderTheMatrix)
{
    auto mesh = fixtures::makeMesh({{-1.23456f, 2.5f, 0.5f}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    Matrix4 m = translation(0, 0, 1);
    m[3][3] = 2.0f; // the divide by w applies
    TriMesh t = triMesh(mesh, m, 3);
    ASSERT_EQ(t.vertices.size(), 3u);
    // x is -1.23456 / 2 * 10000 = -6172.8, which rounds to -6173 where truncation would give
    // -6172. z is (0.5 + 1) / 2 = 0.75 mm, or 7500 units.
    EXPECT_EQ(t.vertices[0], Point3i(-6173, 12500, 7500));
    EXPECT_EQ(t.min, Point3i(-6173, 0, 5000));
    EXPECT_EQ(t.max, Point3i(5000, 12500, 7500));
    EXPECT_EQ(t.id, 3);
    ASSERT_EQ(t.facets.size(), 1u);
    EXPECT_EQ(t.facets[0].neighbours[0], TriFacet::kNoNeighbour);
}

TEST(TriMeshBuild, NeighboursFollowTheEdgeVisitingOrder)
{
    using fixtures::makeMesh;
    // Three facets on one edge, a facet wound the wrong way, a duplicate
    // facet and a degenerate one.
    auto fan = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {2, 2, 2}},
                        {0, 1, 2, 1, 0, 3, 1, 0, 4, 0, 2, 5, 0, 1, 2, 1, 1, 5, 5, 1, 2});
    auto flipped = fixtures::withoutFace(*makeBox(Vector3(0, 0, 0), Vector3(1, 1, 1)), 0);
    // Indices 3 to 5 are facet 1. Swapping two of them reverses its winding, so its edges run the
    // same way as those of the facets beside it and find no opposite edge there.
    std::swap(flipped->m_indices[4], flipped->m_indices[5]);
    // A crowded hub: 40 fan triangles round vertex 0, some twice, some
    // flipped.
    std::vector<Vector3> ring{{0, 0, 0}};
    std::vector<uint32_t> spokes;
    for (uint32_t k = 0; k < 40; ++k) {
        ring.emplace_back(std::cos(k * 0.157f), std::sin(k * 0.157f), 0.0f);
        // The last triangle wraps round to ring vertex 1. With 6 doubled and 8 flipped triangles,
        // 54 facets meet at vertex 0.
        const uint32_t a = 1 + k, b = 1 + (k + 1) % 40;
        spokes.insert(spokes.end(), {0, a, b});
        if (k % 7 == 0) spokes.insert(spokes.end(), {0, a, b});
        if (k % 5 == 0) spokes.insert(spokes.end(), {0, b, a});
    }
    auto hub = makeMesh(ring, spokes);
    for (auto mesh : {fan, flipped, hub, cube10(), zrmesh::Simple3DObject::makeTorus(3, 1, 12, 16),
                      zrmesh::Simple3DObject::makeSphere(2, 16, 8)}) {
        TriMesh t = triMesh(mesh);
        auto expected = referenceNeighbours(*mesh);
        ASSERT_EQ(t.facets.size(), expected.size());
        for (size_t f = 0; f < expected.size(); ++f) {
            // Empty slots are left out, and the rest has to match in slot order.
            std::vector<int32_t> got;
            for (int32_t n : t.facets[f].neighbours)
                if (n != TriFacet::kNoNeighbour) got.push_back(n);
            EXPECT_EQ(got, expected[f]) << "facet " << f;
        }
    }
    // A closed mesh links every facet three times.
    for (const TriFacet& f : triMesh(cube10()).facets)
        for (int32_t n : f.neighbours) EXPECT_NE(n, TriFacet::kNoNeighbour);
}

TEST(TriMeshBuild, FacetsNamingMissingVerticesAreNeverCut)
{
    auto mesh = cube10();
    // Index 13 is the second corner of facet 4, as 13 / 3 is 4 with remainder 1.
    mesh->m_indices[13] = 99;
    TriMesh t = triMesh(mesh);
    EXPECT_FALSE(t.isValidFacet(t.facets[4]));
    for (int32_t n : t.facets[4].neighbours) EXPECT_EQ(n, TriFacet::kNoNeighbour);
    StlSlicer::Segment segment;
    EXPECT_FALSE(StlSlicer::instrectFace(t, 4, 5000, segment));
    SliceData out = slice({t}, 0.0f, 1.0f);
    // The layer count holds although a facet is lost; the outlines themselves are not checked
    // here.
    EXPECT_EQ(out.layers.size(), 10u);
}
