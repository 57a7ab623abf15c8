/*
 * Tests how ragged scan rims are prepared for a base: small stray pieces are dropped, then facets
 * are added across notches and sharp corners of the border. The smoothing works on a half-edge
 * mesh together with a loop, the ordered list of its border half-edges, and must keep both in
 * step. One helper here finds the loops of a whole mesh, and another picks out a single border
 * corner for the scoring functions. Fixed cases pin limits and angles, and a random test checks
 * that vertices stay put and the border remains one closed loop.
 */
#include <cfloat>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include <zrmesh/HalfEdgeMesh.h>

#include "DentalScans.h"
#include "TestMeshes.h"
#include "graph/DentalOptimize.h"

namespace {

using graph::DentalOptimize;
using zrmesh::HalfEdgeMesh;
using zrmesh::Vector2;
using zrmesh::Vector3;

// Stands for absence in several places: as a half-edge's pair it means border, as its vertex it
// means the half-edge was removed, and as a facet's entry it means the facet was removed.
constexpr uint32_t kNone = HalfEdgeMesh::none;

// A flat grid of unit cells from (x0, y0), faces up.
void addGrid(zrmesh::Mesh& m, float x0, float y0, int nx, int ny, float cellX = 1.0f, float cellY = 1.0f)
{
    // Indices start after the vertices already present, so several grids can be put into one mesh
    // as separate pieces.
    const uint32_t first = uint32_t(m.m_vertices.size());
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            m.m_vertices.emplace_back(x0 + cellX * float(i), y0 + cellY * float(j), 0.0f);
    // Vertices are stored row by row with nx + 1 in each, so in a grid 10 cells wide (0, 1) is
    // vertex 11.
    auto at = [&](int i, int j) { return first + uint32_t(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Each cell becomes two triangles, both counterclockwise seen from above. A 10 x 10
            // grid thus has 200 facets, and tests below rely on these indices.
            m.m_indices.insert(m.m_indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.m_indices.insert(m.m_indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
}

// Removed facets keep their slot and are just marked, so the size of the list doesn't tell how
// many are left.
size_t liveFacets(const HalfEdgeMesh& he)
{
    size_t n = 0;
    for (uint32_t f : he.facets()) n += f != kNone;
    return n;
}

// A half-edge stores the vertex it ends at. In a triangle, the one two steps further on ends where
// this one starts.
uint32_t startOf(const HalfEdgeMesh& he, uint32_t h)
{
    const auto& e = he.halfEdges();
    return e[e[e[h].next].next].vertex;
}

// The loop is a closed chain of live border half-edges of three or more.
void expectClosedBorderLoop(const HalfEdgeMesh& he, const DentalOptimize::Loop& loop)
{
    // A failed assertion ends just this helper and not the calling test, but it protects the
    // indexing below.
    ASSERT_GE(loop.size(), 3u);
    for (size_t i = 0; i < loop.size(); ++i) {
        const auto& e = he.halfEdges()[loop[i]];
        EXPECT_NE(e.vertex, kNone) << i;
        EXPECT_EQ(e.pair, kNone) << i;
        // Each half-edge must end where the following one starts. The modulo joins the last to the
        // first, so an open chain fails here.
        EXPECT_EQ(e.vertex, startOf(he, loop[(i + 1) % loop.size()])) << i;
    }
}

// The loops of a fresh structure, through the base maker's own walk.
struct Walked {
    // Declared before the half-edge mesh, so they are filled before it is built from them and
    // outlive it.
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;
    std::unique_ptr<HalfEdgeMesh> he;
    std::vector<DentalOptimize::Loop> loops;

    explicit Walked(const zrmesh::Mesh& m) : vertices(m.m_vertices), indices(m.m_indices)
    {
        he = std::make_unique<HalfEdgeMesh>(vertices, indices);
        const auto& e = he->halfEdges();
        std::vector<char> seen(e.size(), 0);
        for (uint32_t h = 0; h < e.size(); ++h) {
            // A new walk starts at a live half-edge without a pair that no earlier loop has used.
            if (e[h].vertex == kNone || e[h].pair != kNone || seen[h]) continue;
            DentalOptimize::Loop loop;
            for (uint32_t g = h; g != kNone && !seen[g];) {
                seen[g] = 1;
                loop.push_back(g);
                uint32_t next = kNone;
                // Continues with the first unused border half-edge that leaves the end vertex.
                // Back at the start there is none, since the first one is already marked as seen,
                // and that ends the loop.
                for (uint32_t o : he->outgoing(e[g].vertex))
                    if (e[o].vertex != kNone && e[o].pair == kNone && !seen[o]) {
                        next = o;
                        break;
                    }
                g = next;
            }
            loops.push_back(loop);
        }
    }
};

// A small surface and its border corner x -> y -> z.
struct CornerPlate {
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;
    std::unique_ptr<HalfEdgeMesh> he;
    uint32_t a = kNone, b = kNone;

    // The corner has to follow the winding of the facets: with facets 0 1 3 and 1 2 3, the border
    // runs 0 to 1 to 2 and not the other way.
    CornerPlate(std::vector<Vector3> v, std::vector<uint32_t> i, uint32_t x, uint32_t y, uint32_t z)
        : vertices(std::move(v)), indices(std::move(i))
    {
        he = std::make_unique<HalfEdgeMesh>(vertices, indices);
        a = he->getPairEdge(x, y);
        b = he->getPairEdge(y, z);
    }
};

// The limit is measured against the main piece and not against the sum: 1 mm² beside 100 stays,
// although it is less than 1 percent of 101. Closed pieces take no part, neither in the comparison
// nor in the removal.
TEST(DentalIsolatedFacets, StrayPiecesUnderOnePercentGoClosedPiecesAreNotCounted)
{
    struct Case {
        const char* name;
        float strayWidth; // by 1 mm, beside a main piece of 100 mm^2
        bool strayStays;
    };
    const Case cases[] = {{"0.99 percent goes", 0.99f, false}, {"1 percent stays", 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrmesh::Mesh m;
        addGrid(m, 0.0f, 0.0f, 10, 10);
        addGrid(m, 20.0f, 0.0f, 1, 1, c.strayWidth, 1.0f);
        // A closed piece far larger than the scan: counted, it would make the
        // scan itself a stray piece.
        auto box = testmesh::box(Vector3(-50.0f, -50.0f, -50.0f), Vector3(-30.0f, -30.0f, -30.0f));
        // The box's indices count from 0 and must be shifted past the vertices of both grids.
        const uint32_t offset = uint32_t(m.m_vertices.size());
        m.m_vertices.insert(m.m_vertices.end(), box->m_vertices.begin(), box->m_vertices.end());
        for (uint32_t i : box->m_indices) m.m_indices.push_back(i + offset);

        std::vector<Vector3> v = m.m_vertices;
        HalfEdgeMesh he(v, m.m_indices);
        // The mesh has three pieces, but the closed box has no border and is not listed.
        EXPECT_EQ(DentalOptimize::getFacetParts(he).size(), 2u);
        DentalOptimize::removeIsolatedFacets(he);
        const auto& f = he.facets();
        for (size_t i = 0; i < 200; ++i) EXPECT_NE(f[i], kNone) << "scan facet " << i;
        // Facets keep the order in which they were added: 0 to 199 are the scan, 200 and 201 the
        // stray cell, and the box follows from 202.
        EXPECT_EQ(f[200] != kNone, c.strayStays);
        EXPECT_EQ(f[201] != kNone, c.strayStays);
        for (size_t i = 202; i < f.size(); ++i) EXPECT_NE(f[i], kNone) << "closed piece facet " << i;
    }
}

// A lone piece has nothing larger to be compared with, so it must survive whole.
TEST(DentalIsolatedFacets, OnePieceIsLeftAlone)
{
    auto m = dentalscan::scan(dentalscan::polygon(24, 10.0f), Vector3(), 5.0f, 4);
    std::vector<Vector3> v = m->m_vertices;
    HalfEdgeMesh he(v, m->m_indices);
    const size_t before = liveFacets(he);
    DentalOptimize::removeIsolatedFacets(he);
    EXPECT_EQ(liveFacets(he), before);
}

// Three border edges are the fewest a loop can have. A bridge would shorten it to two, so both
// passes must return without adding a facet.
TEST(DentalRimSmoothing, LoopOfThreeIsUntouched)
{
    zrmesh::Mesh m;
    m.m_vertices = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0)};
    m.m_indices = {0, 1, 2};
    Walked w(m);
    ASSERT_EQ(w.loops.size(), 1u);
    DentalOptimize::Loop loop = w.loops[0];
    DentalOptimize::smoothConcaveEdges(*w.he, loop);
    DentalOptimize::smoothXySharpEdges(*w.he, loop);
    EXPECT_EQ(loop, w.loops[0]);
    EXPECT_EQ(w.he->facets().size(), 1u);
}

// A flat 10 x 10 plate whose bottom side has a narrow V cut to (5, 3),
// triangulated as a fan from (5, 8).
zrmesh::Mesh notchedPlate()
{
    // The rim runs counterclockwise from the origin with 40 points. Point (5, 3) replaces (5, 0),
    // which makes the notch 2 mm wide and 3 mm deep.
    std::vector<Vector2> rim;
    for (int x = 0; x <= 4; ++x) rim.emplace_back(float(x), 0.0f);
    rim.emplace_back(5.0f, 3.0f);
    for (int x = 6; x <= 10; ++x) rim.emplace_back(float(x), 0.0f);
    for (int y = 1; y <= 10; ++y) rim.emplace_back(10.0f, float(y));
    for (int x = 9; x >= 0; --x) rim.emplace_back(float(x), 10.0f);
    for (int y = 9; y >= 1; --y) rim.emplace_back(0.0f, float(y));
    zrmesh::Mesh m;
    // The hub goes in first and gets index 0, so the rim points are 1 to 40 and the modulo below
    // closes the fan from 40 back to 1.
    m.m_vertices.emplace_back(5.0f, 8.0f, 0.0f);
    for (const Vector2& p : rim) m.m_vertices.emplace_back(p.x, p.y, 0.0f);
    const uint32_t n = uint32_t(rim.size());
    for (uint32_t i = 0; i < n; ++i) m.m_indices.insert(m.m_indices.end(), {0, 1 + i, 1 + (i + 1) % n});
    return m;
}

TEST(DentalRimSmoothing, NotchTipIsBridgedFirst)
{
    const zrmesh::Mesh m = notchedPlate();
    Walked w(m);
    ASSERT_EQ(w.loops.size(), 1u);
    // New facets are appended, so this count is also the index of the first bridge.
    const size_t facetsBefore = w.he->facets().size();
    DentalOptimize::Loop loop = w.loops[0];
    DentalOptimize::smoothConcaveEdges(*w.he, loop);
    ASSERT_GT(w.he->facets().size(), facetsBefore);

    // The first bridge spans (4, 0), (5, 3), (6, 0).
    const auto& e = w.he->halfEdges();
    // A facet's entry is one of its half-edges; following next three times from there visits all
    // its corners.
    uint32_t h = w.he->facets()[facetsBefore];
    std::vector<Vector3> corners;
    for (int k = 0; k < 3; ++k, h = e[h].next) corners.push_back(w.he->vertices()[e[h].vertex]);
    // Exact comparison is fine here because the coordinates are small whole numbers that smoothing
    // never changes.
    auto has = [&](float x, float y) {
        for (const Vector3& c : corners)
            if (c.x == x && c.y == y) return true;
        return false;
    };
    EXPECT_TRUE(has(4, 0) && has(5, 3) && has(6, 0));
    // Every bridge shortens the loop by one.
    EXPECT_EQ(w.loops[0].size() - loop.size(), w.he->facets().size() - facetsBefore);
    expectClosedBorderLoop(*w.he, loop);
    // The tip is no longer on the rim.
    for (uint32_t g : loop) EXPECT_NE(w.he->vertices()[e[g].vertex], Vector3(5, 3, 0));
}

TEST(DentalRimSmoothing, ScoresNeverTurnNaN)
{
    // Flat corners at random turns: rounding puts the cosine of equal unit
    // vectors past 1, which must read as a zero angle, not as NaN.
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int t = 0; t < 2000; ++t) {
        Vector3 axis(u(rng), u(rng), u(rng));
        if (axis.normalise() < 0.1f) continue;
        // With the axis as normal, these two vectors span the plane of the plate, so the same flat
        // shape can be laid out in any direction.
        Vector3 side = axis.crossProduct(Vector3(0.3f, 0.9f, 0.1f)).normalisedCopy();
        Vector3 up = axis.crossProduct(side);
        // Scales the plate by 0.5 to 10.5, so that rounding is tried at different sizes as well.
        const float s = 0.5f + 10.0f * std::fabs(u(rng));
        auto at = [&](float a, float b) { return side * (a * s) + up * (b * s); };
        // A flat plate whose rim has a notch at Y = (1, 1).
        CornerPlate p({at(0, 0), at(1, 1), at(2, 0), at(2, 3), at(0, 3), at(1, 2)},
                      {5, 0, 1, 5, 1, 2, 5, 2, 3, 5, 3, 4, 5, 4, 0}, 0, 1, 2);
        const HalfEdgeMesh& he = *p.he;
        const uint32_t a = p.a, b = p.b;
        ASSERT_NE(a, kNone);
        ASSERT_NE(b, kNone);
        // A bridge meets the existing surface along two border edges, and each side is scored
        // separately.
        for (bool sideA : {true, false}) {
            float dihedral, corner, volume;
            DentalOptimize::estimateFacets(he, a, b, sideA, dihedral, corner, volume);
            ASSERT_FALSE(std::isnan(dihedral)) << t;
            ASSERT_FALSE(std::isnan(corner)) << t;
            // The plate is flat, so the fold against the bridge is zero apart from rounding.
            EXPECT_LT(dihedral, 1.0f) << t;
        }
        ASSERT_FALSE(std::isnan(DentalOptimize::estimateFacets(he, a, b, 1e6f))) << t;
        ASSERT_FALSE(std::isnan(DentalOptimize::estimateFacets(he, a, b))) << t;
    }
}

TEST(DentalRimSmoothing, DegenerateCandidateIsNeverBridged)
{
    // X, Y and Z on one line: the bridge would have no normal.
    CornerPlate p({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(1, 1, 0)}, {0, 1, 3, 1, 2, 3}, 0, 1,
                  2);
    const HalfEdgeMesh& he = *p.he;
    const uint32_t a = p.a, b = p.b;
    float dihedral, corner, volume;
    DentalOptimize::estimateFacets(he, a, b, true, dihedral, corner, volume);
    // The largest float serves as the worst score: a facet without area loses to any candidate
    // with a finite one. Both combined scores must pass it on unchanged.
    EXPECT_EQ(dihedral, FLT_MAX);
    EXPECT_EQ(DentalOptimize::estimateFacets(he, a, b, 1e6f), FLT_MAX);
    EXPECT_EQ(DentalOptimize::estimateFacets(he, a, b), FLT_MAX);
}

TEST(DentalRimSmoothing, OpenAngleAndXyAngle)
{
    // A quarter of a flat plate at Y = origin: the gap there is 270 degrees.
    // Border 2 -> 1 -> 0 around the origin.
    CornerPlate p({Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)}, {1, 0, 3, 1, 3, 2}, 2, 1,
                  0);
    const HalfEdgeMesh& he = *p.he;
    const uint32_t a = p.a, b = p.b;
    ASSERT_NE(a, kNone);
    ASSERT_NE(b, kNone);
    // The plate fills 90 degrees around the origin, and the open side is what remains of the full
    // turn: 360 - 90 = 270.
    EXPECT_NEAR(DentalOptimize::getEdgeAngle(he, a, b), 270.0f, 1e-3f);
    // Measured between the two edges as seen from above, so here it is the plate's own right
    // angle.
    EXPECT_NEAR(DentalOptimize::getEdgeXyAngle(he, a, b), 90.0f, 1e-3f);
    EXPECT_FALSE(DentalOptimize::isInsideOutFacets(he, a, b));
}

// Random star-shaped rims with bumpy heights: smoothing only adds facets,
// and the loop stays the mesh's one closed border loop.
TEST(DentalRimSmoothing, PropertyRandomRimsKeepVerticesAndAClosedLoop)
{
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        // Gives rims of 6 to about 85 points.
        const int n = 6 + int(u(rng) * 80);
        std::vector<Vector2> outline;
        for (int i = 0; i < n; ++i) {
            // The shift stays below 0.4 of a step, so the angles keep rising and the outline can't
            // cross itself.
            const double a = 2.0 * M_PI * (i + 0.4 * u(rng)) / n;
            // Radii lie between 5 and 20. Multiplying two random numbers favours the small ones,
            // which leaves single points standing out as spikes.
            const float r = 5.0f + 15.0f * u(rng) * u(rng);
            outline.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)));
        }
        auto scan = dentalscan::scan(outline, Vector3(), 2.0f + 10.0f * u(rng), 2 + int(u(rng) * 3));
        // Jitter the heights of every vertex.
        for (Vector3& p : scan->m_vertices) p.z += 3.0f * (u(rng) - 0.5f);

        Walked w(*scan);
        ASSERT_EQ(w.loops.size(), 1u);
        const std::vector<Vector3> before = w.he->vertices();
        const size_t facetsBefore = w.he->facets().size();
        // Smoothing shortens this copy, while the original loop keeps the starting length for the
        // comparison below.
        DentalOptimize::Loop loop = w.loops[0];
        DentalOptimize::smoothConcaveEdges(*w.he, loop);
        expectClosedBorderLoop(*w.he, loop);
        // The second pass continues on the loop as the first one left it, so the loop is checked
        // after each of them.
        DentalOptimize::smoothXySharpEdges(*w.he, loop);
        expectClosedBorderLoop(*w.he, loop);

        EXPECT_EQ(w.he->vertices(), before);
        // A bridge covers two border edges and adds one new one, so the loop loses exactly one
        // entry for each facet gained.
        EXPECT_EQ(w.loops[0].size() - loop.size(), w.he->facets().size() - facetsBefore);
        // No other border half-edge appeared.
        size_t borders = 0;
        // Counts live half-edges without a pair over the whole mesh. If there were more than the
        // loop holds, a bridge would have been attached with a gap.
        for (const auto& e : w.he->halfEdges()) borders += e.vertex != kNone && e.pair == kNone;
        EXPECT_EQ(borders, loop.size());
    }
}

} // namespace
