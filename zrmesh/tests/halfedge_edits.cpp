#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "zrmesh/HalfEdgeMesh.h"
#include "zrmesh/Mesh.h"

using namespace zrmesh;

namespace {

constexpr uint32_t none = HalfEdgeMesh::none;

uint32_t startOf(const HalfEdgeMesh& topo, uint32_t h)
{
    const auto& he = topo.halfEdges();
    return he[he[he[h].next].next].vertex;
}

// Every invariant later edits rely on: facet cycles of three, pairs that are
// mutual and run the other way, and outgoing lists holding exactly the live
// half-edges at their start.
::testing::AssertionResult consistent(const HalfEdgeMesh& topo)
{
    const auto& he = topo.halfEdges();
    size_t live = 0;
    for (uint32_t h = 0; h < he.size(); ++h) {
        if (he[h].vertex == none) {
            continue;
        }
        ++live;
        if (he[he[he[h].next].next].next != h || he[he[h].next].facet != he[h].facet) {
            return ::testing::AssertionFailure() << "broken facet cycle at " << h;
        }
        if (topo.facets()[he[h].facet] == none) {
            return ::testing::AssertionFailure() << "live half-edge " << h << " of a removed facet";
        }
        const uint32_t p = he[h].pair;
        if (p != none && (he[p].pair != h || he[p].vertex != startOf(topo, h))) {
            return ::testing::AssertionFailure() << "pair of " << h << " is not its opposite";
        }
        const auto& list = topo.outgoing(startOf(topo, h));
        if (std::count(list.begin(), list.end(), h) != 1) {
            return ::testing::AssertionFailure() << "half-edge " << h << " missing from its outgoing list";
        }
    }
    size_t listed = 0;
    for (uint32_t v = 0; v < topo.vertices().size(); ++v) {
        for (uint32_t h : topo.outgoing(v)) {
            if (he[h].vertex == none || startOf(topo, h) != v) {
                return ::testing::AssertionFailure() << "stale outgoing entry " << h << " at vertex " << v;
            }
            ++listed;
        }
    }
    if (listed != live) {
        return ::testing::AssertionFailure() << listed << " outgoing entries for " << live << " live half-edges";
    }
    return ::testing::AssertionSuccess();
}

Mesh meshOf(const HalfEdgeMesh& topo)
{
    Mesh mesh;
    mesh.m_vertices = topo.vertices();
    topo.getTriIndexs(mesh.m_indices);
    mesh.generateNormal();
    return mesh;
}

} // namespace

TEST(HalfEdgeEdits, RemoveFacetOpensTheSurface)
{
    auto cube = zrtest::makeCube(1.0f);
    HalfEdgeMesh topo(cube->m_vertices, cube->m_indices);
    // Face 3 is (5, 7, 6): any of its half-edges names it.
    EXPECT_EQ(topo.removeFacet(3 * 3 + 1), 3u);
    EXPECT_TRUE(consistent(topo));
    EXPECT_FALSE(topo.isClosedAndOriented());
    EXPECT_EQ(topo.facets()[3], none);

    std::vector<uint32_t> out;
    topo.getTriIndexs(out);
    ASSERT_EQ(out.size(), 33u);
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + 9, out.begin() + 12),
              (std::vector<uint32_t>{cube->m_indices[13], cube->m_indices[14], cube->m_indices[12]}));

    // The neighbours now end on the border: 5 -> 6 runs against the removed
    // 6 -> 5, while no border half-edge runs from 6 to 5.
    const uint32_t border = topo.getPairEdge(5, 6);
    ASSERT_NE(border, none);
    EXPECT_EQ(topo.halfEdges()[border].pair, none);
    EXPECT_EQ(topo.getPairEdge(6, 5), none);
    // Removing it again changes nothing.
    EXPECT_EQ(topo.removeFacet(9), none);
    EXPECT_EQ(topo.removeFacet(1000), none);
    EXPECT_TRUE(consistent(topo));
}

// Filling the hole of a removed face notch by notch closes the cube again;
// the added facets are part of the structure like every other one.
TEST(HalfEdgeEdits, AddFacetClosesHolesAndStaysEditable)
{
    auto cube = zrtest::makeCube(1.0f);
    HalfEdgeMesh topo(cube->m_vertices, cube->m_indices);
    // Faces 2 (4, 5, 6) and 3 (5, 7, 6) make the top square 4-5-7-6.
    topo.removeFacet(6);
    topo.removeFacet(9);
    ASSERT_TRUE(consistent(topo));

    // The border runs against the removed faces: 4 -> 6 -> 7 -> 5 -> 4.
    const uint32_t a = topo.getPairEdge(4, 6);
    const uint32_t b = topo.getPairEdge(6, 7);
    ASSERT_NE(a, none);
    ASSERT_NE(b, none);
    uint32_t k = 0;
    uint32_t m = 0;
    ASSERT_EQ(topo.addFacet(a, b, k, m), 0);
    EXPECT_EQ(k, 36u);
    EXPECT_EQ(m, 12u);
    EXPECT_TRUE(consistent(topo));
    EXPECT_FALSE(topo.isClosedAndOriented());

    // The new facet (4, 7, 6) leaves the border 4 -> 7 -> 5 -> 4.
    EXPECT_EQ(topo.halfEdges()[k].vertex, 7u);
    EXPECT_EQ(topo.getPairEdge(4, 7), k);
    uint32_t k2 = 0;
    uint32_t m2 = 0;
    ASSERT_EQ(topo.addFacet(k, topo.getPairEdge(7, 5), k2, m2), 0);
    EXPECT_TRUE(consistent(topo));
    // The last notch meets the remaining border edge 5 -> 4 and closes it.
    EXPECT_NE(topo.halfEdges()[k2].pair, none);
    EXPECT_TRUE(topo.isClosedAndOriented());

    Mesh rebuilt = meshOf(topo);
    EXPECT_EQ(rebuilt.faceCount(), 12u);
    EXPECT_NEAR(rebuilt.calcVolume(), 1.0f, 1e-6f);

    // An added facet can be removed again like any other.
    EXPECT_EQ(topo.removeFacet(k2 + 1), m2);
    EXPECT_TRUE(consistent(topo));
    EXPECT_FALSE(topo.isClosedAndOriented());
    EXPECT_EQ(topo.getPairEdge(4, 7), k);
}

TEST(HalfEdgeEdits, AddFacetRefusesWhatIsNoNotch)
{
    auto cube = zrtest::makeCube(1.0f);
    HalfEdgeMesh topo(cube->m_vertices, cube->m_indices);
    topo.removeFacet(6);
    const uint32_t a = topo.getPairEdge(4, 6);
    const uint32_t b = topo.getPairEdge(6, 5);
    const uint32_t c = topo.getPairEdge(5, 4);
    ASSERT_NE(c, none);
    uint32_t k = 123;
    uint32_t m = 456;
    struct Case {
        std::string name;
        uint32_t a, b;
    } cases[] = {
        {"not consecutive", b, a},
        {"same half-edge", a, a},
        {"paired half-edge", 0, b},
        {"out of range", a, 999},
    };
    for (const auto& c2 : cases) {
        EXPECT_EQ(topo.addFacet(c2.a, c2.b, k, m), -1) << c2.name;
    }
    EXPECT_EQ(k, 123u);
    EXPECT_EQ(topo.halfEdges().size(), 36u);
    EXPECT_EQ(topo.facets().size(), 12u);
    EXPECT_TRUE(consistent(topo));
    // A removed half-edge is no border.
    topo.removeFacet(0);
    EXPECT_EQ(topo.addFacet(0, 1, k, m), -1);
}

TEST(HalfEdgeEdits, ShrinkDropsUnusedVerticesOnly)
{
    // Two triangles sharing the edge 1-2, and a third on edge 1-4:
    // vertex 3 is used by face 1 only.
    std::vector<Vector3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 1, 0}, {1, 1, 0}};
    std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3, 1, 4, 2};
    HalfEdgeMesh topo(vertices, indices);
    EXPECT_EQ(topo.removeFacet(3), 1u);

    std::vector<Vector3> shrunk;
    topo.shrinkVertexs(shrunk);
    ASSERT_EQ(shrunk.size(), 4u);
    EXPECT_EQ(shrunk[3], vertices[4]);
    EXPECT_EQ(&topo.vertices(), &shrunk);
    EXPECT_TRUE(consistent(topo));

    std::vector<uint32_t> out;
    topo.getTriIndexs(out);
    EXPECT_EQ(out, (std::vector<uint32_t>{1, 2, 0, 3, 2, 1}));
    zrtest::expectNear(topo.getFacetRawNormal(topo.facets()[2]), Vector3(0, 0, 1));
}

// A vertex that only an added facet still uses must survive the shrink.
TEST(HalfEdgeEdits, ShrinkKeepsVerticesOfAddedFacets)
{
    std::vector<Vector3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::vector<uint32_t> indices = {0, 1, 2, 1, 3, 2};
    HalfEdgeMesh topo(vertices, indices);
    uint32_t k = 0;
    uint32_t m = 0;
    // Notch at vertex 1 between the borders 0 -> 1 and 1 -> 3: facet (0, 3, 1).
    ASSERT_EQ(topo.addFacet(0, 3, k, m), 0);
    topo.removeFacet(0);
    topo.removeFacet(3);
    ASSERT_TRUE(consistent(topo));

    std::vector<Vector3> shrunk = {Vector3(9, 9, 9)};
    topo.shrinkVertexs(shrunk);
    // Appended after what the vector held: 0, 1 and 3 become 1, 2 and 3.
    ASSERT_EQ(shrunk.size(), 4u);
    EXPECT_EQ(shrunk[1], vertices[0]);
    EXPECT_EQ(shrunk[2], vertices[1]);
    EXPECT_EQ(shrunk[3], vertices[3]);
    std::vector<uint32_t> out;
    topo.getTriIndexs(out);
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_TRUE(consistent(topo));
}
