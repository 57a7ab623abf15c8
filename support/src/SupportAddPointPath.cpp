/*
 * Places points along a polyline so that the gaps are even and half a gap is left at the start.
 * The spacing is first adjusted to fit the length, then a walker moves from point to point and
 * carries its position across vertices. Each point becomes a path of its own at layer 0.
 */
#include "SupportAddPointPath.h"

#include <cmath>

#include "support/Polygon.h"

namespace support {

namespace {

void appendPoint(const ClipperLib::IntPoint& p, std::vector<SupportPath>& out)
{
    SupportPath path;
    path.points.emplace_back(p, 0);
    out.push_back(std::move(path));
}

double distance(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return std::hypot(double(b.X - a.X), double(b.Y - a.Y));
}

} // namespace

int SupportAddPointPath::addPathPoints(const Path& path, int spacing, int tolerance, std::vector<SupportPath>& out)
{
    // A spacing of nothing would ask for endless points.
    if (path.empty() || spacing <= 0) return 0;
    const double length = Polygon::length(path, false);
    long long count = 1;
    double step = length;
    if (length > spacing) {
        // A length of 1000 with spacing 300 gives 3 points and a step of 333, placed at 166, 499
        // and 832 on a straight path.
        count = std::llround(length / spacing);
        step = length / double(count);
    }
    const int whole = int(step);
    ClipperLib::IntPoint point = path.front();
    double position = 0.0;
    nextPoint(path, point, position, double(whole / 2), tolerance);
    appendPoint(point, out);
    int placed = 1;
    for (long long i = 1; i < count; ++i) {
        if (!nextPoint(path, point, position, double(whole), tolerance)) break;
        appendPoint(point, out);
        ++placed;
    }
    return placed;
}

bool SupportAddPointPath::nextPoint(const Path& path, ClipperLib::IntPoint& point, double& position, double remain,
                                    int tolerance)
{
    // A distance below the tolerance counts as reached, so a very short path gets its point at the
    // start.
    if (remain < tolerance) return true;
    size_t next = size_t(std::floor(position)) + 1;
    while (next < path.size()) {
        const ClipperLib::IntPoint& v = path[next];
        const double o = distance(point, v);
        if (o > remain + tolerance) {
            const double f = remain / o;
            point.X = ClipperLib::cInt(double(point.X) + double(v.X - point.X) * f);
            point.Y = ClipperLib::cInt(double(point.Y) + double(v.Y - point.Y) * f);
            // Only the whole part is read back, to find the next vertex; the exact place is held
            // in point.
            position = double(next - 1) + f;
            return true;
        }
        point = v;
        position = double(next);
        // A vertex within the tolerance of the target is taken as the point itself.
        if (o > remain - tolerance) return true;
        remain -= o;
        ++next;
    }
    return false;
}

} // namespace support
