/*
 * Integer polygon tools on top of Clipper: boolean operations, offsets, nesting, point tests,
 * simplification and measures. Boolean calls and offsets write to an output set, while the
 * simplifying and removing methods edit rings in place. Simplification marks points first and
 * compacts the ring afterwards. It can leave rings of fewer than three points, so callers that
 * need real polygons follow it with removeInvalidPath.
 */
#include "support/Polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace support {

using ClipperLib::cInt;
using ClipperLib::IntPoint;

namespace {

// Both sets are closed and share one fill rule. Under even-odd, an area covered by two rings of
// one set counts as empty; under non-zero, two rings of the same direction merge.
void clip(const Paths& a, const Paths& b, ClipperLib::ClipType type, ClipperLib::PolyFillType fill, Paths& out)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(a, ClipperLib::ptSubject, true);
    clipper.AddPaths(b, ClipperLib::ptClip, true);
    clipper.Execute(type, out, fill, fill);
}

double squaredDistance(const IntPoint& a, const IntPoint& b)
{
    int64_t dx = a.X - b.X;
    int64_t dy = a.Y - b.Y;
    return static_cast<double>(dx * dx + dy * dy);
}

// Doubled area of the triangle anchor, current, next.
double cross(const IntPoint& anchor, const IntPoint& current, const IntPoint& next)
{
    double ux = static_cast<double>(current.X - anchor.X);
    double uy = static_cast<double>(current.Y - anchor.Y);
    double vx = static_cast<double>(next.X - anchor.X);
    double vy = static_cast<double>(next.Y - anchor.Y);
    return std::fabs(ux * vy - uy * vx);
}

// Cosine of the angle at current; NaN when an arm has zero length.
double cosAt(const IntPoint& anchor, const IntPoint& current, const IntPoint& next)
{
    int64_t ux = anchor.X - current.X;
    int64_t uy = anchor.Y - current.Y;
    int64_t vx = next.X - current.X;
    int64_t vy = next.Y - current.Y;
    int64_t dot = ux * vx + uy * vy;
    double lu = std::sqrt(static_cast<double>(ux) * ux + static_cast<double>(uy) * uy);
    double lv = std::sqrt(static_cast<double>(vx) * vx + static_cast<double>(vy) * vy);
    return static_cast<double>(dot) / (lu * lv);
}

} // namespace

void Polygon::difference(const Paths& a, const Paths& b, Paths& out)
{
    clip(a, b, ClipperLib::ctDifference, ClipperLib::pftEvenOdd, out);
}

void Polygon::intersect(const Paths& a, const Paths& b, Paths& out)
{
    clip(a, b, ClipperLib::ctIntersection, ClipperLib::pftEvenOdd, out);
}

void Polygon::union_(const Paths& a, const Paths& b, Paths& out)
{
    clip(a, b, ClipperLib::ctUnion, ClipperLib::pftNonZero, out);
}

void Polygon::union_(const Paths& a, Paths& out)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(a, ClipperLib::ptSubject, true);
    clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
}

// A positive delta grows the polygons and a negative one shrinks them. Corners stay mitred up to
// twice the delta; Clipper squares off sharper ones.
void Polygon::offset(const Paths& in, int delta, Paths& out)
{
    ClipperLib::ClipperOffset co(2.0, 0.25);
    co.AddPaths(in, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    co.Execute(out, delta);
}

void Polygon::offset(const Path& path, bool closed, int delta, Paths& out)
{
    ClipperLib::ClipperOffset co(2.0, 0.25);
    // A closed path is still treated as a line: both its sides are offset, which gives a band and
    // not a filled area.
    co.AddPath(path, ClipperLib::jtMiter, closed ? ClipperLib::etClosedLine : ClipperLib::etOpenSquare);
    co.Execute(out, delta);
}

void Polygon::offsetRound(const Paths& in, int delta, int tolerance, Paths& out)
{
    // The arc tolerance is held to half the offset distance: delta -6 with tolerance 5 gives 3.
    double arc = std::min(static_cast<double>(tolerance), std::abs(static_cast<double>(delta)) / 2.0);
    ClipperLib::ClipperOffset co(2.0, arc);
    co.AddPaths(in, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    co.Execute(out, delta);
}

// With a positive d this shrinks and then grows back, so parts narrower than about 2 * d vanish.
// Collapsed rings are dropped before the second offset sees them.
void Polygon::offset2AndOptimize(const Paths& in, int d, Paths& out, int spanTolerance, int stepTolerance)
{
    offset(in, -d, out);
    for (Path& p : out) optimizePolygon(p, spanTolerance, stepTolerance, 179.9f);
    removeInvalidPath(out, 3);
    // Input and output can be the same object, because AddPaths copies the points before Execute
    // writes the result.
    offset(out, d, out);
    for (Path& p : out) optimizePolygon(p, spanTolerance, stepTolerance, 179.9f);
    removeInvalidPath(out, 3);
}

void Polygon::split(const Paths& in, std::vector<Paths>& parts)
{
    ClipperLib::Clipper clipper;
    clipper.AddPaths(in, ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    splitPolyTree(tree, parts);
}

// Expects a node whose children are outer rings: the tree root or a hole. A part holds its outer
// ring first, then its holes. Islands inside a hole become parts of their own, appended before the
// part around them.
void Polygon::splitPolyTree(const ClipperLib::PolyNode& node, std::vector<Paths>& parts)
{
    for (const ClipperLib::PolyNode* outer : node.Childs) {
        Paths part;
        part.push_back(outer->Contour);
        for (const ClipperLib::PolyNode* hole : outer->Childs) {
            part.push_back(hole->Contour);
            splitPolyTree(*hole, parts);
        }
        parts.push_back(std::move(part));
    }
}

bool Polygon::isPointInPolygon(const Path& ring, const IntPoint& p)
{
    // PointInPolygon gives 1 inside, -1 on the boundary and 0 outside, so a boundary point counts
    // as inside.
    return ClipperLib::PointInPolygon(p, ring) != 0;
}

// Runs a full union on each call. A point on the edge of a hole counts as in the hole; the search
// then goes on, since an island in that hole is a separate part.
bool Polygon::isPointInPolygons(const Paths& in, const IntPoint& p)
{
    std::vector<Paths> parts;
    split(in, parts);
    for (const Paths& part : parts) {
        if (ClipperLib::PointInPolygon(p, part[0]) == 0) continue;
        bool inHole = false;
        for (size_t h = 1; h < part.size() && !inHole; ++h)
            inHole = ClipperLib::PointInPolygon(p, part[h]) != 0;
        if (!inHole) return true;
    }
    return false;
}

// Walks the ring with three indices: b is the last kept point, i the one under test and e the next
// one still present. Nothing after i is marked yet, so i just steps forward, while e must skip
// marked points once it wraps to the start. The first anchor is the last point of the ring, and
// the walk ends when e comes round to b or i runs out.
void Polygon::optimizePolygon(Path& P, int spanTolerance, int stepTolerance, float maxAngle)
{
    const size_t n = P.size();
    // A one-point ring has no next point to walk to: keep it as it is.
    if (n < 2) return;

    const int64_t s = spanTolerance;
    const int64_t t = stepTolerance;
    const double S = static_cast<double>(s * s);
    const double T = static_cast<double>(t * t);
    const float K = std::cos(maxAngle / 180.0f * 3.1415927f);

    std::vector<bool> removed(n, false);
    bool anyRemoved = false;
    size_t b = n - 1;
    size_t i = 0;
    size_t e = 1;

    // Moves e to the next unmarked index; false when it comes round to b.
    auto advance = [&]() {
        for (;;) {
            e = (e + 1) % n;
            if (e == b) return false;
            if (!removed[e]) return true;
        }
    };
    auto drop = [&]() {
        removed[i] = true;
        anyRemoved = true;
        ++i;
        return i < n && advance();
    };

    for (;;) {
        // Area run: drop points while their summed triangles stay in budget.
        double acc = cross(P[b], P[i], P[e]);
        bool more = true;
        // With a span tolerance of 10, S is 100. For doubled areas of 60 and then 50, the first
        // point is dropped at 60, the sum becomes 110, and the second point goes on to the corner
        // test.
        while (acc < S) {
            if (!(more = drop())) break;
            acc += cross(P[b], P[i], P[e]);
        }
        if (!more) break;

        // Corner test, repeated against the same anchor.
        for (;;) {
            bool tooClose = squaredDistance(P[b], P[i]) < T || squaredDistance(P[b], P[e]) < S;
            // NaN (a zero arm) compares false and keeps the point.
            bool flat = cosAt(P[b], P[i], P[e]) < K;
            if (!tooClose && !flat) break;
            if (!(more = drop())) break;
        }
        if (!more) break;

        // Keep i as the new anchor.
        if (!advance()) break;
        // The last index has just been kept, so no point is left to test.
        if (i + 1 == n) break;
        b = i;
        ++i;
    }

    // A ring that lost nothing is left alone, so a short two-point ring is cleared only after a
    // removal.
    if (anyRemoved) removeInvalidPoint(P, removed, spanTolerance);
}

void Polygon::removeInvalidPoint(Path& ring, const std::vector<bool>& removed, int spanTolerance)
{
    size_t kept = 0;
    for (size_t k = 0; k < ring.size(); ++k)
        if (!removed[k]) ring[kept++] = ring[k];
    ring.resize(kept);
    if (ring.size() == 2) {
        // Wrapping a negative difference does not spoil its square: -3 still gives 9.
        uint64_t dx = static_cast<uint64_t>(ring[0].X - ring[1].X);
        uint64_t dy = static_cast<uint64_t>(ring[0].Y - ring[1].Y);
        uint64_t limit = static_cast<uint32_t>(spanTolerance) * static_cast<uint32_t>(spanTolerance);
        if (dx * dx + dy * dy < limit) ring.clear();
    }
}

void Polygon::optimizePolygons(Paths& paths, int spanTolerance, int stepTolerance, float maxAngle)
{
    for (Path& p : paths) optimizePolygon(p, spanTolerance, stepTolerance, maxAngle);
    removeInvalidPath(paths, 3);
}

void Polygon::removeInvalidPath(Paths& paths, unsigned minimum)
{
    paths.erase(std::remove_if(paths.begin(), paths.end(), [minimum](const Path& p) { return p.size() < minimum; }),
                paths.end());
}

// Rings are judged one by one on absolute area, so small holes go too, which fills them in.
void Polygon::removeTinyPolygon(Paths& paths, int64_t minArea)
{
    const double limit = double(minArea);
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [limit](const Path& p) { return std::fabs(ClipperLib::Area(p)) < limit; }),
                paths.end());
}

AABB2i Polygon::aabb(const Path& path)
{
    AABB2i box;
    for (const IntPoint& p : path) box.merge(p);
    return box;
}

AABB2i Polygon::aabb(const Paths& paths)
{
    AABB2i box;
    for (const Path& path : paths)
        for (const IntPoint& p : path) box.merge(p);
    return box;
}

// The sum is signed: an outer ring of 100 and a hole of -30 give 70.
double Polygon::area(const Paths& paths)
{
    double sum = 0.0;
    for (const Path& p : paths) sum += ClipperLib::Area(p);
    return sum;
}

double Polygon::length(const Path& path, bool closed)
{
    if (path.size() < 2) return 0.0;
    auto edge = [](const IntPoint& a, const IntPoint& b) {
        double dx = static_cast<double>(b.X - a.X);
        double dy = static_cast<double>(b.Y - a.Y);
        return std::sqrt(dx * dx + dy * dy);
    };
    // The running sum is single precision, as stored lengths were made so.
    float sum = 0.0f;
    for (size_t k = 1; k < path.size(); ++k) sum = static_cast<float>(sum + edge(path[k - 1], path[k]));
    if (closed) sum = static_cast<float>(sum + edge(path.back(), path.front()));
    return sum;
}

} // namespace support
