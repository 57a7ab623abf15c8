/*
 * Lays points on overhang areas and along rim lines. An area is sorted into wide, medium and thin
 * zones; the first two get closed rings, the last gets centre lines, and wide areas are peeled
 * inward until no wide ring is left. Rims are handled in order, each one removing the nearby
 * stretches of those after it. Counts and used lines collect in the info record, whose wide and
 * thin halves can be reset separately so that rims can be laid again.
 */
#include "SupportAddPointPoly.h"

#include "MedialAxis.h"
#include "SupportAddPointPath.h"
#include "support/BoostGeo.h"
#include "support/Polygon.h"

namespace support {

void SupportAddPointPoly::initVals(const SupportParam& param, int span, int step)
{
    spanTolerance = span;
    stepTolerance = step;
    spacing = int32_t(mmToUnits(param.space));
}

void SupportAddPointPoly::simplify(Paths& paths) const
{
    Polygon::optimizePolygons(paths, spanTolerance, stepTolerance, 179.9f);
}

void SupportAddPointPoly::open(const Paths& in, int d, Paths& out) const
{
    Polygon::offset2AndOptimize(in, d, out, spanTolerance, stepTolerance);
}

void SupportAddPointPoly::resetSupportAddInfo(support_add_info_t& info, bool all) const
{
    if (all) {
        info.widePointCount = 0;
        info.widePaths.clear();
    }
    info.thinPointCount = 0;
    info.thinPaths.clear();
}

// Rings start half a spacing inside the outline and each round shrinks the area by a whole one, so
// with a spacing of 1000 they lie about 500, 1500 and 2500 deep.
int SupportAddPointPoly::addWidePolysPoints(const part_overhang_t& overhang, support_add_info_t& info,
                                            std::vector<SupportPath>& out) const
{
    // Peeling by no spacing would never empty the area.
    if (spacing <= 0) return 0;
    Paths work = overhang.polys;
    int sum = 0;
    const int mediumSpacing = int(double(spacing) * 1.1);
    while (!work.empty()) {
        Paths wide, medium, thin;
        getSupportLayoutPaths(work, spacing, wide, medium, thin);
        for (const Path& p : wide) {
            sum += SupportAddPointPath::addPathPoints(p, spacing, stepTolerance, out);
            info.widePaths.push_back(p);
        }
        for (const Path& p : medium) {
            sum += SupportAddPointPath::addPathPoints(p, mediumSpacing, stepTolerance, out);
            info.widePaths.push_back(p);
        }
        for (const Path& p : thin) {
            sum += SupportAddPointPath::addPathPoints(p, spacing, stepTolerance, out);
            info.widePaths.push_back(p);
        }
        // Without wide rings the medium and thin lines of this round have served the rest, so the
        // peeling ends.
        if (wide.empty()) {
            work.clear();
        } else {
            Paths inner;
            Polygon::offset(work, -spacing, inner);
            simplify(inner);
            work.swap(inner);
        }
    }
    // The points just added are the last sum entries; they alone get a downward normal, and rim
    // points keep their default.
    for (size_t i = out.size() - size_t(sum); i < out.size(); ++i) out[i].normal = zrmesh::Vector3(0.0f, 0.0f, -1.0f);
    info.widePointCount += sum;
    return sum;
}

void SupportAddPointPoly::getSupportLayoutPaths(const Paths& polys, int space, Paths& wideRings, Paths& mediumRings,
                                                Paths& thinPaths) const
{
    Paths wide, medium, thin;
    splitThinPolys(polys, space, wide, medium, thin);
    auto rings = [](const Paths& in, int d, Paths& out) {
        Polygon::offset(in, -d, out);
        // The first point is repeated because addPathPoints measures an open path and would
        // otherwise leave out the closing edge.
        for (Path& r : out)
            if (!r.empty()) r.push_back(r.front());
    };
    rings(wide, int(double(space) * 0.5), wideRings);
    rings(medium, int(double(space) * 0.35), mediumRings);
    thinPaths.clear();
    std::vector<Paths> parts;
    Polygon::split(thin, parts);
    // Each separate part gets its own axis, built with half the spacing.
    for (const Paths& part : parts) {
        MedialAxis axis;
        Paths lines;
        axis.construct(part, int(double(space) * 0.5), lines);
        thinPaths.insert(thinPaths.end(), lines.begin(), lines.end());
    }
}

void SupportAddPointPoly::splitThinPolys(const Paths& polys, int space, Paths& wide, Paths& medium, Paths& thin) const
{
    open(polys, int(0.84 * double(space)), wide);
    Paths rest;
    if (wide.empty()) {
        rest = polys;
    } else {
        Polygon::difference(polys, wide, rest);
        // 64 bits: the square of a spacing above 4.63 mm leaves the int range.
        Polygon::removeTinyPolygon(rest, int64_t(space) * int64_t(space));
    }
    open(rest, int(0.5 * double(space)), medium);
    // With no wide or medium zone the whole input is thin, and it skips the size filter below so
    // that small overhangs still get lines.
    if (wide.empty() && medium.empty()) {
        thin = polys;
        return;
    }
    // Growing both zones by a tenth of the spacing before subtracting them keeps narrow strips
    // along their borders from counting as thin.
    const int e = int(double(space) * 0.1);
    Paths grownWide, grownMedium, cut;
    Polygon::offset(wide, e, grownWide);
    simplify(grownWide);
    Polygon::offset(medium, e, grownMedium);
    simplify(grownMedium);
    Polygon::difference(polys, grownWide, cut);
    Polygon::difference(cut, grownMedium, thin);
    Polygon::removeTinyPolygon(thin, int64_t(spanTolerance) * spanTolerance);
    open(thin, int(double(spanTolerance) * 0.5), thin);
}

int SupportAddPointPoly::addThinPolysPoints(const Paths& paths, support_add_info_t& info,
                                            std::vector<SupportPath>& out, float ratio) const
{
    const int d = int(float(spacing) * ratio);
    if (d <= 0) return 0;
    // A spacing of 30000 and a ratio of 1.5 give d = 45000 and a band reaching 33750 to each side
    // of the line.
    const int e = int(double(d) * 0.75);
    Paths work = paths;
    int sum = 0;
    for (size_t i = 0; i < work.size(); ++i) {
        if (work[i].empty()) continue;
        // This must be a copy: the insert at the end of the loop body may reallocate work, and
        // path is still read after it.
        const Path path = work[i];
        sum += SupportAddPointPath::addPathPoints(path, d, stepTolerance, out);
        Paths band;
        Polygon::offset(path, false, e, band);
        simplify(band);
        Paths aside;
        for (size_t j = i + 1; j < work.size(); ++j) {
            if (work[j].empty()) continue;
            Paths pieces;
            BoostGeo::diffLinestrPolys(work[j], band, pieces);
            if (pieces.empty()) {
                work[j].clear();
                continue;
            }
            // The first piece keeps its place in the sorted order. Further pieces are queued at
            // the end, where the outer loop reaches them because it reads the size anew.
            work[j] = pieces.front();
            aside.insert(aside.end(), pieces.begin() + 1, pieces.end());
        }
        work.insert(work.end(), aside.begin(), aside.end());
        info.thinPaths.push_back(path);
    }
    // This is set, not added up, so one call has to cover all rims of the part.
    info.thinPointCount = sum;
    return sum;
}

// For k = 10, 20 points at ratio 1 give ratio 2. If that yields only 8, the next try is halfway
// back to the last ratio that gave too many, 1.5.
float SupportAddPointPoly::estimateSpaceRatio(const support_add_info_t& info, float& lower, float& upper, int k,
                                              float ratio) const
{
    const int total = info.thinPointCount + info.widePointCount;
    if (total > k) {
        lower = ratio;
        upper = float(total) * ratio / float(k);
        return upper;
    }
    if (total < k) return (ratio + lower) * 0.5f;
    return ratio;
}

} // namespace support
