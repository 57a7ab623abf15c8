/*
 * Groups closed outlines into parts according to which outline lies inside which. Areas and boxes
 * are computed first because the tree search reads both, and the finished tree is then unrolled
 * into parts. The steps hand their results on through members, which are released at the end, so
 * nothing carries over from one call to the next.
 */
#include "cut/PartPolys.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Boost 1.74's rescale policy trips a false maybe-uninitialized warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>

namespace graph {

void PartPolys::genParts(const std::vector<cut_poly_t>& polys, std::vector<cut_part_t>& parts)
{
    sortByArea(polys);
    getAabbs(polys);
    genPolyTree(polys);
    tree2parts(parts);
    clear();
}

void PartPolys::sortByArea(const std::vector<cut_poly_t>& polys)
{
    m_areaOrder.clear();
    for (size_t i = 0; i < polys.size(); ++i) {
        const auto& pts = polys[i].points;
        double sum = 0.0;
        // The shoelace sum is twice the signed area, and fabs drops the sign so that clockwise and
        // counter-clockwise outlines compare alike. A unit square sums to 2 and gets area 1; fewer
        // than four points give 0.
        if (pts.size() >= 4) {
            for (size_t k = 0; k + 1 < pts.size(); ++k)
                sum += pts[k].x() * pts[k + 1].y() - pts[k + 1].x() * pts[k].y();
        }
        m_areaOrder.emplace_back(static_cast<int32_t>(i), 0.5 * std::fabs(sum));
    }
    std::stable_sort(m_areaOrder.begin(), m_areaOrder.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
}

void PartPolys::getAabbs(const std::vector<cut_poly_t>& polys)
{
    const double inf = std::numeric_limits<double>::infinity();
    m_boxes.assign(polys.size(), {inf, inf, -inf, -inf});
    m_rings.resize(polys.size());
    for (size_t i = 0; i < polys.size(); ++i) {
        auto& b = m_boxes[i];
        for (const auto& p : polys[i].points) {
            b[0] = std::min(b[0], p.x());
            b[1] = std::min(b[1], p.y());
            b[2] = std::max(b[2], p.x());
            b[3] = std::max(b[3], p.y());
        }
        // Holes run clockwise; the containment test wants one orientation.
        m_rings[i] = polys[i].points;
        boost::geometry::correct(m_rings[i]);
    }
}

void PartPolys::genPolyTree(const std::vector<cut_poly_t>& polys)
{
    m_parent.assign(polys.size(), -1);
    // Areas ascend, so the first container found is the smallest one, which makes it the direct
    // parent. With nested areas 5, 40 and 100, 5 hangs below 40 and 40 below 100.
    for (size_t k = 0; k < m_areaOrder.size(); ++k) {
        for (size_t m = k + 1; m < m_areaOrder.size(); ++m) {
            if (isParent(polys, m_areaOrder[m].first, m_areaOrder[k].first)) {
                m_parent[m_areaOrder[k].first] = m_areaOrder[m].first;
                break;
            }
        }
    }
    m_children.assign(polys.size(), {});
    for (size_t i = 0; i < polys.size(); ++i)
        if (m_parent[i] >= 0) m_children[m_parent[i]].push_back(static_cast<int32_t>(i));
}

bool PartPolys::isParent(const std::vector<cut_poly_t>& polys, int32_t parent, int32_t child) const
{
    const auto& p = m_boxes[parent];
    const auto& c = m_boxes[child];
    if (!(c[0] >= p[0] && p[2] >= c[2] && c[1] >= p[1] && p[3] >= c[3])) return false;
    // An outline without points keeps its inverted infinite box and passes the box test as a
    // child, so its size must be checked before covered_by runs.
    if (polys[child].points.size() < 4 || polys[parent].points.size() < 4) return false;
    return boost::geometry::covered_by(m_rings[child], m_rings[parent]);
}

void PartPolys::tree2parts(int32_t root, std::vector<cut_part_t>& parts) const
{
    // The braces make a list holding the one entry root. For the areas 5, 40 and 100 the result is
    // {5}, then {100, 40}.
    cut_part_t part{root};
    for (int32_t hole : m_children[root]) {
        part.push_back(hole);
        for (int32_t island : m_children[hole]) tree2parts(island, parts);
    }
    parts.push_back(std::move(part));
}

void PartPolys::tree2parts(std::vector<cut_part_t>& parts) const
{
    for (size_t i = 0; i < m_parent.size(); ++i)
        if (m_parent[i] < 0) tree2parts(static_cast<int32_t>(i), parts);
}

void PartPolys::clear()
{
    std::vector<std::pair<int32_t, double>>().swap(m_areaOrder);
    std::vector<std::array<double, 4>>().swap(m_boxes);
    std::vector<cut_ring_t>().swap(m_rings);
    std::vector<int32_t>().swap(m_parent);
    std::vector<std::vector<int32_t>>().swap(m_children);
}

} // namespace graph

#pragma GCC diagnostic pop
