/*
 * Merges, shifts and grows a rectangle kept as its min and max corners.
 */
#include "zrmesh/Rect.h"

#include <algorithm>

namespace zrmesh {

void Rect::merge(const Rect& other)
{
    max = Vector2(std::max(max.x, other.max.x), std::max(max.y, other.max.y));
    min = Vector2(std::min(min.x, other.min.x), std::min(min.y, other.min.y));
}

// True only when this rectangle lies wholly inside other, shared edges included; a partial overlap
// gives false.
bool Rect::overlap(const Rect& other) const
{
    return other.min.x <= min.x && other.min.y <= min.y && max.x <= other.max.x && max.y <= other.max.y;
}

void Rect::translate(const Vector2& v)
{
    min += v;
    max += v;
}

void Rect::extend(float e)
{
    extend(Vector2(e, e));
}

void Rect::extend(const Vector2& v)
{
    min -= v;
    max += v;
}

} // namespace zrmesh
