/*
 * Pins what each plain record holds straight after construction, before other code fills it in.
 * The tests build a request, a stored support, a structure, a mesh piece, a model list and a path,
 * and compare their fields with literal values. Enumerator numbers and sizes are pinned with them,
 * so a reordered or resized enumeration shows up here. Nothing is shared between the tests, and
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include "SupportPath.h"
#include "support/ModelInfo.h"
#include "support/SimpleHollowParam.h"
#include "support/SupportData.h"
#include "support/SupportParam.h"
#include "support/SupportStructure.h"

using namespace support;

TEST(Records, SupportParamDefaults)
{
    SupportParam p;
    EXPECT_EQ(p.type, 0);
    EXPECT_FLOAT_EQ(p.overhangAngle, 45.0f);
    EXPECT_FLOAT_EQ(p.space, 3.6f);
    EXPECT_FLOAT_EQ(p.layerHeight, 0.2f);
    EXPECT_TRUE(p.exteriorSupport);
    EXPECT_FALSE(p.linkPosts);
    EXPECT_FALSE(p.bottomSupport);
    EXPECT_TRUE(p.yConnection);
    EXPECT_FLOAT_EQ(p.bottomThickness, 0.1f);
    EXPECT_FLOAT_EQ(p.raiseHeight, 0.0f);
    EXPECT_FLOAT_EQ(p.combineRatio, 1.5f);
    EXPECT_FLOAT_EQ(p.raftHeight, 0.2f);

    const SupportStructureParam& s = p.structureParam;
    EXPECT_EQ(s.tipType, 2);
    EXPECT_FLOAT_EQ(s.postSize, 2.0f);
    EXPECT_FLOAT_EQ(s.tipSize, 0.6f);
    EXPECT_FLOAT_EQ(s.tipAngle, 20.0f);
    EXPECT_FLOAT_EQ(s.tipBallSize, 0.8f);
    EXPECT_FLOAT_EQ(s.baseSize, 3.6f);
    EXPECT_FLOAT_EQ(s.baseHeight, 0.4f);

    // 32-bit enumerations: stored support files carry them as int32.
    static_assert(sizeof(SupportType) == 4, "");
    static_assert(sizeof(SupportStructureType) == 4, "");
    static_assert(sizeof(SupportMeshType) == 4, "");
    // Files store these as plain numbers, so inserting an enumerator in the middle would still
    // compile but would change what existing files mean.
    EXPECT_EQ(SUPPORT_TYPE_PILLAR, 2);
    EXPECT_EQ(STRUCTURE_POST, 0);
    EXPECT_EQ(STRUCTURE_LINK, 1);
    EXPECT_EQ(MESH_TOP_TIP, 0);
    EXPECT_EQ(MESH_BOTTOM_TIP, 3);
    EXPECT_EQ(MESH_HALF_SPHERE, 7);
    EXPECT_EQ(MESH_CUBOID, 8);
}

TEST(Records, StoredSupportAndStructureDefaults)
{
    SupportData d;
    EXPECT_FALSE(d.invalid);
    EXPECT_FALSE(d.hasTop);
    EXPECT_FALSE(d.hasBottom);
    EXPECT_FALSE(d.bottomOnModel);
    EXPECT_TRUE(d.points.empty());

    SupportStructure s;
    EXPECT_EQ(s.type, STRUCTURE_POST);
    EXPECT_TRUE(s.meshes.empty());
    EXPECT_TRUE(s.connections.empty());
    EXPECT_TRUE(s.existingConnections.empty());

    MeshTypeInfo m;
    EXPECT_EQ(m.mesh, nullptr);
    EXPECT_EQ(m.matrix, zrmesh::Matrix4::identity);

    // No defaults are checked for this record, only that both values survive a copy.
    SimpleHollowParam h;
    h.precision = 0.05f;
    h.shellThickness = 2.0f;
    SimpleHollowParam copy = h;
    EXPECT_FLOAT_EQ(copy.precision, 0.05f);
    EXPECT_FLOAT_EQ(copy.shellThickness, 2.0f);
}

TEST(Records, ModelInfoStartsEmptyWithZeroBox)
{
    ModelInfo info;
    EXPECT_TRUE(info.meshes.empty());
    EXPECT_TRUE(info.slcModels.empty());
    EXPECT_TRUE(info.empty());
    // The box is zero rather than inverted, so it looks like a point at the origin; emptiness has
    // to be asked through empty().
    EXPECT_EQ(info.aabb.min, zrmesh::Vector3(0, 0, 0));
    EXPECT_EQ(info.aabb.max, zrmesh::Vector3(0, 0, 0));

    // Releases the shared meshes it holds.
    auto mesh = std::make_shared<zrmesh::Mesh>();
    {
        ModelInfo held;
        held.meshes.push_back({mesh, zrmesh::Matrix4::identity, zrmesh::AABB()});
        held.slcModels.push_back({});
        // Meshes and contour models count together: one of each gives 2.
        EXPECT_EQ(held.modelCount(), 2u);
        // One owner is the local pointer, the other the entry in held; the temporary used for
        // push_back is already gone.
        EXPECT_EQ(mesh.use_count(), 2);
    }
    EXPECT_EQ(mesh.use_count(), 1);
}

TEST(Records, SupportPathDefaults)
{
    SupportPath p;
    EXPECT_TRUE(p.points.empty());
    EXPECT_EQ(p.normal, zrmesh::Vector3(0, 0, 0));
    // A path starts with a top, unlike SupportData, whose hasTop starts false.
    EXPECT_TRUE(p.hasTop);
    EXPECT_FALSE(p.hasBottom);
    EXPECT_FALSE(p.bottomOnModel);
    // -1 means not yet assigned to a model; generatePathNormal asserts that the id is at least 0.
    EXPECT_EQ(p.id, -1);
}
