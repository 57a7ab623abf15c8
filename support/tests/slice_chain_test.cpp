#include <gtest/gtest.h>

#include <random>

#include "SliceFixtures.h"
#include "support/PolyOrderFix.h"
#include "support/StlSlicer.h"

using ClipperLib::IntPoint;
using fixtures::areaMM2;
using fixtures::makeBox;
using fixtures::triMesh;
using zrmesh::Vector3;
using namespace support;
using Segment = StlSlicer::Segment;
using Chains = std::vector<std::vector<int32_t>>;

namespace {

Segment seg(int32_t facet, IntPoint a, IntPoint b)
{
    Segment s;
    s.facet = facet;
    s.start = a;
    s.end = b;
    return s;
}

// A 2 x 2 mm square as two open chains, counter-clockwise, with a gap of
// the given size at both joints; the second chain reversed when asked.
void twoChains(ClipperLib::cInt gap, bool secondBackward, std::vector<Segment>& segments, Chains& chains)
{
    const ClipperLib::cInt s = 20000;
    segments = {seg(0, {0, 0}, {s, 0}), seg(1, {s, 0}, {s, s}), seg(2, {s + gap, s}, {0, s}),
                seg(3, {0, s}, {0, gap})};
    if (secondBackward) {
        segments[2] = seg(2, {0, s}, {s + gap, s});
        segments[3] = seg(3, {0, gap}, {0, s});
        chains = {{0, 1}, {3, 2}};
    } else {
        chains = {{0, 1}, {2, 3}};
    }
}

// The joining as a plain scan: for each seed the chains after it are tried
// in order, and after every join the scan starts over.
void joinByScan(const std::vector<Segment>& segments, Chains& chains, Paths& out)
{
    StlSlicer slicer(250, 50);
    auto startOf = [&](size_t c) { return segments[chains[c].front()].start; };
    auto endOf = [&](size_t c) { return segments[chains[c].back()].end; };
    const size_t n = chains.size();
    for (int pass = 0; pass < 2; ++pass) {
        auto meets = [pass](const IntPoint& a, const IntPoint& b) {
            if (pass == 0) return a == b;
            const uint64_t dx = uint64_t(a.X - b.X), dy = uint64_t(a.Y - b.Y);
            return dx * dx + dy * dy <= 249999u;
        };
        std::vector<bool> marked(n, false);
        for (size_t i = 0; i < n; ++i) {
            if (chains[i].empty() || marked[i]) continue;
            marked[i] = true;
            std::deque<int32_t> seq{int32_t(i + 1)};
            IntPoint head = startOf(i), tail = endOf(i);
            if (meets(head, tail)) {
                slicer.makePolygon(segments, chains, seq, out);
                continue;
            }
            for (size_t f = i + 1; f < n;) {
                if (chains[f].empty() || marked[f]) {
                    ++f;
                    continue;
                }
                const int32_t k = int32_t(f + 1);
                if (meets(head, endOf(f))) {
                    seq.push_front(k);
                    head = startOf(f);
                } else if (meets(head, startOf(f))) {
                    seq.push_front(-k);
                    head = endOf(f);
                } else if (meets(tail, startOf(f))) {
                    seq.push_back(k);
                    tail = endOf(f);
                } else if (meets(tail, endOf(f))) {
                    seq.push_back(-k);
                    tail = startOf(f);
                } else {
                    ++f;
                    continue;
                }
                marked[f] = true;
                if (meets(head, tail)) {
                    slicer.makePolygon(segments, chains, seq, out);
                    break;
                }
                f = i + 1;
            }
        }
    }
}

} // namespace

TEST(SliceChain, JoiningMatchesThePlainScan)
{
    // Chain ends on a coarse grid with jitter, so that many meet exactly,
    // many come near and rules compete; the orientation repair is left out
    // by comparing before it (the paths are appended in the same order).
    std::mt19937 rng(11);
    size_t outlines = 0;
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<int> cell(0, 5 + round % 7);
        std::uniform_int_distribution<int> jitter(-300, 300);
        auto point = [&](bool exact) {
            return IntPoint(cell(rng) * 2000 + (exact ? 0 : jitter(rng)), cell(rng) * 2000 + (exact ? 0 : jitter(rng)));
        };
        std::vector<Segment> segments;
        Chains chains;
        const int count = 2 + round % 40;
        for (int c = 0; c < count; ++c) {
            const bool exact = rng() % 2 == 0;
            IntPoint a = point(exact), mid = point(false), b = point(exact);
            chains.push_back({int32_t(segments.size()), int32_t(segments.size() + 1)});
            segments.push_back(seg(int32_t(segments.size()), a, mid));
            segments.push_back(seg(int32_t(segments.size()), mid, b));
        }
        Chains expectedChains = chains;
        Paths expected;
        joinByScan(segments, expectedChains, expected);
        Paths got;
        StlSlicer(250, 50).connectUnclosedPaths(segments, chains, got);
        EXPECT_EQ(chains, expectedChains) << "round " << round;
        ASSERT_EQ(got.size(), expected.size()) << "round " << round;
        if (!expected.empty()) PolyOrderFix().fixPointOrder(expected);
        EXPECT_EQ(got, expected) << "round " << round;
        outlines += expected.size();
    }
    EXPECT_GT(outlines, 50u);
}

TEST(SliceChain, OpenChainsCloseWithinTheGapLimitOnly)
{
    struct Case {
        ClipperLib::cInt gap;
        bool backward;
        size_t outlines;
    } cases[] = {{0, false, 1}, {0, true, 1}, {400, false, 1}, {400, true, 1}, {499, false, 1},
                 {500, false, 0}, {500, true, 0}, {3000, false, 0}};
    StlSlicer slicer(250, 50);
    for (const Case& c : cases) {
        std::vector<Segment> segments;
        Chains chains;
        twoChains(c.gap, c.backward, segments, chains);
        Paths out;
        slicer.connectUnclosedPaths(segments, chains, out);
        ASSERT_EQ(out.size(), c.outlines) << "gap " << c.gap << (c.backward ? " backward" : "");
        if (c.outlines == 0) continue;
        // Oriented by nesting whichever way the chains ran; the gaps cut
        // small corners off.
        EXPECT_NEAR(areaMM2(out), 4.0, 0.06);
        EXPECT_TRUE(chains[0].empty() && chains[1].empty());
    }
}

TEST(SliceChain, BackwardChainJoinsThroughItsStart)
{
    std::vector<Segment> segments;
    Chains chains;
    twoChains(0, true, segments, chains);
    // The head (0, 0) of chain 0 meets the start of reversed chain 1, which
    // the path then walks from its last segment to its first.
    StlSlicer slicer(0, 0);
    Paths out;
    std::deque<int32_t> sequence{-2, 1};
    slicer.makePolygon(segments, chains, sequence, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Path{{20000, 20000}, {0, 20000}, {0, 0}, {20000, 0}, {20000, 20000}}));
    EXPECT_TRUE(chains[0].empty() && chains[1].empty());
}

TEST(SliceChain, ChainsOfFewerThanThreePointsGiveNoOutline)
{
    StlSlicer slicer(250, 50);
    std::vector<Segment> segments{seg(0, {0, 0}, {5000, 0}), seg(1, {5000, 0}, {5000, 0}), seg(2, {0, 0}, {0, 0})};
    Paths out;
    // The second segment adds no new point.
    EXPECT_FALSE(slicer.makePolygon(segments, {0, 1}, out));
    EXPECT_TRUE(out.empty());
    // A chain meeting itself with one point is closed in neither pass and
    // dropped, and nothing else changes.
    Chains chains{{2}, {0, 1}};
    slicer.connectUnclosedPaths(segments, chains, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(chains, (Chains{{2}, {0, 1}}));
}

TEST(SliceChain, MissingFacetIsBridgedWhenItsGapIsShort)
{
    // Without front facet (0, 1, 5) a plane at height z leaves a gap from
    // (z, 0) on the diagonal to (10, 0) on the corner edge.
    auto cube = makeBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    TriMesh mesh = triMesh(fixtures::withoutFace(*cube, 4));
    StlSlicer slicer(250, 50);
    struct Case {
        int height;
        size_t outlines;
    } cases[] = {{99600, 1}, {99501, 1}, {99500, 0}, {50000, 0}};
    for (const Case& c : cases) {
        LayerData layer;
        slicer.sliceLayer({mesh}, c.height, layer);
        ASSERT_EQ(layer.models[0].paths.size(), c.outlines) << c.height;
        if (c.outlines) {
            EXPECT_NEAR(areaMM2(layer.models[0].paths), 100.0, 0.01);
        }
    }
}

TEST(SliceChain, ClosedMeshChainsCloseByThemselves)
{
    // A plate with a bore: the bore's walls, turned inside out, face into
    // the hole, which comes out with negative area.
    auto plate = makeBox(Vector3(0, 0, 0), Vector3(10, 10, 2));
    auto bore = makeBox(Vector3(4, 4, -1), Vector3(6, 6, 3));
    for (size_t f = 0; f < bore->m_indices.size(); f += 3) std::swap(bore->m_indices[f + 1], bore->m_indices[f + 2]);
    plate->mergeMesh(*bore);
    TriMesh joined = triMesh(plate);

    std::vector<Segment> segments;
    StlSlicer::intersectFacets(joined, 10000, segments);
    ASSERT_EQ(segments.size(), 16u);
    Paths out;
    StlSlicer(250, 50).generatePolygons(joined.facets, segments, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_GT(ClipperLib::Area(out[0]), 0.0);
    EXPECT_LT(ClipperLib::Area(out[1]), 0.0);
    EXPECT_NEAR(areaMM2(out), 96.0, 1e-6);
}
