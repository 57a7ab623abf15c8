/*
 * Builds small meshes, mostly cubes of 8 vertices and 12 faces, changes them through their public
 * fields and methods, and compares the results, mostly exactly. The expected numbers rest on the
 * cube's layout: three entries of m_indices and one of m_normals per face. The adjacency tests
 * first go through the mesh and then use the corner table alone. Two pieces of state outlive a
 * single mesh, the thread limit and g_record, so the tests that use them set them back or reset
 * them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "TestMeshes.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/Parallel.h"

using namespace zrmesh;
using zrtest::expectNear;
using zrtest::makeCube;

TEST(Mesh, DefaultStateAndEmptyBox)
{
    Mesh mesh;
    EXPECT_TRUE(mesh.m_name.empty());
    EXPECT_EQ(mesh.m_boundingBox.min, Vector3());
    EXPECT_EQ(mesh.m_boundingBox.max, Vector3());
    EXPECT_EQ(mesh.m_maxPlane.normal, Vector3());
    EXPECT_FALSE(mesh.m_fixed);
    EXPECT_FALSE(mesh.m_hasVertexAdj);
    EXPECT_EQ(mesh.m_destoryCB, nullptr);
    EXPECT_FALSE(mesh.isValid());
    EXPECT_EQ(Mesh("part").m_name, "part");

    // Without vertices the box becomes AABB::invalid, which differs from the zero box of a new
    // mesh. Centring must then leave it alone, since an invalid box has no centre to move to the
    // origin.
    mesh.updateBoundingBox();
    EXPECT_EQ(mesh.m_boundingBox.min, AABB::invalid.min);
    EXPECT_EQ(mesh.m_boundingBox.max, AABB::invalid.max);
    mesh.centerModel();
    EXPECT_EQ(mesh.m_boundingBox.min, AABB::invalid.min);
    EXPECT_EQ(mesh.m_boundingBox.max, AABB::invalid.max);
}

TEST(Mesh, BoxOfALargeMeshIsTheOnePassBoxAtAnyThreadCount)
{
    // Large enough to be split: -0 and +0 tie as extremes in different
    // pieces (the first seen is kept), NaNs are never taken.
    Mesh mesh;
    const size_t n = 300000;
    for (size_t i = 0; i < n; ++i) {
        // f runs from 0 to 976, so x stays within -977 to -1 and y within 1 to 977. A zero planted
        // in x is therefore the largest x, and a zero planted in y the smallest y.
        const float f = static_cast<float>(i % 977);
        mesh.m_vertices.emplace_back(-1.0f - f, 1.0f + f, f * 0.5f - 200.0f);
    }
    // For the largest x, +0 at 10 comes before -0 at 200000, so +0 must win. For the smallest y,
    // -0 at 150000 comes before +0 at 250000, so -0 must win. The NaNs sit near the start, in the
    // middle and at the very end.
    mesh.m_vertices[10].x = 0.0f;
    mesh.m_vertices[200000].x = -0.0f;
    mesh.m_vertices[150000].y = -0.0f;
    mesh.m_vertices[250000].y = 0.0f;
    mesh.m_vertices[5].z = NAN;
    mesh.m_vertices[n - 1].z = NAN;
    mesh.m_vertices[120000].x = NAN;
    AABB expected = AABB::invalid;
    for (const Vector3& v : mesh.m_vertices) {
        expected.merge(v);
    }
    // Compares bit patterns, because -0 and +0 are equal as floats and a wrong choice between them
    // would go unnoticed. Each memcpy takes the 12 bytes of three floats.
    auto bits = [](const AABB& box) {
        std::vector<uint32_t> out(6);
        std::memcpy(out.data(), &box.min, 12);
        std::memcpy(out.data() + 3, &box.max, 12);
        return out;
    };
    for (unsigned threads : {1u, 3u, 0u}) {
        setThreadLimit(threads);
        mesh.updateBoundingBox();
        EXPECT_EQ(bits(mesh.m_boundingBox), bits(expected)) << threads << " threads";
    }
    // The limit is not part of the mesh, so it is set back for the tests that follow.
    setThreadLimit(0);
    // Checks the signs directly as well, since the expected box comes from merge and could share
    // an error with the mesh.
    EXPECT_FALSE(std::signbit(mesh.m_boundingBox.max.x));
    EXPECT_TRUE(std::signbit(mesh.m_boundingBox.min.y));
}

TEST(Mesh, NormalsBoxAndCentre)
{
    auto cube = makeCube(2.0f, Vector3(1, 1, 1));
    ASSERT_EQ(cube->m_normals.size(), 12u);
    EXPECT_TRUE(cube->isValid());
    expectNear(cube->m_normals[0], Vector3::negativeUnitZ);
    expectNear(cube->m_normals[2], Vector3::unitZ);
    EXPECT_EQ(cube->m_boundingBox.max, Vector3(3, 3, 3));

    // The box runs from 1 to 3 on each axis, so its centre (2, 2, 2) is subtracted from the
    // vertices and the box alike: corner 7 goes from (3, 3, 3) to (1, 1, 1).
    cube->centerModel();
    EXPECT_EQ(cube->m_boundingBox.min, Vector3(-1, -1, -1));
    EXPECT_EQ(cube->m_vertices[7], Vector3(1, 1, 1));

    Triangle t = cube->getTriangle(2);
    EXPECT_EQ(t.normal, cube->m_normals[2]);
    Vector3 a, b, c;
    cube->getTriangle(2, a, b, c);
    EXPECT_EQ(a, t.getVertex(0));
    EXPECT_EQ(c, t.getVertex(2));

    // A face with two equal corners keeps a zero normal.
    Mesh degenerate;
    degenerate.m_vertices = {Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    // The second face uses vertex 0 twice, so its edges span no area and there is no direction to
    // normalise. It still needs an entry, or the normals of later faces would shift.
    degenerate.m_indices = {0, 1, 2, 0, 0, 1};
    degenerate.generateNormal();
    ASSERT_EQ(degenerate.m_normals.size(), 2u);
    EXPECT_EQ(degenerate.m_normals[1], Vector3());

    // Fewer than three indices: the normals list stays empty.
    Mesh tiny;
    tiny.m_vertices = {Vector3(), Vector3(1, 0, 0)};
    tiny.m_indices = {0, 1};
    // A leftover normal, which generateNormal must remove even though there is no face to compute.
    tiny.m_normals = {Vector3(1, 1, 1)};
    tiny.generateNormal();
    EXPECT_TRUE(tiny.m_normals.empty());
}

namespace {

struct CallbackRecord {
    int calls = 0;
    // Starts at a value the callback must overwrite, so the 0 expected later cannot come from a
    // callback that never ran.
    size_t verticesSeen = 99;
    std::vector<uint32_t> listsSeen;
};
// The callback is given only the mesh, so what it sees is kept at file scope. A test resets it
// before use.
CallbackRecord g_record;

void recordDestroy(Mesh* mesh)
{
    ++g_record.calls;
    g_record.verticesSeen = mesh->m_vertices.size();
    g_record.listsSeen = mesh->m_displayLists;
}

} // namespace

TEST(Mesh, CopiesNeverOwnDisplayLists)
{
    g_record = CallbackRecord();
    auto original = makeCube();
    original->m_displayLists = {7, 8};
    original->setDestoryCB(recordDestroy);
    original->m_fixed = true;
    original->m_holeFaces = {3};
    original->m_faceShellIds.assign(12, 0);

    {
        Mesh copy(*original);
        EXPECT_TRUE(copy.m_displayLists.empty());
        EXPECT_EQ(copy.m_destoryCB, nullptr);
        EXPECT_EQ(copy.m_vertices, original->m_vertices);
        EXPECT_TRUE(copy.m_fixed);
        EXPECT_TRUE(copy.isHoleFace(3));
        EXPECT_EQ(copy.m_faceShellIds.size(), 12u);

        Mesh assigned;
        // The target of an assignment keeps the lists it already had, while the geometry is
        // replaced. Taking over {7, 8} would leave two meshes holding the same lists.
        assigned.m_displayLists = {42};
        assigned = *original;
        EXPECT_EQ(assigned.m_displayLists, std::vector<uint32_t>{42});
        EXPECT_EQ(assigned.m_indices, original->m_indices);
    }
    // Both copies have been destroyed by now, and neither reported the original's lists as its own
    // to release.
    EXPECT_EQ(g_record.calls, 0);
    EXPECT_EQ(original->m_displayLists, (std::vector<uint32_t>{7, 8}));

    // The callback runs once, after the geometry went, with the lists intact.
    Mesh moved(std::move(*original));
    // Destroys the mesh that was moved from. The callback and the lists have left it, so it must
    // stay silent, or the lists would be released while moved still holds them.
    original.reset();
    EXPECT_EQ(g_record.calls, 0);
    {
        Mesh last(std::move(moved));
    }
    EXPECT_EQ(g_record.calls, 1);
    EXPECT_EQ(g_record.verticesSeen, 0u);
    EXPECT_EQ(g_record.listsSeen, (std::vector<uint32_t>{7, 8}));
}

TEST(Mesh, ClearReleasesGeometryOnly)
{
    auto cube = makeCube();
    cube->initFacesFlags();
    cube->m_name = "kept";
    cube->clear();
    // Capacity is checked rather than size, because emptying a vector keeps its memory and clear
    // must give it back.
    EXPECT_EQ(cube->m_vertices.capacity(), 0u);
    EXPECT_EQ(cube->m_indices.capacity(), 0u);
    EXPECT_EQ(cube->m_normals.capacity(), 0u);
    EXPECT_EQ(cube->m_faceFlags.capacity(), 0u);
    EXPECT_EQ(cube->m_name, "kept");
    // The box still describes the geometry that is gone, so code that reuses the mesh has to
    // update it.
    EXPECT_EQ(cube->m_boundingBox.max, Vector3(1, 1, 1));
}

TEST(Mesh, FaceFlags)
{
    auto cube = makeCube();
    cube->initFacesFlags();
    ASSERT_EQ(cube->m_faceFlags.size(), 12u);
    cube->setFaceBitFlag(4, FaceBitBad, true);
    // The flag values are bit positions, not masks: FaceBitBad is bit 2, and FaceBit7 below gives
    // 1 << 7 = 0x80.
    EXPECT_TRUE(cube->m_faceFlags[4].test(2));
    cube->setFaceBitFlag(4, FaceBitBad, false);
    EXPECT_TRUE(cube->m_faceFlags[4].none());

    cube->setFaceBitFlag(1, FaceBit7, true);
    try {
        cube->setFaceBitFlag(1, static_cast<FaceBitFlag>(8), true);
        FAIL() << "bit 8 was accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bitset set argument out of range");
    }
    // The refused call leaves the bit set earlier in place.
    EXPECT_EQ(cube->m_faceFlags[1].to_ulong(), 0x80u);

    std::vector<FaceFlags> mine(12);
    mine[0].set(3);
    // The flags are swapped, not copied: the caller's vector comes back with the mesh's former
    // flags, among them 0x80 at face 1.
    cube->setFaceFlags(mine);
    EXPECT_TRUE(cube->m_faceFlags[0].test(3));
    EXPECT_EQ(mine[1].to_ulong(), 0x80u);

    Mesh few;
    few.m_indices = {0, 1};
    few.m_faceFlags.resize(3);
    few.initFacesFlags();
    EXPECT_TRUE(few.m_faceFlags.empty());
}

TEST(Mesh, VertexAdjacency)
{
    auto cube = makeCube();
    cube->initVertexAdjVertexs();
    EXPECT_EQ(cube->m_vertexAdjVertexs.size(), 12u);
    int32_t id = -1;
    std::vector<uint32_t> adj;
    // Sizing the table does not make it readable. Until lists are set, a query fails and leaves id
    // as it was.
    EXPECT_FALSE(cube->getVertexAdjVertexs(0, 0, id, adj));
    EXPECT_EQ(id, -1);

    std::vector<uint32_t> a0 = {1, 2}, a1 = {3}, a2 = {4, 5, 6};
    // The three ids and lists belong to corners 0, 1 and 2 of face 5. The lists are exchanged with
    // the table's, so the caller gets back the empty ones held before.
    cube->setVertexAdjVertexs(5, 10, 11, 12, a0, a1, a2);
    EXPECT_TRUE(a0.empty());
    EXPECT_TRUE(a2.empty());
    ASSERT_TRUE(cube->getVertexAdjVertexs(5, 2, id, adj));
    EXPECT_EQ(id, 12);
    EXPECT_EQ(adj, (std::vector<uint32_t>{4, 5, 6}));

    cube->initVertexAdjVertexs();
    EXPECT_FALSE(cube->getVertexAdjVertexs(5, 2, id, adj));

    // Filled per vertex: corners of a vertex share its list, faces past the
    // filled ones have none; a face set afterwards keeps lists of its own.
    zrmesh::FaceVertexAdjTable& table = cube->m_vertexAdjVertexs;
    std::vector<int32_t> corners(3 * 12, 0);
    for (size_t c = 0; c < 30; ++c) {
        corners[c] = static_cast<int32_t>(cube->m_indices[c]);
    }
    // The list of vertex v runs from starts[v] up to, but not including, starts[v + 1]. Vertex 0
    // has entries 0 and 1, {7, 8}; vertex 1 has none; vertex 2 has entry 2, {9}. Eight vertices
    // need nine starts.
    std::vector<uint32_t> starts = {0, 2, 2, 3, 3, 3, 3, 3, 3};
    table.assign(corners, 10, starts, {7, 8, 9});
    cube->m_hasVertexAdj = true;
    for (size_t f = 0; f < 12; ++f) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(cube->getVertexAdjVertexs(static_cast<int>(f), k, id, adj));
            EXPECT_EQ(id, corners[3 * f + static_cast<size_t>(k)]);
            std::vector<uint32_t> expected;
            // Faces 10 and 11 also carry id 0, but they lie past the 10 filled faces, so they must
            // read as empty and not as vertex 0's {7, 8}.
            if (f < 10 && id == 0) {
                expected = {7, 8};
            } else if (f < 10 && id == 2) {
                expected = {9};
            }
            EXPECT_EQ(adj, expected) << f << " " << k;
        }
    }
    std::vector<uint32_t> b0 = {1}, b1, b2 = {2, 3};
    const int32_t first = corners[0];
    cube->setVertexAdjVertexs(0, 4, 5, 6, b0, b1, b2);
    // The exchange hands back what the corner read before, here a copy of its vertex's shared
    // list. The cases cover whichever vertex the cube puts at that corner.
    EXPECT_EQ(b0, first == 0 ? (std::vector<uint32_t>{7, 8}) : (first == 2 ? std::vector<uint32_t>{9} : std::vector<uint32_t>{}));
    ASSERT_TRUE(cube->getVertexAdjVertexs(0, 2, id, adj));
    EXPECT_EQ(id, 6);
    EXPECT_EQ(adj, (std::vector<uint32_t>{2, 3}));
    // Other faces at the same vertex keep the shared list.
    ASSERT_TRUE(cube->getVertexAdjVertexs(1, 0, id, adj));
    EXPECT_EQ(id, corners[3]);

    // Faces and corners the table does not hold, as after the mesh grew.
    id = -7;
    adj = {1};
    // Each pair breaks one limit, faces being 0 to 11 and corners 0 to 2. The marker values set
    // above show that a refused query writes neither output.
    for (auto fc : {std::pair<int, int>{12, 0}, {40, 1}, {-1, 0}, {0, 3}, {0, -1}}) {
        EXPECT_FALSE(cube->getVertexAdjVertexs(fc.first, fc.second, id, adj)) << fc.first << " " << fc.second;
    }
    EXPECT_EQ(id, -7);
    EXPECT_EQ(adj, (std::vector<uint32_t>{1}));
}

TEST(Mesh, CornerTableStampsTellContentsApart)
{
    zrmesh::FaceVertexAdjTable table;
    // Stamp 0 belongs to a table that was never written. A copy shares its source's stamp because
    // the contents are equal, and any later change gives a new one, so equal stamps can stand for
    // equal contents.
    EXPECT_EQ(table.stamp(), 0u);
    table.assign({0, 1, 2}, 1, {0, 1, 2, 3}, {5, 6, 7});
    const uint64_t written = table.stamp();
    EXPECT_NE(written, 0u);
    zrmesh::FaceVertexAdjTable copy = table;
    EXPECT_EQ(copy.stamp(), written);
    std::vector<uint32_t> a{1}, b, c;
    std::vector<uint32_t>* lists[3] = {&a, &b, &c};
    const int32_t ids[3] = {0, 1, 2};
    copy.setFace(0, ids, lists);
    EXPECT_NE(copy.stamp(), written);
    // Taken away, a table is empty and no longer what was written.
    zrmesh::FaceVertexAdjTable taken = std::move(table);
    EXPECT_EQ(taken.stamp(), written);
    EXPECT_TRUE(table.empty());
    EXPECT_NE(table.stamp(), written);
    zrmesh::FaceVertexAdjTable other;
    // Gives the target contents of its own first, so the move has to replace an existing stamp.
    other.reset(2);
    other = std::move(taken);
    EXPECT_EQ(other.stamp(), written);
    EXPECT_NE(taken.stamp(), written);
    // Changed or emptied tables must not fall back to 0, or they would pass for new ones.
    for (uint64_t s : {copy.stamp(), table.stamp(), taken.stamp()}) {
        EXPECT_NE(s, 0u);
    }
}

// Vertex lists kept without their own vertex read as the whole lists: in
// its place, once, and a list that is only the vertex as it is; lists a
// face is given later, a copy and a moved table read the same.
TEST(Mesh, CornerTableVertexListsReadWhole)
{
    zrmesh::FaceVertexAdjTable table;
    // Faces (0 1 2) and (2 3 4); vertex 3 has only a loop edge, vertex 5
    // has no list. Vertex 1's list is {0, 1, 2} stored as {0, 2}, and so on.
    table.assignVertexLists({0, 1, 2, 2, 3, 4, 5, 5, 5}, 3, {0, 2, 4, 8, 9, 11, 11},
                            {1, 2, 0, 2, 0, 1, 3, 4, 3, 2, 3});
    // The 99 put in beforehand shows that getList replaces what the vector held instead of
    // appending.
    auto list = [](const zrmesh::FaceVertexAdjTable& t, size_t face, int corner) {
        std::vector<uint32_t> out{99};
        t.getList(face, corner, out);
        return out;
    };
    EXPECT_EQ(list(table, 0, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(list(table, 0, 1), (std::vector<uint32_t>{0, 1, 2}));
    // Vertex 2 is stored as {0, 1, 3, 4}, and its own number goes back between 1 and 3 to keep the
    // order.
    EXPECT_EQ(list(table, 0, 2), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list(table, 1, 1), (std::vector<uint32_t>{3}));
    EXPECT_EQ(list(table, 1, 2), (std::vector<uint32_t>{2, 3, 4}));
    // A vertex without a list stays empty and does not turn into {5}.
    EXPECT_TRUE(list(table, 2, 0).empty());
    zrmesh::FaceVertexAdjTable copy = table;
    std::vector<uint32_t> a{7, 8}, b, c;
    std::vector<uint32_t>* lists[3] = {&a, &b, &c};
    const int32_t ids[3] = {4, 2, 3};
    // What comes back in the exchange must be whole too: a receives vertex 2's list with the 2
    // restored, b the loop list {3} without a second 3.
    copy.setFace(1, ids, lists);
    EXPECT_EQ(a, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(b, (std::vector<uint32_t>{3}));
    // A list given to a face is stored whole, so the corner's id 4 is not inserted into {7, 8}.
    EXPECT_EQ(list(copy, 1, 0), (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(list(copy, 0, 1), (std::vector<uint32_t>{0, 1, 2}));
    zrmesh::FaceVertexAdjTable taken = std::move(table);
    EXPECT_EQ(list(taken, 0, 2), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    // Plain lists are read as stored.
    taken.assign({0, 1, 2}, 1, {0, 1, 2, 3}, {5, 6, 7});
    // Refilling with assign also ends the restoring: vertex 1 reads {6}, not {1, 6}.
    EXPECT_EQ(list(taken, 0, 1), (std::vector<uint32_t>{6}));
}

TEST(Mesh, ShellsAndRecordedCounts)
{
    auto cube = makeCube();
    // One shell number per face: faces 2 and 3 form shell 1, and face 11 alone is shell 2.
    cube->m_faceShellIds = {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 2};
    cube->m_shellsNum = 3;
    EXPECT_EQ(cube->getShellsNum(), 3u);
    std::vector<uint32_t> faces = {99};
    cube->getShellFaces(1, faces);
    // Faces are appended, so a caller wanting only this shell must pass an empty vector.
    EXPECT_EQ(faces, (std::vector<uint32_t>{99, 2, 3}));
    std::vector<Vector3> corners;
    cube->getShellVectors(2, corners);
    ASSERT_EQ(corners.size(), 3u);
    EXPECT_EQ(corners[1], cube->m_vertices[7]);

    cube->originalMeshInfo();
    // Cutting the mesh to 10 faces after the counts were recorded shows that they are stored, not
    // computed from the current indices.
    cube->m_indices.resize(30);
    int32_t indexCount = 0, faceCount = 0;
    cube->getOriginalMesh(indexCount, faceCount);
    EXPECT_EQ(indexCount, 36);
    EXPECT_EQ(faceCount, 12);
}

TEST(Mesh, MergeOffsetsIndicesAndGrowsBox)
{
    auto a = makeCube();
    auto b = makeCube(1.0f, Vector3(5, 0, 0));
    a->mergeMesh(*b);
    ASSERT_EQ(a->m_vertices.size(), 16u);
    ASSERT_EQ(a->m_indices.size(), 72u);
    for (size_t i = 0; i < 36; ++i) {
        EXPECT_EQ(a->m_indices[36 + i], b->m_indices[i] + 8);
    }
    EXPECT_EQ(a->m_normals.size(), 24u);
    EXPECT_EQ(a->m_boundingBox.max, Vector3(6, 1, 1));
    EXPECT_FLOAT_EQ(a->calcVolume(), 2.0f);

    // A mesh without faces adds nothing, so its far-off vertex must not enter the list.
    Mesh pointsOnly;
    pointsOnly.m_vertices = {Vector3(100, 100, 100)};
    a->mergeMesh(pointsOnly);
    EXPECT_EQ(a->m_vertices.size(), 16u);

    auto self = makeCube();
    // Source and target are the same vectors here, so the merge must not read through storage that
    // growing has replaced, nor chase an end that moves as it appends.
    self->mergeMesh(*self);
    EXPECT_EQ(self->m_vertices.size(), 16u);
    EXPECT_EQ(self->m_indices[71], self->m_indices[35] + 8);

    EXPECT_TRUE(a->intersect(*b));
    EXPECT_FALSE(makeCube()->intersect(*makeCube(1.0f, Vector3(0, 0, 3))));
}

TEST(Mesh, IsSameSamplesAboutTenThousandCorners)
{
    auto a = makeCube();
    auto b = makeCube();
    EXPECT_TRUE(a->isSame(*b));
    b->m_vertices[3].x += 1e-5f;
    EXPECT_FALSE(a->isSame(*b));
    EXPECT_FALSE(a->isSame(*makeCube(1.0f, Vector3(0, 0, 1e-5f))));
    EXPECT_TRUE(Mesh().isSame(Mesh()));

    // 30000 indices: step 3 compares indices 0, 3, 6, ... only.
    Mesh big;
    big.m_vertices.resize(30000);
    big.m_indices.resize(30000);
    for (uint32_t i = 0; i < 30000; ++i) {
        big.m_vertices[i] = Vector3(static_cast<float>(i), 0, 0);
        big.m_indices[i] = i;
    }
    big.updateBoundingBox();
    // The copy takes the box along, and it is not updated after the edits below, so only the
    // sampled corners can tell the two meshes apart.
    Mesh other(big);
    other.m_vertices[1].y = 1.0f;
    EXPECT_TRUE(big.isSame(other));
    other.m_vertices[3].y = 1.0f;
    EXPECT_FALSE(big.isSame(other));

    // Below 20000 indices every index is compared.
    big.m_indices.resize(19998);
    big.m_vertices.resize(19998);
    big.updateBoundingBox();
    Mesh every(big);
    every.m_vertices[1].y = 1.0f;
    EXPECT_FALSE(big.isSame(every));
}

TEST(Mesh, AreaAndVolume)
{
    auto cube = makeCube();
    EXPECT_FLOAT_EQ(cube->calcMeshArea(), 6.0f);
    EXPECT_FLOAT_EQ(cube->calcVolume(), 1.0f);
    // With the last argument true the volume changes sign, as it does when faces wind the other
    // way.
    EXPECT_FLOAT_EQ(makeCube(1.0f, Vector3(), true)->calcVolume(), -1.0f);
    EXPECT_FLOAT_EQ(makeCube(3.0f, Vector3(-10, 20, 5))->calcVolume(), 27.0f);
    EXPECT_EQ(Mesh().calcVolume(), 0.0f);
    EXPECT_EQ(Mesh().calcMeshArea(), 0.0f);

    // A face naming a vertex that does not exist is refused, not read.
    auto broken = makeCube();
    broken->m_indices[5] = 8;
    // -1 marks a refusal and cannot be mistaken for an area, while an empty mesh gives 0. Index 8
    // is one past the cube's last vertex.
    EXPECT_EQ(broken->calcMeshArea(), -1.0f);
    auto noNormals = makeCube();
    noNormals->m_normals.resize(11);
    EXPECT_EQ(noNormals->calcMeshArea(), -1.0f);
}

TEST(Mesh, VolumeOfManyFacesStaysAccurate)
{
    // 1.2 million faces away from the origin: a float running sum ends
    // 0.07% off here, the double sum within 0.002%.
    auto fine = zrtest::makeFineCube(316, 10.0f, Vector3(200, 300, 100));
    // 12 * 316 * 316 faces. The tolerance of 0.1 on 1000 lies between the two errors named above,
    // about 0.7 for float and 0.02 for double.
    ASSERT_EQ(fine->faceCount(), 1198272u);
    EXPECT_NEAR(fine->calcVolume(), 1000.0f, 1000.0f * 1e-4f);
}

TEST(Mesh, FindHolesSearchesOnlyUntilFacesAreKnown)
{
    auto cube = makeCube();
    // True does not mean that holes were found: the closed cube has none, and the call still
    // succeeds.
    EXPECT_TRUE(cube->findHoles());
    EXPECT_FALSE(cube->hasHoleFace());
    cube->m_holeFaces.insert(4);
    // A new search could overwrite this axis. Since a hole face is already recorded, findHoles
    // must return true and leave the axis alone.
    cube->m_holeAxis = Vector3(0, 0, -1);
    EXPECT_TRUE(cube->findHoles());
    EXPECT_EQ(cube->m_holeAxis, Vector3(0, 0, -1));
    EXPECT_TRUE(cube->hasHoleFace());
    EXPECT_TRUE(cube->isHoleFace(4));
    EXPECT_FALSE(cube->isHoleFace(5));
}

TEST(Mesh, EdgesOutlinesAndPlane)
{
    Mesh mesh;
    mesh.setEdges({1, 2, 3});
    // Hands the mesh its own list, which must survive being both source and target.
    mesh.setEdges(mesh.edges());
    EXPECT_EQ(mesh.edges(), (std::vector<uint32_t>{1, 2, 3}));
    mesh.setOutlines({4});
    // Reads through a const reference, so outlines has to be callable on a mesh that may not be
    // changed.
    const Mesh& view = mesh;
    EXPECT_EQ(view.outlines(), std::vector<uint32_t>{4});
    mesh.setMaxPlane(Vector3(0, 0, -1), 2.0f);
    EXPECT_EQ(mesh.m_maxPlane.normal, Vector3(0, 0, -1));
    mesh.setMaxPlane(Plane(Vector3(1, 0, 0), 3.0f));
    EXPECT_EQ(mesh.m_maxPlane.d, 3.0f);
}
