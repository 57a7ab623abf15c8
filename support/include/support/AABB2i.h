/*
 * Provides an axis-aligned box on Clipper's integer points, grown by merging points or other boxes
 * and then used for containment and overlap tests. Emptiness has no flag of its own: a box is
 * empty when min exceeds max on either axis. Bounds are inclusive throughout, so a box around a
 * single point is not empty.
 */
#pragma once

#include <clipper.hpp>

#include <cstdint>
#include <limits>

namespace support {

// Integer box; the default box is empty and any merged point sets both
// corners.
struct AABB2i {
    ClipperLib::IntPoint min{std::numeric_limits<ClipperLib::cInt>::max(),
                             std::numeric_limits<ClipperLib::cInt>::max()};
    ClipperLib::IntPoint max{std::numeric_limits<ClipperLib::cInt>::min(),
                             std::numeric_limits<ClipperLib::cInt>::min()};

    AABB2i() = default;
    // Takes the corners as given without sorting them; swapped corners make an empty box.
    AABB2i(const ClipperLib::IntPoint& lo, const ClipperLib::IntPoint& hi) : min(lo), max(hi) {}

    bool isEmpty() const { return min.X > max.X || min.Y > max.Y; }

    void merge(const ClipperLib::IntPoint& p)
    {
        // Four separate tests, not else-if pairs, because the first point merged into a default
        // box must set both min and max.
        if (p.X < min.X) min.X = p.X;
        if (p.Y < min.Y) min.Y = p.Y;
        if (p.X > max.X) max.X = p.X;
        if (p.Y > max.Y) max.Y = p.Y;
    }
    void merge(const AABB2i& other)
    {
        // Merging the extreme corners of a default box would stretch this one over the whole
        // integer range.
        if (other.isEmpty()) return;
        merge(other.min);
        merge(other.max);
    }

    // Bounds inclusive.
    bool contains(const ClipperLib::IntPoint& p) const
    {
        return p.X >= min.X && p.X <= max.X && p.Y >= min.Y && p.Y <= max.Y;
    }
    bool contains(const AABB2i& other) const
    {
        return other.min.X >= min.X && other.min.Y >= min.Y && other.max.X <= max.X && other.max.Y <= max.Y;
    }
    bool intersects(const AABB2i& other) const
    {
        // Boxes that only share an edge intersect: 0 to 10 and 10 to 20 do.
        return !(other.min.X > max.X || other.max.X < min.X || other.min.Y > max.Y || other.max.Y < min.Y);
    }
    // Lowers min and raises max by the margin; an empty box stays empty
    // rather than overflowing.
    void expand(ClipperLib::cInt margin)
    {
        if (isEmpty()) return;
        min.X -= margin;
        min.Y -= margin;
        max.X += margin;
        max.Y += margin;
    }
};

inline bool operator==(const AABB2i& a, const AABB2i& b) { return a.min == b.min && a.max == b.max; }
inline bool operator!=(const AABB2i& a, const AABB2i& b) { return !(a == b); }

} // namespace support
