#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/GluPoly2Tri.h>
#include <zrmesh/Mesh.h>

#include "cut/CutPoly.h"
#include "cut/PartPolys.h"

namespace graph {

// Triangulates every part of the cut and appends the cap to both halves:
// facing along the plane normal in the negative half, against it in the
// non-negative half.
class Poly2Tri {
public:
    Poly2Tri();

    void genTris(const cut_poly_data_t& data, const std::vector<cut_part_t>& parts, zrmesh::Mesh& positive,
                 zrmesh::Mesh& negative);

private:
    void triangulate(const std::vector<cut_poly_t>& polys, const cut_part_t& part, zrmesh::Mesh& positive,
                     zrmesh::Mesh& negative);
    void procNewVexs(zrmesh::Mesh& positive, zrmesh::Mesh& negative, const std::vector<double>& created);
    void insertIndexs(zrmesh::Mesh& positive, zrmesh::Mesh& negative);

    std::vector<int32_t> m_posPts;
    std::vector<int32_t> m_negPts;
    std::vector<int32_t> m_tris;
    zrmesh::GluPoly2Tri m_tess;
    std::vector<int32_t> m_contourEnds;
    std::vector<double> m_coords;
};

} // namespace graph
