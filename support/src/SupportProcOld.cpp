/*
 * Marks the area held by existing supports and clears overhang lines too close beneath it.
 * preProcOldSupPoints first slides each point down through the overlaps that contain it;
 * procOldSupPolys then draws a circle around each result, stores the merged area in the node's
 * supportedPolys and cuts the overhangs in a narrowing cone below. initVals has to run before
 * that, as it sets the radii and the layer step in plane units.
 */
#include "SupportProcOld.h"

#include <cmath>

#include "support/BoostGeo.h"
#include "support/Polygon.h"

namespace support {

void SupportProcOld::initVals(const SupportParam& param, int span, int step)
{
    spanTolerance = span;
    stepTolerance = step;
    const float spaceUnits = float(mmToUnits(param.space));
    const float tip = param.structureParam.tipSize;
    // Sized so that a tip of the configured size gets 0.9 of the spacing, with 0.09 more as
    // margin. For a spacing of 50000 units and a tip of 0.5 the factor is 90000 and the margin
    // 4500, so makeSupPolys draws a radius of 49500.
    radiusFactor = tip > 0.0f ? int32_t(spaceUnits / tip * 0.9f) : 0;
    radiusMargin = int32_t(spaceUnits * 0.09f);
    layerUnits = int32_t(mmToUnits(param.layerHeight));
}

void SupportProcOld::setProgressCallback(ProgressCallback callback, void* user, int start, int end)
{
    m_callback = callback;
    m_user = user;
    m_progressStart = start;
    m_progressRange = end - start;
}

void SupportProcOld::preProcOldSupPoints(const support_part_graph_t& graph, const std::vector<OldPoint>& points,
                                         std::vector<OldPoint>& projected) const
{
    for (const OldPoint& old : points) {
        const int z = old.first.layer;
        if (z < 0 || size_t(z) >= graph.layers.size()) continue;
        const ClipperLib::IntPoint& p = old.first.point;
        for (const part_graph_node_t& node : graph.layers[size_t(z)]) {
            if (!Polygon::isPointInPolygons(node.polys, p)) continue;
            OldPoint q = old;
            const part_graph_node_t* current = &node;
            bool found = true;
            // Follows the first overlap containing the point until none does: a point on layer 40
            // with overlaps down to 37 ends on layer 37. A point inside several nodes of its layer
            // is added once for each.
            while (found) {
                found = false;
                for (const part_intersection_t& record : current->lowerIntersections)
                    if (Polygon::isPointInPolygons(record.polys, p)) {
                        q.first.layer = record.lower->layer;
                        current = record.lower;
                        found = true;
                        break;
                    }
            }
            projected.push_back(q);
        }
    }
}

void SupportProcOld::procOldSupPolys(support_part_graph_t& graph, const std::vector<OldPoint>& projected)
{
    const int n = int(graph.layers.size());
    // Starting at 1 also keeps n - 1 above zero in the progress division.
    for (int L = 1; L < n; ++L) {
        for (part_graph_node_t& node : graph.layers[size_t(L)]) {
            Paths circles;
            for (const OldPoint& q : projected)
                if (q.first.layer == L && Polygon::isPointInPolygons(node.polys, q.first.point))
                    circles.push_back(makeSupPolys(q.first, q.second));
            if (circles.empty()) continue;
            Paths united;
            Polygon::union_(circles, united);
            // The margin comes off only after the union, so circles a small gap apart can stay
            // joined.
            Polygon::offset(united, -radiusMargin, node.supportedPolys);
            for (part_intersection_t& record : node.lowerIntersections)
                excludeOvercloseOverhang(*record.lower, node.supportedPolys);
        }
        if (m_callback) m_callback(m_progressRange * L / (n - 1) + m_progressStart, m_user);
    }
}

Path SupportProcOld::makeSupPolys(const SupportPoint& centre, float tipSize) const
{
    const float r = float(radiusFactor) * tipSize + float(radiusMargin);
    Path ring;
    ring.reserve(16);
    for (int i = 0; i < 16; ++i) {
        const float angle = float(i) * 2.0f * 3.1415927f / 16.0f;
        ring.emplace_back(ClipperLib::cInt(std::round(std::cos(angle) * r) + float(centre.point.X)),
                          ClipperLib::cInt(std::round(std::sin(angle) * r) + float(centre.point.Y)));
    }
    return ring;
}

void SupportProcOld::excludeOvercloseOverhang(part_graph_node_t& start, const Paths& polys) const
{
    // Explicit stack: the cone may reach down many layers.
    std::vector<std::pair<part_graph_node_t*, Paths>> stack;
    stack.emplace_back(&start, polys);
    while (!stack.empty()) {
        part_graph_node_t* node = stack.back().first;
        // Moved out before pop_back destroys the entry.
        Paths held = std::move(stack.back().second);
        stack.pop_back();
        Paths shrunk;
        // Shrinking by one layer height per layer gives a 45-degree cone: a radius of 45000 units
        // with layers of 500 is used up after about 90 layers, which ends that branch of the walk.
        Polygon::offset(held, -layerUnits, shrunk);
        Polygon::optimizePolygons(shrunk, spanTolerance, stepTolerance, 179.9f);
        if (shrunk.empty()) continue;
        for (part_overhang_t& o : node->overhangs) {
            if (o.paths.empty()) continue;
            Paths rest;
            BoostGeo::diffLinestrsPolys(o.paths, shrunk, rest);
            Polygon::removeInvalidPath(rest, 2);
            o.paths.swap(rest);
        }
        for (part_intersection_t& record : node->lowerIntersections) stack.emplace_back(record.lower, shrunk);
    }
}

} // namespace support
