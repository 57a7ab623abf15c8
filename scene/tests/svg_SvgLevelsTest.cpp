// The contours of the preview's levels of detail: what the simplification
// keeps of a part, and what a level holds of a file's layers.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "SvgxFiles.h"
#include "svg/SvgLevels.h"

using graph::svg_part_t;
using graph::svg_point_t;

namespace {

// contourEnds takes the running size of points after each contour, so an end is exclusive and also
// where the next contour begins: a square followed by a circle of 300 points gives {4, 304}.
svg_part_t part(const std::vector<svgxtest::Contour>& contours)
{
    svg_part_t out;
    for (const auto& c : contours) {
        for (const auto& p : c) {
            out.points.push_back({p.first, p.second});
        }
        out.contourEnds.push_back(int(out.points.size()));
    }
    return out;
}

// Points with an odd index lie at r + wobble, the others at r - wobble. An even n lets the zigzag
// close, since the last point is odd and the first even; an odd n would put two inner points side
// by side.
svgxtest::Contour circle(float r, int n, float wobble = 0.0f)
{
    svgxtest::Contour c;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const float rr = r + ((i % 2) ? wobble : -wobble);
        c.emplace_back(float(rr * std::cos(a)), float(rr * std::sin(a)));
    }
    return c;
}

// The distance from p to the closed outline through the points.
float distanceToOutline(const svg_point_t& p, const std::vector<svg_point_t>& c, size_t begin, size_t end)
{
    float best = INFINITY;
    for (size_t i = begin; i < end; ++i) {
        const svg_point_t& a = c[i];
        // The last point is joined back to the contour's first, not to c[end], which would belong
        // to the next contour or lie past the vector.
        const svg_point_t& b = c[i + 1 < end ? i + 1 : begin];
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float len2 = dx * dx + dy * dy;
        // Two equal neighbours give a segment of length zero; t = 0 then measures to that point
        // instead of dividing by zero.
        float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
        // Without the clamp a point beyond a corner would be measured to the endless line and seem
        // closer than it is.
        t = std::max(0.0f, std::min(1.0f, t));
        best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
    return best;
}

} // namespace

// Every contour keeps its own points in order, at least three of them, and
// no dropped point lies farther than the tolerance from what is kept.
TEST(SvgLevels, SimplificationStaysWithinItsTolerance)
{
    struct Case {
        const char* name;
        svg_part_t in;
        float tolerance;
        std::vector<int> keptPerContour; // -1: not checked
    };
    // Each loop stops one step short of its corner, which the next one adds, so the 40 points are
    // 1 mm apart without a repeat and four of them are corners.
    svgxtest::Contour dense;
    for (int i = 0; i < 10; ++i) {
        dense.emplace_back(float(i), 0.0f);
    }
    for (int i = 0; i < 10; ++i) {
        dense.emplace_back(10.0f, float(i));
    }
    for (int i = 10; i > 0; --i) {
        dense.emplace_back(float(i), 10.0f);
    }
    for (int i = 10; i > 0; --i) {
        dense.emplace_back(0.0f, float(i));
    }
    // In the wobble cases a point lies about 0.1 mm off the line between its neighbours (10.05
    // against 9.95), so 0.02 keeps all 400 and 0.2 may drop some. The speck is 0.02 mm across, far
    // below its tolerance, so the minimum of three points decides.
    const Case cases[] = {
        {"a square drawn through its edges keeps its corners", part({dense}), 0.01f, {4}},
        {"tolerance 0 keeps every point", part({circle(10, 500)}), 0.0f, {500}},
        {"a fine circle keeps what the tolerance needs", part({circle(10, 2000)}), 0.1f, {-1}},
        {"a wobble above the tolerance stays", part({circle(10, 400, 0.05f)}), 0.02f, {400}},
        {"a wobble below it goes", part({circle(10, 400, 0.05f)}), 0.2f, {-1}},
        {"a speck within the tolerance keeps a triangle", part({circle(0.01f, 50)}), 0.4f, {3}},
        {"an outline and its hole stay two contours",
         part({svgxtest::square(0, 0, 5), circle(2, 300)}), 0.05f, {4, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const svg_part_t out = graph::simplifyPart(c.in, c.tolerance);
        // The loop below indexes the input's ends by the output's contours, so a differing count
        // has to stop the test here.
        ASSERT_EQ(out.contourEnds.size(), c.in.contourEnds.size());
        ASSERT_EQ(size_t(out.contourEnds.back()), out.points.size());
        size_t inBegin = 0;
        size_t outBegin = 0;
        for (size_t k = 0; k < out.contourEnds.size(); ++k) {
            const size_t inEnd = size_t(c.in.contourEnds[k]);
            const size_t outEnd = size_t(out.contourEnds[k]);
            ASSERT_GE(outEnd - outBegin, 3u);
            ASSERT_LE(outEnd - outBegin, inEnd - inBegin);
            if (c.keptPerContour[k] >= 0) {
                EXPECT_EQ(int(outEnd - outBegin), c.keptPerContour[k]) << "contour " << k;
            }
            // The kept points are the contour's own, in its order.
            size_t at = inBegin;
            for (size_t i = outBegin; i < outEnd; ++i) {
                // The search resumes after the last match, so a swapped or invented point drives
                // at to inEnd. Exact comparison fits because kept points are expected to be
                // unchanged copies.
                while (at < inEnd && (c.in.points[at].x != out.points[i].x || c.in.points[at].y != out.points[i].y)) {
                    ++at;
                }
                ASSERT_LT(at, inEnd) << "point " << i << " is no point of the contour, or out of order";
                ++at;
            }
            if (out.points.size() > 3) {
                for (size_t i = inBegin; i < inEnd; ++i) {
                    EXPECT_LE(distanceToOutline(c.in.points[i], out.points, outBegin, outEnd), c.tolerance + 1e-4f)
                        << "point " << i;
                }
            }
            inBegin = inEnd;
            outBegin = outEnd;
        }
    }
    // A circle of 2000 points at 0.1 mm needs about 2 pi / acos(0.99) / 2.
    const svg_part_t fine = graph::simplifyPart(part({circle(10, 2000)}), 0.1f);
    // acos(0.99) is about 0.1415, which gives some 22 points; the limit of 40 leaves room for a
    // simplification that is not the best possible.
    EXPECT_LT(fine.points.size(), 40u);
}

// A level holds every layer's walls, its whole top and the ring the layer
// above leaves open; a layer under one just like it has no ring.
TEST(SvgLevels, LayersWallsTopsAndRings)
{
    graph::svg_layer_t wide;
    wide.parts.push_back(part({svgxtest::square(0, 0, 5)}));
    graph::svg_layer_t narrow;
    narrow.parts.push_back(part({svgxtest::square(0, 0, 3)}));

    graph::SvgLevel::LayerPieces underNarrow;
    graph::SvgLevel::buildLayer(0.0f, wide, &narrow, 1.0f, 1.0f, nullptr, underNarrow);
    // The wall strip visits four corners and the first one again, with an upper and a lower vertex
    // each: 5 x 2 = 10.
    EXPECT_EQ(underNarrow.stripCounts, std::vector<int32_t>{10});
    EXPECT_EQ(underNarrow.full.size(), 6u) << "a square in two triangles";
    EXPECT_EQ(underNarrow.ring.size() % 3, 0u);
    EXPECT_GE(underNarrow.ring.size(), 24u) << "a square frame in at least eight triangles";
    double ringArea = 0;
    for (size_t t = 0; t + 2 < underNarrow.ring.size(); t += 3) {
        const auto& a = underNarrow.tops[underNarrow.ring[t]];
        const auto& b = underNarrow.tops[underNarrow.ring[t + 1]];
        const auto& c = underNarrow.tops[underNarrow.ring[t + 2]];
        // The absolute value makes the winding irrelevant, and overlapping triangles would push
        // the sum above 64, so the area check also catches a ring that covers something twice.
        ringArea += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        EXPECT_EQ(a.z, 1.0f);
    }
    EXPECT_NEAR(ringArea, 100.0 - 36.0, 1e-3);
    for (const auto& v : underNarrow.sides) {
        EXPECT_TRUE(v.z == 1.0f || v.z == 0.0f) << v.z;
    }

    graph::SvgLevel::LayerPieces underSame;
    graph::SvgLevel::buildLayer(0.0f, wide, &wide, 1.0f, 1.0f, nullptr, underSame);
    EXPECT_TRUE(underSame.ring.empty());

    graph::SvgLevel::LayerPieces highest;
    graph::SvgLevel::buildLayer(0.0f, wide, nullptr, 1.0f, 1.0f, nullptr, highest);
    EXPECT_TRUE(highest.ring.empty());
    EXPECT_EQ(highest.full.size(), 6u);

    graph::SvgLevel level(0.0f);
    level.append(std::move(underNarrow));
    level.append(std::move(highest));
    EXPECT_EQ(level.layerCount(), 2u);
    // Two layers of one square each, 4 + 4 points; the ring's inner corners, taken from the layer
    // above, add nothing to the count.
    EXPECT_EQ(level.pointCount(), 8u);
}
