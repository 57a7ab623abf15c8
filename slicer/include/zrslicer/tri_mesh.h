#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "zrslicer/aabb3i.h"
#include "zrslicer/point3i32.h"

namespace zrslicer {

// Marks an adjacency slot without a neighbour.
constexpr int32_t k_noAdjacent = std::numeric_limits<int32_t>::max();

struct tri_face_t {
  int32_t vertex[3] = {0, 0, 0};  // winding order as the file gives it
  // Neighbouring faces in the order they were found; slot k is not tied to
  // the edge that starts at vertex k.
  int32_t adjacent[3] = {k_noAdjacent, k_noAdjacent, k_noAdjacent};
};

// The engine's indexed triangle mesh, integer micrometres, with face
// adjacency. Complete when constructed; the slicer only reads it. Moved,
// never copied: meshes run to millions of triangles.
class TriMesh {
 public:
  // Largest face count a mesh may have: every directed edge is numbered
  // with a signed 32-bit value.
  static constexpr int64_t k_maxFaces = std::numeric_limits<int32_t>::max() / 3;

  // From a triangle soup, three consecutive points per triangle: equal
  // points are welded. Trailing points that make no whole triangle are
  // dropped.
  explicit TriMesh(std::vector<Point3i32>&& points);
  // Takes both lists as they are (no welding). Throws std::runtime_error
  // "invalid mesh vertex index!" when a face names a missing vertex.
  TriMesh(std::vector<Point3i32>&& vertices, std::vector<tri_face_t>&& faces);
  // The same, with `scratch` lent to generateAdjacents.
  TriMesh(std::vector<Point3i32>&& vertices, std::vector<tri_face_t>&& faces, uint32_t* scratch);

  TriMesh(TriMesh&&) noexcept = default;
  TriMesh& operator=(TriMesh&&) noexcept = default;
  TriMesh(const TriMesh&) = delete;
  TriMesh& operator=(const TriMesh&) = delete;

  // Builds `vertices` and the faces' vertex indices from a triangle soup,
  // in order of first appearance; consumes and frees `points`. Welding is
  // exact: only identical micrometre values merge.
  void convertVertices(std::vector<Point3i32>& points);
  void generateAABB();
  // Pairs faces that run through an edge in opposite directions; faces are
  // taken in order, their edges 0-1, 1-2, 2-0, and each pairing goes to the
  // earliest face still waiting on that edge. Throws std::runtime_error
  // "invalid mesh vertex index!" when a face names a missing vertex.
  void generateAdjacents() { generateAdjacents(nullptr); }
  // The same with working memory a caller lends, three values a face, its
  // contents overwritten: memory written once already is faster than
  // fresh pages, which cost as much as the pairing itself. Null: taken
  // fresh.
  void generateAdjacents(uint32_t* scratch);
  // Records a and b as neighbours of each other, each in its first free
  // slot; a face with all slots taken has its last slot overwritten.
  static void makeAdjacent(std::vector<tri_face_t>& faces, int32_t a, int32_t b);

  AABB3i aabb;
  std::vector<Point3i32> vertices;
  std::vector<tri_face_t> faces;
};

}  // namespace zrslicer
