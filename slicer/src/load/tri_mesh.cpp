#include "zrslicer/tri_mesh.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "load/vertex_welder.h"

namespace zrslicer {

TriMesh::TriMesh(std::vector<Point3i32>&& points) {
  convertVertices(points);
  generateAABB();
  generateAdjacents();
}

TriMesh::TriMesh(std::vector<Point3i32>&& vertexList, std::vector<tri_face_t>&& faceList)
    : vertices(std::move(vertexList)), faces(std::move(faceList)) {
  generateAABB();
  generateAdjacents();
}

void TriMesh::convertVertices(std::vector<Point3i32>& points) {
  const size_t faceCount = points.size() / 3;
  if (faceCount > static_cast<size_t>(k_maxFaces))
    throw std::runtime_error("mesh too large!");
  faces.assign(faceCount, tri_face_t());
  vertices.clear();

  VertexWelder welder(faceCount * 3);
  for (size_t f = 0; f < faceCount; ++f)
    for (int k = 0; k < 3; ++k)
      faces[f].vertex[k] = welder.index(points[3 * f + k], vertices);

  std::vector<Point3i32>().swap(points);
  vertices.shrink_to_fit();
}

void TriMesh::generateAABB() {
  aabb = AABB3i();
  for (const Point3i32& p : vertices) aabb.merge(p);
}

void TriMesh::makeAdjacent(std::vector<tri_face_t>& faces, int32_t a, int32_t b) {
  auto record = [](tri_face_t& face, int32_t other) {
    int slot = 2;  // taken slots leave the last one to be overwritten
    if (face.adjacent[0] == k_noAdjacent) slot = 0;
    else if (face.adjacent[1] == k_noAdjacent) slot = 1;
    face.adjacent[slot] = other;
  };
  record(faces[static_cast<size_t>(a)], b);
  record(faces[static_cast<size_t>(b)], a);
}

namespace {

// The edge from corner k of a face to the next corner.
inline int32_t edge_end(const tri_face_t& f, int k) { return f.vertex[k == 2 ? 0 : k + 1]; }

}  // namespace

// Pairing through a multimap keyed by directed edge is the reference
// behaviour: face by face, edge by edge, an edge meets the earliest waiting
// face of its reversed edge, or waits itself. Each undirected edge runs that
// queue on its own, so the events are grouped by edge through a vertex
// incidence table and replayed per edge in processing order; the pairings
// found are then applied in that same order, which fills every face's slots
// exactly as the multimap would.
void TriMesh::generateAdjacents() {
  const size_t faceCount = faces.size();
  const size_t vertexCount = vertices.size();
  if (faceCount > static_cast<size_t>(k_maxFaces)) throw std::runtime_error("mesh too large!");
  for (tri_face_t& f : faces)
    for (int32_t& a : f.adjacent) a = k_noAdjacent;
  for (const tri_face_t& f : faces)
    for (int32_t v : f.vertex)
      if (v < 0 || static_cast<size_t>(v) >= vertexCount)
        throw std::runtime_error("invalid mesh vertex index!");
  if (faceCount == 0) return;

  const size_t eventCount = faceCount * 3;  // event e: face e / 3, edge e % 3
  // Events bucketed by the smaller vertex of their edge, in event order.
  std::vector<uint32_t> start(vertexCount + 1, 0);
  for (const tri_face_t& f : faces)
    for (int k = 0; k < 3; ++k) ++start[static_cast<size_t>(std::min(f.vertex[k], edge_end(f, k))) + 1];
  for (size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  std::vector<uint32_t> events(eventCount);
  {
    std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
    for (size_t e = 0; e < eventCount; ++e) {
      const tri_face_t& f = faces[e / 3];
      const int k = static_cast<int>(e % 3);
      events[cursor[static_cast<size_t>(std::min(f.vertex[k], edge_end(f, k)))]++] =
          static_cast<uint32_t>(e);
    }
  }

  // partner[e]: the face that event e pairs with, or -1.
  std::vector<int32_t> partner(eventCount, -1);
  std::vector<std::pair<uint32_t, uint32_t>> group;  // (other vertex, event)
  std::vector<uint32_t> waiting;
  for (size_t v = 0; v < vertexCount; ++v) {
    const uint32_t begin = start[v];
    const uint32_t end = start[v + 1];
    if (end - begin < 2) continue;
    group.clear();
    for (uint32_t i = begin; i < end; ++i) {
      const uint32_t e = events[i];
      const tri_face_t& f = faces[e / 3];
      const int k = static_cast<int>(e % 3);
      group.emplace_back(static_cast<uint32_t>(std::max(f.vertex[k], edge_end(f, k))), e);
    }
    // Events are unique, so this keeps processing order within an edge.
    std::sort(group.begin(), group.end());
    for (size_t g = 0; g < group.size();) {
      size_t h = g + 1;
      while (h < group.size() && group[h].first == group[g].first) ++h;
      if (h - g >= 2) {
        const bool loop = group[g].first == v;  // an edge from a vertex to itself
        waiting.clear();
        size_t head = 0;
        bool waitingForward = false;
        for (size_t i = g; i < h; ++i) {
          const uint32_t e = group[i].second;
          const bool forward = faces[e / 3].vertex[e % 3] == static_cast<int32_t>(v);
          if (head < waiting.size() && (loop || waitingForward != forward)) {
            partner[e] = static_cast<int32_t>(waiting[head++] / 3);
          } else {
            if (head == waiting.size()) {
              waiting.clear();
              head = 0;
              waitingForward = forward;
            }
            waiting.push_back(e);
          }
        }
      }
      g = h;
    }
  }

  for (size_t e = 0; e < eventCount; ++e)
    if (partner[e] >= 0) makeAdjacent(faces, static_cast<int32_t>(e / 3), partner[e]);
}

}  // namespace zrslicer
