#include <vector>

#include <gtest/gtest.h>

#include "cut/CutInfo.h"
#include "cut/Seg2Poly.h"

using graph::cut_info_t;
using graph::cut_poly_data_t;
using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

// Segments given directly: (first, second) point in the non-negative half,
// the negative half's indices being those plus 100.
struct Outline {
    Mesh input;    // one triangle per segment
    Mesh positive; // the crossing points
    cut_info_t info;

    void addSeg(int32_t a, int32_t b)
    {
        int32_t face = static_cast<int32_t>(info.segs.size());
        info.faceSeg.emplace(face, face);
        info.segs.push_back({face, a, b, a + 100, b + 100});
    }
    cut_poly_data_t link()
    {
        cut_poly_data_t out;
        graph::Seg2Poly().genPolys(input, positive, Vector3(0, 0, 1), info, out);
        return out;
    }
};

// A 10 mm square whose last segment ends `gap` away from where the first
// starts. The triangles share no vertex, so nothing links by adjacency; the
// third segment runs backwards and must be walked in reverse.
Outline brokenSquare(float gap)
{
    Outline o;
    o.positive.m_vertices = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0), Vector3(0, 10, 0),
                             Vector3(0, -gap, 0)};
    for (uint32_t v = 0; v < 12; ++v) o.input.m_vertices.emplace_back(float(v), 0.f, 0.f);
    for (uint32_t v = 0; v < 12; ++v) o.input.m_indices.push_back(v);
    o.addSeg(0, 1);
    o.addSeg(1, 2);
    o.addSeg(3, 2);
    o.addSeg(3, 4);
    return o;
}

TEST(CutOutline, OpenChainsJoinWithinTheLargestGapOnly)
{
    struct Case {
        float gap;
        bool joined;
    } cases[] = {{0.0f, true}, {0.0005f, true}, {0.05f, true}, {0.2f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        Outline o = brokenSquare(c.gap);
        if (c.gap == 0.0f) o.info.segs[3].pos1 = 0, o.info.segs[3].neg1 = 100;
        cut_poly_data_t out = o.link();
        if (!c.joined) {
            EXPECT_TRUE(out.polys.empty());
            continue;
        }
        ASSERT_EQ(out.polys.size(), 1u);
        const auto& p = out.polys[0];
        // The last segment meets the head first and goes to the front.
        std::vector<int32_t> expected = c.gap == 0.0f ? std::vector<int32_t>{3, 0, 1, 2, 3}
                                                      : std::vector<int32_t>{3, 4, 0, 1, 2, 3};
        EXPECT_EQ(p.pos, expected);
        ASSERT_EQ(p.neg.size(), p.pos.size());
        for (size_t k = 0; k < p.pos.size(); ++k) EXPECT_EQ(p.neg[k], p.pos[k] + 100);

        // The plane frame starts at the first point, x towards the second.
        ASSERT_EQ(p.points.size(), p.pos.size());
        EXPECT_DOUBLE_EQ(p.points[0].x(), 0.0);
        EXPECT_DOUBLE_EQ(p.points[0].y(), 0.0);
        EXPECT_NEAR(p.points[1].x(), 10.0 + c.gap, 1e-5);
        EXPECT_DOUBLE_EQ(p.points[1].y(), 0.0);
        // y = normal x x: a counter-clockwise outline keeps a positive area.
        double area = 0;
        for (size_t k = 0; k + 1 < p.points.size(); ++k)
            area += p.points[k].x() * p.points[k + 1].y() - p.points[k + 1].x() * p.points[k].y();
        EXPECT_NEAR(area / 2, 100.0, 1e-3); // the gap is a spike without area
    }
}

// Two triangles across one edge whose segments form a loop of two: refused
// when linked, refused again as an open path, then dropped.
TEST(CutOutline, TwoSegmentLoopIsDropped)
{
    Outline o;
    o.positive.m_vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0)};
    o.input.m_vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0)};
    o.input.m_indices = {0, 1, 2, 1, 0, 3};
    o.addSeg(0, 1);
    o.addSeg(1, 0);
    EXPECT_TRUE(o.link().polys.empty());
}

// A triangle-sized outline around one vertex: three segments, four entries.
TEST(CutOutline, ThreeSegmentLoopLinksByAdjacency)
{
    Outline o;
    o.positive.m_vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    // A fan of three triangles around vertex 0, each sharing an edge with the next.
    o.input.m_vertices = {Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(-1, -1, 0)};
    o.input.m_indices = {0, 1, 2, 0, 2, 3, 0, 3, 1};
    o.addSeg(0, 1);
    o.addSeg(1, 2);
    o.addSeg(2, 0);
    cut_poly_data_t out = o.link();
    ASSERT_EQ(out.polys.size(), 1u);
    EXPECT_EQ(out.polys[0].pos, (std::vector<int32_t>{0, 1, 2, 0}));
}

} // namespace
