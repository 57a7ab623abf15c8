// The arc stage: open pieces of a rim are extended round the bore, checked
// as a circle and a cylinder, and give an axis with the bore's wall.
#include <gtest/gtest.h>

#include "TestMeshes.h"
#include "holes_fixtures.h"
#include "zrmesh/MeshHole.h"

using zrmesh::MeshHole;
using zrmesh::Vector3;
using zrtest::Part;
using zrtest::PlateMesh;
using Loop = MeshHole::VertexLoop;

namespace {

PlateMesh blindBorePlate(float pegHeight = 0.0f)
{
    zrtest::BoreSpec b;
    b.cellX = b.cellY = 4;
    b.depth = 3.0f;
    b.pegHeight = pegHeight;
    return PlateMesh(9, 10.0f, 5.0f, {b});
}

// The detector with its feature loops found, and the rim loop at the top.
struct RimStage {
    explicit RimStage(const zrmesh::Mesh& mesh) : prepared(mesh, true)
    {
        prepared.hole.findLinks();
        for (const Loop& loop : prepared.hole.loops) {
            if (mesh.m_vertices[static_cast<size_t>(loop[0])].z == 5.0f) {
                rim = loop;
            }
        }
        EXPECT_EQ(rim.size(), 32u);
    }
    // Runs the arc stage on the given arcs alone.
    void run(std::vector<Loop> arcs)
    {
        prepared.hole.arcs = std::move(arcs);
        testing::internal::CaptureStdout();
        prepared.hole.processLinks();
        output = testing::internal::GetCapturedStdout();
    }
    zrtest::PreparedHole prepared;
    Loop rim;
    std::string output;
};

TEST(HolesArcs, OpenPieceOfARimIsFollowedRoundTheBore)
{
    PlateMesh plate = blindBorePlate();
    struct Case {
        size_t vertices; // 11.25 degrees per segment
        bool accepted;
    };
    for (const Case& c : {Case{20, true}, Case{5, true}, Case{4, false}}) {
        SCOPED_TRACE(c.vertices);
        RimStage stage(*plate.mesh);
        stage.run({Loop(stage.rim.begin(), stage.rim.begin() + static_cast<std::ptrdiff_t>(c.vertices))});
        MeshHole& hole = stage.prepared.hole;
        if (!c.accepted) {
            EXPECT_TRUE(hole.linkAxes.empty());
            EXPECT_NE(stage.output.find("]: count = 0\n"), std::string::npos);
            continue;
        }
        ASSERT_EQ(hole.linkAxes.size(), 1u);
        const MeshHole::Axis& axis = hole.linkAxes[0];
        EXPECT_NEAR(std::fabs(axis.dir.z), 1.0f, 1e-5f);
        EXPECT_NEAR(axis.center.x, 45.0f, 1e-3f);
        EXPECT_NEAR(axis.center.y, 45.0f, 1e-3f);
        EXPECT_NEAR(axis.radius, 2.0f, 1e-3f);
        // The rim's faces beside the axis are the whole top: its weight.
        EXPECT_GT(axis.area, 1000.0f);
        EXPECT_EQ(hole.linkHoleFaces, plate.faces(Part::Wall));
        EXPECT_NE(stage.output.find("]: count = 1\n"), std::string::npos);
    }
}

TEST(HolesArcs, PieceWhoseWallIsFoundAlreadyIsLeftAlone)
{
    PlateMesh plate = blindBorePlate();
    RimStage stage(*plate.mesh);
    Loop piece(stage.rim.begin(), stage.rim.begin() + 12);
    stage.run({piece, piece});
    EXPECT_EQ(stage.prepared.hole.linkAxes.size(), 1u);
    EXPECT_NE(stage.output.find("]: count = 1\n"), std::string::npos);
}

TEST(HolesArcs, PegRimLooksAwayFromItsAxis)
{
    PlateMesh plate = blindBorePlate(4.0f);
    zrtest::PreparedHole p(*plate.mesh, true);
    p.hole.findLinks();
    ASSERT_EQ(p.hole.arcs.size(), 2u);
    testing::internal::CaptureStdout();
    p.hole.processLinks();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(p.hole.linkAxes.empty());
    EXPECT_TRUE(p.hole.linkHoleFaces.empty());
    // Nothing gets as far as the cylinder fit.
    EXPECT_EQ(out.find("dir_dot"), std::string::npos);
}

TEST(HolesArcs, NextFeatureVertexRoundAVertex)
{
    PlateMesh plate = blindBorePlate();
    RimStage stage(*plate.mesh);
    const MeshHole& hole = stage.prepared.hole;
    const Loop& rim = stage.rim;
    // From one rim vertex to the next, the turn round the next one reaches
    // the rim's next vertex; a rim vertex has two feature lines.
    for (size_t k = 0; k + 2 < rim.size(); ++k) {
        int32_t out[2] = {-1, -1};
        int32_t n = 2;
        hole.findNextV(rim[k], rim[k + 1], out, n);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(out[0], rim[k + 2]);
    }
    int32_t face = hole.edgeFaceMap.at(rim[0], rim[1]);
    int32_t third = hole.getThirdV(face, rim[0], rim[1]);
    const uint32_t* corners = &plate.mesh->m_indices[static_cast<size_t>(face) * 3];
    EXPECT_TRUE(third == static_cast<int32_t>(corners[0]) || third == static_cast<int32_t>(corners[1]) ||
                third == static_cast<int32_t>(corners[2]));
    EXPECT_NE(third, rim[0]);
    EXPECT_NE(third, rim[1]);
}

} // namespace
