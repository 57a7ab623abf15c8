/*
 * Lays out a row of items along a closed ring, giving a centre and an outward unit normal for each
 * advance width. A place on the ring is one float: the whole part is the index of a ring point and
 * the fraction is the share of the edge to the next point, so 2.25 lies a quarter of the way from
 * point 2 to point 3. The ring point nearest to the wanted position is found first, then the ring
 * is rebuilt to start half the row's width before it, and last the items are walked forward from
 * position 0. Coordinates are whole units inside and millimetres outside.
 */
#include "graph/LayoutFontModelRing.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <support/Polygon.h>

namespace graph {

using ClipperLib::IntPoint;
using support::Path;
using support::operator+;
using support::operator-;
using support::operator*;

namespace {

// Walks and corners snap to a ring point this close (0.01 mm).
constexpr double kSnap = 100.0;
// Corner and edge normals are built this long before they are normalised.
constexpr float kNormalLength = 1.0e6f;

// Both products and their sum must fit in int64_t, which holds while each difference stays below
// about 2.1e9 units.
int64_t dot(const IntPoint& a, const IntPoint& b)
{
    return a.X * b.X + a.Y * b.Y;
}

// The coordinates become double before they are squared, so a long vector can't overflow the
// integer type.
double length(const IntPoint& a)
{
    return std::sqrt(static_cast<double>(a.X) * static_cast<double>(a.X) +
                     static_cast<double>(a.Y) * static_cast<double>(a.Y));
}

// Zero stays zero.
IntPoint scaledTo(const IntPoint& a, double scale)
{
    const double len = length(a);
    return len > 0.0 ? a * (scale / len) : a;
}

// The % operator keeps the sign of i, so the second step lifts a negative remainder: wrap(-1, 5)
// gives (-1 + 5) % 5 = 4. n must not be zero, and the callers return early for an empty ring.
size_t wrap(int64_t i, size_t n)
{
    const int64_t m = static_cast<int64_t>(n);
    return static_cast<size_t>(((i % m) + m) % m);
}

int64_t units(float mm)
{
    return support::mmToUnits(mm);
}

} // namespace

// Results are appended to what the vectors already hold. Fewer entries than advances come out when
// the row is longer than the ring, because the walk stops at the first item that doesn't fit.
void LayoutFontModelRing::getModelsLayout(const Path& ring, const zrmesh::Vector3& point,
                                          const std::vector<float>& advances, std::vector<zrmesh::Vector3>& centres,
                                          std::vector<zrmesh::Vector3>& normals) const
{
    if (ring.empty()) {
        return;
    }
    const Path adjusted = getAdjustedRing(ring, advances, getClosestPos(ring, point));
    const float n = static_cast<float>(adjusted.size());
    float b = 0.0f;
    for (const float w : advances) {
        // A row that ended exactly on the closing point has b equal to n, and nothing more fits.
        if (!(b < n)) {
            break;
        }
        const int64_t step = units(w);
        IntPoint end;
        // Only the position matters here; it tells whether the whole item fits before the ring
        // closes. A result of n still fits, n + 1 doesn't.
        const float next = getNextPos(adjusted, end, b, static_cast<double>(step));
        if (next > n) {
            break;
        }
        IntPoint middle;
        // The centre is measured along the ring from the item's start, so on a bend it stays on
        // the ring instead of on the chord between the item's ends.
        const float pm = getNextPos(adjusted, middle, b, static_cast<double>(step / 2));
        centres.emplace_back(static_cast<float>(middle.X / support::kUnitsPerMM),
                             static_cast<float>(middle.Y / support::kUnitsPerMM), point.z);
        normals.push_back(getNormal(adjusted, middle, pm));
        b = next;
    }
}

float LayoutFontModelRing::getClosestPos(const Path& ring, const zrmesh::Vector3& point) const
{
    const IntPoint p(units(point.x), units(point.y));
    const size_t n = ring.size();
    int64_t best = std::numeric_limits<int64_t>::max();
    float pos = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const IntPoint d = ring[j] - ring[i];
        IntPoint candidate;
        float at = 0.0f;
        // The sign of the projection onto the edge picks the case: before its start, within it, or
        // past its end. An edge of zero length gives 0 and takes the first case, so the division
        // by dot(d, d) is never reached for it.
        const int64_t along = dot(p - ring[i], d);
        if (along <= 0) {
            candidate = ring[i];
            at = static_cast<float>(i);
        } else if (dot(p - ring[j], d) < 0) {
            const double s = static_cast<double>(along) / static_cast<double>(dot(d, d));
            candidate = ring[i] + d * s;
            at = static_cast<float>(static_cast<double>(i) + s);
        } else {
            candidate = ring[j];
            at = static_cast<float>(i + 1);
        }
        const IntPoint gap = p - candidate;
        const int64_t dist = dot(gap, gap);
        // The strict test keeps the first of equally near places, so a corner shared by two edges
        // is counted once.
        if (dist < best) {
            best = dist;
            pos = at;
        }
    }
    return pos;
}

// Rebuilds the ring so that walking half the row's width from its first point leads back to pos.
// With 10 mm edges on a square, pos 0.5 and a half width of 8 mm, f starts as 5 + 8 = 13 mm. Edge
// 0 to 1 uses up 10, and the new start lies 3 mm before point 0 on the edge from point 3.
Path LayoutFontModelRing::getAdjustedRing(const Path& ring, const std::vector<float>& advances, float pos) const
{
    const size_t n = ring.size();
    if (n == 0) {
        return ring;
    }
    int64_t half = 0;
    for (const float w : advances) {
        // Halved item by item in whole units, the same way as the step to each centre.
        half += units(w) / 2;
    }
    const double whole = std::floor(static_cast<double>(pos));
    const double t = static_cast<double>(pos) - whole;
    const size_t i = wrap(static_cast<int64_t>(whole), n);
    // Walk back from the segment's later point M to its earlier point H.
    size_t later = (i + 1) % n;
    size_t earlier = i;
    // Measured back from the segment's later point, so the part of the edge beyond pos is added to
    // the half width. The cap at the perimeter stops a long row from going round more than once.
    double f = std::min(support::Polygon::length(ring, true),
                        (1.0 - t) * length(ring[later] - ring[earlier]) + static_cast<double>(half));
    bool inside = false;
    IntPoint start;
    // Once round is enough; rounding in the sums must not walk on for ever.
    for (size_t steps = 0; steps <= n; ++steps) {
        const double l = length(ring[later] - ring[earlier]);
        if (std::fabs(l - f) < kSnap) {
            break;
        }
        if (f > l) {
            f -= l;
            later = earlier;
            earlier = wrap(static_cast<int64_t>(earlier) - 1, n);
            continue;
        }
        // The distance f is counted from the later point, hence 1 - f / l from the earlier one.
        // Here l is above zero, as a shorter edge than kSnap has either matched or been passed.
        start = ring[earlier] + (ring[later] - ring[earlier]) * (1.0 - f / l);
        inside = true;
        break;
    }
    Path out;
    out.reserve(n + 1);
    size_t first = earlier;
    // A start inside an edge becomes an extra first point, giving n + 1 points. A start that
    // snapped to a ring point only rotates the list.
    if (inside) {
        out.push_back(start);
        first = later;
    }
    for (size_t k = 0; k < n; ++k) {
        out.push_back(ring[(first + k) % n]);
    }
    return out;
}

float LayoutFontModelRing::getNextPos(const Path& ring, IntPoint& point, float pos, double distance) const
{
    const size_t n = ring.size();
    if (n == 0) {
        return 1.0f;
    }
    size_t i = wrap(static_cast<int64_t>(std::floor(static_cast<double>(pos))), n);
    const double frac = static_cast<double>(pos) - std::floor(static_cast<double>(pos));
    // The walk is measured from point i, so the part of the edge already behind pos is added to
    // the distance.
    double remaining = length(ring[(i + 1) % n] - ring[i]) * frac + distance;
    for (;;) {
        const size_t k = (i + 1) % n;
        const double l = length(ring[k] - ring[i]);
        if (std::fabs(l - remaining) < kSnap) {
            point = ring[k];
            // The closing point is reported as n and not 0, so that the caller can tell a full
            // turn from the start.
            return static_cast<float>(k == 0 ? i + 1 : k);
        }
        if (remaining > l) {
            // The walk doesn't pass the closing point. It returns n + 1 and leaves point
            // untouched, so the position must be checked before point is used.
            if (k == 0) {
                return static_cast<float>(n + 1);
            }
            remaining -= l;
            i = k;
            continue;
        }
        point = ring[i] + (ring[k] - ring[i]) * (remaining / l);
        return static_cast<float>(static_cast<double>(i) + remaining / l);
    }
}

zrmesh::Vector3 LayoutFontModelRing::getNormal(const Path& ring, const IntPoint& point, float pos) const
{
    const size_t n = ring.size();
    if (n == 0) {
        return zrmesh::Vector3();
    }
    const double whole = std::floor(static_cast<double>(pos));
    const double frac = static_cast<double>(pos) - whole;
    const int64_t i = static_cast<int64_t>(whole);
    const IntPoint& a = ring[wrap(i, n)];
    const IntPoint& b = ring[wrap(i + 1, n)];
    IntPoint normal;
    // The limit is a share of the edge, not a distance: on a 50 mm edge, places within 0.5 mm of a
    // corner take the corner's normal.
    if (frac < 0.01) {
        normal = getCornerNormal2(ring[wrap(i - 1, n)] - a, b - a, kNormalLength);
    } else if (1.0 - frac < 0.01) {
        normal = getCornerNormal2(a - b, ring[wrap(i + 2, n)] - b, kNormalLength);
    } else {
        const IntPoint d = b - a;
        normal = scaledTo(IntPoint(-d.Y, d.X), kNormalLength);
    }
    // The probe lies 1e6 * 0.0001 = 100 units from the point. If that is inside the ring, the
    // normal is turned round, so the ring's direction doesn't matter.
    if (support::Polygon::isPointInPolygon(ring, point + normal * 0.0001)) {
        normal = -normal;
    }
    zrmesh::Vector3 out(static_cast<float>(normal.X), static_cast<float>(normal.Y), 0.0f);
    out.normalise();
    return out;
}

// Both vectors lead away from the corner. Scaled to one length they add up to the bisector
// whatever the edge lengths are: edges along (1, 0) and (0, 1) give the direction (1, 1).
IntPoint LayoutFontModelRing::getCornerNormal2(const IntPoint& d1, const IntPoint& d2, float scale) const
{
    const IntPoint u1 = scaledTo(d1, scale);
    const IntPoint u2 = scaledTo(d2, scale);
    const IntPoint s = u1 + u2;
    // The edges run straight on: the perpendicular of the first.
    if (length(s) < kSnap) {
        return IntPoint(-u1.Y, u1.X);
    }
    return scaledTo(s, scale);
}

} // namespace graph
