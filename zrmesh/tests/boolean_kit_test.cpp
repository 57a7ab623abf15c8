// The boolean kit through its binding: what each mode gives, and what it
// refuses.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "boolean_meshes.h"
#include "zrmesh/MeshBoolean.h"

using zrmesh::BooleanMode;
using zrmesh::Mesh;
using zrmesh::Vector3;
using namespace zrtest;

namespace {

class BooleanKitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(zrmesh::MeshBoolean::init(SV_KIT_PATH)); }
};

// Faces lying in the plane axis = value.
int facesOnPlane(const Mesh& mesh, int axis, float value)
{
    int count = 0;
    for (size_t f = 0; f < mesh.m_indices.size(); f += 3) {
        bool on = true;
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = mesh.m_vertices[mesh.m_indices[f + k]];
            float c = axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
            on = on && c == value;
        }
        count += on ? 1 : 0;
    }
    return count;
}

struct ModeCase {
    const char* name;
    BooleanMode mode;
    float volume;
};

} // namespace

TEST_F(BooleanKitTest, OverlappingCubesGiveTheExpectedSolids)
{
    const ModeCase cases[] = {
        {"union", zrmesh::BooleanUnion, 1875.0f},
        {"difference", zrmesh::BooleanDifference, 875.0f},
        {"intersection", zrmesh::BooleanIntersection, 125.0f},
    };
    auto a = placed(makeCube(10.0f));
    auto b = placed(makeCube(10.0f, Vector3(5, 5, 5)));
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = runBoolean(a, b, c.mode);
        ASSERT_TRUE(result);
        EXPECT_NEAR(result->calcVolume(), c.volume, 1e-3f);
        EXPECT_TRUE(isClosedAndOriented(*result));
        EXPECT_EQ(result->m_normals.size(), result->faceCount());
    }
}

TEST_F(BooleanKitTest, TrimLeavesTheModelSurfaceOutsideTheToolOpen)
{
    auto result = runBoolean(placed(makeCube(10.0f)), placed(makeCube(10.0f, Vector3(5, 5, 5))),
                             zrmesh::BooleanTrim);
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->calcMeshArea(), 525.0f, 1e-3f);
    EXPECT_FALSE(isClosedAndOriented(*result));
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(facesOnPlane(*result, axis, 5.0f), 0) << "axis " << axis;
    }
    // Nothing of the tool: every point stays on the model's box.
    for (const Vector3& p : result->m_vertices) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.y >= 0 && p.y <= 10 && p.z >= 0 && p.z <= 10);
    }
}

TEST_F(BooleanKitTest, SameOperandsServeSeveralModes)
{
    zrmesh::MeshBoolean boolean;
    ASSERT_TRUE(boolean.addMesh(placed(makeCube(10.0f)), zrmesh::BooleanChannelModel));
    ASSERT_TRUE(boolean.addMesh(placed(makeCube(10.0f, Vector3(5, 5, 5))), zrmesh::BooleanChannelTool));
    ASSERT_TRUE(boolean.doBoolean(zrmesh::BooleanIntersection));
    auto first = std::make_shared<Mesh>();
    ASSERT_TRUE(boolean.getMesh(first));
    ASSERT_TRUE(boolean.doBoolean(zrmesh::BooleanDifference));
    auto second = std::make_shared<Mesh>();
    ASSERT_TRUE(boolean.getMesh(second));
    EXPECT_NEAR(first->calcVolume(), 125.0f, 1e-3f);
    EXPECT_NEAR(second->calcVolume(), 875.0f, 1e-3f);
    // A refused mode leaves no result behind.
    EXPECT_FALSE(boolean.doBoolean(static_cast<BooleanMode>(4)));
    EXPECT_FALSE(boolean.getMesh(std::make_shared<Mesh>()));
    // After a reset the operands are gone.
    boolean.reset();
    EXPECT_FALSE(boolean.doBoolean(zrmesh::BooleanUnion));
}

TEST_F(BooleanKitTest, DisjointOperands)
{
    auto a = placed(makeCube(10.0f));
    auto b = placed(makeCube(10.0f, Vector3(20, 0, 0)));
    EXPECT_FALSE(runBoolean(a, b, zrmesh::BooleanIntersection));
    EXPECT_FALSE(runBoolean(a, b, zrmesh::BooleanTrim));
    auto joined = runBoolean(a, b, zrmesh::BooleanUnion);
    ASSERT_TRUE(joined);
    EXPECT_NEAR(joined->calcVolume(), 2000.0f, 1e-3f);
    EXPECT_TRUE(isClosedAndOriented(*joined));
    auto rest = runBoolean(a, b, zrmesh::BooleanDifference);
    ASSERT_TRUE(rest);
    EXPECT_TRUE(rest->isSame(*a.first));
}

TEST_F(BooleanKitTest, NestedOperands)
{
    auto big = placed(makeCube(10.0f));
    auto small = placed(makeCube(2.0f, Vector3(4, 4, 4)));
    struct Case {
        const char* name;
        const zrmesh::PlacedMesh& model;
        const zrmesh::PlacedMesh& tool;
        BooleanMode mode;
        float measure; // volume, area for the trim; 0: refused
    } cases[] = {
        {"cavity", big, small, zrmesh::BooleanDifference, 992.0f},
        {"inner part", big, small, zrmesh::BooleanIntersection, 8.0f},
        {"swallowed", big, small, zrmesh::BooleanUnion, 1000.0f},
        {"nothing left", small, big, zrmesh::BooleanDifference, 0.0f},
        {"all cut away", small, big, zrmesh::BooleanTrim, 0.0f},
        {"untouched surface", big, small, zrmesh::BooleanTrim, 600.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = runBoolean(c.model, c.tool, c.mode);
        if (c.measure == 0.0f) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        if (c.mode == zrmesh::BooleanTrim) {
            EXPECT_NEAR(result->calcMeshArea(), c.measure, 1e-3f);
        } else {
            EXPECT_NEAR(result->calcVolume(), c.measure, 1e-3f);
            EXPECT_TRUE(isClosedAndOriented(*result));
        }
    }
}

TEST_F(BooleanKitTest, CoplanarFaces)
{
    struct Case {
        const char* name;
        Vector3 offset;
        float unionVolume, intersectionVolume, differenceVolume; // 0: refused
    } cases[] = {
        {"side by side", Vector3(10, 0, 0), 2000.0f, 0.0f, 1000.0f},
        {"half over", Vector3(5, 0, 0), 1500.0f, 500.0f, 500.0f},
        {"same place", Vector3(0, 0, 0), 1000.0f, 1000.0f, 0.0f},
        {"step", Vector3(5, 5, 0), 1750.0f, 250.0f, 750.0f},
    };
    auto a = placed(makeCube(10.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = placed(makeCube(10.0f, c.offset));
        // One processor for the three, so a refused mode sits between two
        // that succeed.
        auto results = runModes(a, b, {zrmesh::BooleanUnion, zrmesh::BooleanIntersection, zrmesh::BooleanDifference});
        const float volumes[] = {c.unionVolume, c.intersectionVolume, c.differenceVolume};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            if (volumes[k] == 0.0f) {
                EXPECT_FALSE(results[k]);
                continue;
            }
            ASSERT_TRUE(results[k]);
            EXPECT_NEAR(results[k]->calcVolume(), volumes[k], 1e-3f);
            EXPECT_TRUE(isClosedAndOriented(*results[k]));
        }
    }
}

TEST_F(BooleanKitTest, VolumesAddUpForCurvedShapes)
{
    auto sphere = placed(makeSphere(6.0f, 40, 20, Vector3(0, 0, 0)));
    const double sphereVolume = volumeOf(*sphere.first);
    std::vector<std::pair<std::string, zrmesh::PlacedMesh>> tools;
    const Vector3 offsets[] = {Vector3(3, 0, 0), Vector3(2.5f, 1.5f, -4), Vector3(-1, -1, -1), Vector3(0, 0, 5.5f)};
    for (const Vector3& o : offsets) {
        // A cube turned about two axes, so no face is parallel to the sphere's.
        zrmesh::Matrix4 turn(0.8f, -0.6f, 0.0f, o.x, 0.36f, 0.48f, -0.8f, o.y, 0.48f, 0.64f, 0.6f, o.z, 0, 0, 0, 1);
        tools.emplace_back(testing::PrintToString(std::vector<float>{o.x, o.y, o.z}),
                           placed(makeCube(5.0f, Vector3(-2.5f, -2.5f, -2.5f)), turn));
    }
    // A drain hole from below into the ball, and one right through it.
    tools.emplace_back("blind drain hole", placed(makeCylinder(1.0f, -7.0f, -2.0f, 24, 1.5f, 0.5f)));
    tools.emplace_back("through hole", placed(makeCylinder(1.0f, -7.0f, 7.0f, 24, -0.3f, 0.2f)));
    // Square to the axes: where the ball's edges cross the cube's walls the
    // rounded crossings can land a hair outside the cube.
    for (float z : {4.8f, 4.9f}) {
        tools.emplace_back("axis-aligned cube at z " + testing::PrintToString(z),
                           placed(makeCube(2.0f, Vector3(-2.041f, -1.0f, z))));
    }
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.first);
        const double toolVolume = volumeOf(*tool.second.first, tool.second.second);
        auto r = runModes(sphere, tool.second,
                          {zrmesh::BooleanUnion, zrmesh::BooleanIntersection, zrmesh::BooleanDifference});
        auto u = r[0], i = r[1], d = r[2];
        ASSERT_TRUE(u && i && d);
        for (const auto& m : {u, i, d}) {
            EXPECT_TRUE(isClosedAndOriented(*m));
        }
        EXPECT_NEAR(volumeOf(*u) + volumeOf(*i), sphereVolume + toolVolume, 1e-3);
        EXPECT_NEAR(volumeOf(*d), sphereVolume - volumeOf(*i), 1e-3);
        EXPECT_GT(volumeOf(*i), 1.0);
    }
}

// A tool touching a corner of a large model: the faces away from it come
// through as they were.
TEST_F(BooleanKitTest, FacesAwayFromTheToolAreCarriedOver)
{
    auto grid = makeGridCube(20, 10.0f, Vector3(0, 0, 0));
    auto model = placed(grid);
    auto tool = placed(makeCube(2.0f, Vector3(4, 4, 9)));
    auto result = runBoolean(model, tool, zrmesh::BooleanDifference);
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->calcVolume(), 996.0f, 1e-3f);
    EXPECT_TRUE(isClosedAndOriented(*result));
    // The bottom was never near the tool: the same 800 faces, in order.
    std::vector<Vector3> before, after;
    auto bottom = [](const Mesh& m, std::vector<Vector3>& out) {
        for (size_t f = 0; f < m.m_indices.size(); f += 3) {
            if (m.m_vertices[m.m_indices[f]].z == 0 && m.m_vertices[m.m_indices[f + 1]].z == 0 &&
                m.m_vertices[m.m_indices[f + 2]].z == 0) {
                for (int k = 0; k < 3; ++k) {
                    out.push_back(m.m_vertices[m.m_indices[f + k]]);
                }
            }
        }
    };
    bottom(*grid, before);
    bottom(*result, after);
    ASSERT_EQ(before.size(), 800u * 3);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(after[i], before[i]) << i;
    }
    auto joined = runBoolean(model, tool, zrmesh::BooleanUnion);
    ASSERT_TRUE(joined);
    EXPECT_NEAR(joined->calcVolume(), 1004.0f, 1e-3f);
    EXPECT_TRUE(isClosedAndOriented(*joined));
}

TEST_F(BooleanKitTest, HollowModelWithAnInnerWall)
{
    // Outer wall outward, inner wall inward: a model hollowed to a 2 mm shell.
    auto hollow = makeCube(10.0f);
    hollow->mergeMesh(*makeCube(6.0f, Vector3(2, 2, 2), true));
    // 2 x 2 x 4 from below the floor into the hollow.
    zrmesh::Matrix4 stretch(1, 0, 0, 4, 0, 1, 0, 4, 0, 0, 2, -1, 0, 0, 0, 1);
    auto drill = placed(makeCube(2.0f), stretch);
    auto drilled = runBoolean(placed(hollow), drill, zrmesh::BooleanDifference);
    ASSERT_TRUE(drilled);
    EXPECT_NEAR(drilled->calcVolume(), 784.0f - 8.0f, 1e-3f);
    EXPECT_TRUE(isClosedAndOriented(*drilled));
    // The same inner wall facing outward bounds no volume.
    auto wrong = makeCube(10.0f);
    wrong->mergeMesh(*makeCube(6.0f, Vector3(2, 2, 2)));
    EXPECT_FALSE(runBoolean(placed(wrong), drill, zrmesh::BooleanDifference));
}

TEST_F(BooleanKitTest, RefusesOperandsThatBoundNoVolume)
{
    auto tool = placed(makeCube(10.0f, Vector3(5, 5, 5)));
    auto open = makeCube(10.0f);
    open->m_indices.resize(open->m_indices.size() - 3);
    auto inverted = makeCube(10.0f, Vector3(), true);
    // Two cubes in one mesh crossing each other where the tool is.
    auto crossing = makeCube(10.0f);
    crossing->mergeMesh(*makeCube(4.0f, Vector3(8, 8, 8)));
    auto flipped = makeCube(10.0f);
    std::swap(flipped->m_indices[1], flipped->m_indices[2]);
    auto badIndex = makeCube(10.0f);
    badIndex->m_indices[4] = 99;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    zrmesh::Matrix4 broken(nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const std::pair<const char*, zrmesh::PlacedMesh> models[] = {
        {"open", placed(open)},
        {"inside out", placed(inverted)},
        {"self-intersecting", placed(crossing)},
        {"one face flipped", placed(flipped)},
        {"index out of range", placed(badIndex)},
        {"not a number", placed(makeCube(10.0f), broken)},
        {"empty", placed(std::make_shared<Mesh>())},
    };
    for (const auto& m : models) {
        SCOPED_TRACE(m.first);
        for (BooleanMode mode : {zrmesh::BooleanUnion, zrmesh::BooleanDifference, zrmesh::BooleanIntersection,
                                 zrmesh::BooleanTrim}) {
            EXPECT_FALSE(runBoolean(m.second, tool, mode));
            EXPECT_FALSE(runBoolean(tool, m.second, mode));
        }
    }
}

namespace {

// A 10 mm cube whose top (z = 10) is made of the faces given over the corners
// (0, 0), (10, 0), (10, 10), (0, 10), numbered 0 to 3, and the further top
// points, numbered on from 4; the walls stand on the top's border edges.
std::shared_ptr<Mesh> cubeWithTop(const std::vector<std::pair<float, float>>& more,
                                  const std::vector<std::array<uint32_t, 3>>& top)
{
    auto mesh = std::make_shared<Mesh>("cube");
    for (const auto& p : std::vector<std::pair<float, float>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}) {
        mesh->m_vertices.emplace_back(p.first, p.second, 10.0f);
    }
    for (const auto& p : more) {
        mesh->m_vertices.emplace_back(p.first, p.second, 10.0f);
    }
    const auto low = static_cast<uint32_t>(mesh->m_vertices.size());
    for (int i = 0; i < 4; ++i) {
        const Vector3 c = mesh->m_vertices[i];
        mesh->m_vertices.emplace_back(c.x, c.y, 0.0f);
    }
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (const auto& f : top) {
        mesh->m_indices.insert(mesh->m_indices.end(), {f[0], f[1], f[2]});
        for (int k = 0; k < 3; ++k) {
            edges.emplace(f[k], f[(k + 1) % 3]);
        }
    }
    for (const auto& e : edges) {
        if (e.first < 4 && e.second < 4 && e.first != e.second && edges.count({e.second, e.first}) == 0) {
            const uint32_t u = e.first, v = e.second;
            mesh->m_indices.insert(mesh->m_indices.end(), {low + u, low + v, v, low + u, v, u});
        }
    }
    mesh->m_indices.insert(mesh->m_indices.end(), {low, low + 3, low + 2, low, low + 2, low + 1});
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace

// Scans carry faces without area; where a drain hole cuts through them the
// result is the same as on a cube without them.
TEST_F(BooleanKitTest, ZeroAreaFacesWhereADrainHoleCuts)
{
    const auto clean = cubeWithTop({}, {{0, 1, 2}, {0, 2, 3}});
    // (2, 5), (5, 5), (8, 5) on a line across the top.
    const std::vector<std::pair<float, float>> line = {{2, 5}, {5, 5}, {8, 5}};
    const std::vector<std::array<uint32_t, 3>> lineTop = {{4, 6, 2}, {4, 2, 3}, {3, 0, 4}, {6, 1, 2},
                                                          {0, 5, 4}, {0, 1, 5}, {5, 1, 6}, {6, 4, 5}};
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> model;
        float x, y; // where the hole goes in from above
    } cases[] = {
        {"sliver across the top", cubeWithTop(line, lineTop), 5.0f, 5.0f},
        {"sliver away from the hole", cubeWithTop(line, lineTop), 2.0f, 8.5f},
        // (5, 0) on the front edge: the sliver lies along the edge, against
        // the front wall.
        {"sliver along an edge", cubeWithTop({{5, 0}, {5, 5}}, {{0, 4, 5}, {4, 1, 5}, {1, 2, 5}, {2, 3, 5}, {3, 0, 5}, {0, 1, 4}}),
         5.0f, 0.6f},
        // Two vertices at (5, 5).
        {"two corners at one place",
         cubeWithTop({{5, 5}, {5, 5}}, {{0, 1, 4}, {1, 2, 4}, {2, 3, 5}, {3, 0, 5}, {0, 4, 5}, {2, 5, 4}}), 5.0f, 5.0f},
        {"faces naming a vertex twice", nullptr, 5.0f, 5.0f},
    };
    cases[4].model = std::make_shared<Mesh>(*clean);
    cases[4].model->m_indices.insert(cases[4].model->m_indices.end(), {0, 0, 2, 2, 3, 2, 1, 1, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hole = placed(makeCylinder(1.0f, 7.0f, 12.0f, 24, c.x, c.y));
        auto expected = runBoolean(placed(clean), hole, zrmesh::BooleanDifference);
        ASSERT_TRUE(expected);
        auto drilled = runBoolean(placed(c.model), hole, zrmesh::BooleanDifference);
        ASSERT_TRUE(drilled);
        EXPECT_TRUE(isClosedAndOriented(*drilled));
        EXPECT_NEAR(volumeOf(*drilled), volumeOf(*expected), 1e-3);
        EXPECT_LT(volumeOf(*drilled), 1000.0 - 3.0);
        auto joined = runBoolean(placed(c.model), hole, zrmesh::BooleanUnion);
        ASSERT_TRUE(joined);
        EXPECT_TRUE(isClosedAndOriented(*joined));
        EXPECT_NEAR(volumeOf(*joined), 1000.0 + volumeOf(*hole.first) - (1000.0 - volumeOf(*expected)), 1e-3);
    }
}

// Where a point of one surface lies a hair off the other (a drain hole's rim
// vertex 4e-16 mm outside the wall it cuts, a ball's vertices about the
// corner of a cube), several crossings round to one place. The two surfaces
// are still joined point for point: every mode closes, and the volumes add
// up.
TEST_F(BooleanKitTest, CrossingsThatRoundToOnePlaceStillClose)
{
    const std::pair<const char*, std::pair<zrmesh::PlacedMesh, zrmesh::PlacedMesh>> cases[] = {
        {"drain hole against the wall",
         {placed(cubeWithTop({}, {{0, 1, 2}, {0, 2, 3}})), placed(makeCylinder(1.0f, 7.0f, 12.0f, 24, 5.0f, 0.5f))}},
        {"ball about a corner",
         {placed(makeGridCube(60, 10.0f, Vector3(0, 0, 0))), placed(makeSphere(6.0f, 40, 20, Vector3(0, 0, 0)))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const auto& model = c.second.first;
        const auto& tool = c.second.second;
        auto r = runModes(model, tool, {zrmesh::BooleanUnion, zrmesh::BooleanIntersection, zrmesh::BooleanDifference});
        ASSERT_TRUE(r[0] && r[1] && r[2]);
        for (const auto& m : r) {
            EXPECT_TRUE(isClosedAndOriented(*m));
        }
        EXPECT_NEAR(volumeOf(*r[0]) + volumeOf(*r[1]), volumeOf(*model.first) + volumeOf(*tool.first), 1e-3);
        EXPECT_NEAR(volumeOf(*r[2]), volumeOf(*model.first) - volumeOf(*r[1]), 1e-3);
    }
}

// A model mirrored by its matrix reaches the kit outward, as a writer would
// store it.
TEST_F(BooleanKitTest, MirroredModelKeepsItsOutside)
{
    zrmesh::Matrix4 mirror(-1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    auto a = placed(makeCube(10.0f), mirror);
    auto b = placed(makeCube(10.0f, Vector3(5, 5, 5)));
    auto d = runBoolean(a, b, zrmesh::BooleanDifference);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->calcVolume(), 875.0f, 1e-3f);
    EXPECT_TRUE(isClosedAndOriented(*d));
    auto u = runBoolean(b, a, zrmesh::BooleanUnion);
    ASSERT_TRUE(u);
    EXPECT_NEAR(u->calcVolume(), 1875.0f, 1e-3f);
}

TEST_F(BooleanKitTest, ExportsExactlyItsTwoFunctions)
{
    std::string command = std::string("nm -D --defined-only '") + SV_KIT_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        char address[128], type[8], name[256];
        if (sscanf(line, "%127s %7s %255s", address, type, name) == 3) {
            names.insert(name);
        }
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"ivCreateBoolean", "iv3dDone"}));
}
