// Hollowing dental-like arches: the shell is closed and faces into the
// cavity, keeps the wall thickness inside the model, and encloses the
// cavity's volume.
#include <gtest/gtest.h>

#include <cmath>

#include "HollowFixtures.h"
#include "SliceFixtures.h"
#include "support/SupportGenerator.h"

using fixtures::ArchShape;
using zrmesh::Matrix4;
using zrmesh::Mesh;
using zrmesh::Vector3;
using namespace support;

namespace {

struct ArchCase {
    const char* name;
    ArchShape shape;
    float precision;
    float thickness;
    Matrix4 matrix;
};

Matrix4 turnedAndRaised(float degrees, float raise)
{
    const float a = degrees * 3.14159265f / 180.0f;
    Matrix4 m = fixtures::translation(3.0f, -2.0f, raise);
    m[0][0] = std::cos(a);
    m[0][1] = -std::sin(a);
    m[1][0] = std::sin(a);
    m[1][1] = std::cos(a);
    return m;
}

ArchShape arch(float teeth)
{
    ArchShape s;
    s.teeth = teeth;
    s.along = 120;
    s.around = 40;
    return s;
}

// The model in platform coordinates.
std::shared_ptr<Mesh> placed(const ArchCase& c)
{
    auto mesh = std::make_shared<Mesh>(*c.shape.mesh());
    for (Vector3& v : mesh->m_vertices) {
        const float (&m)[4][4] = c.matrix.m;
        v = Vector3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
                    m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
                    m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]);
    }
    return mesh;
}

std::shared_ptr<Mesh> hollowArch(const ArchCase& c)
{
    std::pair<std::shared_ptr<Mesh>, Matrix4> out;
    SupportGenerator gen;
    gen.clearup();
    gen.makeInteriorShell(fixtures::modelOf(c.shape.mesh(), c.matrix), out, fixtures::hollowParam(c.precision, c.thickness),
                          nullptr, nullptr, 0, 100);
    gen.clearup();
    EXPECT_EQ(out.second, Matrix4::identity);
    return out.first;
}

// Area of the round section of radius r eroded by a square of half side t:
// the cavity section when every layer is shrunk by t and cut by the layers
// within t above and below.
double squareErodedDisc(double r, double t)
{
    const double top = std::sqrt(r * r - t * t);
    const int steps = 20000;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double u = t + (top - t) * (i + 0.5) / steps;
        sum += std::max(0.0, std::sqrt(r * r - u * u) - t) * (top - t) / steps;
    }
    return 4.0 * sum;
}

const ArchCase kCases[] = {
    {"smooth arch at the defaults", arch(0.0f), 0.2f, 2.5f, Matrix4::identity},
    {"arch with teeth", arch(1.5f), 0.2f, 2.0f, Matrix4::identity},
    {"turned and raised arch", arch(1.0f), 0.25f, 1.5f, turnedAndRaised(30.0f, 1.3f)},
};

} // namespace

TEST(HollowArch, ShellIsClosedAndFacesIntoTheCavity)
{
    for (const ArchCase& c : kCases) {
        std::shared_ptr<Mesh> shell = hollowArch(c);
        ASSERT_NE(shell, nullptr) << c.name;
        ASSERT_FALSE(shell->m_indices.empty()) << c.name;
        EXPECT_TRUE(fixtures::closedAndOriented(*shell)) << c.name;
        // Each closed piece encloses its cavity with its faces turned inwards.
        for (double v : fixtures::pieceVolumes(*shell)) EXPECT_LT(v, 0.0) << c.name;
    }
}

TEST(HollowArch, ShellKeepsTheWallThicknessInsideTheModel)
{
    for (const ArchCase& c : kCases) {
        std::shared_ptr<Mesh> shell = hollowArch(c);
        ASSERT_NE(shell, nullptr) << c.name;
        const std::shared_ptr<Mesh> model = placed(c);
        const size_t faces = shell->m_indices.size() / 3;
        ASSERT_GT(faces, 0u) << c.name;
        std::vector<Vector3> samples;
        for (size_t f = 0; f < faces; f += std::max<size_t>(1, faces / 120))
            samples.push_back((fixtures::corner(*shell, f, 0) + fixtures::corner(*shell, f, 1) +
                               fixtures::corner(*shell, f, 2)) / 3.0f);
        for (size_t v = 0; v < shell->m_vertices.size(); v += std::max<size_t>(1, shell->m_vertices.size() / 120))
            samples.push_back(shell->m_vertices[v]);
        double thinnest = 1e9;
        double thinnestRoof = 1e9;
        for (const Vector3& p : samples) {
            EXPECT_GT(fixtures::windingNumber(*model, p), 0.5) << c.name << " outside at " << p.x << " " << p.y << " " << p.z;
            const auto d = fixtures::surfaceDistance(*model, p);
            (d.second ? thinnestRoof : thinnest) = std::min(d.second ? thinnestRoof : thinnest, d.first);
        }
        // The roof is cut by one layer less than the floor.
        EXPECT_GE(thinnest, c.thickness - c.precision) << c.name;
        EXPECT_GE(thinnestRoof, c.thickness - 2.0f * c.precision) << c.name;
    }
}

TEST(HollowArch, ModelLessShellHasTheExpectedVolume)
{
    const ArchCase& c = kCases[0];
    std::shared_ptr<Mesh> shell = hollowArch(c);
    ASSERT_NE(shell, nullptr);
    const double model = fixtures::signedVolume(*placed(c));
    const double cavity = squareErodedDisc(c.shape.radius, c.thickness) * (ArchShape::length() - 2.0 * c.thickness);
    const double walls = model + fixtures::signedVolume(*shell);
    // Within one layer step over the cavity's surface.
    EXPECT_NEAR(walls, model - cavity, fixtures::surfaceArea(*shell) * c.precision);
}
