/*
 * Breaks closed shapes with holes, flipped faces and slivers, and checks that a repair brings them
 * back closed, oriented, in one shell and near their old volume. cases() pairs a builder for the
 * whole shape with a function that damages it, and the test runs the pairs in turn. Each repaired
 * mesh is then repaired again and also put through a forced pass, and its surface must stay the
 * same both times. The helpers turn positions on the shapes into face and vertex numbers, so that
 * the damage lands on chosen spots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HoleFixtures.h"
#include "zrmesh/Simple3DObject.h"

using zrmesh::Mesh;
using zrmesh::Simple3DObject;

namespace {

// A sphere's faces: the north fan, then per band of rings 2 * segments.
size_t sphereFace(int segments, int band, int j, int half)
{
    // For 32 segments, band 3, j 10 and half 0 this is 32 + 192 + 20 = 244.
    return static_cast<size_t>(segments + band * 2 * segments + 2 * j + half);
}

// The 1 skips the vertex ahead of the first ring: ring 7, j 4 of 32 segments is vertex 229.
uint32_t sphereVertex(int segments, int ring, int j) { return static_cast<uint32_t>(1 + ring * segments + j); }

// Faces of square (i, j) of a side of makeGridBox(n).
std::vector<size_t> gridSquare(int n, int side, int i, int j)
{
    // A side holds 2 * n * n faces, a square two in a row: for n = 4, side 1, square (1, 1) the
    // first is 2 * (16 + 4 + 1) = 42.
    size_t first = static_cast<size_t>(2 * (side * n * n + i * n + j));
    return {first, first + 1};
}

// The triangles by their corner positions, each starting at its smallest
// corner (winding kept), sorted: equal lists are equal surfaces, however
// faces and vertices are numbered.
std::vector<std::array<float, 9>> surfaceOf(const Mesh& mesh)
{
    std::vector<std::array<float, 9>> out;
    for (size_t f = 0; f < mesh.faceCount(); ++f) {
        std::array<std::array<float, 3>, 3> p;
        for (size_t k = 0; k < 3; ++k) {
            const zrmesh::Vector3& v = mesh.m_vertices[mesh.m_indices[3 * f + k]];
            p[k] = {v.x, v.y, v.z};
        }
        // A rotation keeps the cyclic order of the corners, so a flipped triangle still compares
        // as different; sorting the corners would hide the flip.
        std::rotate(p.begin(), std::min_element(p.begin(), p.end()), p.end());
        out.push_back({p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// One shape and its damage. make returns the shape whole, so that the test can take its volume
// before damage is applied to a copy.
struct Case {
    std::string what;
    std::function<std::shared_ptr<Mesh>()> make;
    // Slivers and flips keep face numbers; holes are punched last.
    std::function<void(Mesh&)> damage;
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    out.push_back({"sphere: hole, flipped face, sliver", [] { return Simple3DObject::makeSphere(10.0f, 32, 16); },
                   [](Mesh& m) {
                       zrtest::flipTriangle(m, sphereFace(32, 3, 10, 0));
                       zrtest::addSliver(m, sphereFace(32, 10, 20, 1), 0, 0.37f);
                       zrtest::punchHole(m, sphereVertex(32, 7, 4), 2.5f);
                   }});
    out.push_back({"fine sphere: two holes, two slivers, two flips",
                   [] { return Simple3DObject::makeSphere(20.0f, 48, 24); },
                   [](Mesh& m) {
                       zrtest::addSliver(m, sphereFace(48, 4, 7, 0), 1, 0.5f);
                       zrtest::addSliver(m, sphereFace(48, 15, 30, 1), 2, 0.21f);
                       zrtest::flipTriangle(m, sphereFace(48, 8, 40, 1));
                       zrtest::flipTriangle(m, sphereFace(48, 18, 2, 0));
                       zrtest::punchHole(m, sphereVertex(48, 11, 0), 6.0f);
                       zrtest::punchHole(m, sphereVertex(48, 5, 24), 2.0f);
                   }});
    out.push_back({"cylinder: no top, a hole across the bottom rim, a sliver",
                   [] { return Simple3DObject::makeCylinder(5.0f, 10.0f, 24); },
                   [](Mesh& m) {
                       zrtest::addSliver(m, 60, 0, 0.4f);
                       std::vector<size_t> top;
                       for (size_t f = 24; f < 48; ++f) {
                           top.push_back(f);
                       }
                       zrtest::removeTriangles(m, top);
                       zrtest::punchHole(m, 1 + 9, 0.5f);
                   }});
    out.push_back({"cube: two holes touching at a corner", [] { return Simple3DObject::makeCube(10.0f); },
                   [](Mesh& m) { zrtest::removeTriangles(m, {0, 8, 9}); }});
    out.push_back({"box of squares: flat hole, flipped face, sliver", [] { return zrtest::makeGridBox(4, 10.0f); },
                   [](Mesh& m) {
                       zrtest::flipTriangle(m, 10);
                       zrtest::addSliver(m, gridSquare(4, 4, 2, 1)[0], 0, 0.6f);
                       std::vector<size_t> hole;
                       // The middle four of the side's sixteen squares, eight faces from 42 to 45
                       // and 50 to 53. The squares around them stay, so the hole's rim lies within
                       // one flat side.
                       for (int i = 1; i <= 2; ++i) {
                           for (int j = 1; j <= 2; ++j) {
                               for (size_t f : gridSquare(4, 1, i, j)) {
                                   hole.push_back(f);
                               }
                           }
                       }
                       zrtest::removeTriangles(m, hole);
                   }});
    return out;
}

} // namespace

TEST(AutoRepairProperties, BrokenMeshesComeBackClosedOrientedAndWhole)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        auto intact = c.make();
        const float volume = intact->calcVolume();
        auto mesh = std::make_shared<Mesh>(*intact);
        c.damage(*mesh);

        zrtest::RepairRun run = zrtest::repairLikeTheModelManager(mesh);
        ASSERT_TRUE(run.written);
        // The damage must be noticed at all; otherwise the checks below would say nothing about
        // the repair.
        EXPECT_NE(run.first.errLevel, 0);
        EXPECT_FALSE(run.faultsRemain);
        EXPECT_EQ(run.passes, 1);
        EXPECT_TRUE(zrtest::isClosedAndOriented(*mesh));
        EXPECT_EQ(mesh->m_shellsNum, 1u);
        // A patch spans a hole without knowing the curve that was there, so one percent is
        // allowed: 10 of the 1000 units of the cube with side 10.
        EXPECT_NEAR(mesh->calcVolume(), volume, 0.01f * volume);

        // A second repair finds nothing and changes nothing.
        auto again = std::make_shared<Mesh>(*mesh);
        zrtest::RepairRun second = zrtest::repairLikeTheModelManager(again);
        EXPECT_EQ(second.first.errLevel, 0);
        EXPECT_EQ(second.passes, 0);
        EXPECT_EQ(again->m_vertices.size(), mesh->m_vertices.size());
        // Compared exactly, bit of rounding included: a healthy mesh must not have its coordinates
        // moved. Faces and vertices may be numbered anew.
        EXPECT_TRUE(surfaceOf(*again) == surfaceOf(*mesh));
        // And an extra pass over the healthy mesh keeps it as it is.
        auto forced = std::make_shared<Mesh>(*mesh);
        // repairLikeTheModelManager made no pass on the healthy mesh, so the steps are called
        // directly here: load, check, repair whatever the check said, then the final write.
        zrrepair::RepairModel model;
        zrtest::quietly([&] {
            model.setMeshPtr(forced, true);
            zrmesh::meshCheck_t r;
            model.checkModel(r, 0, nullptr, nullptr);
            model.repairAuto(zrmesh::HOLEFIX_MINAREA, 0.0025f, 1, nullptr, nullptr);
            return model.updateRepairMeshData();
        });
        EXPECT_TRUE(surfaceOf(*forced) == surfaceOf(*mesh));
    }
}
