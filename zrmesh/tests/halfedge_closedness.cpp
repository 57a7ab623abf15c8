/*
 * Checks the connectivity that HalfEdgeMesh derives from a vertex and an index array. A table of
 * small solids, some deliberately damaged, pins the closedness verdict, and a separate test covers
 * the edge shared by two cubes. The structure tests then fix the numbering other code can index
 * by: half-edge 3f + k belongs to facet f. The last test covers empty input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "topo_fixtures.h"
#include "zrmesh/HalfEdgeMesh.h"

using namespace zrmesh;

namespace {

// The expected verdict covers orientation too, so a mesh without holes can still have closed =
// false.
struct ClosednessCase {
    std::string name;
    std::shared_ptr<Mesh> mesh;
    bool closed;
};

// Here face counts triangles, not sides of the cube, and is not range-checked; face 5 is indices
// 15 to 17. Swapping two corners reverses the winding. The flip has to come before the erase,
// after which f no longer points at this face.
std::shared_ptr<Mesh> cubeWithFace(int face, bool flip, bool drop)
{
    auto cube = zrtest::makeCube(1.0f);
    uint32_t* f = &cube->m_indices[3 * face];
    if (flip) {
        std::swap(f[1], f[2]);
    }
    if (drop) {
        cube->m_indices.erase(cube->m_indices.begin() + 3 * face, cube->m_indices.begin() + 3 * face + 3);
    }
    return cube;
}

std::vector<ClosednessCase> closednessCases()
{
    using zrtest::makeBox;
    const Vector3 unit(1, 1, 1);
    auto badIndex = zrtest::makeCube(1.0f);
    // Index 4 is the second corner of face 1.
    badIndex->m_indices[4] = 99;
    auto repeatedCorner = zrtest::makeCube(1.0f);
    // The added face has the directed edges 0 to 0, 0 to 1 and 1 to 0, the first of which starts
    // and ends on one vertex.
    repeatedCorner->m_indices.insert(repeatedCorner->m_indices.end(), {0, 0, 1});
    // The inside-out cube passes because turning every face keeps neighbours consistent; the
    // verdict says nothing about which side is outside. Cubes touching at a corner share no edge
    // and pass as well.
    return {
        {"closed cube", zrtest::makeCube(10.0f), true},
        {"cube with a flipped face", cubeWithFace(5, true, false), false},
        {"cube with a face removed", cubeWithFace(5, false, true), false},
        {"inside-out cube", zrtest::makeCube(1.0f, Vector3(), true), true},
        {"two cubes sharing a corner", zrtest::weld({makeBox(Vector3(), unit), makeBox(unit, unit)}), true},
        {"two cubes sharing an edge",
         zrtest::weld({makeBox(Vector3(), unit), makeBox(Vector3(1, 1, 0), unit)}), false},
        {"two cubes sharing a face",
         zrtest::weld({makeBox(Vector3(), unit), makeBox(Vector3(1, 0, 0), unit)}), false},
        {"finely split cube, welded", zrtest::weld({zrtest::makeFineCube(6, 3.0f, Vector3(1, 2, 3))}), true},
        {"quad soup of a cube (seams not shared)", zrtest::makeFineCube(2, 1.0f, Vector3()), false},
        {"face naming a missing vertex", badIndex, false},
        {"cube plus a face with a repeated corner", repeatedCorner, false},
    };
}

} // namespace

TEST(HalfEdgeClosedness, Table)
{
    for (const auto& c : closednessCases()) {
        HalfEdgeMesh topo(c.mesh->m_vertices, c.mesh->m_indices);
        EXPECT_EQ(topo.isClosedAndOriented(), c.closed) << c.name;
    }
}

// Sharing an edge, every half-edge finds a pair; only the duplicate
// outgoing half-edges at the shared edge's ends give it away.
TEST(HalfEdgeClosedness, SharedEdgeIsCaughtByOutgoingDuplicates)
{
    // The boxes meet along the line from (1, 1, 0) to (1, 1, 1). Four faces use that edge, two in
    // each direction, so an opposite exists for each half-edge.
    const Vector3 unit(1, 1, 1);
    auto mesh = zrtest::weld({zrtest::makeBox(Vector3(), unit), zrtest::makeBox(Vector3(1, 1, 0), unit)});
    HalfEdgeMesh topo(mesh->m_vertices, mesh->m_indices);
    for (const auto& he : topo.halfEdges()) {
        EXPECT_NE(he.pair, HalfEdgeMesh::none);
    }
    EXPECT_FALSE(topo.isClosedAndOriented());
}

// A half-edge stores the vertex it ends at, so k = 2 ends at corner (2 + 1) % 3 = 0 of its face,
// and its start is read from its pair. Indexing with he.pair unchecked relies on the cube being
// closed.
TEST(HalfEdgeStructure, BuiltFromFaces)
{
    auto cube = zrtest::makeCube(2.0f);
    HalfEdgeMesh topo(cube->m_vertices, cube->m_indices);
    ASSERT_EQ(topo.halfEdges().size(), 36u);
    ASSERT_EQ(topo.facets().size(), 12u);

    for (uint32_t f = 0; f < 12; ++f) {
        EXPECT_EQ(topo.facets()[f], 3 * f);
        for (uint32_t k = 0; k < 3; ++k) {
            const auto& he = topo.halfEdges()[3 * f + k];
            EXPECT_EQ(he.vertex, cube->m_indices[3 * f + (k + 1) % 3]);
            EXPECT_EQ(he.facet, f);
            EXPECT_EQ(he.next, 3 * f + (k + 1) % 3);
            // Pairs run the other way.
            const auto& pair = topo.halfEdges()[he.pair];
            EXPECT_EQ(pair.pair, 3 * f + k);
            EXPECT_EQ(pair.vertex, cube->m_indices[3 * f + k]);
        }
    }
    // Each vertex of a cube starts as many half-edges as it has faces.
    size_t outgoing = 0;
    for (uint32_t v = 0; v < 8; ++v) {
        outgoing += topo.outgoing(v).size();
    }
    // Each half-edge leaves one vertex, so the lists together must hold all 12 x 3 of them.
    EXPECT_EQ(outgoing, 36u);
}

TEST(HalfEdgeStructure, TriIndexsRotateByOneCornerAndRawNormalIsTwiceTheArea)
{
    auto cube = zrtest::makeCube(2.0f);
    HalfEdgeMesh topo(cube->m_vertices, cube->m_indices);
    // The entry already present shows that the call appends: 36 indices make 37 entries, and face
    // f starts at 1 + 3f. A face (a, b, c) comes out as (b, c, a), which keeps its winding.
    std::vector<uint32_t> out = {7};
    topo.getTriIndexs(out);
    ASSERT_EQ(out.size(), 1 + cube->m_indices.size());
    for (size_t f = 0; f < 12; ++f) {
        EXPECT_EQ(out[1 + 3 * f], cube->m_indices[3 * f + 1]);
        EXPECT_EQ(out[1 + 3 * f + 1], cube->m_indices[3 * f + 2]);
        EXPECT_EQ(out[1 + 3 * f + 2], cube->m_indices[3 * f]);

        const Vector3 raw = topo.getFacetRawNormal(topo.facets()[f]);
        EXPECT_FLOAT_EQ(raw.length(), 4.0f); // half of a 2 x 2 square, doubled
        zrtest::expectNear(raw.normalisedCopy(), cube->m_normals[f]);
    }
}

// No edges means nothing contradicts closedness, so the verdict is true, unlike the zrtest helper
// of the same name in boolean_meshes.h, which returns false for a mesh without edges. Callers that
// need a solid must test for emptiness themselves.
TEST(HalfEdgeStructure, EmptyMesh)
{
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;
    HalfEdgeMesh topo(vertices, indices);
    EXPECT_TRUE(topo.isClosedAndOriented());
    std::vector<uint32_t> out;
    topo.getTriIndexs(out);
    EXPECT_TRUE(out.empty());
    // Neither vertex exists here, and the lookup must still answer none.
    EXPECT_EQ(topo.getPairEdge(0, 1), HalfEdgeMesh::none);
}
