#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <zrmesh/Mesh.h>

#include "cut/CutInfo.h"
#include "cut/CutPoly.h"

namespace graph {

// Links the segments of a split into closed outlines: through the face
// adjacency of the input mesh first, then the chains left open end to end by
// vertex identity and by distance (0.001, then 0.1). Chains still open are
// dropped: no cap covers them.
class Seg2Poly {
public:
    void genPolys(const zrmesh::Mesh& input, const zrmesh::Mesh& positive, const zrmesh::Vector3& normal,
                  const cut_info_t& info, cut_poly_data_t& result);

private:
    using Path = std::vector<int32_t>; // segment indices in chain order

    void findAdjacents(const zrmesh::Mesh& input, const cut_info_t& info);
    void markAdjacent(int32_t seg, int32_t tri);
    void linkPolys(const cut_info_t& info, std::vector<Path>& paths, std::vector<cut_poly_t>& polys);
    void linkUnclosedPaths(const zrmesh::Mesh& positive, const cut_info_t& info, std::vector<Path>& paths,
                           std::vector<cut_poly_t>& polys);
    static bool makePoly(const std::vector<cut_seg_t>& segs, const Path& chain, std::vector<cut_poly_t>& polys);
    // Entries of seq: a path index, or ~index for the path walked backwards.
    static bool makePoly(const std::vector<cut_seg_t>& segs, const std::vector<int32_t>& seq,
                         std::vector<Path>& paths, std::vector<cut_poly_t>& polys);
    static bool pushPoly(cut_poly_t& poly, std::vector<cut_poly_t>& polys);
    static void genPoint2(const zrmesh::Mesh& positive, const zrmesh::Vector3& normal, cut_poly_data_t& result);
    static bool getAxis(const zrmesh::Mesh& positive, const zrmesh::Vector3& normal, cut_poly_data_t& result);
    static double getCoord(const zrmesh::Vector3& p, const zrmesh::Vector3& origin, const zrmesh::Vector3& axis);

    // Neighbour triangles (-1 for none) of each crossed triangle, by segment.
    std::vector<std::array<int32_t, 3>> m_adj;
};

} // namespace graph
