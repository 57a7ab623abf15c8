// The inner shell as the facade hands it out: closed, facing into the cavity,
// at the heights the layers give, and nothing for models without room.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "HollowFixtures.h"
#include "SliceFixtures.h"
#include "support/SupportGenerator.h"

using fixtures::hollowParam;
using fixtures::makeBox;
using fixtures::modelOf;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using zrmesh::Matrix4;
using zrmesh::Mesh;
using zrmesh::Vector3;
using namespace support;

namespace {

using Shell = std::pair<std::shared_ptr<Mesh>, Matrix4>;

Shell hollow(const ModelInfo& model, const SimpleHollowParam& param, std::vector<int>* progress = nullptr,
             int first = 0, int last = 100)
{
    Shell out{nullptr, Matrix4::zero};
    SupportGenerator gen;
    gen.clearup();
    gen.makeInteriorShell(model, out, param, progress ? fixtures::recordProgress : nullptr, progress, first, last);
    gen.clearup();
    return out;
}

std::set<float> heights(const Mesh& mesh)
{
    std::set<float> z;
    for (const Vector3& v : mesh.m_vertices) z.insert(v.z);
    return z;
}

// Turned about x, then about z, and raised.
Matrix4 tilted(float aboutX, float aboutZ, float raise)
{
    Matrix4 x = Matrix4::identity;
    Matrix4 z = Matrix4::identity;
    x[1][1] = std::cos(aboutX);
    x[1][2] = -std::sin(aboutX);
    x[2][1] = std::sin(aboutX);
    x[2][2] = std::cos(aboutX);
    z[0][0] = std::cos(aboutZ);
    z[0][1] = -std::sin(aboutZ);
    z[1][0] = std::sin(aboutZ);
    z[1][1] = std::cos(aboutZ);
    Matrix4 m = z * x;
    m[2][3] = raise;
    return m;
}

Vector3 faceNormal(const Mesh& mesh, size_t f)
{
    using fixtures::corner;
    return (corner(mesh, f, 1) - corner(mesh, f, 0)).crossProduct(corner(mesh, f, 2) - corner(mesh, f, 0));
}

} // namespace

TEST(HollowShell, CubeGivesAClosedInwardBoxCavity)
{
    std::vector<int> progress;
    Shell out = hollow(modelOf(makeBox(Vector3(0, 0, 0), Vector3(10, 10, 10))), hollowParam(1.0f, 2.0f), &progress, 10,
                       60);
    ASSERT_NE(out.first, nullptr);
    EXPECT_EQ(out.second, Matrix4::identity);
    const Mesh& mesh = *out.first;
    EXPECT_EQ(mesh.m_vertices.size(), 8u);
    EXPECT_EQ(mesh.m_indices.size(), 36u);
    EXPECT_TRUE(fixtures::closedAndOriented(mesh));
    EXPECT_EQ(fixtures::eulerCharacteristic(mesh), 2);
    EXPECT_EQ(heights(mesh), (std::set<float>{2.0f, 8.0f}));
    for (const Vector3& v : mesh.m_vertices) {
        EXPECT_TRUE(v.x == 2.0f || v.x == 8.0f) << v.x;
        EXPECT_TRUE(v.y == 2.0f || v.y == 8.0f) << v.y;
    }
    // Every face looks into the cavity.
    const Vector3 centre(5, 5, 5);
    for (size_t f = 0; f < mesh.m_indices.size() / 3; ++f) {
        const Vector3 mid = (fixtures::corner(mesh, f, 0) + fixtures::corner(mesh, f, 1) + fixtures::corner(mesh, f, 2)) / 3.0f;
        EXPECT_GT(faceNormal(mesh, f).dotProduct(centre - mid), 0.0f) << "face " << f;
    }
    EXPECT_NEAR(fixtures::signedVolume(mesh), -216.0, 1e-3);
    // Normals and box are the editing layer's to compute.
    EXPECT_TRUE(mesh.m_normals.empty());

    ASSERT_FALSE(progress.empty());
    EXPECT_GE(progress.front(), 10);
    EXPECT_LT(progress.back(), 60);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
}

TEST(HollowShell, RaisedModelKeepsItsFloorAboveItsUnderside)
{
    // 3 mm above the platform: the empty layers below clear the first
    // cavities, so floor and ceiling stay 2 mm inside.
    Shell out = hollow(modelOf(makeBox(Vector3(0, 0, 3), Vector3(10, 10, 13))), hollowParam(1.0f, 2.0f));
    ASSERT_NE(out.first, nullptr);
    EXPECT_EQ(heights(*out.first), (std::set<float>{5.0f, 11.0f}));
    EXPECT_TRUE(fixtures::closedAndOriented(*out.first));
    EXPECT_NEAR(fixtures::signedVolume(*out.first), -6.0 * 6.0 * 6.0, 1e-3);
}

TEST(HollowShell, PlateWithABoreGivesARingCavity)
{
    Shell out = hollow(modelOf(fixtures::makePlateWithBore(20.0f, 6.0f, 8.0f)), hollowParam(0.5f, 1.5f));
    ASSERT_NE(out.first, nullptr);
    const Mesh& mesh = *out.first;
    EXPECT_TRUE(fixtures::closedAndOriented(mesh));
    // A torus.
    EXPECT_EQ(fixtures::eulerCharacteristic(mesh), 0);
    // Walls 1.5 mm from both boundaries, 5 mm high: 17 x 17 less the bore
    // grown by 1.5 mm, whose rounded corners the simplification may cut
    // down to chamfers (9 x 9 when square, less four 1.5 mm half squares).
    EXPECT_LE(fixtures::signedVolume(mesh), -(17.0 * 17.0 - 9.0 * 9.0) * 5.0 + 1e-2);
    EXPECT_GE(fixtures::signedVolume(mesh), -(17.0 * 17.0 - (81.0 - 4.5)) * 5.0 - 1e-2);
}

TEST(HollowShell, ModelsWithoutRoomForACavityGiveAMeshWithoutVertices)
{
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        SimpleHollowParam param;
    } cases[] = {
        // 10 layers, 5 wall layers each way.
        {"walls fill the height", makeBox(Vector3(0, 0, 0), Vector3(10, 10, 10)), hollowParam(1.0f, 5.0f)},
        {"fewer layers than walls", makeBox(Vector3(0, 0, 0), Vector3(10, 10, 3)), hollowParam(1.0f, 2.0f)},
        // 3 mm wide: nothing is left of it 2 mm inside.
        {"thin wall", makeBox(Vector3(0, 0, 0), Vector3(3, 30, 20)), hollowParam(0.5f, 2.0f)},
    };
    for (const Case& c : cases) {
        Shell out = hollow(modelOf(c.mesh), c.param);
        ASSERT_NE(out.first, nullptr) << c.name;
        EXPECT_TRUE(out.first->m_vertices.empty()) << c.name;
        EXPECT_TRUE(out.first->m_indices.empty()) << c.name;
        EXPECT_EQ(out.second, Matrix4::identity) << c.name;
    }

    // Nothing to slice at all.
    Shell none = hollow(ModelInfo(), hollowParam(0.2f, 2.5f));
    ASSERT_NE(none.first, nullptr);
    EXPECT_TRUE(none.first->m_vertices.empty());
    EXPECT_TRUE(none.first->m_indices.empty());
}

TEST(HollowShell, RequestsWithoutAStepOrAWallAreRefused)
{
    struct Case {
        SimpleHollowParam param;
        const char* message;
    } cases[] = {
        {hollowParam(0.0f, 2.0f), "hollow precision (0) gives no slice step"},
        {hollowParam(-0.2f, 2.0f), "hollow precision (-0.2) gives no slice step"},
        {hollowParam(0.2f, 0.0f), "hollow shell thickness (0) gives no wall"},
        {hollowParam(0.2f, -2.5f), "hollow shell thickness (-2.5) gives no wall"},
        {hollowParam(std::nanf(""), 2.0f), "hollow precision (nan) gives no slice step"},
        {hollowParam(0.2f, HUGE_VALF), "hollow shell thickness (inf) gives no wall"},
    };
    for (const Case& c : cases) {
        std::vector<int> progress;
        CaptureStdout();
        Shell out = hollow(modelOf(makeBox(Vector3(0, 0, 0), Vector3(10, 10, 10))), c.param, &progress);
        EXPECT_NE(GetCapturedStdout().find(c.message), std::string::npos) << c.message;
        EXPECT_EQ(out.first, nullptr) << c.message;
        EXPECT_EQ(out.second, Matrix4::identity);
        EXPECT_TRUE(progress.empty());
    }
}

TEST(HollowShell, TiltedModelsGiveClosedInwardShells)
{
    // Slanted walls change the cavity from every layer to the next, so each
    // boundary gets a surface with crossing points shared by two walls.
    fixtures::ArchShape arch;
    arch.teeth = 1.2f;
    arch.along = 60;
    arch.around = 30;
    arch.radius = 5.5f;
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        Matrix4 matrix;
        SimpleHollowParam param;
    } cases[] = {
        {"box", makeBox(Vector3(0, 0, 0), Vector3(12, 9, 14)), tilted(0.6f, 0.4f, 14.0f), hollowParam(0.15f, 1.7f)},
        {"plate with a bore", fixtures::makePlateWithBore(20.0f, 7.0f, 9.0f), tilted(1.1f, 2.3f, 15.0f),
         hollowParam(0.3f, 1.2f)},
        {"arch", arch.mesh(), tilted(0.5f, 1.0f, 15.0f), hollowParam(0.25f, 1.5f)},
        // Crossings the tessellator splits again where a vertex of the other
        // layer lies on the crossed edge.
        {"steep plate", fixtures::makePlateWithBore(20.0f, 9.90055847f, 10.0903645f),
         tilted(0.731328726f, 1.72234392f, 15.0f), hollowParam(0.128909454f, 0.922752619f)},
        {"steep box", makeBox(Vector3(0, 0, 0), Vector3(14.8886633f, 15.3142128f, 10.6482668f)),
         tilted(0.785561979f, 5.53778362f, 15.0f), hollowParam(0.0777745396f, 1.18064857f)},
        // Cavity paths the clipping leaves a fraction of a unit apart.
        {"lumpy blob", fixtures::makeNoisyBlob(32, 90, 60, 10.0f), fixtures::translation(0, 0, 11.416f),
         hollowParam(0.2f, 2.5f)},
    };
    for (const Case& c : cases) {
        Shell out = hollow(modelOf(c.mesh, c.matrix), c.param);
        ASSERT_NE(out.first, nullptr) << c.name;
        ASSERT_FALSE(out.first->m_indices.empty()) << c.name;
        EXPECT_TRUE(fixtures::closedAndOriented(*out.first)) << c.name;
        for (double v : fixtures::pieceVolumes(*out.first)) EXPECT_LT(v, 0.0) << c.name;
    }
}
