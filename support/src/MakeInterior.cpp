/*
 * Turns the outlines of a stack of layers into cavities. Each outline is shrunk by the wall
 * thickness, each layer's result is intersected with the shrunk outlines of layers near it below
 * and above, and what remains is split into parts whose points are pulled off each other. initVals
 * sets the lengths and layer counts, so it has to run before makeInterior. The second pass reads
 * the raw interiors of other layers and writes the parts of its own, so the first pass must be
 * done for the whole stack; outlines and raw interiors are freed last.
 */
#include "MakeInterior.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "zrmesh/Parallel.h"
#include "support/Polygon.h"

namespace support {

using ClipperLib::IntPoint;

namespace {

constexpr float kMaxAngle = 179.9f;

// Converting a float outside the int32_t range is undefined, so such values are caught first: too
// large gives the maximum, too small gives 0. The tests are negated so that a NaN, which fails
// every comparison, takes the first return.
int32_t truncatedLayers(float v)
{
    if (!(v < 2147483647.0f)) return std::numeric_limits<int32_t>::max();
    if (!(v > -2147483648.0f)) return 0;
    return static_cast<int32_t>(v);
}

// Closed test: touching boxes overlap.
bool boxesMeet(const AABB2i& a, const AABB2i& b)
{
    return a.max.X >= b.min.X && b.max.X >= a.min.X && a.max.Y >= b.min.Y && b.max.Y >= a.min.Y;
}

// Squared distance of p from the segment a-b.
double segmentDistance2(const IntPoint& a, const IntPoint& b, const IntPoint& p)
{
    const double ex = static_cast<double>(b.X - a.X), ey = static_cast<double>(b.Y - a.Y);
    const double px = static_cast<double>(p.X - a.X), py = static_cast<double>(p.Y - a.Y);
    const double len2 = ex * ex + ey * ey;
    // Past an end of the segment the clamp makes the distance run to that end: for a = (0, 0), b =
    // (10, 0), p = (13, 4), t is 1.3, becomes 1, and the result is 9 + 16 = 25. A segment of no
    // length keeps t at 0 and measures from a.
    double t = len2 > 0.0 ? (ex * px + ey * py) / len2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    const double dx = px - t * ex, dy = py - t * ey;
    return dx * dx + dy * dy;
}

// Marks the points that lie less than a unit from an edge that does not end
// in them: the polygon library rounds its crossings to whole units and may
// leave a point a fraction of a unit across another edge, where the walls
// of the two would meet. One mark list per path.
bool markTouchingPoints(const Paths& paths, std::vector<std::vector<bool>>& marks)
{
    // An edge is named by its end point; it starts at the point before, which for point 0 is the
    // last of the path.
    struct Edge {
        uint32_t path;
        uint32_t end;
    };
    const AABB2i box = Polygon::aabb(paths);
    size_t edges = 0;
    for (const Path& p : paths) edges += p.size();
    marks.assign(paths.size(), {});
    for (size_t k = 0; k < paths.size(); ++k) marks[k].assign(paths[k].size(), false);
    if (edges < 4 || box.isEmpty()) return false;
    // Cells of about two edges a side, at most a few per edge.
    const double width = static_cast<double>(box.max.X - box.min.X) + 1.0;
    const double height = static_cast<double>(box.max.Y - box.min.Y) + 1.0;
    // A box 1000 by 1000 with 100 edges gives sqrt(10000) * 2 = 200, so six cells a side. The
    // lower limit of 16 stops a small, crowded box from getting needlessly fine cells.
    const double cell = std::max(16.0, std::sqrt(width * height / static_cast<double>(edges)) * 2.0);
    const int64_t nx = static_cast<int64_t>(width / cell) + 1;
    const int64_t ny = static_cast<int64_t>(height / cell) + 1;
    auto cellOf = [&](ClipperLib::cInt x, ClipperLib::cInt y, int64_t& cx, int64_t& cy) {
        cx = std::min(nx - 1, std::max<int64_t>(0, static_cast<int64_t>(static_cast<double>(x - box.min.X) / cell)));
        cy = std::min(ny - 1, std::max<int64_t>(0, static_cast<int64_t>(static_cast<double>(y - box.min.Y) / cell)));
    };
    // A counting sort in two passes: the first counts the edges of cell c in start[c + 1], the
    // running sum then makes start[c] the first entry of cell c. Counts of 2, 0 and 3 become 0, 2,
    // 2, 5. The second pass advances a copy, because the lookup below still needs start.
    std::vector<uint32_t> start(static_cast<size_t>(nx * ny) + 1, 0);
    std::vector<Edge> cells;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint32_t> fill;
        if (pass == 1) {
            for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
            cells.resize(start.back());
            fill.assign(start.begin(), start.end() - 1);
        }
        for (uint32_t k = 0; k < paths.size(); ++k) {
            const Path& path = paths[k];
            for (uint32_t j = 0; j < path.size(); ++j) {
                const IntPoint& a = path[j == 0 ? path.size() - 1 : j - 1];
                const IntPoint& b = path[j];
                int64_t x0, y0, x1, y1;
                // The box of an edge is widened by one unit, so any point less than a unit away
                // falls in a cell that lists the edge. That is why the lookup reads just the
                // point's own cell.
                cellOf(std::min(a.X, b.X) - 1, std::min(a.Y, b.Y) - 1, x0, y0);
                cellOf(std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1, x1, y1);
                for (int64_t cy = y0; cy <= y1; ++cy)
                    for (int64_t cx = x0; cx <= x1; ++cx) {
                        const size_t c = static_cast<size_t>(cy * nx + cx);
                        if (pass == 0) ++start[c + 1];
                        else cells[fill[c]++] = {k, j};
                    }
            }
        }
    }
    bool any = false;
    for (uint32_t k = 0; k < paths.size(); ++k) {
        const Path& path = paths[k];
        const uint32_t m = static_cast<uint32_t>(path.size());
        for (uint32_t i = 0; i < m; ++i) {
            int64_t cx, cy;
            cellOf(path[i].X, path[i].Y, cx, cy);
            const size_t c = static_cast<size_t>(cy * nx + cx);
            for (uint32_t e = start[c]; e < start[c + 1] && !marks[k][i]; ++e) {
                const Edge& edge = cells[e];
                const Path& other = paths[edge.path];
                const uint32_t from = edge.end == 0 ? static_cast<uint32_t>(other.size()) - 1 : edge.end - 1;
                // The two edges that meet in the point are at distance 0 and would mark every
                // point. The test goes by index, so another point at the same place is still
                // marked.
                if (edge.path == k && (edge.end == i || from == i)) continue;
                if (segmentDistance2(other[from], other[edge.end], path[i]) < 1.0) {
                    marks[k][i] = true;
                    any = true;
                }
            }
        }
    }
    return any;
}

// Moves a repeated or touching point back along its incoming edge.
void pullBack(Path& path, size_t i, double distance)
{
    IntPoint& p = path[i];
    const IntPoint& prev = path[i == 0 ? path.size() - 1 : i - 1];
    // With p = (100, 0), prev = (0, 0) and a distance of 5, d is (-100, 0), the factor is 0.05 and
    // p ends at (95, 0).
    const IntPoint d = prev - p;
    const double length =
        std::sqrt(static_cast<double>(d.X) * static_cast<double>(d.X) + static_cast<double>(d.Y) * static_cast<double>(d.Y));
    // A repeated point with no incoming edge has nowhere to go.
    if (length > 0.0) p += d * (distance / length);
}

} // namespace

void MakeInterior::setCallback(ProgressCallback cb, void* user, float start, float end)
{
    callback = cb;
    userData = user;
    progressStart = start;
    progressSpan = end - start;
}

void MakeInterior::initVals(const HollowParam& param)
{
    precision = hollowUnits(param.precision);
    thickness = hollowUnits(param.shellThickness);
    // Single precision on purpose: 2.5 / 0.2 is 12.5 there and gives 13.
    wallLayers = truncatedLayers(std::ceil(param.shellThickness / param.precision));
    // Cut to whole layers: a step of 0.5 at a precision of 0.2 is 2.5 and gives 2. A step of 0
    // would keep the loops in genInterior from ending.
    layerStep = truncatedLayers(std::max(1.0f, param.neighbourStep / param.precision));
    if (layerStep < 1) layerStep = 1;
    spanTolerance = hollowUnits(param.spanTolerance);
    stepTolerance = hollowUnits(param.stepTolerance);
    minArea = spanTolerance * spanTolerance;
}

// The share and offset place each pass in the caller's range: from 20 to 70, the raw interiors run
// from 20 to 40 and the cavities from 40 to 70.
void MakeInterior::report(float fraction, float share, float offset) const
{
    if (!callback) return;
    callback(static_cast<int>(fraction * share * progressSpan + progressStart + offset * progressSpan), userData);
}

void MakeInterior::makeInterior(HollowData& data)
{
    genRawInterior(data);
    genInterior(data);
    clearObsoletePolys(data);
}

void MakeInterior::genRawInterior(HollowData& data)
{
    const int32_t count = static_cast<int32_t>(data.layers.size());
    if (count <= 0) return;
    const int delta = clampInt32(-thickness);
    const int tolerance = clampInt32(stepTolerance);
    const int span = clampInt32(spanTolerance);
    zrmesh::parallelFor(
        static_cast<size_t>(count),
        [&](size_t i) {
            for (HollowPoly& poly : data.layers[i].polys) {
                Polygon::offsetRound(poly.outline, delta, tolerance, poly.rawInterior);
                Polygon::optimizePolygons(poly.rawInterior, span, tolerance, kMaxAngle);
                // Taken after the simplification, as intersectLayer relies on this box to pass
                // over polys that cannot meet a cavity.
                poly.interiorBox = Polygon::aabb(poly.rawInterior);
            }
        },
        [&](size_t i) { report(static_cast<float>(i + 1) / static_cast<float>(count), 0.4f, 0.0f); });
}

void MakeInterior::genInterior(HollowData& data)
{
    const int n = wallLayers;
    const int c = static_cast<int>(data.layers.size());
    // Too thin for a cavity.
    if (n >= c - n) return;
    // The lowest n and the highest n layers stay solid: with 30 layers and n = 13, layers 13 to 16
    // get a cavity, while 26 layers leave none.
    const int first = n;
    const int cavityLayers = c - 2 * n;
    zrmesh::parallelFor(
        static_cast<size_t>(cavityLayers),
        [&](size_t slot) {
            const int i = first + static_cast<int>(slot);
            for (HollowPoly& poly : data.layers[i].polys) {
                // A copy, because other tasks read this raw interior while this one cuts its own.
                HollowPart w;
                w.box = poly.interiorBox;
                w.polys = poly.rawInterior;
                // Starts at the far end, so a step above 1 still tests the layer a full wall away:
                // for i = 20, n = 13 and a step of 2 the layers are 7, 9 and so on to 19. Cutting
                // can only shrink w, so an empty one ends the loop early.
                for (int k = std::max(0, i - n); k < i; k += layerStep) {
                    if (w.polys.empty()) break;
                    intersectLayer(w, data.layers[k]);
                }
                for (int k = std::min(c, i + n) - 1; k > i; k -= layerStep) {
                    if (w.polys.empty()) break;
                    intersectLayer(w, data.layers[k]);
                }
                std::vector<Paths> parts;
                splitInteriorParts(w, parts);
                poly.parts.clear();
                poly.parts.reserve(parts.size());
                for (Paths& part : parts) {
                    HollowPart cavity;
                    // The box has to be taken before the move empties part.
                    cavity.box = Polygon::aabb(part);
                    cavity.polys = std::move(part);
                    poly.parts.push_back(std::move(cavity));
                }
            }
        },
        [&](size_t slot) {
            report(static_cast<float>(slot + 1) / static_cast<float>(cavityLayers), 0.6f, 0.4f);
        });
}

void MakeInterior::intersectLayer(HollowPart& w, const HollowLayer& layer) const
{
    // The polys are gathered into one set of cutters. Cutting by them one after another would
    // leave just what all of them share, which is nothing for separate islands.
    Paths cutters;
    for (const HollowPoly& poly : layer.polys)
        if (boxesMeet(w.box, poly.interiorBox))
            cutters.insert(cutters.end(), poly.rawInterior.begin(), poly.rawInterior.end());
    if (cutters.empty()) {
        // Nothing of the model within the wall thickness here: no cavity.
        w.polys.clear();
    } else {
        Polygon::intersect(w.polys, cutters, w.polys);
        Polygon::removeTinyPolygon(w.polys, clampInt32(minArea));
        Polygon::optimizePolygons(w.polys, clampInt32(spanTolerance), clampInt32(stepTolerance), kMaxAngle);
    }
    // The next call tests its polys against this box, so it must follow the smaller outline.
    w.box = Polygon::aabb(w.polys);
}

void MakeInterior::splitInteriorParts(HollowPart& w, std::vector<Paths>& parts) const
{
    // Shared by all paths of w, so a point counts as repeated when an earlier path has it too. The
    // place after the pull is what gets stored, and later points are compared with that.
    std::unordered_set<IntPoint, IntPointHash> seen;
    const double pull = static_cast<double>(stepTolerance) * 0.5;
    for (Path& path : w.polys) {
        for (size_t i = 0; i < path.size(); ++i) {
            if (seen.count(path[i]) != 0) pullBack(path, i, pull);
            seen.insert(path[i]);
        }
    }
    Polygon::split(w.polys, parts);
    // What the split leaves touching within a unit is pulled apart the same
    // way and split again, a few rounds at most.
    std::vector<std::vector<bool>> marks;
    for (int round = 0; round < 3; ++round) {
        // The parts are joined again so that touches between two parts are found as well as those
        // within one. As these are copies, parts can be emptied before the new split.
        Paths all;
        for (const Paths& part : parts) all.insert(all.end(), part.begin(), part.end());
        if (!markTouchingPoints(all, marks)) return;
        for (size_t k = 0; k < all.size(); ++k)
            for (size_t i = 0; i < all[k].size(); ++i)
                if (marks[k][i]) pullBack(all[k], i, pull);
        parts.clear();
        Polygon::split(all, parts);
    }
}

void MakeInterior::clearObsoletePolys(HollowData& data)
{
    for (HollowLayer& layer : data.layers) {
        for (HollowPoly& poly : layer.polys) {
            // Swapping with an empty temporary releases the memory, which clear() would keep. The
            // cavity parts and the boxes stay.
            Paths().swap(poly.outline);
            Paths().swap(poly.rawInterior);
        }
    }
}

} // namespace support
