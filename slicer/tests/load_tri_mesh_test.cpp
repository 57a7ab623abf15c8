/*
 * Builds meshes from point soups and from index lists and checks the welded vertices, the
 * neighbour slots and the bounding box. Small cases spell out the expected slots; the random ones
 * compare against reference_adjacents, a plain pairing pass kept here, and against a VertexWelder
 * fed point by point. Two faces pair only across an edge that they run in opposite directions, so
 * the winding of a face list decides its outcome.
 */
#include "zrslicer/tri_mesh.h"

#include "load/vertex_welder.h"
#include "zrmesh/Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace zrslicer;

namespace {

// Each of the twelve faces brings its own three points, 36 in all. The winding is the same all
// round, so the two faces at an edge run it in opposite directions; flipping one row would leave
// its edges unpaired.
std::vector<Point3i32> cube_soup() {
  const Point3i32 v[8] = {{0, 0, 0},    {1000, 0, 0},    {1000, 1000, 0},    {0, 1000, 0},
                          {0, 0, 1000}, {1000, 0, 1000}, {1000, 1000, 1000}, {0, 1000, 1000}};
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<Point3i32> points;
  for (const auto& t : f)
    for (int k : t) points.push_back(v[k]);
  return points;
}

std::vector<tri_face_t> faces_of(const std::vector<std::array<int32_t, 3>>& list) {
  std::vector<tri_face_t> faces(list.size());
  for (size_t i = 0; i < list.size(); ++i)
    for (int k = 0; k < 3; ++k) faces[i].vertex[k] = list[i][k];
  return faces;
}

TriMesh mesh_of(size_t vertexCount, const std::vector<std::array<int32_t, 3>>& list) {
  return TriMesh(std::vector<Point3i32>(vertexCount), faces_of(list));
}

std::vector<int32_t> slots(const tri_face_t& f) { return {f.adjacent[0], f.adjacent[1], f.adjacent[2]}; }

const int32_t N = k_noAdjacent;

// The pairing rule as a multimap from directed edge to face, equal keys in
// insertion order: the behaviour the fast table must reproduce exactly.
void reference_adjacents(std::vector<tri_face_t>& faces) {
  std::multimap<std::pair<int32_t, int32_t>, int32_t> open;
  for (size_t f = 0; f < faces.size(); ++f) {
    // Slots can be cleared in the same pass: a link to face f is made only while f or a later face
    // is being visited, so nothing found is lost.
    for (int32_t& a : faces[f].adjacent) a = k_noAdjacent;
    for (int k = 0; k < 3; ++k) {
      const int32_t a = faces[f].vertex[k];
      const int32_t b = faces[f].vertex[(k + 1) % 3];
      const auto it = open.find({b, a});
      if (it != open.end()) {
        // The partner may be f itself. In the face 0, 1, 0 the edge 0 to 1 is left open, 1 to 0
        // finds it, and two slots name the face itself.
        TriMesh::makeAdjacent(faces, static_cast<int32_t>(f), it->second);
        // The matched edge leaves the map and its partner never enters it, so either one pairs at
        // most once.
        open.erase(it);
      } else {
        open.insert({{a, b}, static_cast<int32_t>(f)});
      }
    }
  }
}

}  // namespace

TEST(LoadTriMesh, WeldsASoupInOrderOfFirstAppearance) {
  TriMesh mesh(cube_soup());
  ASSERT_EQ(mesh.vertices.size(), 8u);
  ASSERT_EQ(mesh.faces.size(), 12u);
  // The first triangle's corners come first, in their order.
  EXPECT_EQ(mesh.vertices[0], (Point3i32{0, 0, 0}));
  EXPECT_EQ(mesh.vertices[1], (Point3i32{1000, 1000, 0}));
  EXPECT_EQ(mesh.vertices[2], (Point3i32{1000, 0, 0}));
  EXPECT_EQ(mesh.faces[0].vertex[0], 0);
  EXPECT_EQ(mesh.faces[0].vertex[1], 1);
  EXPECT_EQ(mesh.faces[0].vertex[2], 2);
  const AABB3i& b = mesh.aabb;
  EXPECT_EQ(std::vector<int32_t>({b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ}),
            std::vector<int32_t>({0, 0, 0, 1000, 1000, 1000}));
}

TEST(LoadTriMesh, WeldingIsExactAndTrailingPointsAreDropped) {
  std::vector<Point3i32> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0},
                                   {1, 0, 1}, {0, 1, 0}, {5, 5, 5}};
  TriMesh mesh(std::move(points));
  // The constructor takes the soup over: the caller's vector has to be empty after the move.
  EXPECT_TRUE(points.empty());
  ASSERT_EQ(mesh.faces.size(), 2u);
  // (1, 0, 1) differs from (1, 0, 0) by one micrometre and stays apart;
  // the stray seventh point belongs to no face.
  EXPECT_EQ(mesh.vertices.size(), 4u);
  // Welded, the faces are 0, 1, 2 and 0, 3, 2. They share an edge, but both run it from 2 to 0, so
  // even that one finds no partner.
  EXPECT_EQ(slots(mesh.faces[1]), std::vector<int32_t>({N, N, N}));
}

TEST(LoadTriMesh, ClosedSolidHasThreeNeighboursPerFaceAcrossReversedEdges) {
  TriMesh mesh(cube_soup());
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    SCOPED_TRACE(f);
    const tri_face_t& face = mesh.faces[f];
    for (int32_t g : face.adjacent) {
      ASSERT_NE(g, N);
      ASSERT_NE(g, static_cast<int32_t>(f));
      // Symmetric, and through an edge that the two run in opposite directions.
      const tri_face_t& other = mesh.faces[static_cast<size_t>(g)];
      EXPECT_TRUE(std::find(other.adjacent, other.adjacent + 3, f) != other.adjacent + 3);
      bool reversed = false;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          reversed |= face.vertex[i] == other.vertex[(j + 1) % 3] &&
                      face.vertex[(i + 1) % 3] == other.vertex[j];
      EXPECT_TRUE(reversed);
    }
  }
}

// In the case about slot order, face 1 runs 2 to 1 and meets edge 1 to 2 of face 0; then face 2
// runs 1 to 0 and meets edge 0 to 1. Face 0 therefore lists 1, 2, although the edge it shares with
// face 2 comes first in its own winding.
TEST(LoadTriMesh, PairingCasesFollowTheRule) {
  const struct {
    const char* what;
    size_t vertexCount;
    std::vector<std::array<int32_t, 3>> faces;
    std::vector<std::vector<int32_t>> slots;
  } cases[] = {
      {"open quad: one neighbour each, border slots stay free",
       4,
       {{0, 1, 2}, {0, 2, 3}},
       {{1, N, N}, {0, N, N}}},
      {"same edge in the same direction: winding differs, no pair",
       4,
       {{0, 1, 2}, {0, 1, 3}},
       {{N, N, N}, {N, N, N}}},
      {"four faces on one edge pair in order of appearance",
       6,
       {{0, 1, 2}, {0, 1, 3}, {1, 0, 4}, {1, 0, 5}},
       {{2, N, N}, {3, N, N}, {0, N, N}, {1, N, N}}},
      {"alternating faces on one edge",
       6,
       {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 0, 5}},
       {{1, N, N}, {0, N, N}, {3, N, N}, {2, N, N}}},
      {"slots fill in the order neighbours are found, not by edge",
       5,
       {{0, 1, 2}, {2, 1, 3}, {0, 4, 1}},
       {{1, 2, N}, {0, N, N}, {0, N, N}}},
      {"a face folded on itself pairs with itself",
       3,
       {{0, 1, 0}},
       {{0, 0, N}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TriMesh mesh = mesh_of(c.vertexCount, c.faces);
    ASSERT_EQ(mesh.faces.size(), c.slots.size());
    for (size_t f = 0; f < c.slots.size(); ++f) EXPECT_EQ(slots(mesh.faces[f]), c.slots[f]) << f;
  }
}

TEST(LoadTriMesh, MakeAdjacentOverwritesTheLastSlotWhenAllAreTaken) {
  std::vector<tri_face_t> faces(5);
  // Neighbours 1, 2 and 3 fill the slots of face 0, then 4 replaces 3.
  for (int32_t g = 1; g <= 4; ++g) TriMesh::makeAdjacent(faces, 0, g);
  EXPECT_EQ(slots(faces[0]), std::vector<int32_t>({1, 2, 4}));
  EXPECT_EQ(slots(faces[4]), std::vector<int32_t>({0, N, N}));
}

TEST(LoadTriMesh, AdjacencyMatchesTheMultimapRuleOnRandomMeshes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // Few vertices make shared, non-manifold and folded edges common.
    const int32_t vertexCount = 2 + static_cast<int32_t>(rng() % 12);
    const size_t faceCount = rng() % 60;
    std::uniform_int_distribution<int32_t> pick(0, vertexCount - 1);
    std::vector<std::array<int32_t, 3>> list(faceCount);
    for (auto& f : list) f = {pick(rng), pick(rng), pick(rng)};
    std::vector<tri_face_t> expected = faces_of(list);
    reference_adjacents(expected);
    // Its own memory; lent working memory full of junk; and a mesh paired
    // anew over slots left from before.
    TriMesh mesh = mesh_of(static_cast<size_t>(vertexCount), list);
    // Three entries per face; the extra one keeps data() from being null in a round without faces.
    std::vector<uint32_t> scratch(3 * faceCount + 1, 0xA5A5A5A5u);
    TriMesh lent(std::vector<Point3i32>(size_t(vertexCount)), faces_of(list), scratch.data());
    TriMesh again = mesh_of(static_cast<size_t>(vertexCount), list);
    // The stale slots hold numbers up to 59, which may name no face of this mesh, so they have to
    // be cleared rather than filled around.
    for (tri_face_t& f : again.faces)
      for (int32_t& a : f.adjacent) a = static_cast<int32_t>(rng() % 4) == 0 ? k_noAdjacent : int32_t(rng() % 60);
    again.generateAdjacents();
    for (size_t f = 0; f < faceCount; ++f) {
      ASSERT_EQ(slots(mesh.faces[f]), slots(expected[f])) << "round " << round << " face " << f;
      ASSERT_EQ(slots(lent.faces[f]), slots(expected[f])) << "lent, round " << round << " face " << f;
      ASSERT_EQ(slots(again.faces[f]), slots(expected[f])) << "again, round " << round << " face " << f;
    }
  }
}

TEST(LoadTriMesh, FacesNamingMissingVerticesAreRefused) {
  // With three vertices the valid indices are 0 to 2; 3 is the first past the end and -1 the first
  // below.
  for (int32_t bad : {3, -1}) {
    try {
      mesh_of(3, {{0, 1, bad}});
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "invalid mesh vertex index!");
    }
  }
}

TEST(LoadTriMesh, EmptyMeshHasAnEmptyBox) {
  TriMesh mesh{std::vector<Point3i32>()};
  EXPECT_TRUE(mesh.faces.empty());
  EXPECT_TRUE(mesh.aabb.empty());
  // The empty box is inside out, min at the top of the range and max at the bottom, so a first
  // point taken in by min and max sets both ends.
  EXPECT_EQ(mesh.aabb.minZ, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(mesh.aabb.maxZ, std::numeric_limits<int32_t>::min());
}

TEST(LoadTriMesh, LargeSoupsWeldAndPairAsThePlainPassesAtAnyThreadCount) {
  // Large enough for every step to split its work; few distinct points, so
  // most corners weld and edges are shared, folded and non-manifold.
  std::mt19937 rng(11);
  for (int round = 0; round < 3; ++round) {
    const size_t faceCount = 60000 + rng() % 40000;
    const uint32_t distinct = 2000 + rng() % 20000;
    std::vector<Point3i32> soup(3 * faceCount);
    for (Point3i32& p : soup) {
      // Each k gets its own point, as 37 * 41 = 1517. For k = 1600 the parts are 9, 2 and 1, which
      // makes (9000, 1993, 3).
      const uint32_t k = rng() % distinct;
      p = Point3i32{int32_t(k % 37) * 1000, int32_t(k / 37 % 41) * 1000 - 7, int32_t(k / 1517) * 3};
    }
    // The plain welder, point by point.
    std::vector<Point3i32> expectedVertices;
    std::vector<tri_face_t> expectedFaces(faceCount);
    VertexWelder welder(soup.size());
    // One welder has to see the whole soup in order, since a vertex is numbered by its first
    // appearance; corner i goes to face i / 3.
    for (size_t i = 0; i < soup.size(); ++i)
      expectedFaces[i / 3].vertex[i % 3] = welder.index(soup[i], expectedVertices);
    reference_adjacents(expectedFaces);

    for (unsigned threads : {1u, 3u, 0u}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", threads " << threads);
      zrmesh::setThreadLimit(threads);
      std::vector<Point3i32> points = soup;
      TriMesh mesh(std::move(points));
      ASSERT_EQ(mesh.vertices.size(), expectedVertices.size());
      for (size_t v = 0; v < expectedVertices.size(); ++v) ASSERT_EQ(mesh.vertices[v], expectedVertices[v]) << v;
      ASSERT_EQ(mesh.faces.size(), faceCount);
      for (size_t f = 0; f < faceCount; ++f) {
        for (int k = 0; k < 3; ++k) ASSERT_EQ(mesh.faces[f].vertex[k], expectedFaces[f].vertex[k]) << f;
        ASSERT_EQ(slots(mesh.faces[f]), slots(expectedFaces[f])) << "face " << f;
      }
    }
  }
  // The limit is set for the library and not for one mesh, so it would carry over into later
  // tests.
  zrmesh::setThreadLimit(0);
}
