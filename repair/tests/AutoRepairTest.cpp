/*
 * Tests the repair on small meshes whose faulty faces are known by number. Some tests take a
 * RepairModel through loading, check, repair pass and final write; others run a check on a
 * ModelRepairImpl and then call single fixes, looking at its faces, links, shells and reported
 * progress. During a repair deleted faces keep their place and are only flagged, so face numbers
 * stay valid; updateRepairMeshData is what drops them. The intersection test writes the cut lists
 * by hand, to choose exactly which faces are in conflict.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "HoleFixtures.h"
#include "ModelRepairImpl.h"
#include "zrmesh/Simple3DObject.h"

using zrmesh::Vector3;
using zrmesh::hole_t;
using zrmesh::meshCheck_t;
using zrrepair::ModelRepairImpl;
using zrrepair::RepairModel;

namespace {

// user must point to a std::vector<int>, which gathers the reported values in order.
void recordProgress(int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); }

// True while the check finds faults, so the tests expect true before a repair and false after a
// full one. What was found is left in r.
bool check(RepairModel& model, meshCheck_t& r)
{
    return zrtest::quietly([&] { return model.checkModel(r, 0, nullptr, nullptr); });
}

bool repairPass(RepairModel& model)
{
    return zrtest::quietly([&] { return model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, nullptr, nullptr); });
}

// The model works on the caller's mesh: the tests read the outcome of a repair through the same
// pointer.
void load(RepairModel& model, const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    zrtest::quietly([&] {
        model.setMeshPtr(mesh, true);
        return 0;
    });
}

// Needed beside faceCount, which still includes the faces flagged bad until the final write.
size_t liveFaces(const zrmesh::Mesh& mesh)
{
    size_t n = 0;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        n += mesh.m_faceFlags[f].test(zrmesh::FaceBitBad) ? 0 : 1;
    }
    return n;
}

} // namespace

TEST(AutoRepair, CubeMissingItsTopClosesInOnePass)
{
    // Ten faces are left, and a square opening needs two more to close. Twelve faces on the eight
    // old vertices and a volume of 10 * 10 * 10 show that the fill is flat, wound outwards and
    // adds no vertices.
    auto mesh = zrtest::makeCube(10.0f);
    zrtest::removeTriangles(*mesh, {2, 3});
    RepairModel model;
    load(model, mesh);
    meshCheck_t r;
    ASSERT_TRUE(check(model, r));
    EXPECT_EQ(r.errLevel, 2);
    EXPECT_TRUE(repairPass(model));
    EXPECT_FALSE(check(model, r));
    ASSERT_TRUE(model.updateRepairMeshData());
    EXPECT_EQ(mesh->faceCount(), 12u);
    EXPECT_EQ(mesh->m_vertices.size(), 8u);
    EXPECT_NEAR(mesh->calcVolume(), 1000.0f, 1e-2f);
    EXPECT_TRUE(zrtest::isClosedAndOriented(*mesh));
}

TEST(AutoRepair, CubeMissingOneTriangleGetsOneFace)
{
    auto mesh = zrtest::makeCube(10.0f);
    zrtest::removeTriangles(*mesh, {7});
    RepairModel model;
    load(model, mesh);
    meshCheck_t r;
    ASSERT_TRUE(check(model, r));
    ASSERT_EQ(r.holes.size(), 1u);
    // Three rim points can be closed by a single face, without a new vertex.
    EXPECT_EQ(r.holes[0].points.size(), 3u);
    EXPECT_EQ(r.errLevel, 1);
    repairPass(model);
    // The working mesh holds the eleven faces and the one added.
    EXPECT_EQ(mesh->faceCount(), 12u);
    EXPECT_EQ(liveFaces(*mesh), 12u);
    EXPECT_FALSE(check(model, r));
    EXPECT_TRUE(zrtest::isClosedAndOriented(*mesh));
}

TEST(AutoRepair, StrayTriangleIsDeletedInOnePass)
{
    auto mesh = zrtest::makeCube(10.0f);
    // The cube has faces 0 to 11, so the appended triangle is face 12 and makes up the second
    // shell.
    zrtest::appendMesh(*mesh, *zrtest::makeMesh({{20, 0, 0}, {21, 0, 0}, {20, 1, 0}}, {{0, 1, 2}}));
    RepairModel model;
    load(model, mesh);
    meshCheck_t r;
    ASSERT_TRUE(check(model, r));
    EXPECT_EQ(r.isolateFaces, std::vector<int32_t>{12});
    ASSERT_EQ(r.shells.size(), 2u);
    EXPECT_TRUE(r.shells[1].isNoise);
    repairPass(model);
    // Still thirteen: the pass only flags the face. The final write below removes it together with
    // its three vertices, taking the mesh from eleven vertices back to eight.
    ASSERT_EQ(mesh->faceCount(), 13u);
    EXPECT_TRUE(mesh->m_faceFlags[12].test(zrmesh::FaceBitBad));
    EXPECT_FALSE(check(model, r));
    ASSERT_TRUE(model.updateRepairMeshData());
    EXPECT_EQ(mesh->faceCount(), 12u);
    EXPECT_EQ(mesh->m_vertices.size(), 8u);
}

TEST(AutoRepair, SlitIsStitched)
{
    auto mesh = zrtest::makeSlitPlate();
    RepairModel model;
    load(model, mesh);
    meshCheck_t r;
    ASSERT_TRUE(check(model, r));
    repairPass(model);
    // The face on the long edge gave way to three with its winding.
    EXPECT_TRUE(mesh->m_faceFlags[2].test(zrmesh::FaceBitBad));
    ASSERT_EQ(mesh->faceCount(), 18u);
    // Vertices 4 and 5 lie along the edge from 1 to 2 of the split face, and 8 is its opposite
    // corner: each piece joins one part of that edge to 8.
    const std::vector<std::set<uint32_t>> pieces = {{1, 4, 8}, {4, 5, 8}, {5, 2, 8}};
    for (size_t f = 15; f < 18; ++f) {
        // A set ignores the order of the corners, so it cannot show the winding; the normal
        // checked below does.
        std::set<uint32_t> corners(mesh->m_indices.begin() + static_cast<std::ptrdiff_t>(3 * f),
                                   mesh->m_indices.begin() + static_cast<std::ptrdiff_t>(3 * f + 3));
        EXPECT_EQ(corners, pieces[f - 15]) << f;
        EXPECT_GT(mesh->m_normals[f].z, 0.99f) << f;
    }
    // Only the plate's rim is left open.
    check(model, r);
    EXPECT_EQ(r.errEdgeCount, 11);
    ASSERT_EQ(r.holes.size(), 1u);
    EXPECT_EQ(r.holes[0].type, 0);
    EXPECT_EQ(r.shells.size(), 1u);
    EXPECT_TRUE(r.antiNormals.empty());
}

TEST(AutoRepair, StitchingSkipsRecordsItCannotUseAndReportsProgress)
{
    ModelRepairImpl engine;
    meshCheck_t r = zrtest::checkEngine(engine, zrtest::makeSlitPlate());
    ASSERT_EQ(engine.stitchEdges.size(), 1u);
    zrrepair::stitchEdge_t good = engine.stitchEdges[0];
    zrrepair::stitchEdge_t noEdge = good;
    noEdge.edgeId = -1;
    // The first record names no edge, and the third repeats the second, whose face is gone by the
    // time its turn comes. Neither may stop the usable one between them from being stitched.
    engine.stitchEdges = {noEdge, good, good};
    std::vector<int> seen;
    EXPECT_TRUE(engine.fixStitch(recordProgress, &seen));
    // The third record's face is already split.
    EXPECT_EQ(seen, (std::vector<int>{15, 50}));
    EXPECT_EQ(engine.repairMesh.faces.size(), 18u);
    const std::vector<int32_t>& shellFaces = engine.shells[0].faces;
    // The shell's face list must take in the pieces as well, since steps that work shell by shell
    // go through it.
    EXPECT_EQ(std::vector<int32_t>(shellFaces.end() - 3, shellFaces.end()), (std::vector<int32_t>{15, 16, 17}));
    // The pieces are linked to the faces on the far side of the slit.
    for (uint32_t f = 15; f < 18; ++f) {
        EXPECT_EQ(engine.repairMesh.adjFaceIds[f].size(), 3u) << f;
    }
    // Links run both ways, so the former neighbours must also have dropped the split face 2.
    for (uint32_t g : {3u, 5u}) {
        EXPECT_FALSE(engine.repairMesh.adjFaceIds[g].contains(2u)) << g;
    }
    seen.clear();
    // The same records again, none of them usable now: nothing is stitched, the result is false
    // and only the closing 50 is reported.
    EXPECT_FALSE(engine.fixStitch(recordProgress, &seen));
    EXPECT_EQ(seen, (std::vector<int>{50}));
}

TEST(AutoRepair, ChosenHolesAndProgressOfTheFill)
{
    auto mesh = zrtest::makeGridBox(3);
    // The two faces lie apart, so each leaves a hole of its own.
    zrtest::removeTriangles(*mesh, {8, 60});
    ModelRepairImpl engine;
    meshCheck_t r = zrtest::checkEngine(engine, mesh);
    ASSERT_EQ(engine.holes.size(), 2u);
    const size_t before = engine.repairMesh.faces.size();
    // Indices outside the list are passed over.
    EXPECT_TRUE(engine.fixHole({1, 7, -1}, zrmesh::HOLEFIX_MINAREA));
    ASSERT_EQ(engine.repairMesh.faces.size(), before + 1);
    std::set<uint32_t> filled;
    for (int32_t v : engine.repairMesh.faces.back().vertexIds) {
        filled.insert(static_cast<uint32_t>(v));
    }
    // The new face must use the corners of the second hole, not those of the first.
    EXPECT_EQ(filled, std::set<uint32_t>(engine.holes[1].vertexIds.begin(), engine.holes[1].vertexIds.end()));
    EXPECT_EQ(engine.shells[0].faces.back(), static_cast<int32_t>(before));
    std::vector<int> seen;
    // A new check rebuilds the hole list, which now has one hole left; filling it brings the count
    // to before + 2.
    zrtest::quietly([&] { return engine.checkModel(r, 0, nullptr, nullptr); });
    EXPECT_TRUE(engine.fixAllHole(zrmesh::HOLEFIX_MINAREA, recordProgress, &seen));
    EXPECT_EQ(seen, std::vector<int>{20});
    EXPECT_EQ(engine.repairMesh.faces.size(), before + 2);
}

TEST(AutoRepair, NeverDeletesTheWholeModel)
{
    // The meshes here are so small or so open that cleaning up could take everything. faces is the
    // count that must remain; faultsRemain is true where the remainder cannot be a closed surface.
    struct Case {
        const char* what;
        std::shared_ptr<zrmesh::Mesh> mesh;
        size_t faces;
        bool faultsRemain;
        float volume;
    };
    std::vector<Case> cases;
    cases.push_back({"small open sheet",
                     zrtest::makeMesh({{0, 0, 0}, {0.1f, 0, 0}, {0.1f, 0.1f, 0}, {0, 0.1f, 0}}, {{0, 1, 2}, {0, 2, 3}}),
                     2, true, 0.0f});
    cases.push_back({"lone triangle", zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), 1, true, 0.0f});
    // Legs of 0.1 give 0.1 * 0.1 * 0.1 / 6. The volume is expected positive, so the tetrahedron
    // must have been turned the right way out as well as kept.
    cases.push_back({"tiny inside-out tetrahedron", zrtest::makeInsideOutTetrahedron(0.1f, Vector3()), 4, false,
                     0.001f / 6.0f});
    {
        // Two specks: the larger one stays.
        auto specks = zrtest::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
        zrtest::appendMesh(*specks, *zrtest::makeMesh({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}}));
        cases.push_back({"two lone triangles", specks, 1, true, 0.0f});
    }
    for (const Case& c : cases) {
        zrtest::RepairRun run = zrtest::repairLikeTheModelManager(c.mesh);
        EXPECT_TRUE(run.written) << c.what;
        EXPECT_EQ(c.mesh->faceCount(), c.faces) << c.what;
        EXPECT_EQ(run.faultsRemain, c.faultsRemain) << c.what;
        EXPECT_NEAR(c.mesh->calcVolume(), c.volume, 1e-6f) << c.what;
    }
    // The largest of the two specks is the one kept.
    auto specks = zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // Here the larger triangle comes second, so keeping simply the first one would fail.
    zrtest::appendMesh(*specks, *zrtest::makeMesh({{5, 0, 0}, {7, 0, 0}, {5, 2, 0}}, {{0, 1, 2}}));
    zrtest::repairLikeTheModelManager(specks);
    ASSERT_EQ(specks->faceCount(), 1u);
    // The kept triangle starts at (5, 0, 0), and its second corner is at x = 7. It is vertex 1
    // because the other triangle's vertices are gone.
    EXPECT_NEAR(specks->m_vertices[1].x, 7.0f, 1e-6f);
}

TEST(AutoRepair, FinalWriteKeepsTheMeshWhenNothingIsLeft)
{
    auto mesh = zrtest::makeCube(10.0f);
    ModelRepairImpl engine;
    meshCheck_t r = zrtest::checkEngine(engine, mesh);
    for (uint32_t f = 0; f < 12; ++f) {
        engine.repairMesh.deleteFace(f);
    }
    // Copied before the call, to show that a refused write leaves the caller's mesh as it was.
    const std::vector<uint32_t> indices = mesh->m_indices;
    const size_t vertices = mesh->m_vertices.size();
    EXPECT_FALSE(engine.updateRepairMeshData());
    EXPECT_EQ(mesh->m_indices, indices);
    EXPECT_EQ(mesh->m_vertices.size(), vertices);
}

TEST(AutoRepair, ProgressOfTheSingleSteps)
{
    // A cube and two lone triangles: three shells, the triangles removed.
    auto mesh = zrtest::makeCube(10.0f);
    zrtest::appendMesh(*mesh, *zrtest::makeMesh({{20, 0, 0}, {21, 0, 0}, {20, 1, 0}}, {{0, 1, 2}}));
    zrtest::appendMesh(*mesh, *zrtest::makeMesh({{30, 0, 0}, {31, 0, 0}, {30, 1, 0}}, {{0, 1, 2}}));
    ModelRepairImpl engine;
    zrtest::checkEngine(engine, mesh);
    ASSERT_EQ(engine.shells.size(), 3u);
    std::vector<int> seen;
    EXPECT_TRUE(engine.fixShell(0.002f, recordProgress, &seen));
    // An opening 0, then 50 * i / 3 rounded down for the three shells: 16, 33 and 50.
    EXPECT_EQ(seen, (std::vector<int>{0, 16, 33, 50}));
    // The emptied shell keeps its place in the list, so the numbers of the shells after it do not
    // shift.
    EXPECT_TRUE(engine.shells[1].faces.empty());
    EXPECT_EQ(engine.shells[1].faceCount, 0);

    // Set by hand, one face per list, to get three steps; the closing 50 is reported on top of the
    // third step's own.
    engine.antiNormals = {{0}, {1}, {2}};
    seen.clear();
    EXPECT_TRUE(engine.fixAllAntiNormals(recordProgress, &seen));
    EXPECT_EQ(seen, (std::vector<int>{16, 33, 50, 50}));
    // The lists stay for the next check to rebuild.
    EXPECT_EQ(engine.antiNormals.size(), 3u);

    seen.clear();
    EXPECT_TRUE(engine.updateMeshData(recordProgress, &seen));
    EXPECT_EQ(seen, (std::vector<int>{30, 40, 50}));

    ModelRepairImpl empty;
    zrtest::checkEngine(empty, std::make_shared<zrmesh::Mesh>());
    seen.clear();
    // With no faces there is nothing to write: the result is false and the steps at 30 and 40 are
    // not reported.
    EXPECT_FALSE(empty.updateMeshData(recordProgress, &seen));
    EXPECT_EQ(seen, std::vector<int>{50});
}

TEST(AutoRepair, WorkingWriteKeepsEveryFaceAndFlagsTheDead)
{
    auto mesh = zrtest::makeCube(10.0f);
    zrtest::appendMesh(*mesh, *zrtest::makeMesh({{20, 0, 0}, {21, 0, 0}, {20, 1, 0}}, {{0, 1, 2}}));
    ModelRepairImpl engine;
    zrtest::checkEngine(engine, mesh);
    // This deletes the lone triangle, face 12, which the write must then flag without dropping it.
    engine.fixShell(0.002f, nullptr, nullptr);
    // A face that collapsed to an edge is flagged as it is written.
    int32_t* corners = engine.repairMesh.faces[5].vertexIds;
    // Two equal corners leave the face without area. It is not marked as deleted here, so the
    // write has to notice it.
    corners[2] = corners[1];
    ASSERT_TRUE(engine.updateMeshData(nullptr, nullptr));
    ASSERT_EQ(mesh->faceCount(), 13u);
    ASSERT_EQ(mesh->m_faceFlags.size(), 13u);
    for (size_t f = 0; f < 13; ++f) {
        EXPECT_EQ(mesh->m_faceFlags[f].test(zrmesh::FaceBitBad), f == 5 || f == 12) << f;
    }
    // The flag goes back to the engine's own face too, keeping it in step with the written mesh.
    EXPECT_TRUE(engine.repairMesh.faces[5].isDeleted());
    EXPECT_EQ(mesh->m_shellsNum, 2u);
    // A dead face keeps its shell number, and its shell still counts.
    EXPECT_EQ(mesh->m_faceShellIds[12], 1);
}

namespace {

// Makes every pair cut each other and lists the faces as a check would.
void setCuts(ModelRepairImpl& engine, const std::vector<std::pair<int32_t, int32_t>>& pairs)
{
    // Each cut is entered in both faces' rows, and a set lists each face once, in ascending order.
    // The pairs {0, 60} and {0, 70} give row 0 the faces 60 and 70, and the list 0, 60, 70.
    std::set<int32_t> listed;
    for (const auto& p : pairs) {
        engine.repairMesh.intersectFaceIds.append(static_cast<size_t>(p.first), p.second);
        engine.repairMesh.intersectFaceIds.append(static_cast<size_t>(p.second), p.first);
        listed.insert(p.first);
        listed.insert(p.second);
    }
    engine.intersectFaceList.assign(listed.begin(), listed.end());
}

std::set<uint32_t> deletedFaces(const ModelRepairImpl& engine)
{
    // Deleted faces stay in the list, so the numbers found here can be compared with those the
    // mesh started with.
    std::set<uint32_t> out;
    for (size_t f = 0; f < engine.repairMesh.faces.size(); ++f) {
        if (engine.repairMesh.faces[f].isDeleted()) {
            out.insert(static_cast<uint32_t>(f));
        }
    }
    return out;
}

// A face next to both a and b, other than a and b; -1 if none.
int32_t sharedNeighbour(const ModelRepairImpl& engine, uint32_t a, uint32_t b)
{
    for (uint32_t n : engine.repairMesh.adjFaceIds[a]) {
        if (n != b && engine.repairMesh.adjFaceIds.contains(b, n)) {
            return static_cast<int32_t>(n);
        }
    }
    return -1;
}

} // namespace

TEST(AutoRepair, IntersectingFacesAreDeleted)
{
    auto mesh = zrtest::makeGridBox(3);
    ModelRepairImpl probe;
    zrtest::checkEngine(probe, mesh);
    // A face, a neighbour of it and a face next to that neighbour only.
    const uint32_t f = 0;
    // Any neighbour but face 1, which the first case below uses as the partner of face 0.
    const uint32_t n = probe.repairMesh.adjFaceIds[f][0] == 1 ? probe.repairMesh.adjFaceIds[f][1]
                                                              : probe.repairMesh.adjFaceIds[f][0];
    // 0 stands for not found: it is f itself, which the loop passes over.
    uint32_t p = 0;
    for (uint32_t g : probe.repairMesh.adjFaceIds[n]) {
        if (g != f && !probe.repairMesh.adjFaceIds.contains(f, g)) {
            p = g;
            break;
        }
    }
    ASSERT_NE(p, 0u);
    // p and f must meet through n and no earlier candidate, or the last case below would expect
    // the wrong face to go.
    ASSERT_EQ(sharedNeighbour(probe, f, p), static_cast<int32_t>(n));

    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> pairs;
        // Perimeter added to faces, to break ties.
        std::vector<std::pair<uint32_t, float>> larger;
        bool deleteAll;
        std::set<uint32_t> deleted;
    };
    const int32_t fi = static_cast<int32_t>(f), pi = static_cast<int32_t>(p);
    // In the fourth case face 0 cuts two faces and the others one each. Deleting it settles both
    // pairs, so 60 and 70 stay although their perimeters are larger.
    const Case cases[] = {
        {"neighbours: both go", {{0, 1}}, {}, false, {0, 1}},
        {"apart: the larger goes", {{0, 60}}, {{60, 1.0f}}, false, {60}},
        {"apart, delete all: both go", {{0, 60}}, {{60, 1.0f}}, true, {0, 60}},
        {"the one with more cuts goes, however small", {{0, 60}, {0, 70}}, {{60, 5.0f}, {70, 5.0f}}, false, {0}},
        {"a shared neighbour goes with the face", {{fi, pi}}, {{f, 1.0f}}, false, {f, n}},
    };
    for (const Case& c : cases) {
        // A new engine for each case, so that no cut, measure or deletion carries over from the
        // one before.
        ModelRepairImpl engine;
        zrtest::checkEngine(engine, mesh);
        for (const auto& l : c.larger) {
            zrrepair::RepairMesh& rm = engine.repairMesh;
            // Only the perimeter is raised; the area is passed back unchanged. Faces of equal size
            // would otherwise leave it open which one of a pair is the larger.
            rm.setMeasures(l.first, rm.faceArea(l.first), rm.facePerimeter(l.first) + l.second);
        }
        setCuts(engine, c.pairs);
        std::vector<int> seen;
        EXPECT_TRUE(engine.fixIntersectFace(c.deleteAll, recordProgress, &seen)) << c.what;
        EXPECT_EQ(seen, (std::vector<int>{20, 40, 50})) << c.what;
        // The whole set is compared, so a face deleted needlessly fails the case just as one left
        // in place does.
        EXPECT_EQ(deletedFaces(engine), c.deleted) << c.what;
        EXPECT_TRUE(engine.intersectFaceList.empty()) << c.what;
        // Deleted faces have left the topology.
        for (uint32_t d : c.deleted) {
            // An edge that still named a deleted face would count it as a neighbour, and the gap
            // would not show up as a hole.
            for (int32_t e : engine.repairMesh.faces[d].edgeIds) {
                EXPECT_FALSE(engine.repairMesh.edgeFaceIds[static_cast<size_t>(e)].contains(d)) << c.what;
            }
        }
    }
}
