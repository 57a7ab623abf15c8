/*
 * Gathers support points for one part: area points come first, and rim points are added when the
 * areas yield fewer than the part needs. All points go to the end of one shared list, so a rim
 * layout that proves too dense can be cut off the tail and laid again at a wider spacing. The
 * sorting direction is kept between calls, so results depend on call order until initVals resets
 * it.
 */
#include "SupportAddPointOverhang.h"

#include <algorithm>
#include <numeric>

#include "support/BoostGeo.h"
#include "support/Polygon.h"

namespace support {

void SupportAddPointOverhang::initVals(const SupportParam& param, int span, int step)
{
    spanTolerance = span;
    stepTolerance = step;
    ascending = false;
    poly.initVals(param, span, step);
}

// With k below 1 only the areas get points. Otherwise the rims fill up a shortfall, and the
// returned count may still be below k.
int SupportAddPointOverhang::addPoints(const std::vector<part_overhang_t>& overhangs, int k, Paths& layoutPaths,
                                       std::vector<SupportPath>& out)
{
    support_add_info_t info;
    poly.resetSupportAddInfo(info, true);
    if (k >= 1) {
        Paths rims;
        for (const part_overhang_t& o : overhangs) rims.insert(rims.end(), o.paths.begin(), o.paths.end());
        for (const part_overhang_t& o : overhangs) poly.addWidePolysPoints(o, info, out);
        if (info.widePointCount + info.thinPointCount < k) iterativeAddPoints(rims, k, info, out);
    } else {
        for (const part_overhang_t& o : overhangs) poly.addWidePolysPoints(o, info, out);
    }
    layoutPaths = info.widePaths;
    layoutPaths.insert(layoutPaths.end(), info.thinPaths.begin(), info.thinPaths.end());
    return info.widePointCount + info.thinPointCount;
}

void SupportAddPointOverhang::iterativeAddPoints(const Paths& rims, int k, support_add_info_t& info,
                                                 std::vector<SupportPath>& out)
{
    if (rims.empty() || k < 1) return;
    Paths sorted;
    sortByCentorid(rims, sorted);
    float ratio = 1.0f;
    poly.addThinPolysPoints(sorted, info, out, ratio);
    int total = info.widePointCount + info.thinPointCount;
    // Only an excess is corrected. For k = 10, 10 points or fewer stay as they are, while 12 give
    // 1.2 and start the passes.
    if (float(total) / float(k) < 1.1f) return;
    float lower = 1.0f;
    float upper = 1.0f;
    for (int pass = 0; pass < 5; ++pass) {
        // The rim points are the last entries, and their count must be used here before the reset
        // clears it.
        out.resize(out.size() - size_t(info.thinPointCount));
        ratio = poly.estimateSpaceRatio(info, lower, upper, k, ratio);
        poly.resetSupportAddInfo(info, false);
        poly.addThinPolysPoints(sorted, info, out, ratio);
        total = info.widePointCount + info.thinPointCount;
        if (k <= total && float(total) / float(k) < 1.1f) break;
    }
}

void SupportAddPointOverhang::sortByCentorid(const Paths& paths, Paths& sorted)
{
    const AABB2i box = Polygon::aabb(paths);
    const bool byX = !box.isEmpty() && (box.max.X - box.min.X) > (box.max.Y - box.min.Y);
    std::vector<ClipperLib::cInt> keys(paths.size(), 0);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) continue;
        const ClipperLib::IntPoint c = paths[i].size() < 2 ? paths[i].front() : BoostGeo::getLinestrCentroid(paths[i]);
        keys[i] = byX ? c.X : c.Y;
    }
    std::vector<size_t> order(paths.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // The direction is copied before the flip below, so successive calls sweep the longer side of
    // the box in opposite directions.
    const bool up = ascending;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return up ? keys[a] < keys[b] : keys[a] > keys[b]; });
    sorted.clear();
    sorted.reserve(paths.size());
    for (size_t i : order) sorted.push_back(paths[i]);
    ascending = !ascending;
}

} // namespace support
