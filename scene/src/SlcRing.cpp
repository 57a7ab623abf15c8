/*
 * Answers containment and overlap questions about contours and window points with Boost.Geometry.
 * toRing first closes each ring and turns it counter-clockwise, and both tests build on that form.
 * When the library throws on awkward input, the tests answer false, so callers need no handling of
 * their own.
 */
#include "SlcRing.h"

#include <exception>

// Boost 1.74's rescale policy trips a false maybe-uninitialized warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/algorithms/disjoint.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/polygon.hpp>

namespace graph {
namespace slcring {

namespace bg = boost::geometry;

namespace {

// At least three distinct corners once closed.
bool usable(const Ring& ring)
{
    return ring.size() >= 4;
}

} // namespace

Ring toRing(const zrmesh::slc_contour_t& contour)
{
    Ring ring;
    ring.reserve(contour.size() + 1);
    for (const zrmesh::Vector2& p : contour) {
        ring.emplace_back(p.x, p.y);
    }
    // Appends the first point if the ring is open, for which one more place was reserved, and
    // reverses a clockwise ring.
    bg::correct(ring);
    return ring;
}

Ring toRing(const std::vector<Point>& points)
{
    Ring ring(points.begin(), points.end());
    bg::correct(ring);
    return ring;
}

bool coveredBy(const Ring& child, const Ring& parent)
{
    if (!usable(child) || !usable(parent)) {
        return false;
    }
    // Crossing outlines can make the relate step refuse its input.
    try {
        return bg::covered_by(child, parent);
    } catch (const std::exception&) {
        return false;
    }
}

bool meetsBox(const Ring& outer, const std::vector<Ring>& inners, const Point& low, const Point& high)
{
    if (outer.empty()) {
        return false;
    }
    bg::model::polygon<Point, false, true> polygon;
    polygon.outer() = outer;
    for (const Ring& inner : inners) {
        // An empty hole removes nothing, so it is left out of the polygon.
        if (!inner.empty()) {
            polygon.inners().push_back(inner);
        }
    }
    // toRing has turned the holes counter-clockwise like the outline, but Boost wants them to run
    // the opposite way; this turns them back.
    bg::correct(polygon);
    const bg::model::box<Point> box(low, high);
    try {
        // Not disjoint covers every kind of contact: crossing, touching, or either shape lying
        // wholly within the other.
        return !bg::disjoint(polygon, box);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace slcring
} // namespace graph

#pragma GCC diagnostic pop
