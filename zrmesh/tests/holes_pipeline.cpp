// The bore search end to end, on meshes made here: which faces become hole
// faces, where the axis points, and what a failed search leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "TestMeshes.h"
#include "holes_fixtures.h"
#include "zrmesh/HalfEdgeMesh.h"
#include "zrmesh/MeshHole.h"
#include "zrmesh/Simple3DObject.h"

using zrmesh::Mesh;
using zrmesh::MeshHole;
using zrmesh::Vector3;
using zrtest::BoreSpec;
using zrtest::Part;
using zrtest::PlateMesh;

namespace {

BoreSpec blindBore(int cellX, int cellY, float radius, float depth, float chamfer = 0.0f)
{
    BoreSpec b;
    b.cellX = cellX;
    b.cellY = cellY;
    b.radius = radius;
    b.depth = depth;
    b.chamfer = chamfer;
    return b;
}

std::set<int32_t> unite(std::initializer_list<std::set<int32_t>> sets)
{
    std::set<int32_t> out;
    for (const auto& s : sets) {
        out.insert(s.begin(), s.end());
    }
    return out;
}

struct PlateCase {
    const char* name;
    std::vector<BoreSpec> bores;
    std::vector<Part> holeParts; // exactly these parts are hole faces
    Vector3 axis;                // the axis found, within 1e-4
};

std::vector<PlateCase> plateCases()
{
    BoreSpec through;
    through.cellX = through.cellY = 4;
    BoreSpec peg;
    peg.cellX = peg.cellY = 4;
    peg.pegHeight = 4.0f;
    return {
        // Both ends of a through bore look out of it: the senses cancel and
        // the default axis stands.
        {"straight through bore", {through}, {Part::Wall}, Vector3(0, 0, -1)},
        {"blind bore with a chamfer", {blindBore(4, 4, 2.0f, 3.0f, 0.5f)}, {Part::Chamfer, Part::Wall, Part::Floor},
         Vector3(0, 0, 1)},
        {"blind bore", {blindBore(4, 4, 2.0f, 3.0f)}, {Part::Wall, Part::Floor}, Vector3(0, 0, 1)},
        {"two blind bores", {blindBore(2, 4, 2.0f, 3.0f), blindBore(6, 4, 1.5f, 2.5f)}, {Part::Wall, Part::Floor},
         Vector3(0, 0, 1)},
        // The pin's rims are loops with an axis, but its wall looks away
        // from it: no hole faces.
        {"peg", {peg}, {}, Vector3(0, 0, 1)},
        {"none", {}, {}, Vector3(0, 0, -1)},
    };
}

TEST(HolesPipeline, PlatesGiveTheirBoreFacesAndAxis)
{
    for (const PlateCase& c : plateCases()) {
        SCOPED_TRACE(c.name);
        PlateMesh plate(9, 10.0f, 5.0f, c.bores);
        ASSERT_TRUE(zrmesh::HalfEdgeMesh(plate.mesh->m_vertices, plate.mesh->m_indices).isClosedAndOriented());
        std::set<int32_t> expected;
        for (Part part : c.holeParts) {
            std::set<int32_t> f = plate.faces(part);
            expected.insert(f.begin(), f.end());
        }
        ASSERT_TRUE(plate.mesh->findHoles());
        EXPECT_EQ(plate.mesh->m_holeFaces, expected);
        zrtest::expectNear(plate.mesh->m_holeAxis, c.axis, 1e-4f);
    }
}

TEST(HolesPipeline, BlindChamferedBoreLoopFacesSkipTheTop)
{
    // The loop at the mouth grows over the whole top, the sides and the
    // bottom; of these only faces below the mouth count, and as they cover
    // more than a fifth of the mesh they stay out of the result.
    PlateMesh plate(9, 10.0f, 5.0f, {blindBore(4, 4, 2.0f, 3.0f, 0.5f)});
    std::set<int32_t> faces;
    Vector3 axis;
    MeshHole hole(plate.mesh->m_vertices, plate.mesh->m_indices, faces, axis);
    ASSERT_TRUE(hole.findHoles());
    for (Part part : {Part::Wall, Part::Floor, Part::Chamfer}) {
        for (int32_t f : plate.faces(part)) {
            EXPECT_EQ(hole.loopHoleFaces.count(f), 1u) << "face " << f;
        }
    }
    for (int32_t f : plate.faces(Part::Top)) {
        EXPECT_EQ(hole.loopHoleFaces.count(f), 0u) << "top face " << f;
    }
    EXPECT_GT(static_cast<float>(hole.loopHoleFaces.size()), 0.2f * static_cast<float>(hole.faceCount));
    // One loop axis survives the thinning: the three rims are coaxial.
    ASSERT_EQ(hole.loopAxes.size(), 1u);
    zrtest::expectNear(hole.loopAxes[0].dir, Vector3(0, 0, 1));
    zrtest::expectNear(hole.loopAxes[0].center, Vector3(45, 45, 5), 1e-4f);
}

TEST(HolesPipeline, ArcWeightsAreTheSmoothRegionsBesideTheRims)
{
    // Two blind bores: the mouths share the top as their region, each floor
    // is a region of its own. Each weight is the projected area of the
    // region grown from the face beside the rim, as the face-set operations
    // give it.
    PlateMesh plate(9, 10.0f, 5.0f, {blindBore(2, 4, 2.0f, 3.0f), blindBore(6, 4, 1.5f, 2.5f)});
    std::set<int32_t> faces;
    Vector3 axis;
    MeshHole hole(plate.mesh->m_vertices, plate.mesh->m_indices, faces, axis);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(hole.findHoles());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(hole.arcs.size(), 4u);
    ASSERT_EQ(hole.linkAxes.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto& arc = hole.arcs[k];
        int32_t seed = hole.edgeFaceMap.at(arc[1], arc[0]);
        std::set<int32_t> region;
        hole.selectFaceByContinuity(seed, region, 0.99f);
        EXPECT_GT(region.size(), 20u);
        EXPECT_EQ(hole.linkAxes[k].area, hole.getProjectArea(region, hole.faceNormals[static_cast<size_t>(seed)]));
    }
}

TEST(HolesPipeline, TubeWallIsTheHole)
{
    auto tube = zrmesh::Simple3DObject::makeDisk(1.0f, 1.5f, 4.0f, 32);
    ASSERT_TRUE(tube->findHoles());
    // The inner wall is the last band of the disk: faces 192 to 255.
    std::set<int32_t> inner;
    for (int32_t f = 192; f < 256; ++f) {
        inner.insert(f);
    }
    EXPECT_EQ(tube->m_holeFaces, inner);
    zrtest::expectNear(tube->m_holeAxis, Vector3(0, 0, -1));
}

TEST(HolesPipeline, TiltedBlindBoreAxisLeansWithIt)
{
    // A bore at 30 degrees from the vertical: the mouth's loop gives the top
    // plane's normal, the floor's loop and the arcs the bore's own axis.
    BoreSpec b = blindBore(4, 4, 2.0f, 3.0f);
    const Vector3 boreDir(0.5f, 0.0f, 0.8660254f);
    b.dir = boreDir;
    PlateMesh plate(9, 10.0f, 6.0f, {b});
    ASSERT_TRUE(zrmesh::HalfEdgeMesh(plate.mesh->m_vertices, plate.mesh->m_indices).isClosedAndOriented());
    ASSERT_TRUE(plate.mesh->findHoles());
    EXPECT_EQ(plate.mesh->m_holeFaces, unite({plate.faces(Part::Wall), plate.faces(Part::Floor)}));
    const Vector3& axis = plate.mesh->m_holeAxis;
    EXPECT_NEAR(axis.length(), 1.0f, 1e-5f);
    EXPECT_GT(axis.dotProduct(boreDir), 0.98f);
    EXPECT_GT(axis.x, 0.2f); // leans with the bore, out of its mouth
}

TEST(HolesPipeline, AxisTurnsWithTheMesh)
{
    PlateMesh plate(9, 10.0f, 5.0f, {blindBore(4, 4, 2.0f, 3.0f)});
    zrmesh::Matrix3 turn;
    turn.fromAngleAxis(Vector3(1.0f, 0.0f, 0.0f), 0.7f);
    auto mesh = zrtest::rotated(*plate.mesh, turn);
    ASSERT_TRUE(mesh->findHoles());
    EXPECT_EQ(mesh->m_holeFaces, unite({plate.faces(Part::Wall), plate.faces(Part::Floor)}));
    EXPECT_GT(mesh->m_holeAxis.dotProduct(turn * Vector3::unitZ), 0.999f);
}

TEST(HolesPipeline, EmptyMeshAndCubeSucceedWithTheDefaultAxis)
{
    Mesh empty;
    EXPECT_TRUE(empty.findHoles());
    EXPECT_TRUE(empty.m_holeFaces.empty());
    zrtest::expectNear(empty.m_holeAxis, Vector3(0, 0, -1), 0.0f);

    auto cube = zrtest::makeCube(2.0f);
    EXPECT_TRUE(cube->findHoles());
    EXPECT_TRUE(cube->m_holeFaces.empty());
    zrtest::expectNear(cube->m_holeAxis, Vector3(0, 0, -1), 0.0f);
}

TEST(HolesPipeline, MeshesThatAreNotClosedFailAndStayAsTheyWere)
{
    struct Case {
        const char* name;
        std::vector<Vector3> vertices;
        std::vector<uint32_t> indices;
    };
    auto cube = zrtest::makeCube(1.0f);
    std::vector<uint32_t> open(cube->m_indices.begin(), cube->m_indices.end() - 3);
    // Three fans on the rim a, b, c: every rim edge has three faces.
    std::vector<Vector3> theta = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3f, 0.3f, 1}, {0.3f, 0.3f, -1}, {1, 1, 0.2f}};
    std::vector<uint32_t> pages = {0, 1, 3, 1, 2, 3, 2, 0, 3, 1, 0, 4, 2, 1, 4, 0, 2, 4, 0, 1, 5, 1, 2, 5, 2, 0, 5};
    // Closed, but its corner 7 is a vertex that does not exist.
    std::vector<uint32_t> missing = cube->m_indices;
    for (uint32_t& i : missing) {
        i = i == 7 ? 99 : i;
    }
    for (const Case& c : {Case{"open edges", cube->m_vertices, open}, Case{"edges shared by three faces", theta, pages},
                          Case{"vertex out of range", cube->m_vertices, missing}}) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        mesh.m_vertices = c.vertices;
        mesh.m_indices = c.indices;
        mesh.m_holeAxis = Vector3(1, 2, 3);
        EXPECT_FALSE(mesh.findHoles());
        EXPECT_TRUE(mesh.m_holeFaces.empty());
        zrtest::expectNear(mesh.m_holeAxis, Vector3(1, 2, 3), 0.0f);
    }
}

TEST(HolesPipeline, FoundHoleFacesStopLaterSearches)
{
    PlateMesh plate(9, 10.0f, 5.0f, {blindBore(4, 4, 2.0f, 3.0f, 0.5f)});
    Mesh& mesh = *plate.mesh;
    ASSERT_TRUE(mesh.findHoles());
    const std::set<int32_t> found = mesh.m_holeFaces;
    ASSERT_FALSE(found.empty());
    // Even an open mesh now answers at once with what was found.
    mesh.m_indices.resize(mesh.m_indices.size() - 3);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mesh.findHoles());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(mesh.m_holeFaces, found);

    // A search that found no hole faces runs again.
    auto cube = zrtest::makeCube(1.0f);
    ASSERT_TRUE(cube->findHoles());
    cube->m_indices.resize(cube->m_indices.size() - 3);
    EXPECT_FALSE(cube->findHoles());
}

TEST(HolesPipeline, DiagnosticLinesStandAsGiven)
{
    PlateMesh plate(9, 10.0f, 5.0f, {blindBore(4, 4, 2.0f, 3.0f, 0.5f)});
    testing::internal::CaptureStdout();
    ASSERT_TRUE(plate.mesh->findHoles());
    std::string out = testing::internal::GetCapturedStdout();
    // The mouth's rim fits the cone band badly; the rim below it is kept
    // as the second accepted arc; the two are coaxial with opposite senses.
    EXPECT_NE(out.find("]: fit cylinder maxErr: "), std::string::npos) << out;
    EXPECT_NE(out.find(", i = 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("]: count = 0, i = 0, dir_dot = "), std::string::npos) << out;
    EXPECT_NE(out.find("]: count = 1, i = 2, dir_dot = -1.000000, fit_error = "), std::string::npos) << out;
    EXPECT_NE(out.find("]: count = 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("]: main dir:0.000000,0.000000,0.000000\n"), std::string::npos) << out;
}

TEST(HolesPipeline, DisagreeingWindingEndsWithoutHanging)
{
    // Flipped faces keep every edge paired, so the closedness test passes;
    // the walks then meet edges with a face on one side only.
    PlateMesh plate(9, 10.0f, 5.0f, {blindBore(4, 4, 2.0f, 3.0f, 0.5f)});
    for (Part part : {Part::Floor, Part::Wall, Part::Chamfer, Part::Top}) {
        SCOPED_TRACE(static_cast<int>(part));
        std::vector<uint32_t> indices = plate.mesh->m_indices;
        for (int32_t f : plate.faces(part)) {
            std::swap(indices[static_cast<size_t>(f) * 3 + 1], indices[static_cast<size_t>(f) * 3 + 2]);
        }
        std::set<int32_t> faces{7};
        Vector3 axis(1, 2, 3);
        MeshHole hole(plate.mesh->m_vertices, indices, faces, axis);
        if (!hole.findHoles()) {
            EXPECT_EQ(faces, std::set<int32_t>{7});
            zrtest::expectNear(axis, Vector3(1, 2, 3), 0.0f);
        }
    }
}

} // namespace
