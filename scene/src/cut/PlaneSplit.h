#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/Mesh.h>

#include "cut/CutInfo.h"

namespace graph {

// Splits the triangles of a mesh by a plane into the two halves and records
// the segment along which the plane crosses each triangle.
//
// Each half's vertices are its triangles' distinct points in order of first
// use, triangle by triangle and corner by corner: an input vertex is one
// point wherever it is used, and points with equal coordinates are one
// vertex. The work runs on every thread; the result does not depend on
// their number.
class PlaneSplit {
public:
    void splitMesh(const zrmesh::Mesh& mesh, const zrmesh::Vector3& point, const zrmesh::Vector3& normal,
                   zrmesh::Mesh& positive, zrmesh::Mesh& negative, cut_info_t& info);

    // One corner of a piece: an input vertex (its index) or a crossing
    // point (index -1).
    struct Corner {
        zrmesh::Vector3 p;
        int32_t src;
    };
    // What one triangle gives each half: up to two pieces, three corners
    // each, in the order they are numbered.
    struct Pieces {
        Corner pos[6];
        Corner neg[6];
        int posCount = 0; // corners
        int negCount = 0;
    };

private:
    void pieces(const zrmesh::Mesh& mesh, size_t face, Pieces& out) const;
    // Corners a triangle gives the non-negative and the negative half.
    void cornerCounts(const zrmesh::Mesh& mesh, size_t face, int& pos, int& neg) const;

    std::vector<float> m_dists;
};

} // namespace graph
