#pragma once

#include <vector>

#include "support/AABB2i.h"
#include "support/IntPoint.h"

namespace support {

// Polygon operations on integer paths (0.0001 mm). Rings are closed without
// repeating their first point; outer boundaries have positive area, holes
// negative. Outputs are cleared and refilled unless noted, and may be the
// same object as an input. Clipper's range errors pass through.
class Polygon {
public:
    // Even-odd filling for subject and clip.
    static void difference(const Paths& a, const Paths& b, Paths& out);
    static void intersect(const Paths& a, const Paths& b, Paths& out);
    // Non-zero filling.
    static void union_(const Paths& a, const Paths& b, Paths& out);
    static void union_(const Paths& a, Paths& out);

    // Miter joins (limit 2.0, arc tolerance 0.25); positive delta grows outer
    // boundaries.
    static void offset(const Paths& in, int delta, Paths& out);
    // A closed line, or an open line with square ends.
    static void offset(const Path& path, bool closed, int delta, Paths& out);
    // Round joins with arc tolerance min(tolerance, |delta| / 2).
    static void offsetRound(const Paths& in, int delta, int tolerance, Paths& out);
    // Opening by d: shrink, simplify, grow back, simplify. Features narrower
    // than 2d vanish.
    static void offset2AndOptimize(const Paths& in, int d, Paths& out, int spanTolerance, int stepTolerance);

    // Appends one part per outer boundary: the boundary, then the holes
    // directly inside it. Parts nested in a hole come before the part that
    // holds the hole.
    static void split(const Paths& in, std::vector<Paths>& parts);

    // Inside or on the boundary.
    static bool isPointInPolygon(const Path& ring, const ClipperLib::IntPoint& p);
    // Inside or on the outer boundary of some part and strictly outside all
    // its holes (a hole's boundary counts as outside).
    static bool isPointInPolygons(const Paths& in, const ClipperLib::IntPoint& p);

    // Drops points that add less than the span budget of area, points closer
    // than the step to the last kept point and turns flatter than maxAngle
    // (degrees). A ring reduced to two points closer than the span is
    // emptied.
    static void optimizePolygon(Path& ring, int spanTolerance, int stepTolerance, float maxAngle);
    // Every path in order, then paths of fewer than three points are removed.
    static void optimizePolygons(Paths& paths, int spanTolerance, int stepTolerance, float maxAngle);
    static void removeInvalidPath(Paths& paths, unsigned minimum);
    // Removes paths whose absolute area is below minArea; exactly minArea stays.
    static void removeTinyPolygon(Paths& paths, int64_t minArea);

    static AABB2i aabb(const Path& path);
    static AABB2i aabb(const Paths& paths);
    // Sum of signed areas.
    static double area(const Paths& paths);
    // Edge lengths, plus the closing edge when closed; fewer than two points
    // have length 0.
    static double length(const Path& path, bool closed);

private:
    static void splitPolyTree(const ClipperLib::PolyNode& node, std::vector<Paths>& parts);
    static void removeInvalidPoint(Path& ring, const std::vector<bool>& removed, int spanTolerance);
};

} // namespace support
