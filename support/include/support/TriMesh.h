#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

namespace support {

// Integer point in 0.0001 mm.
struct Point3i {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    Point3i() = default;
    Point3i(int32_t px, int32_t py, int32_t pz) : x(px), y(py), z(pz) {}
};

inline bool operator==(const Point3i& a, const Point3i& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Point3i& a, const Point3i& b) { return !(a == b); }

// One triangle of a TriMesh.
struct TriFacet {
    static constexpr int32_t kNoNeighbour = std::numeric_limits<int32_t>::max();

    // Vertex indices in the winding of the source mesh.
    int32_t indices[3] = {0, 0, 0};
    // Facets sharing an edge with this one, in the order they were paired.
    int32_t neighbours[3] = {kNoNeighbour, kNoNeighbour, kNoNeighbour};
};

// A placed mesh in integer form: one vertex per source vertex and one facet
// per index triple, in the source order, with the facets that share an
// oppositely directed edge linked as neighbours.
class TriMesh {
public:
    // The model's identity in a slice result.
    int32_t id = 0;
    Point3i min{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                std::numeric_limits<int32_t>::max()};
    Point3i max{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                std::numeric_limits<int32_t>::min()};
    std::vector<Point3i> vertices;
    std::vector<TriFacet> facets;

    TriMesh() = default;
    TriMesh(const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& placed, int id);

    // A facet whose indices all name existing vertices; others are never cut
    // or linked.
    bool isValidFacet(const TriFacet& facet) const
    {
        const uint32_t n = static_cast<uint32_t>(vertices.size());
        return static_cast<uint32_t>(facet.indices[0]) < n && static_cast<uint32_t>(facet.indices[1]) < n &&
               static_cast<uint32_t>(facet.indices[2]) < n;
    }

private:
    void convertVertices(const zrmesh::Mesh& mesh, const zrmesh::Matrix4& matrix);
    void generateAABB();
    void generateAdjacents();
};

} // namespace support
