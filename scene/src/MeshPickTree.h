#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>
#include <zrmesh/Ray.h>

#include "RawVector.h"
#include "graph/PickInfo.h"

namespace graph {

// Records the hit of one face when it lies in front of the ray's origin. Both
// the tree and the face-by-face search go through here, so they find exactly
// the same hits.
void pickFace(const zrmesh::Mesh& mesh, const zrmesh::Ray& ray, uint32_t face, std::vector<PickResult>& out);

// A bounding-volume tree over the faces of one mesh, so that a ray pick on a
// scan of millions of faces visits only the faces near the ray. It is built
// once per mesh and kept in a cache keyed by the mesh; a mesh whose vertex
// or index storage changes gets a new tree at its next pick.
class MeshPickTree {
public:
    // Smaller meshes are searched face by face.
    static constexpr size_t kMinFaces = 2048;

    explicit MeshPickTree(const zrmesh::Mesh& mesh);

    // Appends every hit in front of the origin, in no particular order.
    void collect(const zrmesh::Mesh& mesh, const zrmesh::Ray& ray, std::vector<PickResult>& out) const;

    // Appends the faces of every leaf whose box the plane a . p + d = 0
    // passes within slack (mesh coordinates): a superset of the faces that
    // reach the plane, in no particular order.
    void collectNearPlane(const float a[3], float d, float slack, std::vector<uint32_t>& out) const;

    size_t nodeCount() const { return m_nodes.size(); }

    // The tree of a mesh, built on first use; null for small meshes and when
    // memory for it runs out.
    static std::shared_ptr<const MeshPickTree> get(const std::shared_ptr<zrmesh::Mesh>& mesh);
    // Forgets the tree of a mesh whose vertices were changed in place.
    static void invalidate(const zrmesh::Mesh* mesh);

private:
    // An inner node has count 0: its left child follows it, first names the
    // right child. A leaf holds m_faces[first, first + count).
    struct Node {
        float lo[3];
        float hi[3];
        uint32_t first;
        uint32_t count;
    };
    struct Box {
        float lo[3];
        float hi[3];
    };

    // Where the faces [begin, end) of the Morton order are halved.
    static uint32_t split(const RawVector<uint64_t>& keys, uint32_t begin, uint32_t end, int depth);
    // Appends the first face of every leaf in [begin, end), in order.
    static void collectLeaves(const RawVector<uint64_t>& keys, uint32_t begin, uint32_t end, int depth,
                              std::vector<uint32_t>& starts);
    // Fills the 2 (end - begin) - 1 nodes from index over leaves [begin, end).
    void build(const zrmesh::Mesh& mesh, const RawVector<uint64_t>& keys, const std::vector<uint32_t>& starts,
               float pad, uint32_t index, uint32_t begin, uint32_t end, int depth);

    RawVector<Node> m_nodes;
    RawVector<uint32_t> m_faces;
};

} // namespace graph
