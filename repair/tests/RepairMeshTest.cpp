#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "BuildRows.h"
#include "core/Prefault.h"
#include "RepairFixtures.h"
#include "RepairMesh.h"
#include "zrmesh/Parallel.h"

using zrmesh::Vector3;
using zrrepair::Face;
using zrrepair::RepairMesh;
using zrtest::Tri;

namespace {

std::vector<int32_t> corners(const Face& f) { return {f.vertexIds[0], f.vertexIds[1], f.vertexIds[2]}; }

int32_t initQuietly(RepairMesh& rm, const std::shared_ptr<zrmesh::Mesh>& mesh, bool repair = true)
{
    testing::internal::CaptureStdout();
    int32_t deleted = rm.init(mesh, repair);
    testing::internal::GetCapturedStdout();
    return deleted;
}

void topologyQuietly(RepairMesh& rm)
{
    testing::internal::CaptureStdout();
    rm.createTopology();
    testing::internal::GetCapturedStdout();
}

// The topology built the plain way, one list per record with linear searches
// and a map of vertex pairs: the flat build must give the same lists in the
// same order.
struct ReferenceTopology {
    std::vector<std::vector<uint32_t>> vertexFaces;
    std::vector<std::pair<int32_t, int32_t>> edges;
    std::vector<std::vector<uint32_t>> edgeFaces;
    std::vector<std::array<int32_t, 3>> faceEdges;
    std::vector<std::vector<uint32_t>> adjacent;
    std::vector<std::vector<int32_t>> vertexEdges;

    template <typename T>
    static void appendUnique(std::vector<T>& list, T v)
    {
        if (std::find(list.begin(), list.end(), v) == list.end()) {
            list.push_back(v);
        }
    }

    explicit ReferenceTopology(const RepairMesh& rm)
    {
        const std::vector<Face>& faces = rm.faces;
        vertexFaces.resize(rm.vertexCount());
        faceEdges.resize(faces.size(), {-1, -1, -1});
        adjacent.resize(faces.size());
        vertexEdges.resize(rm.vertexCount());
        for (size_t i = 0; i < faces.size(); ++i) {
            if (!faces[i].isDeleted()) {
                for (int32_t v : faces[i].vertexIds) {
                    appendUnique(vertexFaces[static_cast<size_t>(v)], static_cast<uint32_t>(i));
                }
            }
        }
        std::map<std::pair<int32_t, int32_t>, int32_t> table;
        for (size_t i = 0; i < faces.size(); ++i) {
            if (faces[i].isDeleted()) {
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                int32_t a = faces[i].vertexIds[k];
                int32_t b = faces[i].vertexIds[(k + 1) % 3];
                auto key = std::make_pair(std::min(a, b), std::max(a, b));
                auto it = table.find(key);
                if (it != table.end()) {
                    appendUnique(edgeFaces[static_cast<size_t>(it->second)], static_cast<uint32_t>(i));
                    faceEdges[i][static_cast<size_t>(k)] = it->second;
                } else {
                    int32_t id = static_cast<int32_t>(edges.size());
                    edges.push_back(key);
                    edgeFaces.push_back({static_cast<uint32_t>(i)});
                    faceEdges[i][static_cast<size_t>(k)] = id;
                    table[key] = id;
                }
            }
        }
        for (size_t i = 0; i < faces.size(); ++i) {
            if (faces[i].isDeleted()) {
                continue;
            }
            for (int32_t e : faceEdges[i]) {
                for (uint32_t g : edgeFaces[static_cast<size_t>(e)]) {
                    if (g != i) {
                        appendUnique(adjacent[i], g);
                    }
                }
            }
        }
        for (size_t a = 0; a < rm.vertexCount(); ++a) {
            for (uint32_t f : vertexFaces[a]) {
                for (int32_t e : faceEdges[f]) {
                    const auto& edge = edges[static_cast<size_t>(e)];
                    if (edge.first == static_cast<int32_t>(a) || edge.second == static_cast<int32_t>(a)) {
                        appendUnique(vertexEdges[a], e);
                    }
                }
            }
        }
    }

    // One failure at the first difference: big meshes have millions of ids.
    void expectSame(const RepairMesh& rm) const
    {
        ASSERT_EQ(rm.edges.size(), edges.size());
        for (size_t e = 0; e < edges.size(); ++e) {
            if (std::make_pair(rm.edges[e].vMin, rm.edges[e].vMax) != edges[e] ||
                rm.edgeFaceIds[e].toVector() != edgeFaces[e]) {
                ADD_FAILURE() << "edge " << e << " differs";
                return;
            }
        }
        for (size_t f = 0; f < rm.faces.size(); ++f) {
            const Face& face = rm.faces[f];
            if (face.isDeleted()) {
                if (!rm.adjFaceIds[f].empty()) {
                    ADD_FAILURE() << "deleted face " << f << " has neighbours";
                    return;
                }
                continue;
            }
            if (face.edgeIds[0] != faceEdges[f][0] ||
                face.edgeIds[1] != faceEdges[f][1] || face.edgeIds[2] != faceEdges[f][2] ||
                rm.adjFaceIds[f].toVector() != adjacent[f]) {
                ADD_FAILURE() << "face " << f << " differs";
                return;
            }
        }
        for (size_t v = 0; v < rm.vertexCount(); ++v) {
            if (rm.vertexFaces(static_cast<uint32_t>(v)) != vertexFaces[v] ||
                rm.vertexEdgeIds[v].toVector() != vertexEdges[v]) {
                ADD_FAILURE() << "vertex " << v << " differs";
                return;
            }
        }
    }
};

// A mesh with a little of everything: a welded box, three faces on one
// edge, a fan of 40 faces around a pole vertex, deleted faces, all in a
// scrambled face order so that first use is not vertex order.
std::shared_ptr<zrmesh::Mesh> makeMixedMesh()
{
    auto mesh = zrtest::makeGridBox(3);
    std::vector<Vector3>& v = mesh->m_vertices;
    std::vector<uint32_t>& idx = mesh->m_indices;
    // Two fins on the box edge of face 0: that edge gets four faces.
    uint32_t a = idx[0];
    uint32_t b = idx[1];
    uint32_t fin = static_cast<uint32_t>(v.size());
    v.push_back(Vector3(-5, -5, -5));
    v.push_back(Vector3(-6, -4, -5));
    idx.insert(idx.end(), {a, b, fin, b, a, fin + 1});
    // A fan around a pole.
    uint32_t pole = static_cast<uint32_t>(v.size());
    v.push_back(Vector3(30, 0, 0));
    for (int i = 0; i < 40; ++i) {
        float t = static_cast<float>(i) * 0.15f;
        v.push_back(Vector3(30 + std::cos(t) * 5, std::sin(t) * 5, 0.1f * static_cast<float>(i)));
    }
    for (uint32_t i = 0; i + 1 < 40; ++i) {
        idx.insert(idx.end(), {pole, pole + 1 + i, pole + 2 + i});
    }
    idx.insert(idx.end(), {pole, pole + 40, pole + 1});
    // Scramble the triangle order.
    size_t n = idx.size() / 3;
    std::vector<Tri> tris(n);
    for (size_t i = 0; i < n; ++i) {
        tris[(i * 37) % n] = {idx[3 * i], idx[3 * i + 1], idx[3 * i + 2]};
    }
    auto mixed = zrtest::makeMesh(v, tris);
    mixed->setFaceBitFlag(5, zrmesh::FaceBitBad, true);
    mixed->setFaceBitFlag(60, zrmesh::FaceBitBad, true);
    return mixed;
}

} // namespace

TEST(RepairMeshInit, DeletesFacesWithRepeatedCornersAndKeepsTheirIndex)
{
    auto mesh = zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                 {{0, 1, 2}, {0, 0, 0}, {1, 2, 1}, {2, 2, 0}});
    RepairMesh rm;
    EXPECT_EQ(initQuietly(rm, mesh), 3);
    ASSERT_EQ(rm.faces.size(), 4u);
    EXPECT_FALSE(rm.faces[0].isDeleted());
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(rm.faces[i].isDeleted()) << i;
    }
    EXPECT_EQ(rm.vertexCount(), 3u);
    EXPECT_EQ(rm.coords, mesh->m_vertices);
}

TEST(RepairMeshInit, LaterDuplicatesInEitherWindingAreDeleted)
{
    auto mesh = zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                 {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}, {0, 1, 3}, {3, 1, 0}, {2, 1, 0}});
    RepairMesh rm;
    EXPECT_EQ(initQuietly(rm, mesh), 4);
    std::vector<bool> deleted;
    for (const Face& f : rm.faces) {
        deleted.push_back(f.isDeleted());
    }
    EXPECT_EQ(deleted, (std::vector<bool>{false, true, true, false, true, true}));
    // Normals and perimeters of every face, deleted or not.
    zrtest::expectNear(rm.faceNormal(0), Vector3(0, 0, 1));
    zrtest::expectNear(rm.faceNormal(2), Vector3(0, 0, -1));
    EXPECT_NEAR(rm.facePerimeter(1), 2.0f + std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(rm.faceArea(0), 0.5f, 1e-6f);
}

// A sheet large enough to be split among threads, with duplicates in both
// windings, repeated corners, faces flagged bad and a pole vertex of more
// than sixteen faces: every thread count deletes exactly the later copies,
// as a plain pass over the faces in order does.
TEST(RepairMeshInit, LargeMeshLosesItsDuplicatesAlikeOnEveryThreadCount)
{
    const int n = 260;
    std::vector<Vector3> v;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            v.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.0f);
        }
    }
    const uint32_t pole = static_cast<uint32_t>(v.size());
    v.emplace_back(0.5f, 0.5f, 5.0f);
    auto at = [&](int x, int y) { return static_cast<uint32_t>(y * (n + 1) + x); };
    std::vector<Tri> tris;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            tris.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            tris.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    }
    const size_t sheet = tris.size();
    for (size_t k = 0; k < sheet; k += 97) {
        const Tri t = tris[k];
        tris.push_back(k % 2 ? Tri{t[1], t[2], t[0]} : Tri{t[0], t[2], t[1]});
    }
    for (size_t k = 5; k < sheet; k += 1013) {
        tris.push_back({tris[k][0], tris[k][1], tris[k][0]});
    }
    for (int k = 0; k < 40; ++k) {
        // Fans onto the pole, the first twenty twice.
        tris.push_back({pole, at(k, 0), at(k + 1, 0)});
        if (k < 20) {
            tris.push_back({at(k + 1, 0), pole, at(k, 0)});
        }
    }
    auto mesh = zrtest::makeMesh(v, tris);
    mesh->m_faceFlags.resize(tris.size());
    for (size_t k = 3; k < tris.size(); k += 4099) {
        mesh->m_faceFlags[k].set(zrmesh::FaceBitBad, true);
    }
    // The plain pass: repeated corners and bad flags first, then every live
    // face over the corners of an earlier live one.
    std::vector<bool> expected(tris.size());
    int32_t expectedCount = 0;
    std::map<Tri, size_t> seen;
    for (size_t k = 0; k < tris.size(); ++k) {
        Tri key = tris[k];
        const bool repeated = key[0] == key[1] || key[1] == key[2] || key[0] == key[2];
        if (mesh->m_faceFlags[k].test(zrmesh::FaceBitBad) || repeated) {
            expected[k] = true;
            expectedCount += repeated ? 1 : 0;
            continue;
        }
        std::sort(key.begin(), key.end());
        if (!seen.emplace(key, k).second) {
            expected[k] = true;
            ++expectedCount;
        }
    }
    for (unsigned threads : {1u, 3u, 0u}) {
        SCOPED_TRACE(threads);
        zrmesh::setThreadLimit(threads);
        RepairMesh rm;
        EXPECT_EQ(initQuietly(rm, mesh), expectedCount);
        ASSERT_EQ(rm.faces.size(), tris.size());
        for (size_t k = 0; k < tris.size(); ++k) {
            ASSERT_EQ(rm.faces[k].isDeleted(), expected[k]) << "face " << k;
        }
    }
    zrmesh::setThreadLimit(0);
}

TEST(RepairMeshInit, ZeroAreaFacesStayWithoutRepair)
{
    // A sliver with three distinct corners on one line.
    auto mesh = zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    RepairMesh rm;
    EXPECT_EQ(initQuietly(rm, mesh, false), 0);
    EXPECT_FALSE(rm.faces[0].isDeleted());
    EXPECT_EQ(rm.coords, mesh->m_vertices);
}

TEST(RepairMeshInit, CoincidentCornersMergeInEarlierAndLaterFaces)
{
    // Vertices 1 and 4 lie 1e-8 apart; face 1 is the degenerate one.
    auto mesh = zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1e-8f, 0}, {2, 0, 0}},
                                 {{0, 4, 2}, {1, 4, 2}, {4, 3, 2}, {4, 5, 3}});
    RepairMesh rm;
    testing::internal::CaptureStdout();
    int32_t deleted = rm.init(mesh, true);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("init--------remove face degenerate to line---idx=1, area=0.000000"), std::string::npos);
    EXPECT_NE(out.find("ModelRepairData::init --- delete degenerate face = 1"), std::string::npos);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(rm.faces[1].isDeleted());
    EXPECT_EQ(corners(rm.faces[0]), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(corners(rm.faces[2]), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(corners(rm.faces[3]), (std::vector<int32_t>{1, 5, 3}));
}

TEST(RepairMeshInit, MergeChainsAreFollowedToTheirEnd)
{
    // Vertex 0 of a tetrahedron appears as four coincident copies 0, 4, 5
    // and 6. Three slivers merge 6 into 4, 4 into 0 and 0 into 5; the face
    // read first, on 6, must end on 5 as well, or the closed solid cracks.
    std::vector<Vector3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    auto mesh = zrtest::makeMesh(
        v, {{6, 2, 1}, {4, 6, 1}, {0, 4, 1}, {5, 0, 2}, {0, 1, 3}, {5, 3, 2}, {1, 2, 3}});
    RepairMesh rm;
    EXPECT_EQ(initQuietly(rm, mesh), 3);
    EXPECT_EQ(corners(rm.faces[0]), (std::vector<int32_t>{5, 2, 1}));
    EXPECT_EQ(corners(rm.faces[4]), (std::vector<int32_t>{5, 1, 3}));
    EXPECT_EQ(corners(rm.faces[5]), (std::vector<int32_t>{5, 3, 2}));
    topologyQuietly(rm);
    ASSERT_EQ(rm.edges.size(), 6u);
    for (size_t e = 0; e < rm.edges.size(); ++e) {
        EXPECT_EQ(rm.edgeFaceIds[e].size(), 2u) << "edge " << e;
    }
}

TEST(RepairMeshInit, MergesThatWouldCloseACycleEndOnOneVertex)
{
    // 0, 1 and 2 coincide. The slivers merge 1 into 0 and 0 into 2; the
    // third, on 1 and 2, would merge 2 back into 0 if 1 were looked up only
    // once. All of them end on vertex 2, and the third sliver is deleted.
    std::vector<Vector3> v = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    auto mesh = zrtest::makeMesh(v, {{0, 1, 3}, {2, 0, 4}, {1, 2, 5}, {0, 3, 4}, {1, 4, 5}, {2, 5, 3}});
    RepairMesh rm;
    EXPECT_EQ(initQuietly(rm, mesh), 3);
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_TRUE(rm.faces[f].isDeleted()) << f;
    }
    EXPECT_EQ(corners(rm.faces[3]), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(corners(rm.faces[4]), (std::vector<int32_t>{2, 4, 5}));
    EXPECT_EQ(corners(rm.faces[5]), (std::vector<int32_t>{2, 5, 3}));
}

TEST(RepairMeshInit, NeedleCornerMovesOntoTheLongEdge)
{
    // P1 lies 30 % of the way from P2 to P0, 1e-8 off the line; face 1 lies
    // across the long edge P2-P0.
    auto mesh = zrtest::makeMesh({{10, 0, 0}, {3, 1e-8f, 0}, {0, 0, 0}, {5, -5, 0}}, {{0, 1, 2}, {0, 2, 3}});
    RepairMesh rm;
    EXPECT_EQ(initQuietly(rm, mesh), 0);
    EXPECT_TRUE(rm.faces[0].isDeleted());
    EXPECT_FALSE(rm.faces[1].isDeleted());
    zrtest::expectNear(rm.coords[1], Vector3(3, 0, 0), 1e-5f);
    zrtest::expectNear(rm.coords[0], Vector3(10, 0, 0), 0.0f);
    zrtest::expectNear(rm.coords[2], Vector3(0, 0, 0), 0.0f);
}

TEST(RepairMeshInit, FaceAtOnePointCollapsesOntoItsFirstCorner)
{
    auto mesh = zrtest::makeMesh({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {3, 1, 1}, {1, 3, 1}},
                                 {{0, 1, 2}, {2, 3, 4}, {1, 3, 4}});
    RepairMesh rm;
    // The collapsed face, and face 2 as a duplicate of face 1 once merged.
    EXPECT_EQ(initQuietly(rm, mesh), 2);
    EXPECT_EQ(corners(rm.faces[0]), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(rm.faces[0].isDeleted());
    EXPECT_EQ(corners(rm.faces[1]), (std::vector<int32_t>{0, 3, 4}));
    EXPECT_TRUE(rm.faces[2].isDeleted());
    zrtest::expectNear(rm.coords[0], Vector3(1, 1, 1));
}

TEST(RepairMeshInit, FacesFlaggedByAnEarlierRepairAreDeletedUncounted)
{
    auto mesh = zrtest::makeCube();
    mesh->setFaceBitFlag(4, zrmesh::FaceBitBad, true);
    RepairMesh rm;
    EXPECT_EQ(initQuietly(rm, mesh), 0);
    for (size_t i = 0; i < rm.faces.size(); ++i) {
        EXPECT_EQ(rm.faces[i].isDeleted(), i == 4) << i;
    }
    // A mesh without any face flags reads as unflagged.
    mesh->m_faceFlags.clear();
    EXPECT_EQ(initQuietly(rm, mesh), 0);
    EXPECT_FALSE(rm.faces[4].isDeleted());
}

TEST(RepairMeshInit, CornerNamingNoVertexThrowsAndLeavesItEmpty)
{
    auto mesh = zrtest::makeCube();
    mesh->m_indices[7] = 8;
    RepairMesh rm;
    EXPECT_THROW(rm.init(mesh, true), std::out_of_range);
    EXPECT_TRUE(rm.faces.empty());
    EXPECT_EQ(rm.mesh, nullptr);
}

TEST(RepairMeshTopology, ClosedTetrahedron)
{
    RepairMesh rm;
    initQuietly(rm, zrtest::makeTetrahedron());
    testing::internal::CaptureStdout();
    rm.createTopology();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ModelRepairData::createTopology --- start"), std::string::npos);
    EXPECT_NE(out.find("ModelRepairData::createTopology --- end"), std::string::npos);
    ASSERT_EQ(rm.edges.size(), 6u);
    for (size_t e = 0; e < 6; ++e) {
        EXPECT_EQ(rm.edgeFaceIds[e].size(), 2u);
        EXPECT_NE(rm.edges[e].vMin, rm.edges[e].vMax);
    }
    for (size_t f = 0; f < 4; ++f) {
        EXPECT_EQ(rm.adjFaceIds[f].size(), 3u);
    }
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(rm.vertexEdgeIds[v].size(), 3u);
        EXPECT_EQ(rm.vertexFaces(static_cast<uint32_t>(v)).size(), 3u);
    }
    // Edge ids follow first use: face 0 = (0, 2, 1) makes edges 0, 1, 2.
    EXPECT_EQ(std::make_pair(rm.edges[0].vMin, rm.edges[0].vMax), std::make_pair(0, 2));
    EXPECT_EQ(std::make_pair(rm.edges[2].vMin, rm.edges[2].vMax), std::make_pair(0, 1));
}

TEST(RepairMeshTopology, MatchesThePlainBuildOnAMixedMesh)
{
    RepairMesh rm;
    initQuietly(rm, makeMixedMesh());
    topologyQuietly(rm);
    ReferenceTopology(rm).expectSame(rm);
    // Rebuilding after edits gives the plain answers again.
    rm.faces[3].flags |= zrrepair::kFaceDeleted;
    topologyQuietly(rm);
    ReferenceTopology(rm).expectSame(rm);
}

TEST(RepairMeshTopology, ThreadsGiveTheSameAnswers)
{
    // Big enough for the passes to split between threads.
    auto mesh = zrtest::makeGridBox(80);
    RepairMesh one;
    RepairMesh many;
    zrmesh::setThreadLimit(1);
    initQuietly(one, mesh);
    topologyQuietly(one);
    zrmesh::setThreadLimit(8);
    initQuietly(many, mesh);
    topologyQuietly(many);
    zrmesh::setThreadLimit(0);
    ReferenceTopology(one).expectSame(many);
}

TEST(RepairMeshTopology, ScrambledMeshMatchesThePlainBuildOnEveryThreadCount)
{
    // Large enough for every pass to split between threads; faces in an
    // order far from the vertices', some deleted, so that a vertex meets
    // its edges neither in id order of its faces nor of its neighbours.
    auto box = zrtest::makeGridBox(40);
    const std::vector<uint32_t>& idx = box->m_indices;
    const size_t n = idx.size() / 3;
    std::vector<Tri> tris(n);
    for (size_t i = 0; i < n; ++i) {
        tris[(i * 7919) % n] = {idx[3 * i], idx[3 * i + 1], idx[3 * i + 2]};
    }
    auto mesh = zrtest::makeMesh(box->m_vertices, tris);
    for (size_t f = 0; f < n; f += 97) {
        mesh->setFaceBitFlag(f, zrmesh::FaceBitBad, true);
    }
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        zrmesh::setThreadLimit(threads);
        RepairMesh rm;
        initQuietly(rm, mesh);
        topologyQuietly(rm);
        ASSERT_GT(rm.edges.size(), 4 * zrrepair::kRowSlice);
        ReferenceTopology(rm).expectSame(rm);
    }
    zrmesh::setThreadLimit(0);
}

TEST(RepairMeshTopology, AllFacesDeletedGivesNoEdges)
{
    auto mesh = zrtest::makeCube();
    for (int i = 0; i < 12; ++i) {
        mesh->setFaceBitFlag(i, zrmesh::FaceBitBad, true);
    }
    RepairMesh rm;
    initQuietly(rm, mesh);
    topologyQuietly(rm);
    EXPECT_TRUE(rm.edges.empty());
    for (size_t v = 0; v < rm.vertexCount(); ++v) {
        EXPECT_TRUE(rm.vertexEdgeIds[v].empty());
        EXPECT_TRUE(rm.vertexFaces(static_cast<uint32_t>(v)).empty());
    }
}

TEST(RepairMeshTopology, ErrorsReachTheCaller)
{
    RepairMesh rm;
    initQuietly(rm, zrtest::makeCube());
    rm.faces[3].vertexIds[1] = 99;
    testing::internal::CaptureStdout();
    EXPECT_THROW(rm.createTopology(), std::out_of_range);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ModelRepairData::createTopology --- failed"), std::string::npos);

    // Several bad faces in a mesh split among threads: the first is told,
    // whichever thread meets a bad face first.
    RepairMesh large;
    initQuietly(large, zrtest::makeGridBox(160));
    ASSERT_GT(large.faces.size(), 4 * zrrepair::kRowSlice);
    for (size_t f : {large.faces.size() - 5, size_t(70001), size_t(40007)}) {
        large.faces[f].vertexIds[2] = -3;
    }
    for (unsigned threads : {1u, 0u}) {
        zrmesh::setThreadLimit(threads);
        testing::internal::CaptureStdout();
        try {
            large.createTopology();
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()).rfind("face 40007 names vertex -3 of ", 0), 0u) << e.what();
        }
        testing::internal::GetCapturedStdout();
    }
    zrmesh::setThreadLimit(0);
}

TEST(RepairMeshEdit, DeleteFaceUnlinksItFromItsNeighbours)
{
    RepairMesh rm;
    initQuietly(rm, zrtest::makeTetrahedron());
    topologyQuietly(rm);
    rm.deleteFace(3);
    EXPECT_TRUE(rm.faces[3].isDeleted());
    for (int32_t e : rm.faces[3].edgeIds) {
        EXPECT_EQ(rm.edgeFaceIds[static_cast<size_t>(e)].size(), 1u);
        EXPECT_FALSE(rm.edgeFlags[static_cast<size_t>(e)] & zrrepair::kEdgeOrphan);
    }
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(rm.adjFaceIds[f].size(), 2u);
        EXPECT_FALSE(rm.adjFaceIds[f].contains(3));
    }
    {
        const std::vector<uint32_t> at1 = rm.vertexFaces(1);
        EXPECT_EQ(at1.size(), 2u);
        EXPECT_EQ(std::count(at1.begin(), at1.end(), 3u), 0);
    }
    // The face keeps its own lists.
    EXPECT_EQ(rm.adjFaceIds[3].size(), 3u);
}

TEST(RepairMeshEdit, DeletingAnIsolatedFaceOrphansItsEdges)
{
    RepairMesh rm;
    initQuietly(rm, zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    topologyQuietly(rm);
    rm.deleteFace(0);
    ASSERT_EQ(rm.edgeFlags.size(), rm.edges.size());
    for (uint8_t flags : rm.edgeFlags) {
        EXPECT_TRUE(flags & zrrepair::kEdgeOrphan);
    }
    // Each edge leaves its start corner's list; the far end keeps it.
    EXPECT_EQ(rm.vertexEdgeIds[0].toVector(), std::vector<int32_t>{2});
    EXPECT_EQ(rm.vertexEdgeIds[1].toVector(), std::vector<int32_t>{0});
    EXPECT_EQ(rm.vertexEdgeIds[2].toVector(), std::vector<int32_t>{1});
    EXPECT_THROW(rm.deleteFace(1), std::out_of_range);
}

// A corner whose edge was let go (orphaned from its side only) still finds
// a face that comes back on that edge: through the edge the face leaves it by.
TEST(RepairMeshEdit, AFaceBackOnOrphanedEdgesIsFoundAtEveryCorner)
{
    RepairMesh rm;
    initQuietly(rm, zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    topologyQuietly(rm);
    rm.deleteFace(0);
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_TRUE(rm.vertexFaces(v).empty());
    }
    Face back(1, 0, 2);
    rm.addNewFace(back, 1);
    EXPECT_EQ(rm.edges.size(), 3u);
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(rm.vertexFaces(v), std::vector<uint32_t>{1}) << "vertex " << v;
    }
    rm.deleteFace(1);
    for (uint32_t v = 0; v < 3; ++v) {
        EXPECT_TRUE(rm.vertexFaces(v).empty());
    }
}

TEST(RepairMeshEdit, AddNewFaceFillsATriangularGap)
{
    auto mesh = zrtest::makeTetrahedron();
    RepairMesh rm;
    initQuietly(rm, mesh);
    rm.faces[3].flags |= zrrepair::kFaceDeleted;
    topologyQuietly(rm);
    ASSERT_EQ(rm.edges.size(), 6u);
    Face face(1, 2, 3);
    rm.addNewFace(face, static_cast<int32_t>(rm.faces.size()));
    EXPECT_EQ(rm.edges.size(), 6u);
    ASSERT_EQ(rm.faces.size(), 5u);
    EXPECT_EQ(rm.adjFaceIds[4].toVector(), (std::vector<uint32_t>{0, 2, 1}));
    for (uint32_t f = 0; f < 3; ++f) {
        EXPECT_TRUE(rm.adjFaceIds[f].contains(4));
    }
    for (int32_t e : rm.faces[4].edgeIds) {
        EXPECT_EQ(rm.edgeFaceIds[static_cast<size_t>(e)].size(), 2u);
    }
    {
        const std::vector<uint32_t> at3 = rm.vertexFaces(3);
        EXPECT_EQ(std::count(at3.begin(), at3.end(), 4u), 1);
        EXPECT_TRUE(std::is_sorted(at3.begin(), at3.end()));
    }

    // A face off the mesh makes new edges at both of its ends.
    int32_t far = rm.addVertex(Vector3(5, 5, 5));
    Face spur(3, far, 2);
    rm.addNewFace(spur, static_cast<int32_t>(rm.faces.size()));
    EXPECT_EQ(rm.edges.size(), 8u);
    EXPECT_EQ(rm.vertexEdgeIds[static_cast<size_t>(far)].size(), 2u);
    EXPECT_EQ(rm.vertexFaces(static_cast<uint32_t>(far)), std::vector<uint32_t>{5});
    // Edge 2-3 already had two faces: the spur is put on it but not linked.
    EXPECT_FALSE(rm.adjFaceIds[5].contains(4));

    Face bad(0, 1, 99);
    EXPECT_THROW(rm.addNewFace(bad, 6), std::out_of_range);
    EXPECT_EQ(rm.faces.size(), 6u);
}

TEST(RepairMeshEdit, FacesAddedPastTheReservedRoomKeepTheirLinks)
{
    // Floating quads of new vertices, far more than the room kept beyond the
    // built faces, edges, vertices and rows: appending moves every array.
    RepairMesh rm;
    initQuietly(rm, zrtest::makeGridBox(6));
    topologyQuietly(rm);
    const size_t builtFaces = rm.faces.size();
    const size_t builtVertices = rm.vertexCount();
    const size_t builtEdges = rm.edges.size();
    const size_t quads = zrrepair::withHeadroom(builtVertices) + 100;
    std::vector<Vector3> placed;
    for (size_t q = 0; q < quads; ++q) {
        const float x = 20.0f + static_cast<float>(q % 50);
        const float y = static_cast<float>(q / 50);
        int32_t v[4];
        for (int k = 0; k < 4; ++k) {
            const float dx = (k == 1 || k == 2) ? 0.5f : 0.0f;
            const float dy = k >= 2 ? 0.5f : 0.0f;
            placed.push_back(Vector3(x + dx, y + dy, 0));
            v[k] = rm.addVertex(placed.back());
        }
        const std::array<int32_t, 3> halves[2] = {{v[0], v[1], v[2]}, {v[0], v[2], v[3]}};
        for (const std::array<int32_t, 3>& c : halves) {
            Face face(c[0], c[1], c[2]);
            rm.addNewFace(face, static_cast<int32_t>(rm.faces.size()));
        }
    }
    ASSERT_GT(rm.faces.size(), zrrepair::withHeadroom(builtFaces));
    ASSERT_GT(rm.edges.size(), zrrepair::withHeadroom(builtEdges));
    for (size_t k = 0; k < placed.size(); ++k) {
        ASSERT_EQ(rm.coords[builtVertices + k], placed[k]) << k;
    }
    for (size_t q = 0; q < quads; ++q) {
        const int32_t v0 = static_cast<int32_t>(builtVertices + 4 * q);
        ASSERT_EQ(corners(rm.faces[builtFaces + 2 * q]), (std::vector<int32_t>{v0, v0 + 1, v0 + 2})) << q;
        ASSERT_EQ(corners(rm.faces[builtFaces + 2 * q + 1]), (std::vector<int32_t>{v0, v0 + 2, v0 + 3})) << q;
    }
    // The lists are those of a build from scratch, before and after one.
    ReferenceTopology(rm).expectSame(rm);
    topologyQuietly(rm);
    ReferenceTopology(rm).expectSame(rm);
}

TEST(RepairMeshEdit, EdgeLookupAndNeighbours)
{
    RepairMesh rm;
    initQuietly(rm, zrtest::makeTetrahedron());
    topologyQuietly(rm);
    uint32_t e = rm.getEdgeId(rm.vertexEdgeIds[0], 3, 0);
    ASSERT_NE(e, RepairMesh::kNotFound);
    EXPECT_TRUE(rm.edges[e].joins(0, 3));
    EXPECT_EQ(rm.getEdgeId(rm.vertexEdgeIds[1], 0, 2), RepairMesh::kNotFound);
    std::vector<uint32_t> around;
    rm.getVertexNeighbours(2, around);
    EXPECT_EQ(around, (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(FaceMeasures, FlippedFacesKeepTheAreaAndPerimeterTheyWereMeasuredWith)
{
    // Scattered triangles, whose measures depend on the corner order in
    // floating point.
    std::vector<Vector3> v;
    std::vector<Tri> t;
    uint32_t state = 12345u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (uint32_t i = 0; i < 300; ++i) {
        for (int k = 0; k < 3; ++k) {
            v.emplace_back(static_cast<float>(i) + 7.3f * next(), 5.1f * next(), 3.7f * next());
        }
        t.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    RepairMesh rm;
    initQuietly(rm, zrtest::makeMesh(v, t), false);
    ASSERT_EQ(rm.faces.size(), t.size());
    auto corner = [&](size_t f, int k) { return rm.coords[static_cast<size_t>(rm.faces[f].vertexIds[k])]; };
    size_t areaByOrder = 0;
    size_t perimeterByOrder = 0;
    for (size_t f = 0; f < rm.faces.size(); ++f) {
        const float area = zrtest::storedArea(corner(f, 0), corner(f, 1), corner(f, 2));
        const float perimeter = zrtest::storedPerimeter(corner(f, 0), corner(f, 1), corner(f, 2));
        // None, one or two flips.
        const size_t flips = f % 3;
        for (size_t k = 0; k < flips; ++k) {
            rm.faces[f].flip();
        }
        const Vector3 p0 = corner(f, 0), p1 = corner(f, 1), p2 = corner(f, 2);
        EXPECT_EQ(zrtest::bitsOf(rm.faceArea(f)), zrtest::bitsOf(area)) << f;
        EXPECT_EQ(zrtest::bitsOf(rm.facePerimeter(f)), zrtest::bitsOf(perimeter)) << f;
        // The normal follows the corners as they stand.
        EXPECT_EQ(zrtest::bitsOf(rm.faceNormal(f)), zrtest::bitsOf(zrtest::storedNormal(p0, p1, p2))) << f;
        if (flips == 1) {
            areaByOrder += zrtest::bitsOf(zrtest::storedArea(p0, p1, p2)) != zrtest::bitsOf(area);
            perimeterByOrder += zrtest::bitsOf(zrtest::storedPerimeter(p0, p1, p2)) != zrtest::bitsOf(perimeter);
        }
    }
    // Measured afresh in the flipped order, some would differ.
    EXPECT_GT(areaByOrder, 0u);
    EXPECT_GT(perimeterByOrder, 0u);
}

TEST(FaceMeasures, AFaceReadBeforeANeedleMovedItsCornerKeepsItsArea)
{
    // Face 1 is a needle whose corner 1 moves onto its long edge; face 0,
    // read before, and face 3, read after, are small enough to feel it.
    const std::vector<Vector3> v = {{10, 0, 0}, {3, 1e-7f, 0},         {0, 0, 0},           {5, -5, 0},
                                    {3.002f, 0, 0}, {3, 0.002f, 0}, {3.001f, -0.002f, 0}};
    auto mesh = zrtest::makeMesh(v, {{1, 4, 5}, {0, 1, 2}, {0, 2, 3}, {1, 6, 4}});
    RepairMesh rm;
    initQuietly(rm, mesh);
    ASSERT_TRUE(rm.faces[1].isDeleted());
    ASSERT_NE(zrtest::bitsOf(rm.coords[1].y), zrtest::bitsOf(v[1].y));
    const Vector3& p1 = rm.coords[1];
    const float asRead = zrtest::storedArea(v[1], v[4], v[5]);
    ASSERT_NE(zrtest::bitsOf(asRead), zrtest::bitsOf(zrtest::storedArea(p1, v[4], v[5])));
    EXPECT_EQ(zrtest::bitsOf(rm.faceArea(0)), zrtest::bitsOf(asRead));
    // Its perimeter and normal are those of the corners now.
    EXPECT_EQ(zrtest::bitsOf(rm.facePerimeter(0)), zrtest::bitsOf(zrtest::storedPerimeter(p1, v[4], v[5])));
    EXPECT_EQ(zrtest::bitsOf(rm.faceNormal(0)), zrtest::bitsOf(zrtest::storedNormal(p1, v[4], v[5])));
    EXPECT_EQ(zrtest::bitsOf(rm.faceArea(3)), zrtest::bitsOf(zrtest::storedArea(p1, v[6], v[4])));
    // A flip changes none of it.
    rm.faces[0].flip();
    EXPECT_EQ(zrtest::bitsOf(rm.faceArea(0)), zrtest::bitsOf(asRead));
    EXPECT_EQ(zrtest::bitsOf(rm.facePerimeter(0)), zrtest::bitsOf(zrtest::storedPerimeter(p1, v[4], v[5])));

    // The next mesh read measures its own faces.
    auto plain = zrtest::makeMesh({v[1], v[4], v[5]}, {{0, 1, 2}});
    initQuietly(rm, plain);
    EXPECT_EQ(zrtest::bitsOf(rm.faceArea(0)), zrtest::bitsOf(zrtest::storedArea(v[1], v[4], v[5])));
}
