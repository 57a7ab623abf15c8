#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "HoleFixtures.h"
#include "ModelRepairImpl.h"
#include "core/SpatialHash.h"
#include "zrrepair/RepairModel.h"

using zrmesh::Vector3;
using zrmesh::meshCheck_t;
using zrrepair::Face;
using zrrepair::ModelRepairImpl;
using zrrepair::Point3i;
using zrrepair::SpatialHashTable;

namespace {

const char* const kClean = "checkIntersectFaces-----intersect=0, overlap=0\n";

struct Checked {
    meshCheck_t record;
    std::string out;
};

Checked checkOnce(ModelRepairImpl& engine, const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    Checked c;
    c.out = zrtest::printed([&] {
        engine.setMeshPtr(mesh, true);
        engine.checkModel(c.record, 0, nullptr, nullptr);
        zrrepair::RepairModel::setErrLevel(c.record);
    });
    return c;
}

Checked recheck(ModelRepairImpl& engine)
{
    Checked c;
    c.out = zrtest::printed([&] {
        engine.checkModel(c.record, 0, nullptr, nullptr);
        zrrepair::RepairModel::setErrLevel(c.record);
    });
    return c;
}

// A box of 4 x 4 squares per side with the vertex at the middle of its top
// pushed down through the bottom: the faces round it cut the bottom.
std::shared_ptr<zrmesh::Mesh> makeSpikedBox()
{
    auto mesh = zrtest::makeGridBox(4, 10.0f);
    for (Vector3& v : mesh->m_vertices) {
        if (v.x == 5.0f && v.y == 5.0f && v.z == 10.0f) {
            v.z = -2.0f;
        }
    }
    zrtest::refresh(*mesh);
    return mesh;
}

// Two triangles lying on each other in z = 0 (the second one facing up,
// or down when turned), joined into one shell by a tent above them.
std::shared_ptr<zrmesh::Mesh> makeLappedPair(bool sameFacing)
{
    std::vector<Vector3> v = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}, {5, 1, 0}, {1, 5, 0}, {2, 2, 3}};
    std::vector<zrtest::Tri> t = {{0, 1, 2}, sameFacing ? zrtest::Tri{3, 4, 5} : zrtest::Tri{3, 5, 4}, {2, 1, 6},
                                  {5, 4, 6}, {1, 4, 6}};
    return zrtest::makeMesh(v, t);
}

// A unit cube with two opposite corners pushed through the far sides:
// every face cuts another or lies next to one that does.
std::shared_ptr<zrmesh::Mesh> makeCrossedCube()
{
    auto mesh = zrtest::makeCube(1.0f);
    mesh->m_vertices[7] = Vector3(0.3f, 0.4f, -1.0f);
    mesh->m_vertices[0] = Vector3(0.6f, 0.7f, 2.0f);
    zrtest::refresh(*mesh);
    return mesh;
}

size_t liveFaces(const ModelRepairImpl& engine)
{
    return static_cast<size_t>(std::count_if(engine.repairMesh.faces.begin(), engine.repairMesh.faces.end(),
                                             [](const Face& f) { return !f.isDeleted(); }));
}

} // namespace

TEST(IntersectCheck, HealthyModelsReportNothing)
{
    auto twoCubes = zrtest::makeCube(10.0f);
    // Separate shells pass through each other: only faces of one shell are
    // tested against each other.
    zrtest::appendMesh(*twoCubes, *zrtest::makeCube(10.0f, Vector3(5, 5, 5)));
    const std::shared_ptr<zrmesh::Mesh> meshes[] = {zrtest::makeCube(10.0f), twoCubes, zrtest::makeGridBox(5)};
    for (const auto& mesh : meshes) {
        ModelRepairImpl engine;
        const Checked c = checkOnce(engine, mesh);
        EXPECT_NE(c.out.find("checkIntersectFaces-----start\n"), std::string::npos);
        EXPECT_NE(c.out.find(kClean), std::string::npos) << c.out;
        EXPECT_TRUE(c.record.intersectFaces.empty());
        EXPECT_TRUE(c.record.overlapFaces.empty());
        EXPECT_EQ(c.out.find("setIntersectFaces"), std::string::npos);
    }
}

TEST(IntersectCheck, PushedThroughVertexIsFoundGradedAndRepaired)
{
    auto mesh = makeSpikedBox();
    ModelRepairImpl engine;
    const Checked c = checkOnce(engine, mesh);
    ASSERT_FALSE(engine.intersectFaceList.empty());
    EXPECT_EQ(c.record.errLevel, 2);
    EXPECT_NE(c.out.find("--------setIntersectFaces-----------\n"), std::string::npos);
    ASSERT_EQ(c.record.intersectFaces.size(), c.record.shells.size());
    // Every listed face is in its shell's entry with its partners, and the
    // partners list it back.
    const std::vector<zrmesh::intersectface_t>& entry = c.record.intersectFaces[0];
    ASSERT_EQ(entry.size(), engine.intersectFaceList.size());
    for (size_t i = 0; i < entry.size(); ++i) {
        EXPECT_EQ(entry[i].faceId, engine.intersectFaceList[i]);
        ASSERT_FALSE(entry[i].intersectFaces.empty());
        for (int32_t partner : entry[i].intersectFaces) {
            EXPECT_TRUE(engine.repairMesh.intersectFaceIds.contains(static_cast<size_t>(partner), entry[i].faceId));
        }
    }
    EXPECT_TRUE(std::is_sorted(engine.intersectFaceList.begin(), engine.intersectFaceList.end()));

    // The repair as the model manager runs it removes the cuts and closes
    // what that opened.
    auto again = makeSpikedBox();
    zrtest::RepairRun run = zrtest::repairLikeTheModelManager(again);
    EXPECT_TRUE(run.written);
    EXPECT_FALSE(run.faultsRemain);
    EXPECT_TRUE(run.last.intersectFaces.empty());
    EXPECT_TRUE(zrtest::isClosedAndOriented(*again));
}

TEST(IntersectCheck, CoplanarPairsOverlapOnlyWhenFacingTheSameWay)
{
    for (bool sameFacing : {true, false}) {
        ModelRepairImpl engine;
        checkOnce(engine, makeLappedPair(sameFacing));
        ASSERT_EQ(engine.repairMesh.faces[0].shellId, engine.repairMesh.faces[1].shellId);
        const std::vector<int32_t>& list = engine.intersectFaceList;
        EXPECT_NE(std::find(list.begin(), list.end(), 0), list.end()) << sameFacing;
        EXPECT_NE(std::find(list.begin(), list.end(), 1), list.end()) << sameFacing;
        const std::vector<int32_t> overlaps = sameFacing ? std::vector<int32_t>{0, 1} : std::vector<int32_t>();
        EXPECT_EQ(engine.overlapFaces, overlaps) << sameFacing;
    }
}

TEST(IntersectCheck, OneFaceShellIsNeverTested)
{
    // A lone triangle across a cube's wall: its own shell of one face.
    auto mesh = zrtest::makeCube(10.0f);
    zrtest::appendMesh(*mesh, *zrtest::makeMesh({{5, 5, -1}, {5, 5, 1}, {6, 4, 0}}, {{0, 1, 2}}));
    ModelRepairImpl engine;
    const Checked c = checkOnce(engine, mesh);
    EXPECT_NE(c.out.find(kClean), std::string::npos);
}

TEST(IntersectCheck, RepairedPartnersAreNotReportedAgain)
{
    // Same-facing overlaps: after the repair deleted the cutting faces a
    // fresh check of what is left reports nothing.
    ModelRepairImpl engine;
    checkOnce(engine, makeLappedPair(true));
    ASSERT_FALSE(engine.overlapFaces.empty());
    zrtest::quietly([&] { return engine.fixIntersectFace(false, nullptr, nullptr); });
    const Checked after = recheck(engine);
    EXPECT_NE(after.out.find(kClean), std::string::npos) << after.out;
    EXPECT_TRUE(after.record.overlapFaces.empty());
}

TEST(IntersectCheck, DeletionNeverEmptiesAShell)
{
    // Deleting the cutting faces with their neighbours would wipe the
    // model, so its shell is kept and still reported.
    ModelRepairImpl engine;
    checkOnce(engine, makeCrossedCube());
    ASSERT_FALSE(engine.intersectFaceList.empty());
    bool fixed = true;
    const std::string out = zrtest::printed([&] { fixed = engine.fixIntersectFace(true, nullptr, nullptr); });
    EXPECT_FALSE(fixed);
    EXPECT_NE(out.find("shell 0 would lose every face, kept"), std::string::npos);
    EXPECT_EQ(liveFaces(engine), 12u);
    const Checked after = recheck(engine);
    EXPECT_EQ(after.record.errLevel, 2);

    // Through the interface: the step says it did not repair, the model is
    // written whole and the next check still grades it.
    auto mesh = makeCrossedCube();
    zrrepair::RepairModel model;
    meshCheck_t r;
    const bool repaired = zrtest::quietly([&] {
        model.setMeshPtr(mesh, true);
        model.checkModel(r, 0, nullptr, nullptr);
        return model.repairIntersectFace(true, nullptr, nullptr);
    });
    EXPECT_FALSE(repaired);
    EXPECT_EQ(mesh->faceCount(), 12u);
    const bool faulty = zrtest::quietly([&] { return model.checkModel(r, 0, nullptr, nullptr); });
    EXPECT_TRUE(faulty);
    EXPECT_FALSE(r.intersectFaces.empty());

    // The automatic repair, as the model manager runs it, keeps it too.
    auto again = makeCrossedCube();
    zrtest::RepairRun run = zrtest::repairLikeTheModelManager(again);
    EXPECT_TRUE(run.written);
    EXPECT_TRUE(run.faultsRemain);
    EXPECT_GT(again->faceCount(), 0u);
}

TEST(IntersectCheck, GridSizes)
{
    struct Case {
        const char* what;
        std::vector<Vector3> coords;
        std::vector<zrtest::Tri> tris;
        Point3i cells;
    };
    // A flat square of 200 triangles: the margin of a hundredth of the
    // diagonal makes all three axes long.
    std::vector<Vector3> flat;
    std::vector<zrtest::Tri> flatTris;
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            flat.emplace_back(static_cast<float>(i), static_cast<float>(j), 0.0f);
        }
    }
    for (uint32_t i = 0; i < 10; ++i) {
        for (uint32_t j = 0; j < 10; ++j) {
            const uint32_t a = i * 11 + j;
            flatTris.push_back({a, a + 11, a + 12});
            flatTris.push_back({a, a + 12, a + 1});
        }
    }
    const Case cases[] = {
        {"flat square", flat, flatTris, {0, 0, 0}},
        {"one triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Face> faces;
        for (const zrtest::Tri& t : c.tris) {
            faces.emplace_back(static_cast<int32_t>(t[0]), static_cast<int32_t>(t[1]), static_cast<int32_t>(t[2]));
        }
        SpatialHashTable grid;
        ASSERT_TRUE(grid.Set(faces, c.coords, zrmesh::AABB(Vector3(1, 1, 1), Vector3(-1, -1, -1)))) << c.what;
        Point3i expected;
        SpatialHashTable::BestDim(static_cast<int64_t>(faces.size()), grid.m_boxSize, expected);
        EXPECT_EQ(grid.m_size, expected) << c.what;
        EXPECT_GT(grid.m_size.z, 0) << c.what;
        EXPECT_GT(grid.m_boxSize.z, 0.0f) << c.what;
    }
    // The flat square: 200 faces in about 10.28 x 10.28 x 0.28, the margin
    // a hundredth of the diagonal on every side.
    std::vector<Face> faces;
    for (const zrtest::Tri& t : flatTris) {
        faces.emplace_back(static_cast<int32_t>(t[0]), static_cast<int32_t>(t[1]), static_cast<int32_t>(t[2]));
    }
    SpatialHashTable grid;
    ASSERT_TRUE(grid.Set(faces, flat, zrmesh::AABB(Vector3(1, 1, 1), Vector3(-1, -1, -1))));
    const float margin = std::sqrt(200.0f) / 100.0f;
    zrtest::expectNear(grid.m_box.min, Vector3(-margin, -margin, -margin));
    zrtest::expectNear(grid.m_box.max, Vector3(10 + margin, 10 + margin, margin));
    EXPECT_EQ(grid.m_size, Point3i(19, 19, 1));

    // Nothing to grid: an empty list, or only deleted faces of an empty box.
    std::vector<Face> none;
    EXPECT_FALSE(grid.Set(none, flat, zrmesh::AABB(Vector3(1, 1, 1), Vector3(-1, -1, -1))));
}

TEST(IntersectCheck, CandidatesOfEveryCellAreFound)
{
    // A tall thin column of faces: more cells in z than in y. Every face is
    // found by a query of its own box, once, also in the top cells.
    std::vector<Vector3> coords;
    std::vector<Face> faces;
    for (int k = 0; k < 60; ++k) {
        const float z = static_cast<float>(k);
        const int32_t base = static_cast<int32_t>(coords.size());
        coords.insert(coords.end(), {{0, 0, z}, {1, 0, z + 0.5f}, {0, 0.5f, z + 1.5f}});
        faces.emplace_back(base, base + 1, base + 2);
    }
    SpatialHashTable grid;
    ASSERT_TRUE(grid.Set(faces, coords, zrmesh::AABB(Vector3(1, 1, 1), Vector3(-1, -1, -1))));
    EXPECT_GT(grid.m_size.z, grid.m_size.y);
    std::vector<Face*> found;
    for (size_t i = 0; i < faces.size(); ++i) {
        grid.getFacesInBox(grid.faceBox(i), -1, found);
        // Itself and the faces whose boxes reach into its own: the one
        // below and the one above.
        std::vector<Face*> expected;
        for (size_t j = 0; j < faces.size(); ++j) {
            if (grid.faceBox(i).overlaps(grid.faceBox(j))) {
                expected.push_back(&faces[j]);
            }
        }
        std::vector<Face*> sorted = found;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, expected) << i;
        grid.getFacesInBox(grid.faceBox(i), static_cast<int64_t>(i), found);
        EXPECT_TRUE(std::all_of(found.begin(), found.end(), [&](Face* f) { return f > &faces[i]; })) << i;
    }
    // A box outside the grid collects nothing.
    zrrepair::FaceBox away;
    away.boxMin = Vector3(50, 50, 50);
    away.boxMax = Vector3(60, 60, 60);
    EXPECT_EQ(grid.getFacesInBox(away, -1, found), 0u);
}
