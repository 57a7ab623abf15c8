/*
 * Runs the whole mesh check on small models with known faults and compares the record, the printed
 * text, the progress values and the data left in the mesh. Most tests build a mesh, hand it to a
 * RepairModel through checkMesh and read the returned CheckRun; check alone runs the check again
 * on the mesh already held. Two tests use ModelRepairImpl directly, because they need to set its
 * shells or spoil its working faces. Face numbers in the expectations are positions in the mesh's
 * index list, so the order in which a scene is put together matters.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ModelRepairImpl.h"
#include "RepairFixtures.h"
#include "zrrepair/RepairModel.h"

using zrmesh::Vector3;
using zrmesh::meshCheck_t;
using zrmesh::shell_t;
using zrrepair::ModelRepairImpl;
using zrrepair::RepairModel;

namespace {

// What one check yields: the filled record, the returned verdict and the printed text.
struct CheckRun {
    meshCheck_t record;
    bool faulty = false;
    std::string out;
};

// Does not load anything, so the model must already hold a mesh. That makes it the way to check a
// second time, for example after a repair.
CheckRun check(RepairModel& model, int type = 0, zrrepair::ProgressCallback cb = nullptr, void* user = nullptr)
{
    CheckRun run;
    testing::internal::CaptureStdout();
    run.faulty = model.checkModel(run.record, type, cb, user);
    run.out = testing::internal::GetCapturedStdout();
    return run;
}

// Loads the mesh and then checks it. The capture around the load is closed first, because check
// opens its own and only one may be open at a time.
CheckRun checkMesh(const std::shared_ptr<zrmesh::Mesh>& mesh, RepairModel& model)
{
    testing::internal::CaptureStdout();
    model.setMeshPtr(mesh, true);
    testing::internal::GetCapturedStdout();
    return check(model);
}

// Volumes and areas are compared exactly, not within a tolerance, since two checks of one mesh
// must compute the same floats. Intersections and holes are compared by count only.
void expectSameRecords(const meshCheck_t& a, const meshCheck_t& b)
{
    EXPECT_EQ(a.errLevel, b.errLevel);
    // Has to stop this helper on a mismatch, since the loop reads both lists with one index.
    ASSERT_EQ(a.shells.size(), b.shells.size());
    for (size_t i = 0; i < a.shells.size(); ++i) {
        EXPECT_EQ(a.shells[i].faces, b.shells[i].faces);
        EXPECT_EQ(a.shells[i].volume, b.shells[i].volume);
        EXPECT_EQ(a.shells[i].area, b.shells[i].area);
        EXPECT_EQ(a.shells[i].faceCount, b.shells[i].faceCount);
        EXPECT_EQ(a.shells[i].isClosed, b.shells[i].isClosed);
        EXPECT_EQ(a.shells[i].isNoise, b.shells[i].isNoise);
        EXPECT_EQ(a.shells[i].id, b.shells[i].id);
    }
    EXPECT_EQ(a.antiNormals, b.antiNormals);
    EXPECT_EQ(a.intersectFaces.size(), b.intersectFaces.size());
    EXPECT_EQ(a.overlapFaces, b.overlapFaces);
    EXPECT_EQ(a.holes.size(), b.holes.size());
    EXPECT_EQ(a.isolateFaces, b.isolateFaces);
    EXPECT_EQ(a.delFaces, b.delFaces);
    EXPECT_EQ(a.errEdgeCount, b.errEdgeCount);
    EXPECT_EQ(a.faceCount, b.faceCount);
}

// The corner table the check left in the mesh agrees, face by face, with
// the edge lists of the working mesh.
void expectCornerTable(zrmesh::Mesh& mesh, RepairModel& model)
{
    for (int f = 0; f < static_cast<int>(mesh.faceCount()); ++f) {
        for (int k = 0; k < 3; ++k) {
            int32_t stored = -1;
            std::vector<uint32_t> storedAdj;
            int vertex = -1;
            std::vector<uint32_t> adj;
            ASSERT_TRUE(mesh.getVertexAdjVertexs(f, k, stored, storedAdj));
            ASSERT_TRUE(model.getVertexAdjVertexs(f, k, vertex, adj));
            EXPECT_EQ(stored, vertex) << f << " " << k;
            // The order of the neighbours must agree too, not just the set.
            EXPECT_EQ(storedAdj, adj) << f << " " << k;
        }
    }
}

// A cube with a little of every fault the check sees: a second shell, a
// flipped face inside a flat side, a duplicate face and a lone triangle.
std::shared_ptr<zrmesh::Mesh> makeFaultyScene()
{
    auto mesh = zrtest::makeGridBox(4);
    zrtest::flipTriangle(*mesh, 10);
    zrtest::appendMesh(*mesh, *zrtest::makeTetrahedron(2.0f, Vector3(20, 0, 0)));
    // The box has 6 x 16 x 2 = 192 faces and the tetrahedron 4, so this copy of face 0 becomes
    // face 196 and the lone triangle below face 197.
    mesh->m_indices.insert(mesh->m_indices.end(), {mesh->m_indices[0], mesh->m_indices[1], mesh->m_indices[2]});
    zrtest::appendMesh(*mesh, *zrtest::makeMesh({{0, 30, 0}, {1, 30, 0}, {0, 31, 0}}, {{0, 1, 2}}));
    return mesh;
}

} // namespace

TEST(MeshCheck, ClosedCubeIsHealthy)
{
    auto mesh = zrtest::makeCube(10.0f);
    RepairModel model;
    CheckRun run = checkMesh(mesh, model);
    EXPECT_FALSE(run.faulty);
    const meshCheck_t& r = run.record;
    EXPECT_EQ(r.errLevel, 0);
    EXPECT_EQ(r.errEdgeCount, 0);
    EXPECT_EQ(r.faceCount, 12);
    ASSERT_EQ(r.shells.size(), 1u);
    const shell_t& s = r.shells[0];
    EXPECT_EQ(s.faceCount, 12);
    EXPECT_EQ(s.faces.size(), 12u);
    // Six sides of 10 x 10 give 600, and 10 x 10 x 10 gives 1000; the tolerances leave room for
    // float sums.
    EXPECT_NEAR(s.area, 600.0f, 1e-3f);
    EXPECT_NEAR(s.volume, 1000.0f, 1e-2f);
    EXPECT_TRUE(s.isClosed);
    EXPECT_FALSE(s.isNoise);
    EXPECT_EQ(s.id, 0);
    EXPECT_TRUE(r.antiNormals.empty());
    EXPECT_TRUE(r.intersectFaces.empty());
    EXPECT_TRUE(r.overlapFaces.empty());
    EXPECT_TRUE(r.holes.empty());
    EXPECT_TRUE(r.isolateFaces.empty());
    EXPECT_TRUE(r.delFaces.empty());
    EXPECT_NE(run.out.find(" get 1 shell---- count=12 --- 12  \n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--------updateMeshDataAfterCheck-----------"), std::string::npos);
    EXPECT_NE(run.out.find("--------setErrLevel-----------"), std::string::npos);
    // What the check leaves in the mesh.
    EXPECT_EQ(mesh->m_shellsNum, 1u);
    // One entry per face, all naming shell 0.
    EXPECT_EQ(mesh->m_faceShellIds, std::vector<int32_t>(12, 0));
    for (const zrmesh::FaceFlags& flags : mesh->m_faceFlags) {
        EXPECT_FALSE(flags.test(zrmesh::FaceBitBad));
    }
}

TEST(MeshCheck, CornerAdjacencyIsHandedToTheMesh)
{
    auto mesh = zrtest::makeCube(10.0f);
    RepairModel model;
    int vertex = -1;
    std::vector<uint32_t> adj;
    // Before a mesh is set there is nothing to look up, and the call says so by returning false.
    EXPECT_FALSE(model.getVertexAdjVertexs(0, 0, vertex, adj));
    checkMesh(mesh, model);
    ASSERT_TRUE(mesh->m_hasVertexAdj);
    // One entry per face, not per vertex or per corner.
    ASSERT_EQ(mesh->m_vertexAdjVertexs.size(), 12u);
    // Face 0 is (0, 2, 1); vertex 0 has edges to 1, 2 and 4 only.
    ASSERT_TRUE(model.getVertexAdjVertexs(0, 0, vertex, adj));
    EXPECT_EQ(vertex, 0);
    // The list begins with the vertex itself, then its neighbours in rising order.
    EXPECT_EQ(adj, (std::vector<uint32_t>{0, 1, 2, 4}));
    expectCornerTable(*mesh, model);
    // Face 12 and corner 3 are each one past the end of their range; both must be refused.
    EXPECT_FALSE(model.getVertexAdjVertexs(12, 0, vertex, adj));
    EXPECT_FALSE(model.getVertexAdjVertexs(0, 3, vertex, adj));

    // Every corner of a bigger mesh, a deleted face and a lone triangle's
    // vertex without edges among them, agrees with the edge lists.
    auto box = zrtest::makeGridBox(3);
    // The box has faces 0 to 107. This copies face 1 as face 108, and the triangle added below
    // becomes face 109.
    box->m_indices.insert(box->m_indices.end(), {box->m_indices[3], box->m_indices[4], box->m_indices[5]});
    box->m_vertices.push_back(Vector3(50, 50, 50));
    box->m_indices.insert(box->m_indices.end(), {box->m_indices[0], box->m_indices[1],
                                                 static_cast<uint32_t>(box->m_vertices.size() - 1)});
    box->generateNormal();
    // Indices were added by hand, so the flags are made anew for all 110 faces before face 109 is
    // marked; in the other order the mark would not last.
    box->initFacesFlags();
    box->setFaceBitFlag(109, zrmesh::FaceBitBad, true);
    checkMesh(box, model);
    ASSERT_EQ(box->m_vertexAdjVertexs.size(), 110u);
    expectCornerTable(*box, model);
    // The far vertex of the flagged face has no live edge at all.
    model.getVertexAdjVertexs(109, 2, vertex, adj);
    // Not even the vertex itself is listed, unlike for a vertex that has edges.
    EXPECT_TRUE(adj.empty());
}

TEST(MeshCheck, ShellsAreSortedLargestFirst)
{
    // The smaller box comes first in the mesh.
    auto mesh = zrtest::makeGridBox(3);
    // The small box keeps faces 0 to 107 and the larger one gets 108 to 299.
    zrtest::appendMesh(*mesh, *zrtest::makeGridBox(4, 10.0f, Vector3(50, 0, 0)));
    RepairModel model;
    CheckRun run = checkMesh(mesh, model);
    const meshCheck_t& r = run.record;
    ASSERT_EQ(r.shells.size(), 2u);
    EXPECT_EQ(r.shells[0].faceCount, 192);
    EXPECT_EQ(r.shells[1].faceCount, 108);
    // Sorting moves whole shells; the face numbers inside them still refer to the mesh.
    EXPECT_EQ(r.shells[0].faces.front(), 108);
    // Both boxes are closed and sound, so it is the second shell that raises the grade to 1.
    EXPECT_EQ(r.errLevel, 1);
    EXPECT_TRUE(run.faulty);
    for (size_t f = 0; f < 300; ++f) {
        // The ids written to the mesh follow the sorted order, so the box that came first is shell
        // 1.
        EXPECT_EQ(mesh->m_faceShellIds[f], f < 108 ? 1 : 0) << f;
    }
    EXPECT_EQ(mesh->m_shellsNum, 2u);
}

TEST(MeshCheck, NoiseShellLimits)
{
    // A shell in this table is noise when it has fewer than 10 faces and its volume is below a
    // limit, 0.002 if closed and 0.1 if open. So 5 faces with volume 0.05 are noise when open but
    // not when closed. A negative volume lies below both limits: -5 is noise with 9 faces, yet not
    // with 10.
    struct Case {
        int32_t faces;
        float volume;
        bool closed;
        bool noise;
    };
    // The float volume is compared as a double: 0.002f lies just above 0.002.
    const Case cases[] = {
        {9, 0.001f, true, true},   {10, 0.001f, true, false}, {9, 0.0019999f, true, true},
        {9, 0.002f, true, false},  {5, 0.05f, false, true},   {5, 0.05f, true, false},
        {9, 0.0999f, false, true}, {9, 0.1f, false, false},   {9, -5.0f, true, true},
        {1, 0.0f, true, true},     {10, -5.0f, false, false},
    };
    ModelRepairImpl engine;
    for (const Case& c : cases) {
        shell_t s;
        s.faceCount = c.faces;
        s.volume = c.volume;
        s.isClosed = c.closed;
        engine.shells.push_back(s);
        engine.shells.back().id = static_cast<int32_t>(engine.shells.size() - 1);
    }
    // Only this step runs. The shells are filled in by hand and have no faces behind them, so
    // counts and volumes alone decide.
    engine.checkNoiseShells();
    for (size_t i = 0; i < engine.shells.size(); ++i) {
        EXPECT_EQ(engine.shells[i].isNoise, cases[i].noise)
            << cases[i].faces << " faces, volume " << cases[i].volume << (cases[i].closed ? " closed" : " open");
    }
}

TEST(MeshCheck, LoneTriangleIsANoiseShellAndIsolated)
{
    RepairModel model;
    CheckRun run = checkMesh(zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), model);
    ASSERT_EQ(run.record.shells.size(), 1u);
    EXPECT_EQ(run.record.shells[0].volume, 0.0f);
    EXPECT_TRUE(run.record.shells[0].isNoise);
    EXPECT_EQ(run.record.isolateFaces, std::vector<int32_t>{0});
    // None of the three edges has a second face, so each counts as an error.
    EXPECT_EQ(run.record.errEdgeCount, 3);
}

TEST(MeshCheck, FacesFoldedOntoEachOtherFormTwoShells)
{
    // Both faces lie in z = 0 on the same side of their shared edge.
    auto mesh = zrtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 1, 0}}, {{0, 1, 2}, {1, 0, 3}});
    RepairModel model;
    CheckRun run = checkMesh(mesh, model);
    // The shared edge runs 0 to 1 in one face and 1 to 0 in the other, so the winding agrees and
    // the fold alone keeps them apart.
    ASSERT_EQ(run.record.shells.size(), 2u);
    EXPECT_EQ(run.record.shells[0].faceCount, 1);
    EXPECT_EQ(run.record.shells[1].faceCount, 1);
    // Unfolded (far corners on opposite sides) they are one shell.
    mesh->m_vertices[3] = Vector3(0.5f, -1, 0);
    // Moving the corner from y = 1 to y = -1 turns the second face's normal from -z to +z, so the
    // stored normals must be made again before the next check.
    mesh->generateNormal();
    run = checkMesh(mesh, model);
    EXPECT_EQ(run.record.shells.size(), 1u);
}

TEST(MeshCheck, FlippedFaceInAFlatSideIsAReversedRegion)
{
    // Face 10 lies inside the bottom side; face 0 touches the box's edge.
    auto mesh = zrtest::makeGridBox(4);
    zrtest::flipTriangle(*mesh, 10);
    RepairModel model;
    CheckRun run = checkMesh(mesh, model);
    // One region holding one face; the 191 faces around it are not reported.
    EXPECT_EQ(run.record.antiNormals, std::vector<std::vector<int32_t>>{{10}});
    EXPECT_EQ(run.record.errLevel, 1);

    auto edgeFlip = zrtest::makeGridBox(4);
    zrtest::flipTriangle(*edgeFlip, 0);
    run = checkMesh(edgeFlip, model);
    // A flipped face at the box's edge is not reported as a reversed region, and the grade stays
    // 0.
    EXPECT_TRUE(run.record.antiNormals.empty());
    EXPECT_EQ(run.record.errLevel, 0);
}

TEST(MeshCheck, InsideOutModelIsReversedAndRepaired)
{
    auto mesh = zrtest::makeCube(10.0f, Vector3(), true);
    RepairModel model;
    CheckRun run = checkMesh(mesh, model);
    ASSERT_EQ(run.record.shells.size(), 1u);
    // The volume is signed: inward-facing faces give the same size with a minus sign.
    EXPECT_NEAR(run.record.shells[0].volume, -1000.0f, 1e-2f);
    ASSERT_EQ(run.record.antiNormals.size(), 1u);
    // The whole shell forms one region, not twelve separate ones.
    EXPECT_EQ(run.record.antiNormals[0].size(), 12u);
    EXPECT_EQ(run.record.errLevel, 1);
    EXPECT_TRUE(run.faulty);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, nullptr, nullptr));
    testing::internal::GetCapturedStdout();
    // Checks again without loading, so it sees the model as the repair left it.
    run = check(model);
    EXPECT_FALSE(run.faulty);
    EXPECT_NEAR(run.record.shells[0].volume, 1000.0f, 1e-2f);
    // The caller's own mesh was turned as well, not only the working copy.
    EXPECT_NEAR(mesh->calcVolume(), 1000.0f, 1e-2f);
    // The corner table of the second check follows the flipped faces.
    expectCornerTable(*mesh, model);
}

TEST(MeshCheck, SmallInsideOutShellIsFlippedNotDeleted)
{
    // A tetrahedron of volume 1/6 turned inside out, beside a cube.
    auto mesh = zrtest::makeCube(10.0f);
    auto tetra = zrtest::makeInsideOutTetrahedron(1.0f, Vector3(20, 0, 0));
    zrtest::appendMesh(*mesh, *tetra);
    RepairModel model;
    CheckRun run = checkMesh(mesh, model);
    ASSERT_EQ(run.record.shells.size(), 2u);
    EXPECT_NEAR(run.record.shells[1].volume, -1.0f / 6.0f, 1e-5f);
    // With 4 faces and a negative volume it would fall under the closed limit of 0.002 if the
    // signed value alone decided. It is listed as reversed instead, with all its faces.
    EXPECT_FALSE(run.record.shells[1].isNoise);
    EXPECT_EQ(run.record.antiNormals, (std::vector<std::vector<int32_t>>{run.record.shells[1].faces}));

    // A tiny one is noise either way, and not also flipped.
    auto tiny = zrtest::makeCube(10.0f);
    // An edge of 0.1 gives 0.001 / 6, about 0.00017, which is under the limit of 0.002 whatever
    // its sign.
    auto speck = zrtest::makeInsideOutTetrahedron(0.1f, Vector3(20, 0, 0));
    zrtest::appendMesh(*tiny, *speck);
    run = checkMesh(tiny, model);
    ASSERT_EQ(run.record.shells.size(), 2u);
    EXPECT_TRUE(run.record.shells[1].isNoise);
    EXPECT_TRUE(run.record.antiNormals.empty());
}

TEST(MeshCheck, DeletedFacesAreListedAndFlaggedInTheMesh)
{
    auto mesh = zrtest::makeCube(10.0f);
    // Face 0 is (0, 2, 1), so this adds the same three corners turned the other way, as face 12.
    mesh->m_indices.insert(mesh->m_indices.end(), {0, 1, 2});
    mesh->generateNormal();
    mesh->initFacesFlags();
    RepairModel model;
    CheckRun run = checkMesh(mesh, model);
    EXPECT_EQ(run.record.delFaces, std::vector<int32_t>{12});
    // The record's count includes the deleted face, while the shell's count below leaves it out.
    EXPECT_EQ(run.record.faceCount, 13);
    EXPECT_TRUE(mesh->m_faceFlags[12].test(zrmesh::FaceBitBad));
    EXPECT_EQ(run.record.shells[0].faceCount, 12);
    // The deleted face still has an entry, and its 0 equals the id of the first shell. The bad
    // flag, not this id, tells that the face is not part of it.
    EXPECT_EQ(mesh->m_faceShellIds[12], 0);
    // Face flags the reader did not make are added.
    mesh->m_faceFlags.clear();
    run = checkMesh(mesh, model);
    ASSERT_EQ(mesh->m_faceFlags.size(), 13u);
    EXPECT_TRUE(mesh->m_faceFlags[12].test(zrmesh::FaceBitBad));
}

TEST(MeshCheck, ProgressValuesPerCheckType)
{
    // Captures nothing; the vector to fill arrives through the user pointer.
    auto record = [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); };
    // The row is the check type. Types 0 to 2 each report nine rising values, over different parts
    // of the bar: type 2 stops at 20, type 1 begins at 55. Type 3 reports nothing.
    const std::vector<int> expected[4] = {
        {20, 25, 30, 50, 60, 70, 80, 90, 95},
        {55, 60, 65, 70, 75, 80, 85, 90, 95},
        {4, 6, 8, 10, 12, 14, 16, 18, 20},
        {},
    };
    RepairModel model;
    // The mesh is loaded and checked once without a callback, so that only the checks in the loop
    // are recorded.
    checkMesh(zrtest::makeCube(), model);
    for (int type = 0; type < 4; ++type) {
        std::vector<int> seen;
        check(model, type, record, &seen);
        EXPECT_EQ(seen, expected[type]) << "type " << type;
    }
}

TEST(MeshCheck, RepeatedChecksGiveEqualRecords)
{
    RepairModel model;
    CheckRun first = checkMesh(makeFaultyScene(), model);
    // Runs on the same loaded mesh, so anything the first check left behind and the second added
    // to would show as a difference.
    CheckRun second = check(model);
    expectCornerTable(*model.getMeshPtr(), model);
    // The scene really has every kind of fault the record holds.
    EXPECT_EQ(first.record.shells.size(), 3u);
    // These come from flipped face 10, the copy of face 0 and the lone triangle, in that order.
    EXPECT_FALSE(first.record.antiNormals.empty());
    EXPECT_FALSE(first.record.delFaces.empty());
    EXPECT_FALSE(first.record.isolateFaces.empty());
    expectSameRecords(first.record, second.record);
}

TEST(MeshCheck, TopologyErrorsReachTheCallerBeforeAnyGrade)
{
    ModelRepairImpl engine;
    testing::internal::CaptureStdout();
    engine.setMeshPtr(zrtest::makeCube(), true);
    // The cube has vertices 0 to 7. The id is spoiled after loading, because loading itself
    // refuses a bad index, as the second half shows.
    engine.repairMesh.faces[5].vertexIds[2] = 1000;
    meshCheck_t record;
    // The value 7 is a marker: finding it unchanged after the throw shows that neither field was
    // written before the error.
    record.errLevel = 7;
    record.faceCount = 7;
    EXPECT_THROW(engine.checkModel(record, 0, nullptr, nullptr), std::out_of_range);
    // EXPECT_THROW has caught the exception, so the capture opened above can still be closed here.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(record.errLevel, 7);
    EXPECT_EQ(record.faceCount, 7);

    RepairModel model;
    auto broken = zrtest::makeCube();
    // The second corner of face 1 now names vertex 8, one past the last.
    broken->m_indices[4] = 8;
    EXPECT_THROW(model.setMeshPtr(broken, true), std::out_of_range);
    // A failed load must not leave the model holding the broken mesh.
    EXPECT_EQ(model.getMeshPtr(), nullptr);
}
