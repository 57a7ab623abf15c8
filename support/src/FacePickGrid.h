#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

namespace support {

// The lowest crossing of a vertical line with a triangle that reaches into
// a height window around a point. Only the candidate faces differ between
// the linear and the gridded search; both give the same hit.
struct FacePick {
    zrmesh::Vector3 position;
    // The mesh's stored face normal, mesh coordinates.
    zrmesh::Vector3 normal;
    int face = -1;
};

// The faces of a placed mesh binned by their box in x and y, so a vertical
// pick tests only the faces under its point. Holds references to the mesh
// and the placed vertices, which must outlive it.
class FacePickGrid {
public:
    FacePickGrid(const zrmesh::Mesh& mesh, const std::vector<zrmesh::Vector3>& placed);

    bool pick(const zrmesh::Vector3& point, float distance, FacePick& hit) const;

    // Every face in index order, for reference.
    static bool pickLinear(const zrmesh::Mesh& mesh, const std::vector<zrmesh::Vector3>& placed,
                           const zrmesh::Vector3& point, float distance, FacePick& hit);

private:
    class Query;

    // Cells clamped to the grid, so every point maps to one.
    int cellIndex(float v, float origin, int count) const;
    void cellRange(float lo, float hi, float origin, int count, int& first, int& last) const;

    const zrmesh::Mesh& m_mesh;
    const std::vector<zrmesh::Vector3>& m_placed;
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    float m_invCell = 0.0f;
    // Margin around each face's box.
    float m_pad = 0.0f;
    int m_nx = 0;
    int m_ny = 0;
    // Faces of cell c are m_faces[m_cellStart[c] .. m_cellStart[c + 1]).
    std::vector<uint32_t> m_cellStart;
    std::vector<uint32_t> m_faces;
    // Faces too large to bin, or with coordinates that are not finite:
    // tested on every pick.
    std::vector<uint32_t> m_unbinned;
};

} // namespace support
