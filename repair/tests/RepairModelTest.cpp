/*
 * These tests drive RepairModel through the cycle of setMeshPtr, checkModel, repairAuto and
 * updateRepairMeshData on small meshes whose face counts, shells and volumes can be worked out by
 * hand. The grading test stands apart: it fills check records directly and needs no mesh. In the
 * others the model works on a shared mesh that the test also holds, so results are read from that
 * same object after the calls. Progress callbacks double as probes, recording either the
 * percentages or the pool's thread count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RepairFixtures.h"
#include "zrmesh/Parallel.h"
#include "zrrepair/RepairModel.h"

using zrmesh::Vector3;
using zrmesh::hole_t;
using zrmesh::meshCheck_t;
using zrrepair::RepairModel;

namespace {

// Builds a hole record in which only the type and the number of points matter; the points are
// default vectors and the vertex ids are all 0, kept at equal length.
hole_t hole(int32_t type, size_t points)
{
    hole_t h;
    h.type = type;
    h.points.assign(points, Vector3());
    h.vertexIds.assign(points, 0);
    return h;
}

// The user pointer must be the address of a std::vector<int>, as the cast is unchecked. Values are
// appended, so a vector reused for a second run has to be cleared first.
void recordProgress(int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); }

// The pool's thread count as each progress report saw it.
void recordThreads(int, void* user) { static_cast<std::vector<unsigned>*>(user)->push_back(zrmesh::threadCount()); }

// Runs the call with standard output captured and discarded, and hands back its result. Googletest
// permits one stdout capture at a time, so calls to this must not be nested.
bool quietly(const std::function<bool()>& call)
{
    testing::internal::CaptureStdout();
    bool result = call();
    testing::internal::GetCapturedStdout();
    return result;
}

} // namespace

TEST(RepairModelGrade, SetErrLevelOnHandBuiltRecords)
{
    struct Case {
        const char* what;
        meshCheck_t record;
        int32_t level;
    };
    // Each push_back copies the record into the table, so the blocks below can go on changing r
    // for their next case without altering the earlier ones.
    std::vector<Case> cases;
    cases.push_back({"nothing", meshCheck_t(), 0});
    {
        meshCheck_t r;
        r.intersectFaces.resize(2);
        r.intersectFaces[1].push_back({3, {4}});
        cases.push_back({"a face cutting another", r, 2});
        // The outer list still has two entries after this, so the expected 0 shows that the grade
        // depends on the entries' contents and not on the list's size.
        r.intersectFaces[1].clear();
        cases.push_back({"empty intersection entries", r, 0});
    }
    {
        meshCheck_t r;
        r.holes = {hole(1, 4)};
        cases.push_back({"quadrilateral hole", r, 2});
        // One point fewer than the case above drops the grade from 2 to 1, while the ten-point
        // hole of type 0 below also stays at 1: size alone does not decide it.
        r.holes = {hole(1, 3)};
        cases.push_back({"triangular hole", r, 1});
        r.holes = {hole(0, 10)};
        cases.push_back({"open border", r, 1});
        r.holes = {hole(2, 0)};
        cases.push_back({"hole without points", r, 0});
        r.holes = {hole(0, 3), hole(2, 8), hole(1, 5)};
        cases.push_back({"a large hole after others", r, 2});
    }
    {
        meshCheck_t r;
        r.errEdgeCount = 1;
        cases.push_back({"border edge", r, 1});
    }
    {
        meshCheck_t r;
        r.overlapFaces = {1};
        cases.push_back({"overlap", r, 1});
    }
    {
        meshCheck_t r;
        r.shells.resize(2);
        cases.push_back({"two shells", r, 1});
        r.shells.resize(1);
        cases.push_back({"one shell", r, 0});
    }
    {
        meshCheck_t r;
        r.antiNormals = {{5}};
        cases.push_back({"reversed region", r, 1});
    }
    {
        meshCheck_t r;
        r.isolateFaces = {1, 2};
        r.delFaces = {3};
        // Starts from a stale level, so the expected 0 also proves that setErrLevel overwrites the
        // old value instead of keeping the higher one.
        r.errLevel = 2;
        cases.push_back({"isolated and deleted faces only", r, 0});
    }
    for (Case& c : cases) {
        RepairModel::setErrLevel(c.record);
        EXPECT_EQ(c.record.errLevel, c.level) << c.what;
    }
}

TEST(RepairModelAuto, ProgressOfARepairPass)
{
    RepairModel model;
    quietly([&] {
        model.setMeshPtr(zrtest::makeCube(), true);
        meshCheck_t r;
        return model.checkModel(r, 0, nullptr, nullptr);
    });
    std::vector<int> seen;
    EXPECT_TRUE(quietly([&] { return model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, recordProgress, &seen); }));
    // The exact sequence is compared, so a report added, dropped or reordered in repairAuto fails
    // here. This run ends at 80, whereas the one below, with the other hole method and 0 as fourth
    // argument, goes on to 100.
    EXPECT_EQ(seen, (std::vector<int>{5, 10, 30, 40, 50, 60, 70, 80}));
    seen.clear();
    quietly([&] { return model.repairAuto(zrmesh::HOLEFIX_AFM, 0.0025f, 0, recordProgress, &seen); });
    EXPECT_EQ(seen, (std::vector<int>{25, 30, 50, 60, 70, 80, 90, 100}));
}

TEST(RepairModelAuto, EmptyMeshWritesNothing)
{
    RepairModel model;
    auto empty = std::make_shared<zrmesh::Mesh>();
    quietly([&] {
        model.setMeshPtr(empty, true);
        meshCheck_t r;
        return model.checkModel(r, 0, nullptr, nullptr);
    });
    // False here means there was nothing to repair with; the intact cube in the progress test
    // returns true from the same call.
    EXPECT_FALSE(quietly([&] { return model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, nullptr, nullptr); }));
    EXPECT_FALSE(model.updateRepairMeshData());
    EXPECT_TRUE(empty->m_indices.empty());
    // Without any mesh as well.
    RepairModel none;
    none.setMeshPtr(nullptr, true);
    EXPECT_EQ(none.getMeshPtr(), nullptr);
    meshCheck_t r;
    EXPECT_FALSE(quietly([&] { return none.checkModel(r, 0, nullptr, nullptr); }));
    EXPECT_FALSE(none.updateRepairMeshData());
}

TEST(RepairModelAuto, RepairLoopAsTheModelManagerRunsIt)
{
    // A cube, a small inside-out tetrahedron and a lone triangle.
    auto original = zrtest::makeCube(10.0f);
    auto tetra = zrtest::makeInsideOutTetrahedron(1.0f, Vector3(20, 0, 0));
    zrtest::appendMesh(*original, *tetra);
    zrtest::appendMesh(*original, *zrtest::makeMesh({{0, 30, 0}, {1, 30, 0}, {0, 31, 0}}, {{0, 1, 2}}));
    // A deep copy, so that the repair, which writes into the mesh it is given, can be compared
    // with an untouched original at the end.
    auto copy = std::make_shared<zrmesh::Mesh>(*original);

    RepairModel model;
    meshCheck_t record;
    bool faulty = quietly([&] {
        model.clear();
        model.setMeshPtr(copy, true);
        return model.checkModel(record, 0, nullptr, nullptr);
    });
    ASSERT_TRUE(faulty);
    // Repair and check alternate until a check returns false, with three passes at most. The two
    // remaining shells keep the result true here, so all three passes run.
    for (int pass = 0; pass < 3 && faulty; ++pass) {
        faulty = quietly([&] {
            model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, nullptr, nullptr);
            return model.checkModel(record, 0, nullptr, nullptr);
        });
        if (pass == 0) {
            // The working mesh is written with its deleted face flagged.
            EXPECT_EQ(copy->faceCount(), 17u);
            // Faces were appended in order: 0 to 11 are the cube, 12 to 15 the tetrahedron and 16
            // the lone triangle. A pass only flags that triangle, so the count stays 17 until
            // updateRepairMeshData removes it.
            EXPECT_TRUE(copy->m_faceFlags[16].test(zrmesh::FaceBitBad));
        }
    }
    // Two shells remain, and two shells grade 1.
    EXPECT_TRUE(faulty);
    ASSERT_EQ(record.shells.size(), 2u);
    // An inside-out closed shell has a negative signed volume, so a positive one shows that the
    // tetrahedron was turned over.
    EXPECT_GT(record.shells[1].volume, 0.0f);
    EXPECT_TRUE(record.antiNormals.empty());

    ASSERT_TRUE(model.updateRepairMeshData());
    EXPECT_EQ(copy->faceCount(), 16u);
    // 8 cube corners plus 4 of the tetrahedron; the 3 vertices of the lone triangle go with its
    // face.
    EXPECT_EQ(copy->m_vertices.size(), 12u);
    EXPECT_EQ(copy->m_normals.size(), 16u);
    EXPECT_EQ(copy->m_faceFlags.size(), 16u);
    EXPECT_EQ(copy->m_shellsNum, 2u);
    for (size_t f = 0; f < 16; ++f) {
        EXPECT_EQ(copy->m_faceShellIds[f], f < 12 ? 0 : 1);
    }
    EXPECT_FALSE(copy->m_hasVertexAdj);
    // The cube gives 10 x 10 x 10 = 1000 and the tetrahedron 1/6. Left inside out, it would be
    // subtracted instead.
    EXPECT_NEAR(copy->calcVolume(), 1000.0f + 1.0f / 6.0f, 1e-2f);
    // The mesh handed in first stays as it was.
    EXPECT_EQ(original->faceCount(), 17u);
}

TEST(RepairModelAuto, FinalWriteRenumbersVerticesByShell)
{
    // A duplicate face and an unused vertex; the second cube comes first.
    auto mesh = zrtest::makeCube(1.0f, Vector3(5, 0, 0));
    mesh->m_vertices.push_back(Vector3(99, 99, 99));
    zrtest::appendMesh(*mesh, *zrtest::makeGridBox(2, 10.0f));
    // Repeats a triangle on vertices 0, 1 and 2 of the small cube, making 12 + 48 + 1 = 61 faces,
    // of which 60 should survive.
    mesh->m_indices.insert(mesh->m_indices.end(), {0, 2, 1});
    mesh->generateNormal();
    mesh->initFacesFlags();
    // Filled with face numbers beforehand so that finding the list empty after the write means
    // something.
    mesh->m_holeFaces = {3, 40};
    RepairModel model;
    quietly([&] {
        model.setMeshPtr(mesh, true);
        meshCheck_t r;
        return model.checkModel(r, 0, nullptr, nullptr);
    });
    ASSERT_TRUE(model.updateRepairMeshData());
    EXPECT_EQ(mesh->faceCount(), 60u);
    // The 48-face box is shell 0 and is written first, numbered from 0.
    EXPECT_EQ(mesh->m_indices[0], 0u);
    EXPECT_EQ(mesh->m_vertices.size(), 26u + 8u);
    // Numbered in order of first use: each index is at most one past the
    // largest before it.
    uint32_t next = 0;
    for (uint32_t v : mesh->m_indices) {
        ASSERT_LE(v, next);
        next = std::max(next, v + 1);
    }
    // With the loop above, this shows that the numbering has no gaps and that no vertex is left
    // unreferenced: 35 went in, and the unused one is gone from the 34 that remain.
    EXPECT_EQ(next, mesh->m_vertices.size());
    EXPECT_EQ(mesh->m_faceShellIds[47], 0);
    EXPECT_EQ(mesh->m_faceShellIds[48], 1);
    EXPECT_NEAR(mesh->calcVolume(), 1001.0f, 1e-2f);
    // Face numbers changed: what was known by the old ones is dropped.
    EXPECT_TRUE(mesh->m_holeFaces.empty());
    EXPECT_FALSE(mesh->m_hasVertexAdj);
    EXPECT_TRUE(mesh->m_vertexAdjVertexs.empty());
}

TEST(RepairModelThreads, OnlyAMeshLargeEnoughToGainWakesThePool)
{
    // Read before any model call, as the reference both for the large mesh and for the check that
    // the count is restored.
    const unsigned machine = zrmesh::threadCount();
    // 1 200 faces, and 65 712; a face amid the first side turned over gives
    // the repair work.
    for (int n : {10, 74}) {
        auto mesh = zrtest::makeGridBox(n);
        // Each grid cell holds two triangles, so this picks the first one of the middle cell. For
        // n = 10 it is 2 * (5 * 10 + 5) = face 110 of the 200 on the first side.
        zrtest::flipTriangle(*mesh, static_cast<size_t>(2 * (n / 2 * n + n / 2)));
        RepairModel model;
        meshCheck_t record;
        std::vector<unsigned> seen;
        const bool faulty = quietly([&] {
            model.setMeshPtr(mesh, true);
            return model.checkModel(record, 0, recordThreads, &seen);
        });
        EXPECT_TRUE(faulty) << n;
        EXPECT_EQ(record.antiNormals.size(), 1u) << n;
        quietly([&] { return model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, recordThreads, &seen); });
        EXPECT_FALSE(quietly([&] { return model.checkModel(record, 0, recordThreads, &seen); })) << n;
        // One vector collects the reports of check, repair and second check. A repair with these
        // arguments reports 8 times, which leaves 18 for the two checks.
        ASSERT_EQ(seen.size(), 26u) << n;
        const unsigned expected = n == 10 ? 1u : machine;
        // Counting matches against the full 26 requires the expected thread count at every report,
        // not just at some point during the run.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), expected), 26) << n;
        // The caller's own count is untouched afterwards.
        EXPECT_EQ(zrmesh::threadCount(), machine);
    }
}
