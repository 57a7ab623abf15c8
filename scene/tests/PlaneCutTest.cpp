/*
 * Cuts closed test meshes with planes and checks that both halves come out closed, share the
 * volume and carry matching caps. The helper cut runs the bare split first to learn how many
 * triangles each half has before capping, then the full cut; triangles past that count are the
 * cap. Random planes test these properties on a set of fixtures, and single tests pin down corners
 * on the plane, missed meshes, progress values, bad indices and the nesting of outlines.
 */
#include <array>
#include <cmath>
#include <set>
#include <tuple>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <graph/PlaneCut.h>

#include "CutMeshes.h"
#include "cut/PartPolys.h"
#include "cut/PlaneSplit.h"
#include "cut/Seg2Poly.h"

using graph::PlaneCut;
using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

// The counts mark where each cap begins: triangle posSplitTris is the first cap triangle of pos.
// This holds as long as the cut appends its caps after the split triangles.
struct CutResult {
    Mesh pos, neg;
    size_t posSplitTris = 0, negSplitTris = 0; // triangles before the caps
};

// The split runs twice, once alone for the counts and once inside cutMesh. Both runs must yield
// the same number of split triangles, or the cap ranges derived from them would be wrong.
CutResult cut(const Mesh& in, const Vector3& point, const Vector3& normal)
{
    CutResult r;
    {
        Mesh p, n;
        graph::cut_info_t info;
        graph::PlaneSplit().splitMesh(in, point, normal, p, n, info);
        r.posSplitTris = p.m_indices.size() / 3;
        r.negSplitTris = n.m_indices.size() / 3;
    }
    PlaneCut().cutMesh(in, point, normal, r.pos, r.neg);
    return r;
}

Vector3 corner(const Mesh& m, size_t tri, int k) { return m.m_vertices[m.m_indices[3 * tri + k]]; }

// Not normalised: its length is twice the triangle's area and its direction follows the winding.
Vector3 faceCross(const Mesh& m, size_t tri)
{
    return (corner(m, tri, 1) - corner(m, tri, 0)).crossProduct(corner(m, tri, 2) - corner(m, tri, 0));
}

// A triangle's corners from its smallest one on, so rotations compare equal.
std::array<float, 9> canonical(const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3* v[3] = {&a, &b, &c};
    int first = 0;
    auto less = [](const Vector3& p, const Vector3& q) {
        return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
    };
    for (int k = 1; k < 3; ++k)
        if (less(*v[k], *v[first])) first = k;
    std::array<float, 9> out;
    // Stepping modulo 3 keeps the winding, for instance 2, 0, 1 when corner 2 is the smallest. A
    // triangle wound the other way therefore gives a different array, unless corners coincide.
    for (int k = 0; k < 3; ++k) {
        const Vector3& p = *v[(first + k) % 3];
        out[3 * k] = p.x, out[3 * k + 1] = p.y, out[3 * k + 2] = p.z;
    }
    return out;
}

// Sums unsigned areas from triangle first to the end, so the winding of the cap has no effect.
double capArea(const Mesh& m, size_t first)
{
    double a = 0;
    for (size_t t = first; t < m.faceCount(); ++t) a += 0.5 * faceCross(m, t).length();
    return a;
}

// A regular polygon with n corners at distance r is n triangles of area r * r * sin(2 pi / n) / 2.
// For r = 10 and n = 48 that gives about 313.3, a little under the circle's 314.2.
double polygonArea(float r, int n) { return 0.5 * n * double(r) * r * std::sin(2 * cutmesh::kPi / n); }

// Holds a maker instead of a mesh, so the static table builds no geometry and each test works on a
// mesh of its own.
struct Fixture {
    const char* name;
    std::function<std::shared_ptr<Mesh>()> make;
};

const Fixture kFixtures[] = {
    {"box", [] { return cutmesh::box(Vector3(-3, 1, 2), Vector3(17, 11, 9)); }},
    {"sphere", [] { return cutmesh::sphere(10.f, 40, 20); }},
    {"tube", [] { return cutmesh::tube(6.f, 10.f, 20.f, 48); }},
    {"tubeWithRod", [] { return cutmesh::tubeWithRod(); }},
    {"twoLegs", [] { return cutmesh::twoLegs(); }},
    {"arch", [] { return cutmesh::arch(160, 24); }},
};

class CutProperties : public ::testing::TestWithParam<Fixture> {};

// The cut properties rest on this: an open or inward fixture would make the comparison of volumes
// meaningless.
TEST_P(CutProperties, FixtureIsClosedAndOutward)
{
    auto m = GetParam().make();
    EXPECT_TRUE(cutmesh::isClosed(*m));
    EXPECT_GT(cutmesh::volume(*m), 0.0);
}

// Random planes through the mesh: two closed halves that share the volume,
// with caps in the plane that face away from their half and mirror each other.
TEST_P(CutProperties, RandomPlanesGiveTwoClosedCappedHalves)
{
    auto m = GetParam().make();
    const double vol = cutmesh::volume(*m);
    const Vector3 lo = m->m_boundingBox.min, size = m->m_boundingBox.getSize();
    // The fixed seed brings the same planes back on the next run, so a failing round can be
    // repeated.
    std::mt19937 rng(1234);
    // Keeps the point away from the faces of the bounding box. For the box fixture, x starts at -3
    // and is 20 long, so the point's x falls between 0 and 14.
    std::uniform_real_distribution<float> inner(0.15f, 0.85f);
    std::normal_distribution<float> gauss;
    for (int round = 0; round < 12; ++round) {
        Vector3 point(lo.x + size.x * inner(rng), lo.y + size.y * inner(rng), lo.z + size.z * inner(rng));
        Vector3 normal(gauss(rng), gauss(rng), gauss(rng));
        normal.normalise();
        SCOPED_TRACE("round " + std::to_string(round));
        CutResult r = cut(*m, point, normal);

        EXPECT_TRUE(cutmesh::isClosed(r.pos));
        EXPECT_TRUE(cutmesh::isClosed(r.neg));
        const double vp = cutmesh::volume(r.pos), vn = cutmesh::volume(r.neg);
        EXPECT_GE(vp, 0.0);
        EXPECT_GE(vn, 0.0);
        EXPECT_NEAR(vp + vn, vol, 1e-4 * vol);
        // One normal for each face, those of the cap included.
        EXPECT_EQ(r.pos.m_normals.size(), r.pos.faceCount());
        EXPECT_EQ(r.neg.m_normals.size(), r.neg.faceCount());

        const size_t posCap = r.pos.faceCount() - r.posSplitTris, negCap = r.neg.faceCount() - r.negSplitTris;
        ASSERT_EQ(posCap, negCap);
        // A point inside the bounding box may still lie in empty space, so a plane can leave one
        // half empty. The equal cap counts above must hold even then.
        if (!r.pos.isValid() || !r.neg.isValid()) continue; // plane missed
        EXPECT_GT(negCap, 0u);
        // The non-negative cap is the negative one with every triangle's
        // winding reversed (part by part, so compare as sets).
        std::multiset<std::array<float, 9>> negTris, posTris;
        for (size_t k = 0; k < negCap; ++k) {
            size_t tn = r.negSplitTris + k;
            for (int c = 0; c < 3; ++c)
                EXPECT_LT(std::fabs((corner(r.neg, tn, c) - point).dotProduct(normal)), 1e-4f);
            Vector3 n = faceCross(r.neg, tn);
            // The cross product of a sliver is too short to give a reliable direction, so its
            // facing is not tested.
            if (n.length() > 1e-4f) {
                // The negative half lies behind the plane, so its outward cap looks along the
                // plane's normal.
                EXPECT_GT(n.normalisedCopy().dotProduct(normal), 0.99f);
            }
            negTris.insert(canonical(corner(r.neg, tn, 0), corner(r.neg, tn, 1), corner(r.neg, tn, 2)));
            size_t tp = r.posSplitTris + k;
            // Corners go in as 2, 1, 0, which undoes the reversed winding and lets the two sets
            // match.
            posTris.insert(canonical(corner(r.pos, tp, 2), corner(r.pos, tp, 1), corner(r.pos, tp, 0)));
        }
        // The comparison is exact, without tolerance: both caps must use the same coordinates.
        // Multisets also make a triangle that occurs twice on one side occur twice on the other.
        EXPECT_TRUE(negTris == posTris);
    }
}

// The fixture name becomes part of the test name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Meshes, CutProperties, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlaneCut, ZeroDistanceCountsNonNegative)
{
    auto m = cutmesh::box(Vector3(0, 0, 0), Vector3(10, 10, 10));
    // One plane lies in the bottom face and looks up, the other in the top face and looks down.
    // Either way four corners have distance 0 and four have distance 10, so nothing is negative
    // and the 12 triangles stay together without a cap.
    struct Case {
        Vector3 point, normal;
    } cases[] = {{Vector3(0, 0, 0), Vector3(0, 0, 1)}, {Vector3(0, 0, 10), Vector3(0, 0, -1)}};
    for (const Case& c : cases) {
        CutResult r = cut(*m, c.point, c.normal);
        EXPECT_EQ(r.pos.faceCount(), 12u);
        EXPECT_FALSE(r.neg.isValid());
        EXPECT_TRUE(r.neg.m_vertices.empty());
        EXPECT_TRUE(cutmesh::isClosed(r.pos));
    }
}

// One corner at distance 0, two below: the crossings fall on that corner, the
// degenerate pieces are dropped and the triangle goes whole to the negative
// half, leaving a segment with one point at both ends.
TEST(PlaneCut, LoneCornerOnThePlane)
{
    Mesh m;
    m.m_vertices = {Vector3(0, 0, 0), Vector3(1, 0, -1), Vector3(0, 1, -1)};
    m.m_indices = {0, 1, 2};
    Mesh pos, neg;
    graph::cut_info_t info;
    // The distances are 0, -1 and -1. Zero counts as non-negative, so the triangle is handled as a
    // cut one although it only touches the plane.
    graph::PlaneSplit().splitMesh(m, Vector3(0, 0, 0), Vector3(0, 0, 1), pos, neg, info);
    EXPECT_TRUE(pos.m_indices.empty());
    ASSERT_EQ(neg.m_indices.size(), 3u);
    EXPECT_EQ(neg.m_vertices[neg.m_indices[0]], Vector3(0, 0, 0));
    EXPECT_EQ(neg.m_vertices[neg.m_indices[1]], Vector3(1, 0, -1));
    EXPECT_EQ(neg.m_vertices[neg.m_indices[2]], Vector3(0, 1, -1));
    ASSERT_EQ(info.segs.size(), 1u);
    EXPECT_EQ(info.segs[0].pos0, info.segs[0].pos1);
    EXPECT_EQ(info.segs[0].neg0, info.segs[0].neg1);
}

TEST(PlaneCut, PlaneMissingTheMeshLeavesOneHalfEmpty)
{
    auto m = cutmesh::box(Vector3(0, 0, 0), Vector3(10, 10, 10));
    // The box ends 10 below the plane, so its triangles pass to the negative half in their old
    // order and with their 8 corners still shared.
    CutResult r = cut(*m, Vector3(0, 0, 20), Vector3(0, 0, 1));
    EXPECT_FALSE(r.pos.isValid());
    EXPECT_TRUE(r.pos.m_vertices.empty());
    ASSERT_EQ(r.neg.faceCount(), m->faceCount());
    EXPECT_EQ(r.neg.m_vertices.size(), 8u);
    for (size_t t = 0; t < m->faceCount(); ++t)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(corner(r.neg, t, c), corner(*m, t, c));
    EXPECT_NEAR(cutmesh::volume(r.neg), 1000.0, 1e-6);
}

TEST(PlaneCut, ProgressWithinTheCallersRange)
{
    struct Case {
        int start, end;
        // The steps 30, 60, 80, 95 and 100 percent are scaled into the range and rounded down: in
        // 33 to 66, 30 percent is 33 + 9.9, reported as 42.
        std::vector<int> expected;
    } cases[] = {{0, 100, {30, 60, 80, 95, 100}}, {33, 66, {42, 52, 59, 64, 66}}};
    auto m = cutmesh::sphere(5.f, 16, 8);
    for (const Case& c : cases) {
        std::vector<int> seen;
        PlaneCut pc;
        // The lambda captures nothing so that it can serve as a plain function pointer; the vector
        // reaches it through the user pointer.
        pc.setCallBack([](int p, void* u) { static_cast<std::vector<int>*>(u)->push_back(p); }, &seen, c.start, c.end);
        Mesh pos, neg;
        pc.cutMesh(*m, Vector3(0, 0, 0.3f), Vector3(0, 0, 1), pos, neg);
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(PlaneCut, TriangleIndexBeyondTheVerticesIsRefused)
{
    Mesh m;
    m.m_vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    m.m_indices = {0, 1, 7};
    Mesh pos, neg;
    EXPECT_THROW(PlaneCut().cutMesh(m, Vector3(), Vector3(0, 0, 1), pos, neg), std::runtime_error);
}

// Duplicated vertices give no face adjacency; the segments still join by
// vertex index since crossing points are shared by exact coordinates.
TEST(PlaneCut, UnweldedMeshStillGetsClosedHalves)
{
    auto soup = cutmesh::unwelded(*cutmesh::sphere(10.f, 24, 12));
    CutResult r = cut(*soup, Vector3(0.5f, 0.2f, 1.3f), Vector3(0.3f, 0.4f, 0.866f).normalisedCopy());
    EXPECT_TRUE(cutmesh::isClosed(r.pos));
    EXPECT_TRUE(cutmesh::isClosed(r.neg));
    EXPECT_NEAR(cutmesh::volume(r.pos) + cutmesh::volume(r.neg), cutmesh::volume(*soup), 1e-4 * cutmesh::volume(*soup));
}

// partSizes counts the outlines of each part, an outer one plus its holes, in the order the parts
// are produced.
struct Nesting {
    const char* name;
    std::function<std::shared_ptr<Mesh>()> make;
    std::vector<size_t> partSizes;
    double capArea;
};

// Horizontal cuts: outlines nest into parts (islands first) and the cap
// covers exactly the cut area, holes left open.
TEST(PlaneCut, OutlinesNestIntoParts)
{
    // The tube gives one part of two outlines. The rod inside it is a part of its own and comes
    // first, hence {1, 2}, and its area adds to the ring's. The legs are two parts without holes.
    const Nesting cases[] = {
        {"tube", [] { return cutmesh::tube(6.f, 10.f, 20.f, 48); }, {2},
         polygonArea(10.f, 48) - polygonArea(6.f, 48)},
        {"tubeWithRod", [] { return cutmesh::tubeWithRod(); }, {1, 2},
         polygonArea(10.f, 48) - polygonArea(6.f, 48) + polygonArea(3.f, 32)},
        {"twoLegs", [] { return cutmesh::twoLegs(); }, {1, 1}, 32.0},
    };
    for (const Nesting& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = c.make();
        const Vector3 point(0, 0, 7.3f), normal(0, 0, 1);
        Mesh pos, neg;
        graph::cut_info_t info;
        // The stages run one by one because cutMesh returns only the finished halves. The split
        // supplies the segments, genPolys joins them into outlines and genParts groups the
        // outlines, each stage reading what the one before it filled.
        graph::PlaneSplit().splitMesh(*m, point, normal, pos, neg, info);
        graph::cut_poly_data_t polys;
        graph::Seg2Poly().genPolys(*m, pos, normal, info, polys);
        std::vector<graph::cut_part_t> parts;
        graph::PartPolys().genParts(polys.polys, parts);
        std::vector<size_t> sizes;
        for (const auto& p : parts) sizes.push_back(p.size());
        EXPECT_EQ(sizes, c.partSizes);

        CutResult r = cut(*m, point, normal);
        // Triangles covering a hole or overlapping one another would raise the sum above the
        // expected area, and a gap would lower it.
        EXPECT_NEAR(capArea(r.neg, r.negSplitTris), c.capArea, 1e-3 * c.capArea);
        EXPECT_NEAR(capArea(r.pos, r.posSplitTris), c.capArea, 1e-3 * c.capArea);
    }
}

} // namespace
