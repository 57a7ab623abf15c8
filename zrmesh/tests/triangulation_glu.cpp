/*
 * Runs GluPoly2Tri over small polygons whose triangle counts and areas can be worked out by hand.
 * The builders fill a Polygon, its coordinates and contour ends go to getIndex, and signedAreas
 * and totalArea turn the returned indices back into geometry, to check facing and coverage.
 * Indices below count() name input vertices; those from count() on name vertices created where
 * outlines cross. Further tests cover rejected input, fan and strip runs, and use on several
 * threads with one object per thread.
 */
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zrmesh/GluPoly2Tri.h"

using namespace zrmesh;

namespace {

// `coords` holds x, y, z per vertex, contours back to back. `ends` holds the running vertex count
// after each contour: squareWithHole has ends {4, 8}, so its second contour is vertices 4 to 7.
struct Polygon {
    std::vector<double> coords;
    std::vector<int32_t> ends;
    int32_t count() const { return static_cast<int32_t>(coords.size() / 3); }
};

// Appends a closed outline in the z = 0 plane, given as x, y pairs.
void addContour(Polygon& poly, const std::vector<double>& xy)
{
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        poly.coords.insert(poly.coords.end(), {xy[i], xy[i + 1], 0.0});
    }
    // Has to come after the insertions, because an end is the total so far and not the length of
    // this contour.
    poly.ends.push_back(poly.count());
}

Polygon square(double size)
{
    Polygon p;
    addContour(p, {0, 0, size, 0, size, size, 0, size});
    return p;
}

// The outline runs counter-clockwise and the hole clockwise. The area left to cover is 16 - 4 =
// 12.
Polygon squareWithHole()
{
    Polygon p;
    addContour(p, {0, 0, 4, 0, 4, 4, 0, 4});
    addContour(p, {1, 1, 1, 3, 3, 3, 3, 1});
    return p;
}

// Both squares run counter-clockwise, so the unit square they share, from (1, 1) to (2, 2), has
// winding number 2 and the odd rule leaves it out.
Polygon overlappingSquares()
{
    Polygon p;
    addContour(p, {0, 0, 2, 0, 2, 2, 0, 2});
    addContour(p, {1, 1, 3, 1, 3, 3, 1, 3});
    return p;
}

// Signed area in the xy plane of every triangle; positions of created
// vertices come from `created` (x, y, z per vertex).
std::vector<double> signedAreas(const Polygon& poly, const std::vector<double>& created,
                                const std::vector<int32_t>& tris)
{
    // With an empty `created`, every index passed in must be below poly.count(). For 8 input
    // vertices, index 9 reads created[3] and created[4].
    auto at = [&](int32_t i) {
        const double* v = i < poly.count() ? &poly.coords[3 * i] : &created[3 * (i - poly.count())];
        return std::make_pair(v[0], v[1]);
    };
    std::vector<double> areas;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        auto [ax, ay] = at(tris[t]);
        auto [bx, by] = at(tris[t + 1]);
        auto [cx, cy] = at(tris[t + 2]);
        // Half the cross product of two edges: positive for a counter-clockwise triangle, negative
        // for a clockwise one, zero for one without extent.
        areas.push_back(0.5 * ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)));
    }
    return areas;
}

double totalArea(const std::vector<double>& areas)
{
    double sum = 0.0;
    for (double a : areas) {
        sum += a;
    }
    return sum;
}

} // namespace

// `triangles` is n + 2h - 2 for each connected piece with n vertices and h holes. The square with
// a hole gives 8 + 2 - 2 = 8, and two separate squares give 2 + 2 = 4.
struct TriangulationCase {
    std::string name;
    Polygon poly;
    size_t triangles;
    double area;
};

TEST(GluPoly2Tri, PolygonsBecomeTrianglesFacingLikeTheOutline)
{
    Polygon lShape;
    addContour(lShape, {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2});
    Polygon hexagon;
    for (int k = 0; k < 6; ++k) {
        hexagon.coords.insert(hexagon.coords.end(), {std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 0.0});
    }
    // The vertices were pushed without addContour, so the end has to be set by hand.
    hexagon.ends = {6};
    Polygon twoIslands = square(1.0);
    addContour(twoIslands, {5, 0, 6, 0, 6, 1, 5, 1});
    // An empty contour (two equal ends) must not join the contours after it.
    Polygon emptyContour;
    addContour(emptyContour, {0, 0, 6, 0, 6, 6, 0, 6});
    // Makes ends {4, 4, 8, 12}. The second contour spans no vertices, and the first hole still
    // begins at vertex 4. The two unit holes leave an area of 36 - 2 = 34.
    emptyContour.ends.push_back(4);
    addContour(emptyContour, {1, 1, 1, 2, 2, 2, 2, 1});
    addContour(emptyContour, {4, 4, 4, 5, 5, 5, 5, 4});

    const TriangulationCase cases[] = {
        {"square", square(1.0), 2, 1.0},
        {"square with a square hole", squareWithHole(), 8, 12.0},
        {"concave L", lShape, 4, 3.0},
        {"hexagon", hexagon, 4, 1.5 * std::sqrt(3.0)},
        {"two islands", twoIslands, 4, 2.0},
        {"empty contour before two holes", emptyContour, 14, 34.0},
    };
    // One object serves all the cases, so anything left over from one polygon would show up in the
    // next.
    GluPoly2Tri tess;
    for (const auto& c : cases) {
        std::vector<int32_t> tris;
        EXPECT_FALSE(tess.getIndex(c.poly.coords.data(), c.poly.count(), c.poly.ends, tris)) << c.name;
        ASSERT_EQ(tris.size(), 3 * c.triangles) << c.name;
        for (int32_t i : tris) {
            EXPECT_TRUE(i >= 0 && i < c.poly.count()) << c.name;
        }
        const auto areas = signedAreas(c.poly, {}, tris);
        for (double a : areas) {
            EXPECT_GT(a, 0.0) << c.name << ": every triangle counter-clockwise like the outline";
        }
        // Count and facing alone would miss triangles that overlap or leave a gap; the summed area
        // exposes either one unless they cancel out.
        EXPECT_NEAR(totalArea(areas), c.area, 1e-9) << c.name;
    }
}

TEST(GluPoly2Tri, HoleIsLeftOpen)
{
    const Polygon p = squareWithHole();
    GluPoly2Tri tess(GLU_TESS_WINDING_ODD);
    // The entry already in the list shows whether getIndex appends. The 8 triangles add 24 indices
    // after it, which is why the loop below starts at 1.
    std::vector<int32_t> tris = {-5};
    ASSERT_FALSE(tess.getIndex(p.coords.data(), p.count(), p.ends, tris));
    ASSERT_EQ(tris.size(), 1u + 24u);
    EXPECT_EQ(tris[0], -5); // appended, not cleared
    for (size_t t = 1; t < tris.size(); t += 3) {
        double cx = 0.0;
        double cy = 0.0;
        for (int k = 0; k < 3; ++k) {
            cx += p.coords[3 * tris[t + k]] / 3.0;
            cy += p.coords[3 * tris[t + k] + 1] / 3.0;
        }
        // Tests the centroid, since a triangle may have corners on the hole's border and still lie
        // wholly outside it.
        EXPECT_FALSE(cx > 1.0 && cx < 3.0 && cy > 1.0 && cy < 3.0) << "triangle inside the hole";
    }
}

TEST(GluPoly2Tri, CrossingContoursCreateVertices)
{
    const Polygon p = overlappingSquares();
    GluPoly2Tri tess;

    std::vector<double> created;
    std::vector<int32_t> tris;
    EXPECT_FALSE(tess.getIndex(p.coords.data(), p.count(), p.ends, created, tris));
    ASSERT_EQ(created.size(), 6u); // the outlines cross at (2, 1) and (1, 2)
    // A set, because the order in which the two crossings are created is not part of what is
    // checked.
    std::set<std::pair<double, double>> crossings;
    for (size_t i = 0; i < created.size(); i += 3) {
        crossings.insert({created[i], created[i + 1]});
    }
    EXPECT_EQ(crossings, (std::set<std::pair<double, double>>{{2.0, 1.0}, {1.0, 2.0}}));
    std::set<int32_t> used(tris.begin(), tris.end());
    EXPECT_TRUE(used.count(8) && used.count(9));
    // The input has vertices 0 to 7, so the two created ones are 8 and 9, and a larger index would
    // name nothing.
    EXPECT_EQ(*used.rbegin(), 9);
    // Odd winding: the overlap is a hole, the rest 4 + 4 - 2 x 1.
    EXPECT_NEAR(totalArea(signedAreas(p, created, tris)), 6.0, 1e-9);

    // The same through records: sources and weights blend to the position.
    std::vector<p2t_vex_info_t> infos;
    std::vector<int32_t> tris2;
    EXPECT_FALSE(tess.getIndex(p.coords.data(), p.count(), p.ends, infos, tris2));
    ASSERT_EQ(infos.size(), 2u);
    // Equal lists also mean that both overloads number the created vertices in the same order.
    EXPECT_EQ(tris2, tris);
    for (const auto& info : infos) {
        double blended[3] = {0, 0, 0};
        double weights = 0.0;
        for (int s = 0; s < 4; ++s) {
            // A crossing lies on two edges, so it has four end points to blend. The range is
            // asserted because the indices are used to read coords just below.
            ASSERT_GE(info.srcIndex[s], 0);
            ASSERT_LT(info.srcIndex[s], p.count());
            weights += info.weights[s];
            for (int k = 0; k < 3; ++k) {
                blended[k] += info.weights[s] * p.coords[3 * info.srcIndex[s] + k];
            }
        }
        EXPECT_NEAR(weights, 1.0, 1e-6);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(blended[k], info.coords[k], 1e-6);
        }
    }
}

TEST(GluPoly2Tri, CrossingContoursWithoutNewVerticesReportGluError)
{
    const Polygon p = overlappingSquares();
    // This overload has no output for created vertices, so the crossings cannot be expressed and
    // the call must report failure.
    GluPoly2Tri tess;
    std::vector<int32_t> tris;
    testing::internal::CaptureStdout();
    const bool error = tess.getIndex(p.coords.data(), p.count(), p.ends, tris);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(error);
    const std::string expected = reinterpret_cast<const char*>(gluErrorString(GLU_TESS_NEED_COMBINE_CALLBACK));
    EXPECT_NE(printed.find(expected + "\n"), std::string::npos) << printed;

    // The object is fine for the next polygon.
    std::vector<int32_t> next;
    const Polygon sq = square(1.0);
    EXPECT_FALSE(tess.getIndex(sq.coords.data(), sq.count(), sq.ends, next));
    EXPECT_EQ(next.size(), 6u);
}

TEST(GluPoly2Tri, BadInputIsAnError)
{
    GluPoly2Tri tess;
    const Polygon sq = square(1.0);
    std::vector<int32_t> tris;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(tess.getIndex(sq.coords.data(), sq.count(), {}, tris));
    std::vector<double> nan = sq.coords;
    // Entry 4 is the y of vertex 1 (3 * 1 + 1).
    nan[4] = std::nan("");
    EXPECT_TRUE(tess.getIndex(nan.data(), sq.count(), sq.ends, tris));
    EXPECT_TRUE(tess.getIndex(nullptr, 4, sq.ends, tris));
    testing::internal::GetCapturedStdout();
    // The same list went through all three failed calls, so none of them may have appended
    // anything.
    EXPECT_TRUE(tris.empty());
    // Nothing to triangulate is no error.
    EXPECT_FALSE(tess.getIndex(nullptr, 0, {0}, tris));
    EXPECT_TRUE(tris.empty());
}

TEST(GluPoly2Tri, FansAndStripsAsRunsAndAsTriangles)
{
    std::vector<int32_t> tris;
    // Each run is a count followed by that many vertices, and a run of k gives k - 2 triangles. A
    // fan keeps its first vertex throughout. A strip swaps the first two vertices of every second
    // triangle, hence 22, 21, 23, so that all of them face the same way.
    GluPoly2Tri::convertIndex(tris, {5, 10, 11, 12, 13, 14}, {5, 20, 21, 22, 23, 24});
    EXPECT_EQ(tris, (std::vector<int32_t>{10, 11, 12, 10, 12, 13, 10, 13, 14, // fan
                                          20, 21, 22, 22, 21, 23, 22, 23, 24})); // strip

    // Short runs give nothing; a run list cut short keeps its whole runs.
    std::vector<int32_t> few = {1};
    // The fan run of 2 is stepped over and the run of 3 after it is still read. The strip
    // announces 4 vertices but holds 2, so it is dropped.
    GluPoly2Tri::convertIndex(few, {2, 7, 8, 3, 1, 2, 3}, {4, 1, 2});
    EXPECT_EQ(few, (std::vector<int32_t>{1, 1, 2, 3}));

    // The run-form overload: every run is a count then that many vertices,
    // and converting gives the triangles the converting overload gives.
    Polygon disc;
    for (int k = 0; k < 12; ++k) {
        disc.coords.insert(disc.coords.end(), {std::cos(k * M_PI / 6), std::sin(k * M_PI / 6), 1.0});
    }
    disc.ends = {12};
    addContour(disc, {0.2, 0.2, 0.2, -0.2, -0.2, -0.2, -0.2, 0.2});
    // addContour writes z = 0 while the outline lies at z = 1. The hole starts at entry 3 * 12 =
    // 36 and is lifted into the same plane.
    for (size_t i = 36; i < disc.coords.size(); i += 3) {
        disc.coords[i + 2] = 1.0;
    }
    GluPoly2Tri tess;
    std::vector<int32_t> direct;
    std::vector<int32_t> fans;
    std::vector<int32_t> strips;
    ASSERT_FALSE(tess.getIndex(disc.coords.data(), disc.count(), disc.ends, direct, fans, strips));
    EXPECT_FALSE(fans.empty() && strips.empty()) << "GLU gave only plain triangles";
    size_t runTriangles = direct.size() / 3;
    for (const auto* runs : {&fans, &strips}) {
        size_t pos = 0;
        while (pos < runs->size()) {
            const int32_t k = (*runs)[pos];
            // Both checks must stop the test: a smaller k would spoil the k - 2 below, and a run
            // reaching past the end would mean the counts and vertices are out of step.
            ASSERT_GE(k, 3);
            ASSERT_LE(pos + 1 + k, runs->size());
            runTriangles += static_cast<size_t>(k - 2);
            pos += 1 + static_cast<size_t>(k);
        }
    }
    EXPECT_EQ(runTriangles, 16u); // 12 + 4 vertices, one hole: n + 2h - 2
    std::vector<int32_t> converted = direct;
    GluPoly2Tri::convertIndex(converted, fans, strips);
    std::vector<int32_t> all;
    ASSERT_FALSE(tess.getIndex(disc.coords.data(), disc.count(), disc.ends, all));
    // Compares order as well as content: plain triangles first, then fans, then strips.
    EXPECT_EQ(all, converted);
    for (double a : signedAreas(disc, {}, all)) {
        EXPECT_GT(a, 0.0);
    }
}

// Triangulations on several threads at once give what one thread gives.
TEST(GluPoly2Tri, ThreadsTriangulateIndependently)
{
    const Polygon polys[] = {squareWithHole(), overlappingSquares(), square(3.0)};
    std::vector<int32_t> expectedTris[3];
    std::vector<double> expectedVex[3];
    {
        GluPoly2Tri tess;
        for (int i = 0; i < 3; ++i) {
            tess.getIndex(polys[i].coords.data(), polys[i].count(), polys[i].ends, expectedVex[i], expectedTris[i]);
        }
    }
    // Each thread writes only its own element, and the elements are read after the joins, so no
    // lock is needed. A std::vector<bool> would not do, as its elements may share a byte.
    bool mismatch[4] = {false, false, false, false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            GluPoly2Tri tess;
            for (int round = 0; round < 300; ++round) {
                // The threads start on different polygons and move on each round, so different
                // shapes are worked on at the same time. In 300 rounds each thread does every
                // polygon 100 times.
                const int i = (round + t) % 3;
                std::vector<int32_t> tris;
                std::vector<double> vex;
                const bool error = tess.getIndex(polys[i].coords.data(), polys[i].count(), polys[i].ends, vex, tris);
                if (error || tris != expectedTris[i] || vex != expectedVex[i]) {
                    mismatch[t] = true;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_FALSE(mismatch[t]) << "thread " << t;
    }
}
