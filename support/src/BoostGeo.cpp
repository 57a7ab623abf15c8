/*
 * Bridges ClipperLib paths and Boost.Geometry: paths are copied into linestrings, rings or a
 * polygon, Boost computes the difference, distance or containment, and resulting pieces are copied
 * back. A Paths argument used as an area stands for one polygon, its first path the outer ring and
 * the rest holes. Orientation is not corrected on the way, so callers must pass outer rings
 * counter-clockwise and holes clockwise. The centroid alone is computed here without Boost's
 * algorithm.
 */
#include "support/BoostGeo.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/register/point.hpp>
#include <boost/geometry/geometries/ring.hpp>

// Lets Boost read X and Y of ClipperLib points directly, so the models below hold IntPoint itself
// and coordinates stay integers.
BOOST_GEOMETRY_REGISTER_POINT_2D(ClipperLib::IntPoint, ClipperLib::cInt, boost::geometry::cs::cartesian, X, Y)

namespace support {

namespace bg = boost::geometry;
using ClipperLib::IntPoint;

namespace {

// Counter-clockwise, open: the orientation and form ClipperLib produces.
using Linestring = bg::model::linestring<IntPoint>;
using MultiLinestring = bg::model::multi_linestring<Linestring>;
using Ring = bg::model::ring<IntPoint, false, false>;
using BgPolygon = bg::model::polygon<IntPoint, false, false>;

Linestring toLinestring(const Path& path) { return Linestring(path.begin(), path.end()); }

Ring toRing(const Path& path) { return Ring(path.begin(), path.end()); }

BgPolygon toPolygon(const Paths& paths)
{
    BgPolygon poly;
    // Without this return, paths[0] would be read from an empty list.
    if (paths.empty()) return poly;
    poly.outer().assign(paths[0].begin(), paths[0].end());
    for (size_t k = 1; k < paths.size(); ++k) poly.inners().emplace_back(paths[k].begin(), paths[k].end());
    return poly;
}

void appendPieces(const MultiLinestring& pieces, Paths& out)
{
    for (const Linestring& ls : pieces) out.emplace_back(ls.begin(), ls.end());
}

} // namespace

// Appends the parts of the polyline outside the polygon to out, whose earlier content stays.
void BoostGeo::diffLinestrPolys(const Path& polyline, const Paths& polygon, Paths& out)
{
    if (polygon.empty()) {
        out.push_back(polyline);
        return;
    }
    MultiLinestring pieces;
    bg::difference(toLinestring(polyline), toPolygon(polygon), pieces);
    appendPieces(pieces, out);
}

// Replaces the content of out, unlike diffLinestrPolys, which appends.
void BoostGeo::diffLinestrsPolys(const Paths& polylines, const Paths& polygon, Paths& out)
{
    if (polygon.empty()) {
        if (&out != &polylines) out = polylines;
        return;
    }
    MultiLinestring lines;
    for (const Path& p : polylines) lines.push_back(toLinestring(p));
    MultiLinestring pieces;
    bg::difference(lines, toPolygon(polygon), pieces);
    // Cleared only after the difference is taken, so out may be the same object as polylines.
    out.clear();
    appendPieces(pieces, out);
}

// Averages the segment midpoints weighted by segment length. For (0,0), (10,0), (10,10) the length
// is 20 and the sums are 150 and 50, so integer division gives (7,2).
IntPoint BoostGeo::getLinestrCentroid(const Path& polyline)
{
    if (polyline.empty()) throw bg::centroid_exception();
    if (polyline.size() == 1) return polyline[0];
    double L = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    for (size_t k = 0; k + 1 < polyline.size(); ++k) {
        const IntPoint& a = polyline[k];
        const IntPoint& b = polyline[k + 1];
        double dx = static_cast<double>(b.X - a.X);
        double dy = static_cast<double>(b.Y - a.Y);
        double len = std::sqrt(dx * dx + dy * dy);
        L += len;
        sx += len / 2.0 * static_cast<double>(a.X + b.X);
        sy += len / 2.0 * static_cast<double>(a.Y + b.Y);
    }
    // Distinct integer points lie at least 1 apart, so past this test l is at least 1 and the
    // divisions are defined.
    if (L <= std::numeric_limits<double>::epsilon() * std::max(1.0, L)) return IntPoint(0, 0);
    int64_t l = static_cast<int64_t>(L);
    return IntPoint(static_cast<int64_t>(sx) / l, static_cast<int64_t>(sy) / l);
}

double BoostGeo::getPolysPolysDist(const Paths& a, const Paths& b)
{
    return bg::distance(toPolygon(a), toPolygon(b));
}

double BoostGeo::getRingPointDist(const Path& ring, const IntPoint& p)
{
    if (ring.empty()) throw bg::empty_input_exception();
    // Fewer than three points enclose nothing, so only the distance to the edges counts for them.
    if (ring.size() >= 3 && bg::within(p, toRing(ring))) return 0.0;
    // The edges, closing edge included, as one closed polyline.
    Linestring edges = toLinestring(ring);
    edges.push_back(ring.front());
    return bg::distance(p, edges);
}

bool BoostGeo::isCoveredByRing(const Path& inner, const Path& outer)
{
    return bg::covered_by(toRing(inner), toRing(outer));
}

} // namespace support
