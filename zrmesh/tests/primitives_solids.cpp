/*
 * Checks the solids built by Simple3DObject against figures worked out separately. A table pairs
 * each solid with a maker, its vertex and triangle counts, its height range and a volume, which
 * for many rows comes from turning the same outline about Z in closed form. One test builds every
 * row and compares counts, bounds, closedness, volume and face normals. The others pin down vertex
 * order and position, the rim of the open half-sphere, and what a frustum does with very few
 * segments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TestMeshes.h"
#include "zrmesh/HalfEdgeMesh.h"
#include "zrmesh/Math.h"
#include "zrmesh/Simple3DObject.h"

using namespace zrmesh;
using zrtest::expectNear;

namespace {

using Profile = std::vector<std::pair<double, double>>; // (radius, z) loop

// Volume of the solid that turning a closed (radius, z) profile about Z
// sweeps with n-gon sections: every section at height z is the regular
// n-gon of circumradius rho(z), rho linear along each profile edge.
double revolvedVolume(const Profile& profile, int n)
{
    // A regular n-gon of circumradius rho has area n / 2 * sin(2 pi / n) * rho squared. The factor
    // before rho squared is the same at every height, so the loop only integrates rho squared
    // along each edge, and level edges add nothing. For radius 1, height 3 and n = 4 the upright
    // edge gives 3 * (1 + 1 + 1) / 3 = 3, and 0.5 * 4 * 1 * 3 = 6.
    double sum = 0.0;
    for (size_t i = 0; i < profile.size(); ++i) {
        const auto [r0, z0] = profile[i];
        const auto [r1, z1] = profile[(i + 1) % profile.size()];
        sum += (z1 - z0) * (r0 * r0 + r0 * r1 + r1 * r1) / 3.0;
    }
    // Edges that run the other way count negative, which takes the hole out of a torus or disk.
    // fabs makes the direction of the whole loop irrelevant.
    return std::fabs(0.5 * n * std::sin(2.0 * M_PI / n) * sum);
}

// Rings of a dome of radius r on z = base, from the ring at the base up to
// the pole (m rings), or hanging down when `down`.
Profile dome(double r, double base, int m, bool down)
{
    Profile p;
    for (int i = 0; i < m; ++i) {
        // Angles are measured from +Z. With m = 4 an upright dome goes 90, 67.5, 45, 22.5 degrees;
        // hanging down it goes 90, 112.5, 135, 157.5, where the cosine is negative and z falls
        // below base.
        const double phi = down ? i * (M_PI / 2) / m + M_PI / 2 : (m - i) * (M_PI / 2) / m;
        p.push_back({r * std::sin(phi), r * std::cos(phi) + base});
    }
    p.push_back({0.0, down ? base - r : base + r});
    return p;
}

// dome lists its points from the rim to the pole; a profile that starts at the top of a domed lid
// needs them the other way round.
Profile reversed(Profile p)
{
    return Profile(p.rbegin(), p.rend());
}

Profile concat(std::initializer_list<Profile> parts)
{
    Profile out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

struct SolidCase {
    std::string name;
    std::function<std::shared_ptr<Mesh>()> make;
    size_t vertices;
    size_t triangles;
    bool closed;
    double volume; // ignored for open solids
    float zMin;
    float zMax;
};

std::vector<SolidCase> solidCases()
{
    // T steps from pole to pole leave T - 1 rings, so 16 steps with 16 points per ring match 15 *
    // 16 + 2 = 242 vertices in the table.
    const auto sphere = [](double R, int T) {
        Profile p = {{0.0, R}};
        for (int i = 0; i + 1 < T; ++i) {
            const double phi = (i + 1) * M_PI / T;
            p.push_back({R * std::sin(phi), R * std::cos(phi)});
        }
        p.push_back({0.0, -R});
        return p;
    };
    const auto torus = [](double R, double r, int T) {
        Profile p;
        for (int i = 0; i < T; ++i) {
            const double a = i * 2.0 * M_PI / T;
            p.push_back({R - r * std::cos(a), r * std::sin(a)});
        }
        return p;
    };
    // Each list holds a cap's centre and rim, ordered so that top followed by bottom walks down
    // the outside. The closing edge lies on the axis, where the radius is 0, and adds no volume.
    const Profile flatTop1 = {{0.0, 5.0}, {1.0, 5.0}};
    const Profile flatBottom2 = {{2.0, 0.0}, {0.0, 0.0}};
    // Capped solids count n vertices per ring and one per centre or pole: the 48-sided cylinder
    // has 2 * 48 + 2 = 98. Domes have n / 2 rings, rounded down, so the 7-sided closed half-sphere
    // has 3 * 7 + 2 = 23. Segment counts that are too small are raised to 4 for the cylinder,
    // sphere and cone, while the frustum takes 3 as it is.
    return {
        {"cube", [] { return Simple3DObject::makeCube(2.0f); }, 8, 12, true, 8.0, 0.0f, 2.0f},
        // Raised to 4 segments: an inscribed square of area 2, 3 high.
        {"cylinder (1, 3, 2)", [] { return Simple3DObject::makeCylinder(1.0f, 3.0f, 2); }, 10, 16, true, 6.0, 0.0f,
         3.0f},
        {"cylinder (2.5, 4, 48)", [] { return Simple3DObject::makeCylinder(2.5f, 4.0f, 48); }, 98, 192, true,
         revolvedVolume({{0, 0}, {2.5, 0}, {2.5, 4}, {0, 4}}, 48), 0.0f, 4.0f},
        {"torus (10, 2, 4, 4)", [] { return Simple3DObject::makeTorus(10.0f, 2.0f, 4, 4); }, 16, 32, true,
         revolvedVolume(torus(10, 2, 4), 4), -2.0f, 2.0f},
        {"torus (10, 2, 12, 24)", [] { return Simple3DObject::makeTorus(10.0f, 2.0f, 12, 24); }, 288, 576, true,
         revolvedVolume(torus(10, 2, 12), 24), -2.0f, 2.0f},
        {"sphere (0.4, 16, 16)", [] { return Simple3DObject::makeSphere(0.4f, 16, 16); }, 242, 480, true,
         revolvedVolume(sphere(0.4, 16), 16), -0.4f, 0.4f},
        {"sphere (3, 3, 2) raised", [] { return Simple3DObject::makeSphere(3.0f, 3, 2); }, 14, 24, true,
         revolvedVolume(sphere(3.0, 4), 4), -3.0f, 3.0f},
        {"open half-sphere (1, 8)", [] { return Simple3DObject::makeSemiSphere(1.0f, 8, false); }, 33, 56, false,
         0.0, 0.0f, 1.0f},
        {"closed half-sphere (1, 8)", [] { return Simple3DObject::makeSemiSphere(1.0f, 8, true); }, 34, 64, true,
         revolvedVolume(concat({{{0.0, 0.0}}, dome(1.0, 0.0, 4, false)}), 8), 0.0f, 1.0f},
        {"closed half-sphere (2, 7)", [] { return Simple3DObject::makeSemiSphere(2.0f, 7, true); }, 23, 42, true,
         revolvedVolume(concat({{{0.0, 0.0}}, dome(2.0, 0.0, 3, false)}), 7), 0.0f, 2.0f},
        {"frustum (1, 2, 5, 8) flat", [] { return Simple3DObject::makeFrustum(1.0f, 2.0f, 5.0f, 8, false, false); }, 18,
         32, true, revolvedVolume(concat({flatTop1, flatBottom2}), 8), 0.0f, 5.0f},
        {"frustum (1, 2, 5, 8) domed top",
         [] { return Simple3DObject::makeFrustum(1.0f, 2.0f, 5.0f, 8, true, false); }, 42, 80, true,
         revolvedVolume(concat({reversed(dome(1.0, 5.0, 4, false)), flatBottom2}), 8), 0.0f, 6.0f},
        {"frustum (1, 2, 5, 8) domed bottom",
         [] { return Simple3DObject::makeFrustum(1.0f, 2.0f, 5.0f, 8, false, true); }, 42, 80, true,
         revolvedVolume(concat({flatTop1, dome(2.0, 0.0, 4, true)}), 8), -2.0f, 5.0f},
        {"frustum (1, 2, 5, 8) domed both", [] { return Simple3DObject::makeFrustum(1.0f, 2.0f, 5.0f, 8, true, true); },
         66, 128, true,
         revolvedVolume(concat({reversed(dome(1.0, 5.0, 4, false)), dome(2.0, 0.0, 4, true)}), 8), -2.0f, 6.0f},
        {"frustum with 3 segments", [] { return Simple3DObject::makeFrustum(1.0f, 1.0f, 1.0f, 3, false, false); }, 8,
         12, true, revolvedVolume({{0, 1}, {1, 1}, {1, 0}, {0, 0}}, 3), 0.0f, 1.0f},
        // Raised to 4 segments: a square pyramid of base 2 and height 2.
        {"cone (1, 2, 3)", [] { return Simple3DObject::makeCone(1.0f, 2.0f, 3); }, 6, 8, true, 4.0 / 3.0, 0.0f, 2.0f},
        {"disk (1, 1.5, 0.1, 96)", [] { return Simple3DObject::makeDisk(1.0f, 1.5f, 0.1f, 96); }, 384, 768, true,
         revolvedVolume({{1.0, -0.05}, {1.5, -0.05}, {1.5, 0.05}, {1.0, 0.05}}, 96), -0.05f, 0.05f},
    };
}

size_t borderHalfEdges(const HalfEdgeMesh& topo)
{
    size_t open = 0;
    for (const auto& he : topo.halfEdges()) {
        open += he.pair == HalfEdgeMesh::none ? 1 : 0;
    }
    return open;
}

} // namespace

TEST(Simple3DObject, CountsClosednessAndVolume)
{
    for (const auto& c : solidCases()) {
        auto mesh = c.make();
        ASSERT_TRUE(mesh) << c.name;
        ASSERT_EQ(mesh->m_vertices.size(), c.vertices) << c.name;
        ASSERT_EQ(mesh->faceCount(), c.triangles) << c.name;
        ASSERT_EQ(mesh->m_indices.size(), 3 * c.triangles) << c.name;
        ASSERT_EQ(mesh->m_normals.size(), c.triangles) << c.name;
        for (uint32_t i : mesh->m_indices) {
            ASSERT_LT(i, mesh->m_vertices.size()) << c.name;
        }
        EXPECT_NEAR(mesh->m_boundingBox.min.z, c.zMin, 1e-5f) << c.name;
        EXPECT_NEAR(mesh->m_boundingBox.max.z, c.zMax, 1e-5f) << c.name;

        HalfEdgeMesh topo(mesh->m_vertices, mesh->m_indices);
        EXPECT_EQ(topo.isClosedAndOriented(), c.closed) << c.name;
        if (c.closed) {
            EXPECT_GT(mesh->calcVolume(), 0.0f) << c.name;
            EXPECT_NEAR(mesh->calcVolume(), c.volume, 1e-5 * c.volume + 1e-6) << c.name;
        }

        // Every stored normal is unit and on the side the corners face.
        for (size_t f = 0; f < mesh->faceCount(); ++f) {
            Vector3 a, b, cc;
            mesh->getTriangle(static_cast<int>(f), a, b, cc);
            const Vector3 raw = Math::calculateFaceNormal(a, b, cc);
            EXPECT_NEAR(mesh->m_normals[f].length(), 1.0f, 1e-5f) << c.name << " face " << f;
            // With both vectors at unit length the dot product is the cosine of the angle between
            // them, and 0.9999 allows less than one degree. A flipped normal would give about -1.
            EXPECT_GT(mesh->m_normals[f].dotProduct(raw.normalisedCopy()), 0.9999f) << c.name << " face " << f;
        }
    }
}

TEST(Simple3DObject, OpenHalfSphereEndsOnTheEquator)
{
    auto dome = Simple3DObject::makeSemiSphere(1.0f, 8, false);
    HalfEdgeMesh topo(dome->m_vertices, dome->m_indices);
    EXPECT_EQ(borderHalfEdges(topo), 8u);
    // Rings are stored from the equator up: vertices 0 to 7 are the equator, four rings of 8 end
    // at 31, and the pole is 32.
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(dome->m_vertices[k].z, 0.0f, 1e-6f);
        EXPECT_NEAR(Vector3(dome->m_vertices[k].x, dome->m_vertices[k].y, 0).length(), 1.0f, 1e-6f);
    }
    expectNear(dome->m_vertices[32], Vector3(0, 0, 1));
    // Closed, the base centre follows the pole.
    expectNear(Simple3DObject::makeSemiSphere(1.0f, 8, true)->m_vertices[33], Vector3(0, 0, 0));
}

TEST(Simple3DObject, PlacementOfVertices)
{
    auto cube = Simple3DObject::makeCube(2.0f);
    EXPECT_EQ(cube->m_boundingBox.min, Vector3(-1, -1, 0));
    EXPECT_EQ(cube->m_boundingBox.max, Vector3(1, 1, 2));
    EXPECT_EQ(std::vector<uint32_t>(cube->m_indices.begin(), cube->m_indices.begin() + 3),
              (std::vector<uint32_t>{0, 1, 2}));
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cube->m_vertices[i].y, -1.0f);
    }
    EXPECT_EQ(cube->m_normals[0], Vector3(0, -1, 0));

    auto cylinder = Simple3DObject::makeCylinder(1.0f, 3.0f, 2);
    expectNear(cylinder->m_vertices[1], Vector3(1, 0, 0));
    // Each end takes five vertices, four ring points and a centre, so the top ring starts five
    // after the bottom one.
    expectNear(cylinder->m_vertices[6], Vector3(1, 0, 3));
    // Rings turn counter-clockwise seen from +Z.
    expectNear(cylinder->m_vertices[2], Vector3(0, 1, 0));
    EXPECT_EQ(cylinder->m_normals[0], Vector3::negativeUnitZ);
    EXPECT_EQ(cylinder->m_normals[4], Vector3::unitZ);

    expectNear(Simple3DObject::makeSphere(0.4f, 16, 16)->m_vertices[0], Vector3(0, 0, 0.4f));
    expectNear(Simple3DObject::makeTorus(10.0f, 2.0f, 4, 4)->m_vertices[0], Vector3(8, 0, 0));

    auto frustum = Simple3DObject::makeFrustum(1.0f, 2.0f, 5.0f, 8, false, false);
    for (int k = 0; k < 8; ++k) {
        const Vector3& top = frustum->m_vertices[k];
        // The top ring takes 0 to 7 and one more vertex follows it, so the bottom ring starts at
        // 9.
        const Vector3& bottom = frustum->m_vertices[9 + k];
        EXPECT_NEAR(Vector3(top.x, top.y, 0).length(), 1.0f, 1e-6f);
        EXPECT_EQ(top.z, 5.0f);
        EXPECT_NEAR(Vector3(bottom.x, bottom.y, 0).length(), 2.0f, 1e-6f);
        EXPECT_EQ(bottom.z, 0.0f);
    }

    auto disk = Simple3DObject::makeDisk(1.0f, 1.5f, 0.1f, 96);
    EXPECT_NEAR(disk->m_boundingBox.max.x, 1.5f, 1e-6f);
    expectNear(disk->m_vertices[0], Vector3(1, 0, -0.05f));
    expectNear(disk->m_vertices[96], Vector3(1.5f, 0, -0.05f));
}

// Segment counts the frustum's users never pass still build a mesh whose
// indices stay inside it.
TEST(Simple3DObject, FrustumWithTooFewSegments)
{
    for (int n : {-3, 0, 1, 2}) {
        // The two low bits stand for the two dome switches, so 0 to 3 covers every combination; 2
        // is a domed bottom only.
        for (int flags = 0; flags < 4; ++flags) {
            auto mesh = Simple3DObject::makeFrustum(1.0f, 2.0f, 3.0f, n, flags & 1, flags & 2);
            ASSERT_TRUE(mesh);
            EXPECT_EQ(mesh->m_normals.size(), mesh->faceCount());
            for (uint32_t i : mesh->m_indices) {
                EXPECT_LT(i, mesh->m_vertices.size()) << "n = " << n << ", flags " << flags;
            }
            // Below one segment there are no faces at all. For 1 and 2 the number of faces is left
            // open, and only the index range and the normal count are checked.
            if (n < 1) {
                EXPECT_EQ(mesh->faceCount(), 0u);
            }
        }
    }
}
