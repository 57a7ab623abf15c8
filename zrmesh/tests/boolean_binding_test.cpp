// Loading and unloading the kit, and the binding's answers without it.

#include <gtest/gtest.h>

#include <string>

#include "boolean_meshes.h"
#include "zrmesh/MeshBoolean.h"

using zrmesh::Mesh;
using zrmesh::MeshBoolean;
using zrmesh::Vector3;
using namespace zrtest;

namespace {

// Each test starts and ends with the kit unloaded.
class BooleanBindingTest : public ::testing::Test {
protected:
    void SetUp() override { MeshBoolean::uninit(); }
    void TearDown() override { MeshBoolean::uninit(); }
};

void expectEverythingFails()
{
    MeshBoolean boolean;
    EXPECT_FALSE(boolean.addMesh(placed(makeCube(10.0f)), zrmesh::BooleanChannelModel));
    EXPECT_FALSE(boolean.addMesh(placed(makeCube(10.0f, Vector3(5, 5, 5))), zrmesh::BooleanChannelTool));
    EXPECT_FALSE(boolean.doBoolean(zrmesh::BooleanUnion));
    auto mesh = std::make_shared<Mesh>();
    EXPECT_FALSE(boolean.getMesh(mesh));
    EXPECT_TRUE(mesh->m_vertices.empty());
    boolean.reset();
}

} // namespace

TEST_F(BooleanBindingTest, KitThatCannotBeLoadedLeavesEveryOperationFailing)
{
    const std::string kit = SV_KIT_PATH;
    const std::string folder = kit.substr(0, kit.rfind('/') + 1);
    const std::string bad[] = {
        folder + "no_such_kit.so",   // missing
        SV_KIT_WITHOUT_DONE_PATH,    // lacks iv3dDone
        "rovivozoriv.so",            // a bare name: the search path would pick it
        "./rovivozoriv.so",          // relative to the working folder
        std::string(SV_KIT_PATH) + std::string(1, '\0') + "x", // cut short by a NUL
        "",
    };
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(MeshBoolean::init(path));
        EXPECT_FALSE(MeshBoolean::isValid());
        expectEverythingFails();
    }
    // A good path afterwards loads it.
    EXPECT_TRUE(MeshBoolean::init(SV_KIT_PATH));
    EXPECT_TRUE(MeshBoolean::isValid());
}

TEST_F(BooleanBindingTest, SecondInitKeepsTheLoadedKit)
{
    ASSERT_TRUE(MeshBoolean::init(SV_KIT_PATH));
    MeshBoolean before;
    // Already loaded: the path is not even looked at.
    EXPECT_TRUE(MeshBoolean::init("/no/such/kit.so"));
    EXPECT_TRUE(MeshBoolean::isValid());
    // A processor made before the second init still works.
    EXPECT_TRUE(before.addMesh(placed(makeCube(10.0f)), zrmesh::BooleanChannelModel));
    EXPECT_TRUE(before.addMesh(placed(makeCube(10.0f, Vector3(5, 5, 5))), zrmesh::BooleanChannelTool));
    EXPECT_TRUE(before.doBoolean(zrmesh::BooleanUnion));
}

TEST_F(BooleanBindingTest, UnloadingTwiceIsHarmless)
{
    ASSERT_TRUE(MeshBoolean::init(SV_KIT_PATH));
    MeshBoolean::uninit();
    EXPECT_FALSE(MeshBoolean::isValid());
    MeshBoolean::uninit();
    EXPECT_FALSE(MeshBoolean::isValid());
    expectEverythingFails();
    EXPECT_TRUE(MeshBoolean::init(SV_KIT_PATH));
}

// An object left over from before an unload must not call into the
// library that is gone, even once the kit is loaded again.
TEST_F(BooleanBindingTest, ObjectOutlivingItsKitFailsQuietly)
{
    ASSERT_TRUE(MeshBoolean::init(SV_KIT_PATH));
    auto stale = std::make_unique<MeshBoolean>();
    ASSERT_TRUE(stale->addMesh(placed(makeCube(10.0f)), zrmesh::BooleanChannelModel));
    MeshBoolean::uninit();
    EXPECT_FALSE(stale->doBoolean(zrmesh::BooleanUnion));
    ASSERT_TRUE(MeshBoolean::init(SV_KIT_PATH));
    EXPECT_FALSE(stale->addMesh(placed(makeCube(10.0f)), zrmesh::BooleanChannelTool));
    EXPECT_FALSE(stale->getMesh(std::make_shared<Mesh>()));
    stale.reset();
}

TEST_F(BooleanBindingTest, ResultFillsTheMeshWithNormalsAndBox)
{
    ASSERT_TRUE(MeshBoolean::init(SV_KIT_PATH));
    MeshBoolean boolean;
    ASSERT_TRUE(boolean.addMesh(placed(makeCube(10.0f)), zrmesh::BooleanChannelModel));
    ASSERT_TRUE(boolean.addMesh(placed(makeCube(10.0f), translation(5, 5, 5)), zrmesh::BooleanChannelTool));
    ASSERT_TRUE(boolean.doBoolean(zrmesh::BooleanUnion));
    auto mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(boolean.getMesh(mesh));
    ASSERT_EQ(mesh->m_normals.size(), mesh->faceCount());
    for (const Vector3& n : mesh->m_normals) {
        EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
    }
    expectNear(mesh->m_boundingBox.min, Vector3(0, 0, 0));
    expectNear(mesh->m_boundingBox.max, Vector3(15, 15, 15));
    EXPECT_NEAR(mesh->calcVolume(), 1875.0f, 1e-3f);

    // Read into a mesh that already holds a cube, the result comes after it
    // with its own vertices.
    auto joined = makeCube(1.0f, Vector3(-5, -5, -5));
    const size_t cubeVertices = joined->m_vertices.size();
    ASSERT_TRUE(boolean.getMesh(joined));
    EXPECT_EQ(joined->m_vertices.size(), cubeVertices + mesh->m_vertices.size());
    EXPECT_NEAR(joined->calcVolume(), 1876.0f, 1e-3f);
    EXPECT_TRUE(isClosedAndOriented(*joined));
}
