/*
 * Declares the layout step for areas and rims, which appends points to a list owned by the caller
 * and keeps its tallies in an info record. The object itself holds only settings, so the layout
 * methods are const. initVals has to run first, because the initial spacing of 0 yields no points.
 */
#pragma once

#include <vector>

#include "SupportGraph.h"
#include "SupportPath.h"
#include "support/SupportParam.h"

namespace support {

// Layout of points on area overhangs by width class, and along rim paths.
class SupportAddPointPoly {
public:
    void initVals(const SupportParam& param, int spanTolerance, int stepTolerance);
    void resetSupportAddInfo(support_add_info_t& info, bool all) const;
    int addWidePolysPoints(const part_overhang_t& overhang, support_add_info_t& info,
                           std::vector<SupportPath>& out) const;
    void getSupportLayoutPaths(const Paths& polys, int spacing, Paths& wideRings, Paths& mediumRings,
                               Paths& thinPaths) const;
    void splitThinPolys(const Paths& polys, int spacing, Paths& wide, Paths& medium, Paths& thin) const;
    int addThinPolysPoints(const Paths& paths, support_add_info_t& info, std::vector<SupportPath>& out,
                           float ratio) const;
    // Moves lower and upper only when there are too many points, so the caller must keep both
    // between passes.
    float estimateSpaceRatio(const support_add_info_t& info, float& lower, float& upper, int k, float ratio) const;

    int32_t spanTolerance = 250;
    int32_t stepTolerance = 50;
    // In units, converted from the millimetres of the parameter.
    int32_t spacing = 0;

private:
    void simplify(Paths& paths) const;
    void open(const Paths& in, int d, Paths& out) const;
};

} // namespace support
