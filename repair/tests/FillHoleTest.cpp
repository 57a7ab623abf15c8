/*
 * Tests how FillHole takes in loops and fills them, mainly by minimum area. The engine checks a
 * mesh, FillHole builds holeLoops from holes given by hand or found by that check, and fillAllHole
 * adds its triangles both to the engine's mesh and to newFaces. Most tests compare corner ids,
 * areas and normals there, and some write the result back and examine the source mesh. Below that
 * level, the table-based programme is compared with a direct version of itself, and the geometric
 * helpers are tried on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FillHole.h"
#include "HoleFixtures.h"
#include "ModelRepairImpl.h"
#include "zrmesh/Simple3DObject.h"

using zrmesh::Vector3;
using zrmesh::hole_t;
using zrmesh::meshCheck_t;
using zrrepair::FillHole;
using zrrepair::ModelRepairImpl;

namespace {

// Type 1 marks a hole to fill; 0 is an open border and 2 a gap, and FillHole builds no loop for
// either. The shell must match that of the faces along the loop, which is 0 for the framed plates.
hole_t holeOf(const std::vector<uint32_t>& ids, int32_t type = 1, int32_t shellId = 0)
{
    hole_t h;
    h.type = type;
    h.shellId = shellId;
    h.vertexIds = ids;
    return h;
}

// Turns faces into nested vectors that EXPECT_EQ can compare and print. Corner order is kept, so
// {0, 1, 2} and {1, 2, 0} count as different although they are the same triangle.
std::vector<std::vector<int32_t>> cornersOf(const std::vector<zrrepair::Face>& faces)
{
    std::vector<std::vector<int32_t>> out;
    for (const zrrepair::Face& f : faces) {
        out.push_back({f.vertexIds[0], f.vertexIds[1], f.vertexIds[2]});
    }
    return out;
}

// Signed area in the xy plane, with z ignored: positive for a counter-clockwise outline, negative
// for the other way round. For the unit square the four terms are 0, 1, 1 and 0, so twice is 2 and
// the area 1.
float shoelace(const std::vector<Vector3>& polygon)
{
    float twice = 0.0f;
    for (size_t k = 0; k < polygon.size(); ++k) {
        const Vector3& a = polygon[k];
        const Vector3& b = polygon[(k + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2.0f;
}

std::shared_ptr<zrmesh::Mesh> cylinderWithoutTop(int segments)
{
    auto mesh = zrmesh::Simple3DObject::makeCylinder(5.0f, 4.0f, segments);
    // Relies on makeCylinder placing the top's triangles in its second block of segments entries:
    // with 99 segments they are 99 to 197. The rim left behind has one edge per segment.
    std::vector<size_t> top;
    for (size_t f = 0; f < static_cast<size_t>(segments); ++f) {
        top.push_back(static_cast<size_t>(segments) + f);
    }
    zrtest::removeTriangles(*mesh, top);
    return mesh;
}

} // namespace

TEST(FillHole, WhichLoopsEachMethodFills)
{
    // filled counts loops and faces counts triangles. A loop of n corners takes n - 2, so 99 edges
    // give 97 and the four-edge rim gives 2. The minimum-area method's limit lies between 99 and
    // 100 edges; the longer rim stays open.
    struct Case {
        const char* what;
        std::shared_ptr<zrmesh::Mesh> mesh;
        zrmesh::HOLEFIX_MOD method;
        uint32_t filled;
        size_t faces;
    } cases[] = {
        {"rim of 99 edges by minimum area", cylinderWithoutTop(99), zrmesh::HOLEFIX_MINAREA, 1, 97},
        {"rim of 100 edges by minimum area", cylinderWithoutTop(100), zrmesh::HOLEFIX_MINAREA, 0, 0},
        {"triangle by the front method", cylinderWithoutTop(4), zrmesh::HOLEFIX_AFM, 1, 2},
        {"open border and gap", zrtest::makeSlitPlate(), zrmesh::HOLEFIX_MINAREA, 0, 0},
    };
    for (const Case& c : cases) {
        auto engine = zrtest::checked(c.mesh);
        FillHole filler(&engine->repairMesh, engine->holes);
        EXPECT_EQ(filler.fillAllHole(c.method, true), c.filled) << c.what;
        EXPECT_EQ(filler.newFaces.size(), c.faces) << c.what;
    }
}

TEST(FillHole, TriangularHoleGetsOneFaceInLoopOrder)
{
    auto mesh = zrtest::makeCube(10.0f);
    // Removing one of the cube's 12 triangles leaves indices 0 to 10, so the fill's face becomes
    // number 11.
    zrtest::removeTriangles(*mesh, {5});
    auto engine = zrtest::checked(mesh);
    FillHole filler(&engine->repairMesh, engine->holes);
    ASSERT_EQ(filler.holeLoops.size(), 1u);
    // The loop's order is noted before the fill, since filling can empty the loop.
    std::vector<int32_t> loop;
    for (const zrrepair::_s_holeEdge& corner : filler.holeLoops[0]) {
        loop.push_back(corner.vertexId);
    }
    EXPECT_EQ(filler.fillAllHole(zrmesh::HOLEFIX_MINAREA, true), 1u);
    ASSERT_EQ(filler.newFaces.size(), 1u);
    // The face takes the loop's order as it stands. The loop runs against its border faces, and
    // that gives the new face a winding that agrees with theirs.
    EXPECT_EQ(cornersOf(filler.newFaces)[0], loop);
    EXPECT_EQ(engine->repairMesh.faces.size(), 12u);
    EXPECT_EQ(cornersOf({engine->repairMesh.faces[11]}), cornersOf(filler.newFaces));
    // Linked to its three neighbours, and the winding agrees with theirs.
    EXPECT_EQ(engine->repairMesh.adjFaceIds[11].size(), 3u);
    // Writes the engine's data back into mesh, which the last two checks read.
    zrtest::quietly([&] { return engine->updateMeshData(nullptr, nullptr); });
    EXPECT_TRUE(zrtest::isClosedAndOriented(*mesh));
    EXPECT_NEAR(mesh->calcVolume(), 1000.0f, 1e-2f);
}

TEST(FillHole, QuadrilateralSplitAvoidsTheLargestCornerTriangle)
{
    // In the kite, the diagonal 0-2 would make triangle 0, 2, 3 with area 2, while 1-3 makes two
    // triangles of 1.05; 1-3 is taken although both splits total 2.1. In the square each corner
    // triangle measures 0.5, and the tie goes to the diagonal 0-2.
    struct Case {
        const char* what;
        std::vector<Vector3> polygon;
        std::vector<std::vector<int32_t>> faces;
    } cases[] = {
        {"unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}},
        {"kite whose triangle without corner 1 is largest",
         {{0, 0, 0}, {1, -0.1f, 0}, {2, 0, 0}, {1, 2, 0}},
         {{1, 2, 3}, {0, 1, 3}}},
    };
    for (const Case& c : cases) {
        auto engine = zrtest::checked(zrtest::makeFramedHole(c.polygon));
        FillHole filler(&engine->repairMesh, {holeOf({0, 1, 2, 3})});
        filler.fillAllHole(zrmesh::HOLEFIX_MINAREA, true);
        // This pins the order of the faces and of their corners as well as the diagonal.
        EXPECT_EQ(cornersOf(filler.newFaces), c.faces) << c.what;
    }
}

TEST(FillHole, LoopAlongItsBorderFacesIsTurned)
{
    // The square given the other way round runs with its border faces:
    // it is turned, and each corner keeps the edge to its new successor.
    auto engine = zrtest::checked(zrtest::makeFramedHole({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    FillHole filler(&engine->repairMesh, {holeOf({3, 2, 1, 0})});
    ASSERT_EQ(filler.holeLoops.size(), 1u);
    std::vector<zrrepair::_s_holeEdge> corners(filler.holeLoops[0].begin(), filler.holeLoops[0].end());
    const zrrepair::RepairMesh& mesh = engine->repairMesh;
    for (size_t k = 0; k < corners.size(); ++k) {
        int32_t v = corners[k].vertexId;
        // edgeId must name the edge from a corner to its successor, the last one's leading back to
        // the first. In the given order vertex 3 comes before 2 and has the edge between them;
        // after the turn that edge belongs to 2. Reversing the list alone would leave each corner
        // with the wrong edge.
        int32_t next = corners[(k + 1) % corners.size()].vertexId;
        EXPECT_EQ(v, static_cast<int32_t>(k));
        EXPECT_TRUE(mesh.edges.at(static_cast<size_t>(corners[k].edgeId)).joins(v, next)) << k;
        // faceId goes with the edge and not with the vertex, so it has to shift in the same way.
        EXPECT_TRUE(mesh.edgeFaceIds[static_cast<size_t>(corners[k].edgeId)].contains(
            static_cast<uint32_t>(corners[k].faceId)))
            << k;
    }
    filler.fillAllHole(zrmesh::HOLEFIX_MINAREA, true);
    // The same faces as for this square given the right way round.
    EXPECT_EQ(cornersOf(filler.newFaces), (std::vector<std::vector<int32_t>>{{0, 1, 2}, {0, 2, 3}}));
}

TEST(FillHole, FlatPolygonsAreTriangulatedInsideTheirOutline)
{
    // Every new face lies in the plate, points the plate's way, and the
    // faces cover the polygon exactly once: no triangle holds another
    // corner of the loop.
    struct Case {
        // The outlines are listed counter-clockwise, so the expected normal is +z and shoelace is
        // positive. The last one has corners on straight sides, where a triangle such as 0, 1, 2
        // would have no area.
        const char* what;
        std::vector<Vector3> polygon;
        // As many reflex as convex corners leave the rim without a mean
        // normal: it is then taken for a hole.
        int32_t rimType;
    } cases[] = {
        {"convex pentagon", {{0, 0, 0}, {2, 0, 0}, {3, 1.5f, 0}, {1, 3, 0}, {-1, 1.5f, 0}}, 0},
        {"L shape", {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}, 0},
        {"comb",
         {{0, 0, 0}, {5, 0, 0}, {5, 3, 0}, {4, 3, 0}, {4, 1, 0}, {3, 1, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0},
          {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
         0},
        {"star",
         {{4, 0, 0}, {1, 1, 0}, {0, 4, 0}, {-1, 1, 0}, {-4, 0, 0}, {-1, -1, 0}, {0, -4, 0}, {1, -1, 0}},
         1},
        {"square with corners midway along its sides",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 1, 0}},
         0},
    };
    for (const Case& c : cases) {
        auto engine = zrtest::checked(zrtest::makeFramedHole(c.polygon));
        std::vector<uint32_t> ids;
        for (uint32_t k = 0; k < c.polygon.size(); ++k) {
            ids.push_back(k);
        }
        FillHole filler(&engine->repairMesh, {holeOf(ids)});
        EXPECT_EQ(filler.fillAllHole(zrmesh::HOLEFIX_MINAREA, true), 1u) << c.what;
        // A triangulation that adds no vertex has n - 2 faces: 3 for the pentagon, 10 for the
        // comb.
        ASSERT_EQ(filler.newFaces.size(), c.polygon.size() - 2) << c.what;
        float area = 0.0f;
        const zrrepair::RepairMesh& rm = engine->repairMesh;
        for (size_t f = rm.faces.size() - filler.newFaces.size(); f < rm.faces.size(); ++f) {
            zrtest::expectNear(rm.faceNormal(f), Vector3(0, 0, 1));
            // Rules out triangles with three corners on one line, which add nothing to the sum and
            // so would slip past the area check.
            EXPECT_GT(rm.faceArea(f), 1e-3f) << c.what;
            area += rm.faceArea(f);
        }
        // Overlapping faces, or faces reaching outside the outline, would show as a surplus. The L
        // shape comes to 5, the comb to 11 and the star to 16.
        EXPECT_NEAR(area, shoelace(c.polygon), 1e-4f) << c.what;
        // The engine sees only the plate's rim afterwards.
        meshCheck_t r;
        zrtest::quietly([&] { return engine->checkModel(r, 0, nullptr, nullptr); });
        ASSERT_EQ(r.holes.size(), 1u) << c.what;
        EXPECT_EQ(r.holes[0].type, c.rimType) << c.what;
        // The plate's outer rim has as many corners as the hole had, so this count does not tell
        // the two apart; that a single loop is left does.
        EXPECT_EQ(r.holes[0].points.size(), c.polygon.size()) << c.what;
        EXPECT_TRUE(r.antiNormals.empty()) << c.what;
    }
}

TEST(FillHole, CurvedHoleFollowsTheSurface)
{
    // A cap punched out of a sphere: the fill closes it outward-facing and
    // without sharp folds against the surface around it.
    auto mesh = zrmesh::Simple3DObject::makeSphere(10.0f, 32, 16);
    const float intact = mesh->calcVolume();
    zrtest::punchHole(*mesh, 7 * 32 + 5, 2.5f);
    auto engine = zrtest::checked(mesh);
    ASSERT_EQ(engine->holes.size(), 1u);
    EXPECT_EQ(engine->holes[0].type, 1);
    EXPECT_GT(engine->holes[0].vertexIds.size(), 8u);
    // Faces from this index on are the fill.
    const size_t before = engine->repairMesh.faces.size();
    engine->fixAllHole(zrmesh::HOLEFIX_MINAREA, nullptr, nullptr);
    const zrrepair::RepairMesh& rm = engine->repairMesh;
    ASSERT_GT(rm.faces.size(), before);
    for (size_t i = before; i < rm.faces.size(); ++i) {
        const zrrepair::Face& f = rm.faces[i];
        Vector3 centre = (rm.coords[static_cast<size_t>(f.vertexIds[0])] + rm.coords[static_cast<size_t>(f.vertexIds[1])] +
                          rm.coords[static_cast<size_t>(f.vertexIds[2])]) /
                         3.0f;
        // The sphere is centred on the origin, so the direction of a face's centre is the outward
        // normal there. A dot product above 0.8 allows about 37 degrees of tilt.
        EXPECT_GT(rm.faceNormal(i).dotProduct(centre.normalisedCopy()), 0.8f) << i;
        // The neighbours include faces across the seam, so this covers folds against the old
        // surface as well as those inside the fill.
        for (uint32_t g : rm.adjFaceIds[i]) {
            EXPECT_GT(rm.faceNormal(i).dotProduct(rm.faceNormal(g)), 0.8f) << i << " " << g;
        }
    }
    zrtest::quietly([&] { return engine->updateRepairMeshData(); });
    EXPECT_TRUE(zrtest::isClosedAndOriented(*mesh));
    EXPECT_NEAR(mesh->calcVolume(), intact, 0.01f * intact);
}

TEST(FillHole, ProgrammeChoosesAsTheWeightOfEveryTriangleSays)
{
    // The tables against the plain programme: every candidate weighed in
    // full, the first best kept.
    std::vector<std::shared_ptr<zrmesh::Mesh>> meshes;
    for (float radius : {2.5f, 4.0f}) {
        auto sphere = zrmesh::Simple3DObject::makeSphere(10.0f, 32, 16);
        zrtest::punchHole(*sphere, 6 * 32 + 9, radius);
        meshes.push_back(sphere);
    }
    meshes.push_back(cylinderWithoutTop(30));
    meshes.push_back(zrtest::makeFramedHole({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}));
    for (const auto& mesh : meshes) {
        auto engine = zrtest::checked(mesh);
        std::vector<hole_t> holes = engine->holes;
        // The type decides whether a loop is taken in. Setting it to 1 admits whatever the check
        // found, open borders too, since any loop will do for comparing the tables.
        for (hole_t& h : holes) {
            h.type = 1;
        }
        FillHole filler(&engine->repairMesh, holes);
        ASSERT_FALSE(filler.holeLoops.empty());
        // Copied into a vector because the tables address corners by index.
        std::vector<zrrepair::_s_holeEdge> corners(filler.holeLoops[0].begin(), filler.holeLoops[0].end());
        const size_t n = corners.size();
        // Both tables are n by n, with entry i * n + j standing for the corners from i to j.
        // Entries for single edges, where j is i + 1, are not computed by the plain programme and
        // keep their starting values.
        std::vector<int32_t> split(n * n, 0);
        std::vector<zrrepair::HoleWeight> weight(n * n);
        filler.minAreaAndDihedral(corners, split, weight);

        std::vector<int32_t> plainSplit(n * n, 0);
        std::vector<zrrepair::HoleWeight> plain(n * n);
        // Spans grow from two edges upwards, so both parts of a split are finished before they are
        // needed. With four corners, d = 2 settles 0-2 and 1-3; then d = 3 settles 0-3 from m = 1,
        // edge 0-1 with span 1-3, or from m = 2, span 0-2 with edge 2-3.
        for (size_t d = 2; d < n; ++d) {
            for (size_t i = 0; i + d < n; ++i) {
                const size_t j = i + d;
                zrrepair::HoleWeight best{180.0f, 3.4028235e38f};
                int32_t bestM = -1;
                for (size_t m = i + 1; m < j; ++m) {
                    // calWeight is handed the splits found so far, so plainSplit has to be filled
                    // in step with the weights and not afterwards.
                    zrrepair::HoleWeight w = filler.calWeight(corners, plainSplit, static_cast<int32_t>(i),
                                                              static_cast<int32_t>(m), static_cast<int32_t>(j));
                    // A split is as bad as its worst angle, so angles combine by maximum, while
                    // areas add up.
                    float angle = std::max({w.angle, plain[i * n + m].angle, plain[m * n + j].angle});
                    float area = w.area + plain[i * n + m].area + plain[m * n + j].area;
                    // The angle decides first, and area breaks exact ties only. Both comparisons
                    // are strict, so of equal candidates the smallest m stays; with <= the last
                    // one would win and the splits could differ from the tables.
                    if (angle < best.angle || (angle == best.angle && area < best.area)) {
                        best = {angle, area};
                        bestM = static_cast<int32_t>(m);
                    }
                }
                plain[i * n + j] = best;
                plainSplit[i * n + j] = bestM;
            }
        }
        EXPECT_EQ(split, plainSplit) << n << " corners";
        // Compared without tolerance: a shortcut in the tables may skip work but must not change
        // the result, not even by rounding.
        for (size_t k = 0; k < n * n; ++k) {
            EXPECT_EQ(weight[k].angle, plain[k].angle) << k;
            EXPECT_EQ(weight[k].area, plain[k].area) << k;
        }
    }
}

TEST(FillHole, LoopsThatCannotBeBuiltAreLeftAlone)
{
    auto engine = zrtest::checked(zrtest::makeFramedHole({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    const std::vector<Vector3> before = engine->repairMesh.coords;
    // Corners 0 to 3 are the hole's and 4 to 7 the plate's outer ones. 0-2 and 1-3 are diagonals
    // of the hole with no edge; 0-4 runs inside the plate with a face on both sides, so it borders
    // no hole. The last three cases name the right corners and fail on shell or type.
    struct Case {
        const char* what;
        hole_t hole;
    } cases[] = {
        {"corners joined by no edge", holeOf({0, 2, 1, 3})},
        {"edge with two faces of the shell", holeOf({0, 4, 5, 1})},
        {"another shell", holeOf({0, 1, 2, 3}, 1, 1)},
        {"open border", holeOf({0, 1, 2, 3}, 0)},
        {"gap", holeOf({0, 1, 2, 3}, 2)},
    };
    for (const Case& c : cases) {
        // The cases can share one engine because a refused loop leaves the mesh as it was; the
        // face count after the loop confirms it.
        FillHole filler(&engine->repairMesh, {c.hole});
        EXPECT_TRUE(filler.holeLoops.empty()) << c.what;
        EXPECT_EQ(filler.fillAllHole(zrmesh::HOLEFIX_MINAREA, true), 0u) << c.what;
    }
    EXPECT_EQ(engine->repairMesh.faces.size(), 8u);
    // A vertex id past the end of the mesh is not skipped like the loops above: the constructor
    // throws.
    EXPECT_THROW(FillHole(&engine->repairMesh, {holeOf({99, 0, 1})}), std::out_of_range);
    // Filling by minimum area moves no vertex and adds none.
    FillHole filler(&engine->repairMesh, {holeOf({0, 1, 2, 3})});
    filler.fillAllHole(zrmesh::HOLEFIX_MINAREA, true);
    EXPECT_EQ(engine->repairMesh.coords.size(), before.size());
    for (size_t v = 0; v < before.size(); ++v) {
        EXPECT_EQ(engine->repairMesh.coords[v].x, before[v].x);
        EXPECT_EQ(engine->repairMesh.coords[v].y, before[v].y);
    }
}

TEST(FillHole, DihedralAngles)
{
    const float pi = 3.14159265f;
    struct Case {
        const char* what;
        // a-b is the shared edge, c and d the far corners of the two triangles. The angle measures
        // the fold: 0 when c and d lie on opposite sides in one plane, pi when they coincide. A
        // first triangle without area has no normal, and the answer is then pi / 2.
        Vector3 a, b, c, d;
        float angle;
    } cases[] = {
        {"continuing in one plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, 0.0f},
        {"folded flat", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, pi},
        {"at a right angle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, pi / 2},
        {"degenerate first triangle", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, -1, 0}, pi / 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(FillHole::getDihedralAngle(c.a, c.b, c.c, c.d), c.angle, 1e-5f) << c.what;
    }
}

TEST(FillHole, PointInTriangleWithinItsTolerance)
{
    const Vector3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    // The tolerance applies to the distance from the plane: 0.004 above it is accepted, 0.006 is
    // not. It does not widen the outline: (-0.004, 1, 0) is refused, while (1, 0, 0), exactly on a
    // side, counts as inside. (1.5, 1.5, 0) lies beyond the slanted side, where x + y is 2.
    struct Case {
        Vector3 p;
        bool inside;
    } cases[] = {
        {{0.5f, 0.5f, 0}, true},     {{1, 0, 0}, true},         {{0.5f, 0.5f, 0.004f}, true},
        {{0.5f, 0.5f, 0.006f}, false}, {{1.5f, 1.5f, 0}, false}, {{-0.004f, 1, 0}, false},
        {{3, 3, 0}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(FillHole::isPntInTriangle(k.p, a, b, c), k.inside) << k.p.x << " " << k.p.y << " " << k.p.z;
    }
    // A degenerate triangle holds nothing.
    EXPECT_FALSE(FillHole::isPntInTriangle(Vector3(1, 0, 0), a, b, Vector3(4, 0, 0)));
}
