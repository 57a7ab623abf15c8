/*
 * Makes the rings for polygon tests: a solid square, and a reversal that negates the area so a
 * ring can stand for a hole.
 */
#pragma once

#include <clipper.hpp>

#include <algorithm>

namespace fixtures {

// Counter-clockwise (positive area) axis-aligned square.
inline ClipperLib::Path square(ClipperLib::cInt x0, ClipperLib::cInt y0, ClipperLib::cInt size)
{
    return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

inline ClipperLib::Path reversed(ClipperLib::Path p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

} // namespace fixtures
