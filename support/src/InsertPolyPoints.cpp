/*
 * Finds the corners of one layer's cavities that lie on the cavity edges of another and records
 * them with their position along the edge. insertNewPoints gathers the foreign corners once
 * through getNewPoints, sorts them by X and offers them to each edge in insertEdgePoints, which
 * takes distance and ratio from segmentDistPoint2. The sort must come first, because the edge step
 * finds its range by binary search. Results land in lists numbered like the layer's parts and
 * paths.
 */
#include "InsertPolyPoints.h"

#include <algorithm>
#include <unordered_set>

namespace support {

using ClipperLib::IntPoint;

namespace {

template <class F>
void forEachCavityPoint(const HollowLayer& layer, F f)
{
    for (const HollowPoly& poly : layer.polys)
        for (const HollowPart& part : poly.parts)
            for (const Path& path : part.polys)
                for (const IntPoint& p : path) f(p);
}

double squared(double dx, double dy) { return dx * dx + dy * dy; }

} // namespace

Path InsertPolyPoints::getNewPoints(const HollowLayer& layer, const HollowLayer& other)
{
    // Does two jobs: it starts with layer's own corners and then takes in each accepted one, so
    // repeats drop out too. Own (0,0), (10,0) against other (10,0), (5,0), (5,0) leaves a single
    // (5,0).
    std::unordered_set<IntPoint, IntPointHash> seen;
    forEachCavityPoint(layer, [&](const IntPoint& p) { seen.insert(p); });
    Path result;
    forEachCavityPoint(other, [&](const IntPoint& p) {
        if (seen.insert(p).second) result.push_back(p);
    });
    return result;
}

void InsertPolyPoints::insertNewPoints(HollowLayer& layer, bool bottom, const HollowLayer& other)
{
    Path candidates = getNewPoints(layer, other);
    std::sort(candidates.begin(), candidates.end(),
              [](const IntPoint& a, const IntPoint& b) { return a.X < b.X; });
    for (HollowPoly& poly : layer.polys) {
        HollowEdgePoints& lists = bottom ? poly.bottomPoints : poly.topPoints;
        // The lists are sized even without candidates, so their numbering covers the parts and
        // paths; they only grow, and earlier entries stay.
        if (lists.size() < poly.parts.size()) lists.resize(poly.parts.size());
        for (size_t part = 0; part < poly.parts.size(); ++part) {
            const Paths& paths = poly.parts[part].polys;
            if (lists[part].size() < paths.size()) lists[part].resize(paths.size());
            if (candidates.empty()) continue;
            for (size_t p = 0; p < paths.size(); ++p) {
                const Path& path = paths[p];
                const size_t m = path.size();
                for (size_t k = 0; k < m; ++k)
                    insertEdgePoints(candidates, path[k == 0 ? m - 1 : k - 1], path[k], lists[part][p],
                                     static_cast<int32_t>(k));
            }
        }
    }
}

void InsertPolyPoints::insertEdgePoints(const Path& candidates, const IntPoint& a, const IntPoint& b,
                                        HollowPointList& points, int32_t edgeIndex)
{
    // One unit of margin loses no match, since accepted points are far closer than that. An edge
    // from X 100 to 200 looks at candidates from 99 to 201.
    const double lo = static_cast<double>(std::min(a.X, b.X)) - 1.0;
    const double hi = static_cast<double>(std::max(a.X, b.X)) + 1.0;
    const double loY = static_cast<double>(std::min(a.Y, b.Y)) - 1.0;
    const double hiY = static_cast<double>(std::max(a.Y, b.Y)) + 1.0;
    auto first = std::lower_bound(candidates.begin(), candidates.end(), lo,
                                  [](const IntPoint& p, double x) { return static_cast<double>(p.X) < x; });
    for (auto it = first; it != candidates.end() && static_cast<double>(it->X) <= hi; ++it) {
        const IntPoint& c = *it;
        // Beyond the edge's box by more than a unit: far from the edge.
        const double cy = static_cast<double>(c.Y);
        if (cy < loY || cy > hiY) continue;
        double ratio = 0.0;
        const double d2 = segmentDistPoint2(a, b, c, ratio);
        // Squared units, so the point must be within 1e-6 of a unit. A corner past either end is
        // at least one whole unit away and drops out here.
        if (!(d2 < 1e-12)) continue;
        const double x = static_cast<double>(c.X);
        auto same = std::find_if(points.begin(), points.end(),
                                 [&](const HollowPointInfo& e) { return e.x == x && e.y == cy; });
        // The list serves the whole path, so a point near two edges is kept once, for the closer
        // one; on equal distances the earlier edge keeps it.
        if (same != points.end()) {
            if (!(d2 < same->distance2)) continue;
            points.erase(same);
        }
        HollowPointInfo info;
        info.x = x;
        info.y = cy;
        info.edgeIndex = edgeIndex;
        info.ratio = ratio;
        info.distance2 = d2;
        points.push_back(info);
    }
}

// For a = (0,0), b = (10,0), p = (4,3): dot = 40 and len2 = 100, so ratio = 0.4 and the result is
// 0 + 9 = 9. Outside 0 to 1 the distance is taken from the nearer end. A zero-length edge is
// handled apart, as it would divide by zero.
double InsertPolyPoints::segmentDistPoint2(const IntPoint& a, const IntPoint& b, const IntPoint& p, double& ratio)
{
    const int64_t ex = b.X - a.X;
    const int64_t ey = b.Y - a.Y;
    const int64_t dot = ex * (p.X - a.X) + ey * (p.Y - a.Y);
    const int64_t len2 = ex * ex + ey * ey;
    const double ax = static_cast<double>(p.X - a.X);
    const double ay = static_cast<double>(p.Y - a.Y);
    if (len2 == 0) {
        ratio = 0.0;
        return squared(ax, ay);
    }
    ratio = static_cast<double>(dot) / static_cast<double>(len2);
    if (ratio <= 0.0) return squared(ax, ay);
    if (ratio >= 1.0) return squared(static_cast<double>(p.X - b.X), static_cast<double>(p.Y - b.Y));
    return squared(ax - ratio * static_cast<double>(ex), ay - ratio * static_cast<double>(ey));
}

} // namespace support
