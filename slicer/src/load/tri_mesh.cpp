#include "zrslicer/tri_mesh.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "load/huge_page_allocator.h"
#include "load/vertex_welder.h"
#include "zrmesh/Parallel.h"

namespace zrslicer {

namespace {

// The edge from corner k of a face to the next corner.
inline int32_t edge_end(const tri_face_t& f, int k) { return f.vertex[k == 2 ? 0 : k + 1]; }

// Sorts distinct values: a vertex lists a handful of events, where
// inserting each in turn costs a fraction of a general sort.
void sort_events(uint64_t* begin, uint64_t* end) {
  if (end - begin > 16) {
    std::sort(begin, end);
    return;
  }
  for (uint64_t* i = begin + 1; i < end; ++i) {
    const uint64_t x = *i;
    uint64_t* j = i;
    for (; j > begin && j[-1] > x; --j) *j = j[-1];
    *j = x;
  }
}

}  // namespace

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

TriMesh::TriMesh(std::vector<Point3i32>&& vertexList, std::vector<tri_face_t>&& faceList, uint32_t* scratch)
    : vertices(std::move(vertexList)), faces(std::move(faceList)) {
  generateAABB();
  generateAdjacents(scratch);
}

void TriMesh::convertVertices(std::vector<Point3i32>& points) {
  const size_t faceCount = points.size() / 3;
  if (faceCount > static_cast<size_t>(k_maxFaces))
    throw std::runtime_error("mesh too large!");
  faces.assign(faceCount, tri_face_t());
  vertices.clear();

  const size_t pointCount = faceCount * 3;
  raw_array<uint32_t> indexOf = make_raw_array<uint32_t>(pointCount);
  VertexWelder::weld(points, pointCount, vertices, indexOf.get());
  zrmesh::parallelRanges(faceCount, 1 << 14, [&](size_t first, size_t last) {
    for (size_t f = first; f < last; ++f)
      for (int k = 0; k < 3; ++k) faces[f].vertex[k] = static_cast<int32_t>(indexOf[3 * f + size_t(k)]);
  });
  std::vector<Point3i32>().swap(points);
  vertices.shrink_to_fit();
}

void TriMesh::generateAABB() {
  const size_t chunks = std::min<size_t>(zrmesh::threadCount(), vertices.size() / (1 << 16) + 1);
  std::vector<AABB3i> boxes(chunks);
  zrmesh::parallelChunks(vertices.size(), chunks, [&](size_t chunk, size_t first, size_t last) {
    for (size_t v = first; v < last; ++v) boxes[chunk].merge(vertices[v]);
  });
  aabb = AABB3i();
  for (const AABB3i& b : boxes) aabb.merge(b);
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

// Pairing through a multimap keyed by directed edge is the reference
// behaviour: face by face, edge by edge, an edge meets the earliest waiting
// face of its reversed edge, or waits itself. Each undirected edge runs that
// queue on its own, so the edge events are grouped by edge through a vertex
// incidence table and replayed per edge in processing order; each face then
// fills its slots from its own pairings in the order the multimap would
// have recorded them.
void TriMesh::generateAdjacents(uint32_t* scratch) {
  const size_t faceCount = faces.size();
  const size_t vertexCount = vertices.size();
  if (faceCount > static_cast<size_t>(k_maxFaces)) throw std::runtime_error("mesh too large!");
  if (faceCount == 0) return;

  // Event e is edge e % 3 of face e / 3. The table lists the events of
  // every vertex as the smaller end of their edge, in event order, each as
  // (larger end << 32 | e << 1 | runs from the smaller end).
  const size_t eventCount = faceCount * 3;
  // match[e]: the event that event e pairs with, or -1; set to -1 here, in
  // face order, where the faces are read anyway, rather than event by
  // event at their vertices.
  raw_array<int32_t> ownMatch;
  int32_t* match = reinterpret_cast<int32_t*>(scratch);
  if (!match) {
    ownMatch = make_raw_array<int32_t>(eventCount);
    match = ownMatch.get();
  }
  // Counted and filled on every thread; the sort below puts each vertex's
  // events in one order whatever order they were filed in.
  raw_array<uint32_t> startOf = make_raw_array<uint32_t>(vertexCount + 1);
  uint32_t* start = startOf.get();
  zrmesh::parallelRanges(vertexCount + 1, 1 << 16, [&](size_t first, size_t last) {
    std::fill(start + first, start + last, 0u);
  });
  zrmesh::parallelRanges(faceCount, 1 << 14, [&](size_t first, size_t last) {
    for (size_t f = first; f < last; ++f) {
      tri_face_t& face = faces[f];
      // Only where set: a fresh mesh's faces are left clean in the cache.
      for (int32_t& a : face.adjacent)
        if (a != k_noAdjacent) a = k_noAdjacent;
      for (int32_t v : face.vertex)
        if (v < 0 || static_cast<size_t>(v) >= vertexCount) throw std::runtime_error("invalid mesh vertex index!");
      for (int k = 0; k < 3; ++k) {
        match[3 * f + size_t(k)] = -1;
        __atomic_fetch_add(&start[static_cast<size_t>(std::min(face.vertex[k], edge_end(face, k))) + 1], 1u,
                           __ATOMIC_RELAXED);
      }
    }
  });
  for (size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  raw_array<uint64_t> table = make_raw_array<uint64_t>(eventCount);
  {
    // start[v] serves as vertex v's cursor and ends at start[v + 1]: shifted
    // by one place afterwards, the starts are back.
    uint32_t* cursor = start;
    zrmesh::parallelRanges(faceCount, 1 << 14, [&](size_t first, size_t last) {
      for (size_t f = first; f < last; ++f) {
        const tri_face_t& face = faces[f];
        for (int k = 0; k < 3; ++k) {
          const int32_t a = face.vertex[k];
          const int32_t b = edge_end(face, k);
          const uint64_t e = 3 * f + static_cast<size_t>(k);
          const uint64_t entry = uint64_t(uint32_t(std::max(a, b))) << 32 | e << 1 | (a <= b ? 1 : 0);
          const uint32_t at =
              __atomic_fetch_add(&cursor[static_cast<size_t>(std::min(a, b))], 1u, __ATOMIC_RELAXED);
          table[at] = entry;
        }
      }
    });
    std::memmove(start + 1, start, vertexCount * sizeof(uint32_t));
    start[0] = 0;
  }

  // Each vertex's edges are its own, so vertices are worked on side by
  // side; every event is listed at one vertex, which pairs it.
  zrmesh::parallelRanges(vertexCount, 1 << 12, [&](size_t firstVertex, size_t lastVertex) {
    std::vector<uint32_t> waiting;
    for (size_t v = firstVertex; v < lastVertex; ++v) {
      uint64_t* begin = table.get() + start[v];
      uint64_t* end = table.get() + start[v + 1];
      if (end - begin < 2) continue;
      // By larger end, then by event: processing order within each edge.
      sort_events(begin, end);
      for (uint64_t* g = begin; g < end;) {
        const uint32_t other = uint32_t(*g >> 32);
        uint64_t* h = g + 1;
        while (h < end && uint32_t(*h >> 32) == other) ++h;
        if (h - g >= 2) {
          const bool loop = other == v;  // an edge from a vertex to itself
          waiting.clear();
          size_t head = 0;
          bool waitingForward = false;
          for (uint64_t* i = g; i < h; ++i) {
            const auto e = uint32_t((*i & 0xffffffffu) >> 1);
            const bool forward = (*i & 1) != 0;
            if (head < waiting.size() && (loop || waitingForward != forward)) {
              const uint32_t w = waiting[head++];
              match[e] = static_cast<int32_t>(w);
              match[w] = static_cast<int32_t>(e);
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
  });

  // The multimap records a pairing on both faces when its later event
  // comes. Every event takes part in one pairing at most, so a face gets
  // at most three records, one per edge, and its slots are those records
  // by the time they came; only a face paired with itself can have two at
  // one time, both naming itself.
  zrmesh::parallelRanges(faceCount, 1 << 14, [&](size_t first, size_t last) {
    for (size_t f = first; f < last; ++f) {
      uint64_t found[3];
      int n = 0;
      for (size_t k = 0; k < 3; ++k) {
        const size_t e = 3 * f + k;
        const int32_t m = match[e];
        if (m < 0) continue;
        const uint64_t when = std::max<uint64_t>(e, uint64_t(m));
        found[n++] = when << 32 | uint32_t(m) / 3;
      }
      // Three at most, put in order by hand.
      if (n > 1 && found[1] < found[0]) std::swap(found[0], found[1]);
      if (n > 2 && found[2] < found[1]) {
        std::swap(found[1], found[2]);
        if (found[1] < found[0]) std::swap(found[0], found[1]);
      }
      for (int i = 0; i < n; ++i) faces[f].adjacent[i] = int32_t(found[i] & 0xffffffffu);
    }
  });
}

}  // namespace zrslicer
