/*
 * Checks how the model check finds the loops of open edges in a mesh, sorts them into open borders
 * (type 0), holes (type 1) and gaps whose sides meet (type 2), and records the gaps for stitching.
 * Whole-mesh tests build a small broken mesh, run it through checkMesh or checkEngine and compare
 * the record, the log or the engine's own lists. The later tests drive BoundaryGraph and
 * LoopWinding directly, partly on random input from fixed seeds, where the expected result is a
 * property or a plain reference computation rather than a stored answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoundaryGraph.h"
#include "HoleFixtures.h"
#include "LoopWinding.h"
#include "ModelRepairImpl.h"
#include "zrmesh/Math.h"
#include "zrmesh/Matrix3.h"
#include "zrmesh/Simple3DObject.h"

using zrmesh::Vector2;
using zrmesh::Vector3;
using zrmesh::hole_t;
using zrmesh::meshCheck_t;
using zrrepair::BoundaryGraph;
using zrrepair::Edge;
using zrrepair::ModelRepairImpl;
using zrrepair::RepairModel;
using zrtest::Tri;

namespace {

// What one check yields: the filled record, the return value of checkModel, which is true when
// faults were found, and the text it logged.
struct Checked {
    meshCheck_t record;
    bool faulty = false;
    std::string out;
};

// Loading and checking are captured separately, so out holds only what checkModel logs. Tests that
// look for a log line, or for its absence, are then not misled by output from setMeshPtr. The
// model is passed in by the caller and stays loaded afterwards.
Checked checkMesh(RepairModel& model, const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    Checked run;
    zrtest::quietly([&] {
        model.setMeshPtr(mesh, true);
        return 0;
    });
    run.out = zrtest::printed([&] { run.faulty = model.checkModel(run.record, 0, nullptr, nullptr); });
    return run;
}

// Drops order and repeats. Tests use it where the start and direction of a loop are left open, and
// comparing its size with the list's shows whether a vertex occurs twice.
std::set<uint32_t> asSet(const std::vector<uint32_t>& ids) { return std::set<uint32_t>(ids.begin(), ids.end()); }

// A loop is a closed walk along graph edges that visits no vertex twice.
void expectLoopOfGraph(const std::vector<uint32_t>& loop, const std::set<std::pair<uint32_t, uint32_t>>& graphEdges)
{
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with its next
    // statement.
    ASSERT_GE(loop.size(), 3u);
    EXPECT_EQ(asSet(loop).size(), loop.size());
    for (size_t k = 0; k < loop.size(); ++k) {
        uint32_t a = loop[k];
        uint32_t b = loop[(k + 1) % loop.size()];
        // The lookup puts the smaller vertex first, so graphEdges must store its pairs that way
        // too. The modulo above also tests the closing edge from the last vertex back to the
        // first.
        EXPECT_TRUE(graphEdges.count({std::min(a, b), std::max(a, b)})) << a << "-" << b;
    }
}

} // namespace

TEST(HoleSearch, CubeMissingItsTop)
{
    auto mesh = zrtest::makeCube(10.0f);
    // Only the index list shrinks, the vertices keep their numbers. That is why the rim can be
    // named as 4 to 7 below and the hole's ids can index the same mesh.
    zrtest::removeTriangles(*mesh, {2, 3});
    RepairModel model;
    Checked run = checkMesh(model, mesh);
    const meshCheck_t& r = run.record;
    EXPECT_EQ(r.faceCount, 10);
    // The two removed triangles shared a diagonal, which vanishes with them. Just the four sides
    // of the square are left with a single face.
    EXPECT_EQ(r.errEdgeCount, 4);
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it
    // is empty.
    ASSERT_EQ(r.holes.size(), 1u);
    const hole_t& hole = r.holes[0];
    EXPECT_EQ(hole.type, 1);
    EXPECT_EQ(hole.shellId, 0);
    EXPECT_EQ(asSet(hole.vertexIds), (std::set<uint32_t>{4, 5, 6, 7}));
    ASSERT_EQ(hole.points.size(), 4u);
    // points and vertexIds run in parallel: entry k of both describes the same corner.
    for (size_t k = 0; k < 4; ++k) {
        zrtest::expectNear(hole.points[k], mesh->m_vertices[hole.vertexIds[k]]);
    }
    EXPECT_FALSE(r.shells[0].isClosed);
    EXPECT_EQ(r.errLevel, 2);
    EXPECT_TRUE(run.faulty);
    EXPECT_NE(run.out.find("checkHoles-----begin ---- 1 \n"), std::string::npos);
    EXPECT_NE(run.out.find("setHoleType-----begin =1\n"), std::string::npos);
}

TEST(HoleSearch, ClosedMeshHasNoHolesAndSkipsTheClassification)
{
    RepairModel model;
    Checked run = checkMesh(model, zrmesh::Simple3DObject::makeSphere(10.0f, 24, 12));
    EXPECT_TRUE(run.record.holes.empty());
    EXPECT_TRUE(run.record.shells[0].isClosed);
    // Finding this line proves that the hole search ran and logged, so the missing setHoleType
    // line below means a skipped step and not a silent log.
    EXPECT_NE(run.out.find("checkHoles-----begin"), std::string::npos);
    EXPECT_EQ(run.out.find("setHoleType"), std::string::npos);
}

TEST(HoleSearch, LoopsAndTheirTypes)
{
    struct Case {
        const char* what;
        std::shared_ptr<zrmesh::Mesh> mesh;
        // Per hole, in order: type and point count.
        std::vector<std::pair<int32_t, size_t>> holes;
        // The errLevel expected for the whole mesh. In these cases a three-point hole, an open
        // border or a gap gives 1, and a hole with more points gives 2.
        int32_t level;
    };
    std::vector<Case> cases;
    {
        auto cube = zrtest::makeCube(10.0f);
        zrtest::removeTriangles(*cube, {0});
        cases.push_back({"cube missing one triangle", cube, {{1, 3}}, 1});
    }
    {
        auto sphere = zrmesh::Simple3DObject::makeSphere(10.0f, 48, 24);
        zrtest::removeTriangles(*sphere, {500});
        cases.push_back({"fine sphere missing one triangle", sphere, {{1, 3}}, 1});
    }
    // The loop has three points, as in the two cases before, but here the face lies inside the
    // loop instead of around it. Type 0 against type 1 therefore cannot come from the point count.
    cases.push_back({"lone triangle", zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), {{0, 3}}, 1});
    cases.push_back({"flat sheet of two triangles",
                     zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}),
                     {{0, 4}},
                     1});
    // Same border as the sheet before, but with a vertex inside it. In the two-triangle sheet
    // every vertex lies on the border, so there is no inner neighbour to judge the side by.
    cases.push_back({"flat sheet of four triangles round a centre",
                     zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}},
                                      {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}),
                     {{0, 4}},
                     1});
    {
        // A plate with a square bore: its rim is open, the bore a hole.
        auto plate = zrtest::makeFramedHole({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        cases.push_back({"plate with a bore", plate, {{1, 4}, {0, 4}}, 2});
    }
    // The outer border passes all plate vertices except the slit's four: 15 - 4 = 11. The slit's
    // loop is 1, 4, 5, 2 in one direction or the other.
    cases.push_back({"slit in a plate", zrtest::makeSlitPlate(), {{0, 11}, {2, 4}}, 1});
    {
        // A cylinder without its top: the rim of a curved surface.
        auto open = zrmesh::Simple3DObject::makeCylinder(5.0f, 10.0f, 16);
        std::vector<size_t> top;
        for (size_t f = 16; f < 32; ++f) {
            top.push_back(f);
        }
        // One triangle per segment goes, which leaves a rim of 16 points. Although this rim bounds
        // the whole open end, it counts as a hole, like the cube's missing top.
        zrtest::removeTriangles(*open, top);
        cases.push_back({"cylinder without its top", open, {{1, 16}}, 2});
    }
    for (const Case& c : cases) {
        RepairModel model;
        Checked run = checkMesh(model, c.mesh);
        // A multiset ignores the order in which the loops are found but still counts equal ones,
        // so two loops of the same type and size cannot pass for one.
        std::multiset<std::pair<int32_t, size_t>> found;
        for (const hole_t& h : run.record.holes) {
            found.insert({h.type, h.points.size()});
            EXPECT_EQ(h.vertexIds.size(), h.points.size()) << c.what;
        }
        const std::multiset<std::pair<int32_t, size_t>> expected(c.holes.begin(), c.holes.end());
        EXPECT_EQ(found, expected) << c.what;
        EXPECT_EQ(run.record.errLevel, c.level) << c.what;
    }
}

TEST(HoleSearch, LoneTriangleLoopRunsAgainstItsWinding)
{
    RepairModel model;
    Checked run = checkMesh(model, zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    ASSERT_EQ(run.record.holes.size(), 1u);
    // The face runs 0-1, 1-2, 2-0, the loop 2-1, 1-0, 0-2: each edge reversed. A face added along
    // the loop in this direction is oriented consistently with the face it borders.
    EXPECT_EQ(run.record.holes[0].vertexIds, (std::vector<uint32_t>{2, 1, 0}));
}

TEST(HoleSearch, HolesComeShellByShell)
{
    // Shell 0 (the larger box) gets two holes, shell 1 one.
    auto mesh = zrtest::makeCube(2.0f, Vector3(20, 0, 0));
    // The cube comes first in the face list, yet the box is expected as shell 0. The test would
    // fail if shells were simply numbered in face order.
    zrtest::removeTriangles(*mesh, {0});
    auto box = zrtest::makeGridBox(3);
    zrtest::removeTriangles(*box, {8, 60});
    zrtest::appendMesh(*mesh, *box);
    RepairModel model;
    Checked run = checkMesh(model, mesh);
    ASSERT_EQ(run.record.holes.size(), 3u);
    EXPECT_EQ(run.record.holes[0].shellId, 0);
    // Faces 8 and 60 must not touch, otherwise their gaps could join into one loop and the counts
    // of three points would not hold.
    EXPECT_EQ(run.record.holes[1].shellId, 0);
    EXPECT_EQ(run.record.holes[2].shellId, 1);
    for (const hole_t& h : run.record.holes) {
        EXPECT_EQ(h.type, 1);
        EXPECT_EQ(h.points.size(), 3u);
    }
}

TEST(HoleSearch, SlitGivesOneStitchRecordForTheLongEdge)
{
    ModelRepairImpl engine;
    meshCheck_t r = zrtest::checkEngine(engine, zrtest::makeSlitPlate());
    ASSERT_EQ(engine.stitchEdges.size(), 1u);
    const zrrepair::stitchEdge_t& s = engine.stitchEdges[0];
    // Which end counts as the start is left open, so the two ends are compared as a set.
    EXPECT_EQ(std::set<int32_t>({s.startVertexId, s.endVertexId}), (std::set<int32_t>{1, 2}));
    EXPECT_EQ(static_cast<uint32_t>(s.edgeId),
              engine.repairMesh.getEdgeId(engine.repairMesh.vertexEdgeIds[1], 1, 2));
    ASSERT_EQ(s.midVertexIds.size(), 2u);
    // In loop order.
    const hole_t& slit = engine.holes[0].type == 2 ? engine.holes[0] : engine.holes[1];
    // Gives a vertex's position in the slit's loop. For a loop stored as 1, 4, 5, 2 the middle
    // vertices must come as 4, 5 (positions 1 and 2), for 2, 5, 4, 1 as 5, 4. A vertex not in the
    // loop would give the loop's size, hence the check of the set before the comparison.
    auto at = [&](int32_t v) {
        return std::find(slit.vertexIds.begin(), slit.vertexIds.end(), static_cast<uint32_t>(v)) -
               slit.vertexIds.begin();
    };
    EXPECT_EQ(std::set<int32_t>(s.midVertexIds.begin(), s.midVertexIds.end()), (std::set<int32_t>{4, 5}));
    EXPECT_LT(at(s.midVertexIds[0]), at(s.midVertexIds[1]));
}

TEST(HoleSearch, GapSidesMeetWithinRoundingNotBeyond)
{
    // The slit turned and moved off the axes: its chain lies on the long
    // edge only within rounding. A crack a tenth of its length wide is a
    // hole, not a gap.
    zrmesh::Matrix3 turn;
    turn.fromAngleAxis(Vector3(1, 2, 3).normalisedCopy(), 0.7f);
    auto slit = zrtest::makeSlitPlate();
    for (Vector3& v : slit->m_vertices) {
        v = turn * (v * 3.7f) + Vector3(12.3f, -4.1f, 7.9f);
    }
    // The vertices were moved directly, so normals and bounding box must be computed again before
    // the mesh is checked.
    zrtest::refresh(*slit);
    auto crack = zrtest::makeSlitPlate();
    // Lowers the chain by 0.3 against the long edge's length of 3. The vertices below lie at y =
    // -1, so the faces there keep their orientation and only the gap opens.
    crack->m_vertices[4].y = -0.3f;
    crack->m_vertices[5].y = -0.3f;
    zrtest::refresh(*crack);
    struct Case {
        const char* what;
        std::shared_ptr<zrmesh::Mesh> mesh;
        int32_t innerType;
        size_t records;
    } cases[] = {{"turned slit", slit, 2, 1}, {"crack", crack, 1, 0}};
    for (const Case& c : cases) {
        ModelRepairImpl engine;
        meshCheck_t r = zrtest::checkEngine(engine, c.mesh);
        ASSERT_EQ(r.holes.size(), 2u) << c.what;
        // The outer border (type 0) is found beside the inner loop in both cases. Which of the two
        // comes first does not matter.
        std::multiset<int32_t> types{r.holes[0].type, r.holes[1].type};
        EXPECT_EQ(types, (std::multiset<int32_t>{0, c.innerType})) << c.what;
        EXPECT_EQ(engine.stitchEdges.size(), c.records) << c.what;
    }
}

TEST(HoleSearch, OpenBorderWhereverTheLoopStarts)
{
    // A sheet of four triangles round a centre, tilted: the centre is
    // inside the border from every starting corner.
    zrmesh::Matrix3 tilt;
    tilt.fromAngleAxis(Vector3(1, 1, 0).normalisedCopy(), 0.9f);
    std::vector<Vector3> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}};
    for (Vector3& p : v) {
        p = tilt * p;
    }
    ModelRepairImpl engine;
    // Loads the sheet so that the engine knows the position of vertex 4, which the ring below
    // names only by number. The contours themselves are built by hand and do not come from the
    // search.
    zrtest::checkEngine(engine, zrtest::makeMesh(v, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}));
    const std::vector<uint32_t> ring = {4};
    for (bool reversed : {false, true}) {
        for (uint32_t start = 0; start < 4; ++start) {
            hole_t hole;
            for (uint32_t k = 0; k < 4; ++k) {
                // Walks the corners forwards or backwards from start. With start = 1 the forward
                // order is 1, 2, 3, 0 and the reversed one 1, 0, 3, 2.
                uint32_t id = reversed ? (start + 4 - k) % 4 : (start + k) % 4;
                hole.vertexIds.push_back(id);
                hole.points.push_back(v[id]);
            }
            // The normal turns over with the direction, so the loop runs counter-clockwise around
            // it in both cases. True is the answer for an open border here, with the ring's vertex
            // inside the contour.
            Vector3 normal = tilt * Vector3(0, 0, reversed ? -1.0f : 1.0f);
            EXPECT_TRUE(engine.isHoleContour(hole, ring, normal)) << start << (reversed ? " reversed" : "");
        }
    }
}

TEST(HoleSearch, FoldedShellsBothKeepTheirSharedBorderEdge)
{
    // Two sheets of two triangles share the edge 0-1 and lie folded onto
    // each other: two shells, and the edge borders both.
    auto mesh = zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0.5f, 0}, {0, 0.5f, 0}},
                                 {{0, 1, 2}, {0, 2, 3}, {1, 0, 5}, {1, 5, 4}});
    RepairModel model;
    Checked run = checkMesh(model, mesh);
    ASSERT_EQ(run.record.shells.size(), 2u);
    ASSERT_EQ(run.record.holes.size(), 2u);
    // Four points need the edge 0-1 in both loops. Two faces use that edge, so a search that only
    // looked for edges with one face would leave each shell three edges that do not close.
    EXPECT_EQ(run.record.holes[0].points.size(), 4u);
    EXPECT_EQ(run.record.holes[1].points.size(), 4u);
    EXPECT_NE(run.record.holes[0].shellId, run.record.holes[1].shellId);
}

TEST(HoleSearch, BoundaryEdgesInTheOrderAWalkOverEachShellReachesThem)
{
    // Several shells with holes; sheets folded onto each other; three
    // sheets on one edge, of which two form one shell.
    std::vector<std::shared_ptr<zrmesh::Mesh>> meshes;
    {
        auto m = zrtest::makeGridBox(4);
        zrtest::removeTriangles(*m, {8, 9, 10, 60, 61, 130, 150, 151, 152});
        auto sphere = zrmesh::Simple3DObject::makeSphere(3.0f, 16, 8);
        zrtest::removeTriangles(*sphere, {30, 31, 32, 70});
        for (Vector3& v : sphere->m_vertices) {
            v += Vector3(30, 0, 0);
        }
        zrtest::appendMesh(*m, *sphere);
        meshes.push_back(m);
    }
    meshes.push_back(zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0.5f, 0}, {0, 0.5f, 0}},
                                      {{0, 1, 2}, {0, 2, 3}, {1, 0, 5}, {1, 5, 4}}));
    meshes.push_back(zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -1, 0}, {0.5f, 0, 1}, {0.5f, 1, 1}},
                                      {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {0, 4, 5}, {4, 2, 5}}));
    // An open box and loose triangles, as many shells as fit the search's
    // narrow shell numbers and one more: the last shells' numbers come next
    // to the marks for deleted and unlisted faces.
    for (uint32_t shells : {254u, 255u, 65534u, 65535u}) {
        std::vector<Vector3> corners;
        std::vector<Tri> loose;
        // Starts at 1 because the open box is itself one shell: shells - 1 triangles bring the
        // total to the wanted number.
        for (uint32_t k = 1; k < shells; ++k) {
            // Lays the triangles out in rows of 256, three units apart, each with its own three
            // vertices so that none join. For example k = 300 lands at x = 20 + 3 * 44 = 152 and y
            // = 3.
            const float x = 20.0f + 3.0f * static_cast<float>(k % 256);
            const float y = 3.0f * static_cast<float>(k / 256);
            const uint32_t v = static_cast<uint32_t>(corners.size());
            corners.insert(corners.end(), {{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}});
            loose.push_back({v, v + 1, v + 2});
        }
        auto m = zrtest::makeGridBox(2);
        zrtest::removeTriangles(*m, {3});
        zrtest::appendMesh(*m, *zrtest::makeMesh(corners, loose));
        meshes.push_back(m);
    }
    for (const auto& mesh : meshes) {
        ModelRepairImpl engine;
        // The check has to come first: it fills the shells and the faces' shell numbers that both
        // the tested call and the reference walk below read.
        zrtest::checkEngine(engine, mesh);
        std::vector<std::vector<uint32_t>> boundaries;
        engine.getShellBoundaryEdges(boundaries);
        ASSERT_EQ(boundaries.size(), engine.shells.size());
        const zrrepair::RepairMesh& rm = engine.repairMesh;
        for (size_t s = 0; s < engine.shells.size(); ++s) {
            // The expected list, computed the plain way: faces in shell order, the edges of each
            // face in turn, and an edge entered only when first met.
            std::vector<uint32_t> walked;
            std::set<int32_t> taken;
            for (int32_t fi : engine.shells[s].faces) {
                for (int32_t e : rm.faces[static_cast<size_t>(fi)].edgeIds) {
                    size_t live = 0, own = 0;
                    for (uint32_t g : rm.edgeFaceIds[static_cast<size_t>(e)]) {
                        live += rm.faces[g].isDeleted() ? 0 : 1;
                        own += !rm.faces[g].isDeleted() && rm.faces[g].shellId == static_cast<int32_t>(s) ? 1 : 0;
                    }
                    // live counts the faces still present at the edge, own those of this shell. An
                    // edge with two faces is inner only if both are own. With three sheets on one
                    // edge, the shell owning two of them (live 3, own 2) has no border there,
                    // while the shell owning one (live 3, own 1) does.
                    bool border = live == 1 || (live == 2 && own != 2) || (live >= 3 && own == 1);
                    if (border && taken.insert(e).second) {
                        walked.push_back(static_cast<uint32_t>(e));
                    }
                }
            }
            // Compares the order as well as the contents.
            EXPECT_EQ(boundaries[s], walked) << "shell " << s;
        }
    }
}

TEST(BoundaryGraphTest, NodesAndListsInFirstUseOrder)
{
    std::vector<Edge> edges = {Edge(7, 3), Edge(3, 9), Edge(9, 5), Edge(5, 7)};
    // An end beyond the vertices is refused, not looked up.
    EXPECT_THROW((BoundaryGraph(edges, {0, 1, 2, 3}, 9)), std::out_of_range);
    BoundaryGraph graph(edges, {0, 1, 2, 3}, 10);
    ASSERT_EQ(graph.nodeCount(), 4u);
    // Each edge brings its smaller vertex first.
    EXPECT_EQ(graph.vertexOf(0), 3);
    EXPECT_EQ(graph.vertexOf(1), 7);
    EXPECT_EQ(graph.vertexOf(2), 9);
    EXPECT_EQ(graph.vertexOf(3), 5);
    // Entries name nodes, not vertices, and keep the order of the edges. Node 0 is vertex 3: edge
    // 0 leads to node 1 (vertex 7), then edge 1 to node 2 (vertex 9).
    const zrrepair::EdgeNode* first = graph.firstEntry(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->to, 1);
    EXPECT_EQ(first->edgeId, 0u);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->to, 2);
    EXPECT_EQ(first->next->next, nullptr);

    // The loop starts after node 0 along its first edge and ends at it.
    std::vector<std::vector<uint32_t>> loops;
    graph.searchLoops(loops);
    ASSERT_EQ(loops.size(), 1u);
    // From vertex 3 the walk goes over edge 0 to 7, edge 3 to 5, edge 2 to 9 and edge 1 back to 3.
    EXPECT_EQ(loops[0], (std::vector<uint32_t>{7, 5, 9, 3}));
}

TEST(BoundaryGraphTest, TwoHolesTouchingAtAVertexInAnyOrder)
{
    // Triangles 0-1-2 and 0-3-4 meet at vertex 0, four boundary edges.
    std::vector<Edge> edges = {Edge(0, 1), Edge(1, 2), Edge(2, 0),
                               Edge(0, 3), Edge(3, 4), Edge(4, 0)};
    // Must start sorted: next_permutation steps upwards and stops after the last order, so any
    // other start would skip some.
    std::vector<uint32_t> order = {0, 1, 2, 3, 4, 5};
    int orders = 0;
    do {
        BoundaryGraph graph(edges, order, 5);
        std::vector<std::vector<uint32_t>> loops;
        graph.searchLoops(loops);
        // A walk that passed straight through vertex 0 from one triangle into the other would give
        // a single loop of six edges that visits 0 twice.
        ASSERT_EQ(loops.size(), 2u);
        std::set<std::set<uint32_t>> sets{asSet(loops[0]), asSet(loops[1])};
        EXPECT_EQ(sets, (std::set<std::set<uint32_t>>{{0, 1, 2}, {0, 3, 4}}));
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    // 6! = 720, which shows that every order was tried.
    EXPECT_EQ(orders, 720);
}

TEST(BoundaryGraphTest, TangledGraphsEndWithValidLoops)
{
    // Random graphs with branches, dead ends and shared vertices: the
    // search stops, every loop walks graph edges, and no edge serves two
    // loops.
    std::mt19937 random(23);
    for (int trial = 0; trial < 300; ++trial) {
        const uint32_t nodes = 3 + random() % 12;
        std::set<std::pair<uint32_t, uint32_t>> pairs;
        // The cap is the number of different pairs the nodes allow. Without it the loop below
        // might never end: 3 nodes have just 3 pairs, while the random term can ask for up to 7.
        const size_t wanted = std::min<size_t>(2 + random() % (2 * nodes), nodes * (nodes - 1) / 2);
        while (pairs.size() < wanted) {
            uint32_t a = random() % nodes;
            uint32_t b = random() % nodes;
            if (a != b) {
                pairs.insert({std::min(a, b), std::max(a, b)});
            }
        }
        std::vector<Edge> edges;
        std::vector<uint32_t> ids;
        for (const auto& p : pairs) {
            ids.push_back(static_cast<uint32_t>(edges.size()));
            edges.emplace_back(static_cast<int32_t>(p.first), static_cast<int32_t>(p.second));
        }
        // The ids decide the order in which the graph meets its edges, so shuffling them varies
        // node numbers and entry lists independently of the sorted pairs.
        std::shuffle(ids.begin(), ids.end(), random);
        BoundaryGraph graph(edges, ids, nodes);
        std::vector<std::vector<uint32_t>> loops;
        graph.searchLoops(loops);
        std::set<std::pair<uint32_t, uint32_t>> used;
        for (const auto& loop : loops) {
            expectLoopOfGraph(loop, pairs);
            for (size_t k = 0; k < loop.size(); ++k) {
                uint32_t a = loop[k];
                uint32_t b = loop[(k + 1) % loop.size()];
                // insert reports false for an edge already taken, by this loop or an earlier one
                // of the same trial. How many loops are found is not tested, since a random graph
                // may have none.
                EXPECT_TRUE(used.insert({std::min(a, b), std::max(a, b)}).second) << "trial " << trial;
            }
        }
    }
}

TEST(LoopWindingTest, AgreesWithThePlainWindingTest)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    for (int trial = 0; trial < 40; ++trial) {
        // A wobbly closed loop, sometimes with long spikes across it.
        std::vector<Vector2> loop;
        const int n = 3 + trial * 7;
        for (int k = 0; k < n; ++k) {
            float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
            // In every third trial each fifth corner jumps to radius 25, the others stay between 2
            // and 8.
            float r = 5.0f + ((trial % 3 == 0 && k % 5 == 0) ? 20.0f : coord(random) * 0.3f);
            loop.emplace_back(r * std::cos(a), r * std::sin(a));
        }
        // Repeats the first corner at the end, so both tests receive the loop in closed form.
        loop.push_back(loop.front());
        zrrepair::LoopWinding winding(loop);
        for (int q = 0; q < 200; ++q) {
            Vector2 p(coord(random) * 2.0f, coord(random) * 2.0f);
            // Points on a corner are where two methods most easily disagree, through ties in
            // height and on the edge itself. The answer must equal the plain test's there too,
            // whichever it is. The modulo is needed for the smallest loop, which has 4 entries for
            // 20 queries.
            if (q < 20) {
                // On the loop's own corners and heights.
                p = loop[static_cast<size_t>(q) % loop.size()];
            }
            EXPECT_EQ(winding.isInside(p), zrmesh::Math::isPointInPolygon(p, loop)) << trial << " " << q;
        }
    }
    // A loop without points encloses nothing, and asking must still give an answer.
    zrrepair::LoopWinding empty({});
    EXPECT_FALSE(empty.isInside(Vector2(0, 0)));
}
