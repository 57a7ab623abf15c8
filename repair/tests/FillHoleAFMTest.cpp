/*
 * Exercises FillHole's front-advancing fill on flat plates with a hole and on a punched sphere.
 * The flat tests frame an outline, let the check engine prepare its repair mesh, and hand FillHole
 * a loop of the outline's vertices. Some then run a whole fill, while others take single steps by
 * hand. Tests that pick corners themselves run prepare first, because the choice of the next
 * corner depends on the angles it computes. FillHole works on the engine's mesh through a pointer,
 * so the engine has to outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FillHole.h"
#include "HoleFixtures.h"
#include "ModelRepairImpl.h"
#include "zrmesh/Simple3DObject.h"

using zrmesh::Vector3;
using zrmesh::hole_t;
using zrmesh::meshCheck_t;
using zrrepair::FillHole;
using zrrepair::HoleLoop;
using zrrepair::ModelRepairImpl;
using zrrepair::_s_holeEdge;

namespace {

// Names vertices 0 to corners - 1 in order, which are the hole's corners in a framed plate. Type
// and shell keep hole_t's defaults, with which the loops here are accepted.
hole_t holeOf(size_t corners)
{
    hole_t h;
    for (uint32_t k = 0; k < corners; ++k) {
        h.vertexIds.push_back(k);
    }
    return h;
}

// A square of side 4 with its sides split into unit steps: 16 corners.
std::vector<Vector3> squareOutline()
{
    // Each run starts at a corner and stops one step short of the next, so no point appears twice.
    // The runs go counter-clockwise seen from +z, and the square's own corners land at indices 0,
    // 4, 8 and 12; index 8 is (4, 4, 0).
    std::vector<Vector3> p;
    for (int i = 0; i < 4; ++i) {
        p.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
        p.emplace_back(4.0f, static_cast<float>(i), 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
        p.emplace_back(static_cast<float>(4 - i), 4.0f, 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
        p.emplace_back(0.0f, static_cast<float>(4 - i), 0.0f);
    }
    return p;
}

// The corner fields as the front computes them before its first step.
void prepare(FillHole& filler, HoleLoop& loop)
{
    // The loop is closed, so the first corner's predecessor is back() and the last one's successor
    // is front(). calAdjAngle takes the corner between its neighbours while the other two take it
    // first; all three are of one type, so a swapped order would still compile.
    for (auto it = loop.begin(); it != loop.end(); ++it) {
        _s_holeEdge& p = it == loop.begin() ? loop.back() : *std::prev(it);
        _s_holeEdge& n = std::next(it) == loop.end() ? loop.front() : *std::next(it);
        filler.calAdjAngle(p, *it, n);
        filler.calHolePntConvex(*it, p, n);
        filler.calVertexNormalAngleAverage(*it, p, n);
    }
}

// Returns end() when the vertex is not in the loop, which also serves to show that a corner has
// gone.
HoleLoop::iterator cornerOf(HoleLoop& loop, int32_t vertex)
{
    for (auto it = loop.begin(); it != loop.end(); ++it) {
        if (it->vertexId == vertex) {
            return it;
        }
    }
    return loop.end();
}

} // namespace

TEST(FillHoleAFM, FlatHoleIsClosedInItsPlane)
{
    const std::vector<Vector3> outline = squareOutline();
    auto mesh = zrtest::makeFramedHole(outline);
    auto engine = zrtest::checked(mesh);
    // Taken before the fill: indices from here on belong to vertices the front adds.
    const size_t verticesBefore = engine->repairMesh.vertexCount();
    FillHole filler(&engine->repairMesh, {holeOf(outline.size())});
    ASSERT_EQ(filler.holeLoops.size(), 1u);
    EXPECT_EQ(zrtest::quietly([&] { return filler.fillAllHole(zrmesh::HOLEFIX_AFM, true); }), 1u);
    EXPECT_TRUE(filler.holeLoops[0].empty());
    // The front made vertices inside the hole, all in the plate.
    EXPECT_GT(engine->repairMesh.vertexCount(), verticesBefore);
    // New faces are appended to the mesh, so its last newFaces.size() faces are the fill. Their
    // areas add up to the 4 by 4 hole, 16; a gap would give less and overlapping faces more.
    float area = 0.0f;
    const zrrepair::RepairMesh& rm = engine->repairMesh;
    for (size_t f = rm.faces.size() - filler.newFaces.size(); f < rm.faces.size(); ++f) {
        area += rm.faceArea(f);
    }
    EXPECT_NEAR(area, 16.0f, 1e-3f);
    // The bounds are strict because a new vertex on the outline would touch a border edge that the
    // plate's faces still use whole.
    for (size_t v = verticesBefore; v < engine->repairMesh.vertexCount(); ++v) {
        const Vector3& p = engine->repairMesh.coords[v];
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_GT(p.x, 0.0f);
        EXPECT_LT(p.x, 4.0f);
        EXPECT_GT(p.y, 0.0f);
        EXPECT_LT(p.y, 4.0f);
    }
    // A fresh check sees the plate's rim alone, and nothing cutting.
    meshCheck_t r;
    zrtest::quietly([&] { return engine->checkModel(r, 0, nullptr, nullptr); });
    ASSERT_EQ(r.holes.size(), 1u);
    EXPECT_EQ(r.holes[0].type, 0);
    EXPECT_TRUE(r.intersectFaces.empty());
    EXPECT_TRUE(r.overlapFaces.empty());
    EXPECT_TRUE(r.antiNormals.empty());
}

TEST(FillHoleAFM, CurvedHoleIsClosedByTheAutomaticRepair)
{
    auto mesh = zrmesh::Simple3DObject::makeSphere(10.0f, 32, 16);
    // Measured before the punching, which changes the mesh in place.
    const float intact = mesh->calcVolume();
    zrtest::punchHole(*mesh, 7 * 32 + 5, 2.5f);
    zrrepair::RepairModel model;
    meshCheck_t r;
    // The lambda returns the second check's result, so faulty speaks of the repaired model and not
    // of the punched one.
    bool faulty = zrtest::quietly([&] {
        model.setMeshPtr(mesh, true);
        model.checkModel(r, 0, nullptr, nullptr);
        model.repairAuto(zrmesh::HOLEFIX_AFM, 0.0025f, 1, nullptr, nullptr);
        return model.checkModel(r, 0, nullptr, nullptr);
    });
    EXPECT_FALSE(faulty);
    // Brings the repaired data into the mesh, so it has to come before the checks that read *mesh.
    EXPECT_TRUE(zrtest::quietly([&] { return model.updateRepairMeshData(); }));
    EXPECT_TRUE(zrtest::isClosedAndOriented(*mesh));
    EXPECT_NEAR(mesh->calcVolume(), intact, 0.01f * intact);
}

TEST(FillHoleAFM, FrontOrderIsSharpestThenOldest)
{
    auto engine = zrtest::checked(zrtest::makeFramedHole(squareOutline()));
    FillHole filler(&engine->repairMesh, {holeOf(16)});
    HoleLoop& loop = filler.holeLoops[0];
    prepare(filler, loop);
    // The square's four corners are the sharp ones; of equal angles the
    // lower wave comes first.
    std::vector<int32_t> first;
    // Corner 8 gets a lower wave than the rest, so it must win the tie with corners 0, 4 and 12
    // although two of them precede it in the loop. The wave is set before the first request,
    // because the order is held in frontOrder once it is built.
    for (_s_holeEdge& c : loop) {
        if (c.vertexId == 8) {
            c.waveId = -1;
        }
    }
    for (int i = 0; i < 4; ++i) {
        HoleLoop::iterator at = filler.getAdvanceFrontPnt(loop);
        ASSERT_NE(at, loop.end());
        first.push_back(at->vertexId);
        EXPECT_NEAR(at->angle, static_cast<float>(M_PI / 2), 1e-5f);
    }
    // Just the first of the four is pinned; the order among the remaining ties is left open.
    EXPECT_EQ(first[0], 8);
    // Then the straight corners; corners set aside are left out when the
    // order is rebuilt.
    EXPECT_NEAR(filler.getAdvanceFrontPnt(loop)->angle, static_cast<float>(M_PI), 1e-5f);
    // With frontOrder empty, the next call has to build it again from the loop, this time with the
    // done flags below.
    filler.frontOrder.clear();
    for (_s_holeEdge& c : loop) {
        // Writes false as well as true: the twelve straight corners, at about 3.14, are set aside,
        // and the four at about 1.57 are available again even though they were handed out before.
        c.done = c.angle > 3.0f;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(filler.getAdvanceFrontPnt(loop), loop.end());
    }
    // Four corners were left, so the fifth request finds none.
    EXPECT_EQ(filler.getAdvanceFrontPnt(loop), loop.end());
}

TEST(FillHoleAFM, TwoFaceStepAndStraightCorner)
{
    auto engine = zrtest::checked(zrtest::makeFramedHole(squareOutline()));
    FillHole filler(&engine->repairMesh, {holeOf(16)});
    HoleLoop& loop = filler.holeLoops[0];
    prepare(filler, loop);
    // Corner 1 at (1, 0) lies on a straight side: the new vertex goes a
    // mean border edge away from the plate's edges, into the hole.
    HoleLoop::iterator at = cornerOf(loop, 1);
    ASSERT_NE(at, loop.end());
    // Corner 1 is neither first nor last in the loop, so its neighbours need no wrapping round.
    _s_holeEdge& p = *std::prev(at);
    _s_holeEdge& n = *std::next(at);
    EXPECT_GT(at->angle, 3.05f);
    // With border edges of length 1 the new vertex should come out near (1, 1, 0). The checks on y
    // and z settle the side and the plane, and the length settles the distance.
    const Vector3 x = filler.genNewPnt1(loop, *at, p, n);
    EXPECT_GT(x.y, 0.1f);
    EXPECT_NEAR(x.z, 0.0f, 1e-6f);
    EXPECT_NEAR((x - Vector3(1, 0, 0)).length(), 1.0f, 1e-5f);

    const size_t coords = engine->repairMesh.coords.size();
    const size_t faces = engine->repairMesh.faces.size();
    // Saved now because the step takes this corner out of the loop, and at cannot be read
    // afterwards.
    const int32_t wave = at->waveId;
    filler.insert2face(loop, 0, at, p, n, x);
    // One corner goes and one comes in, so the size stays 16: the new vertex takes the place of
    // corner 1 between 0 and 2, and the two faces fill the space this opens.
    EXPECT_EQ(loop.size(), 16u);
    EXPECT_EQ(engine->repairMesh.coords.size(), coords + 1);
    EXPECT_EQ(engine->repairMesh.vertexCount(), coords + 1);
    EXPECT_EQ(engine->repairMesh.faces.size(), faces + 2);
    // A new vertex takes the next free index, which is the old size of coords.
    HoleLoop::iterator made = cornerOf(loop, static_cast<int32_t>(coords));
    ASSERT_NE(made, loop.end());
    EXPECT_EQ(made->waveId, wave + 1);
    EXPECT_EQ(std::prev(made)->vertexId, 0);
    EXPECT_EQ(std::next(made)->vertexId, 2);
    EXPECT_EQ(cornerOf(loop, 1), loop.end());
    // The step changes the angles beside it, so an order kept from before would rank corners by
    // outdated values; it is emptied and built anew on the next request.
    EXPECT_TRUE(filler.frontOrder.empty());
    // Both new faces face the plate's way.
    for (size_t f = faces; f < faces + 2; ++f) {
        zrtest::expectNear(engine->repairMesh.faceNormal(f), Vector3(0, 0, 1));
    }
}

TEST(FillHoleAFM, ThreeCornersCloseWithOneFace)
{
    // Vertex 3 lies midway between corners 2 and 0, so the outline without it is still the same
    // triangle.
    auto engine = zrtest::checked(zrtest::makeFramedHole({{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {0.5f, 1, 0}}));
    FillHole filler(&engine->repairMesh, {holeOf(4)});
    HoleLoop& loop = filler.holeLoops[0];
    // An ear at the reflex-free corner 3 leaves three corners.
    loop.erase(cornerOf(loop, 3));
    // Comes after the erase, so that corners 2 and 0 are measured as neighbours.
    prepare(filler, loop);
    EXPECT_TRUE(zrtest::quietly([&] { return filler.fillHoleAFM(loop, 0); }));
    EXPECT_TRUE(loop.empty());
    ASSERT_EQ(filler.newFaces.size(), 1u);
    // The sign is what counts: corners 0, 1, 2 run counter-clockwise, so the face points up like
    // the plate.
    EXPECT_GT(filler.newFaces[0].calNormal(engine->repairMesh.coords).z, 0.0f);
}

TEST(FillHoleAFM, StepBoundStopsTheFrontAndKeepsItsFaces)
{
    auto engine = zrtest::checked(zrtest::makeFramedHole(squareOutline()));
    FillHole filler(&engine->repairMesh, {holeOf(16)});
    // Far too few steps for 16 corners, so the front must give up with the loop still open.
    filler.stepLimit = 3;
    HoleLoop& loop = filler.holeLoops[0];
    std::string out;
    bool closed = true;
    // printed returns the text, so the result of the fill comes out through closed. It starts as
    // true so that EXPECT_FALSE cannot pass unless the fill assigned it.
    out = zrtest::printed([&] { closed = filler.fillHoleAFM(loop, 0); });
    EXPECT_FALSE(closed);
    EXPECT_FALSE(loop.empty());
    EXPECT_FALSE(filler.newFaces.empty());
    EXPECT_NE(out.find("fillHoleAFM-----stopped after 3 steps"), std::string::npos);
    // The faces made so far are in the mesh.
    const int32_t* last = engine->repairMesh.faces.back().vertexIds;
    EXPECT_EQ(std::vector<int32_t>(last, last + 3),
              std::vector<int32_t>(filler.newFaces.back().vertexIds, filler.newFaces.back().vertexIds + 3));
}

TEST(FillHoleAFM, StepLinesWhenAsked)
{
    auto engine = zrtest::checked(zrtest::makeFramedHole(squareOutline()));
    FillHole filler(&engine->repairMesh, {holeOf(16)});
    filler.debugLines = true;
    const std::string out = zrtest::printed([&] { filler.fillHoleAFM(filler.holeLoops[0], 0); });
    // The first line comes before any face is made: step 1, all 16 corners, 0 faces.
    EXPECT_NE(out.find("cont = 1 ********** hole size =16 addfaceSize=0 \n"), std::string::npos);
    // The literal is split after the two raw bytes because a hex escape takes in every hex digit
    // that follows it, and the c of curWaveId is one.
    EXPECT_NE(out.find("\xA3\xAC" "curWaveId = "), std::string::npos);
}

TEST(FillHoleAFM, RefinementMovesOnlyNewVertices)
{
    auto engine = zrtest::checked(zrtest::makeFramedHole(squareOutline()));
    // A copy and not a reference, since the fill adds to the engine's coords and the smoothing
    // moves some of them.
    const zrrepair::Coords before = engine->repairMesh.coords;
    FillHole filler(&engine->repairMesh, {holeOf(16)});
    zrtest::quietly([&] { return filler.fillHoleAFM(filler.holeLoops[0], 0); });
    const zrrepair::Coords filled = engine->repairMesh.coords;
    ASSERT_GT(filled.size(), before.size());
    // One smoothing step of the first new vertex, by the weighted mean.
    zrrepair::RepairMesh& rm = engine->repairMesh;
    // The first index past the old vertices, so other < v below holds just for neighbours that
    // were there before the fill.
    const int32_t v = filler.vertexCountAtStart;
    Vector3 sum;
    float total = 0.0f;
    for (int32_t e : rm.vertexEdgeIds[static_cast<size_t>(v)]) {
        const zrrepair::Edge& edge = rm.edges[static_cast<size_t>(e)];
        const int32_t other = edge.vMin == v ? edge.vMax : edge.vMin;
        const float d = (rm.coords[static_cast<size_t>(other)] - rm.coords[static_cast<size_t>(v)]).length();
        // The weight is the edge's length, and half as much again for an old vertex: at distance 2
        // an old neighbour weighs 3 and a new one 2, which draws the vertex more strongly towards
        // the border.
        const float w = other < v ? 1.5f * d : d;
        sum += rm.coords[static_cast<size_t>(other)] * w;
        total += w;
    }
    // The second argument of adjustVertPos is the share of the old position that stays: 0.001 of
    // it against 0.999 of the mean. This is worked out before the call, which overwrites the
    // position.
    const Vector3 expected = (sum / total) * 0.999f + rm.coords[static_cast<size_t>(v)] * 0.001f;
    filler.adjustVertPos(v, 0.001f);
    zrtest::expectNear(rm.coords[static_cast<size_t>(v)], expected);

    filler.refineNewAddFace();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(rm.coords[i], before[i]) << i;
    }
    bool moved = false;
    for (size_t i = before.size(); i < filled.size(); ++i) {
        moved = moved || rm.coords[i] != filled[i];
    }
    EXPECT_TRUE(moved);
}

TEST(FillHoleAFM, SmoothedFacesKeepTheMeasuresTheyWereMadeWith)
{
    // The same fill with and without the smoothing that moves its new
    // vertices: the faces are the same, and the smoothed ones keep the area
    // and perimeter they were made with while their normals follow.
    auto plain = zrtest::checked(zrtest::makeFramedHole(squareOutline()));
    auto smoothed = zrtest::checked(zrtest::makeFramedHole(squareOutline()));
    FillHole still(&plain->repairMesh, {holeOf(16)});
    FillHole moving(&smoothed->repairMesh, {holeOf(16)});
    // The two fills start from equal meshes and differ just in the last argument, which turns the
    // smoothing on.
    EXPECT_EQ(zrtest::quietly([&] { return still.fillAllHole(zrmesh::HOLEFIX_AFM, false); }), 1u);
    EXPECT_EQ(zrtest::quietly([&] { return moving.fillAllHole(zrmesh::HOLEFIX_AFM, true); }), 1u);
    const zrrepair::RepairMesh& before = plain->repairMesh;
    const zrrepair::RepairMesh& after = smoothed->repairMesh;
    ASSERT_EQ(before.faces.size(), after.faces.size());
    ASSERT_GT(after.vertexCount(), 16u);
    size_t moved = 0;
    for (size_t f = 0; f < after.faces.size(); ++f) {
        const zrrepair::Face& face = after.faces[f];
        // With the same corner ids in both meshes, face can look up positions in either of them
        // through at.
        ASSERT_TRUE(std::equal(face.vertexIds, face.vertexIds + 3, before.faces[f].vertexIds)) << f;
        auto at = [&](const zrrepair::RepairMesh& m, int k) {
            return m.coords[static_cast<size_t>(face.vertexIds[k])];
        };
        // The plain mesh still has the positions the faces were made with. Area and perimeter are
        // expected from those, the normal from the smoothed ones. Bits are compared, so there is
        // no tolerance to hide a measure taken again after a small move.
        const float made = zrtest::storedArea(at(before, 0), at(before, 1), at(before, 2));
        EXPECT_EQ(zrtest::bitsOf(after.faceArea(f)), zrtest::bitsOf(made)) << f;
        EXPECT_EQ(zrtest::bitsOf(after.facePerimeter(f)),
                  zrtest::bitsOf(zrtest::storedPerimeter(at(before, 0), at(before, 1), at(before, 2))))
            << f;
        EXPECT_EQ(zrtest::bitsOf(after.faceNormal(f)),
                  zrtest::bitsOf(zrtest::storedNormal(at(after, 0), at(after, 1), at(after, 2))))
            << f;
        // Counts faces whose area would differ if measured now. Were it to stay 0, the checks
        // above could not tell kept measures from recomputed ones.
        moved += zrtest::bitsOf(zrtest::storedArea(at(after, 0), at(after, 1), at(after, 2))) != zrtest::bitsOf(made);
    }
    EXPECT_GT(moved, 0u);
}
