#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "cut/CutPoly.h"

namespace graph {

// A part: outline indices, the outer outline first, then its holes.
using cut_part_t = std::vector<int32_t>;

// Nests the outlines by containment into parts; the parts of islands come
// before the part that encloses them.
class PartPolys {
public:
    void genParts(const std::vector<cut_poly_t>& polys, std::vector<cut_part_t>& parts);

private:
    void sortByArea(const std::vector<cut_poly_t>& polys);
    void getAabbs(const std::vector<cut_poly_t>& polys);
    void genPolyTree(const std::vector<cut_poly_t>& polys);
    bool isParent(const std::vector<cut_poly_t>& polys, int32_t parent, int32_t child) const;
    void tree2parts(int32_t root, std::vector<cut_part_t>& parts) const;
    void tree2parts(std::vector<cut_part_t>& parts) const;
    void clear();

    std::vector<std::pair<int32_t, double>> m_areaOrder;
    std::vector<std::array<double, 4>> m_boxes; // min x, min y, max x, max y
    std::vector<cut_ring_t> m_rings;            // counter-clockwise copies for the containment test
    std::vector<int32_t> m_parent;
    std::vector<std::vector<int32_t>> m_children;
};

} // namespace graph
