/*
 * Enters a segment in every cell its grown box touches, so a point query needs to look into one
 * cell only. Segments that cannot be binned go to a list that every query visits; a segment is in
 * one place or the other, never both.
 */
#include "SegmentGrid.h"

#include <algorithm>
#include <cmath>

namespace support {

namespace {

constexpr int64_t kMaxCellsPerSegment = 4096;
// Cells are numbered within +-2^31 so that two numbers fit one key.
constexpr double kCellLimit = 2147483647.0;

} // namespace

SegmentGrid::SegmentGrid(const std::vector<zrmesh::Vector3>& a, const std::vector<zrmesh::Vector3>& b, float reach)
{
    // A little beyond the reach, so rounding never loses a near segment.
    const float pad = reach * 1.001f + 0.0001f;
    // A reach of 1 gives a pad of 1.0011 and cells of about 2.0022; the floor of 0.05 keeps cells
    // from shrinking to nothing at a tiny reach.
    m_size = std::max(2.0f * pad, 0.05f);
    for (size_t s = 0; s < a.size(); ++s) {
        const double lx = std::min(a[s].x, b[s].x) - pad, hx = std::max(a[s].x, b[s].x) + pad;
        const double ly = std::min(a[s].y, b[s].y) - pad, hy = std::max(a[s].y, b[s].y) + pad;
        const double cx0 = std::floor(lx / m_size), cx1 = std::floor(hx / m_size);
        const double cy0 = std::floor(ly / m_size), cy1 = std::floor(hy / m_size);
        const bool usable = std::isfinite(cx0) && std::isfinite(cx1) && std::isfinite(cy0) && std::isfinite(cy1) &&
                            std::fabs(cx0) < kCellLimit && std::fabs(cx1) < kCellLimit &&
                            std::fabs(cy0) < kCellLimit && std::fabs(cy1) < kCellLimit &&
                            (cx1 - cx0 + 1) * (cy1 - cy0 + 1) <= double(kMaxCellsPerSegment);
        if (!usable) {
            m_everywhere.push_back(int32_t(s));
            continue;
        }
        for (int64_t x = int64_t(cx0); x <= int64_t(cx1); ++x)
            for (int64_t y = int64_t(cy0); y <= int64_t(cy1); ++y) m_cells[key(x, y)].push_back(int32_t(s));
    }
}

// The negated test also catches NaN. Segments within reach of a point beyond the limit were not
// binned either, so m_everywhere still supplies them.
int64_t SegmentGrid::cell(float v) const
{
    const double c = std::floor(double(v) / m_size);
    if (!(std::fabs(c) < kCellLimit)) return INT64_MIN;
    return int64_t(c);
}

} // namespace support
