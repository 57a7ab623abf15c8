/*
 * Runs the move, rotate and scale commands on a group of two boxes, reading the group's bounding
 * box after start and the models' matrices after cancel. The commands work on the models the
 * fixture shares with them, so box() measures their effect afresh at each call. Several tests
 * start a second time after a cancel, which only gives the expected numbers if the cancel restored
 * the models completely.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "TestMeshes.h"
#include "graph/MeshModel.h"
#include "graph/MoveCommand.h"
#include "graph/PublicFunc.h"
#include "graph/RotateCommand.h"
#include "graph/ScaleCommand.h"

using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

void expectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << r << "," << c;
        }
    }
}

// Together the boxes span -30 to 30 in x, -10 to 10 in y and 0 to 20 in z, so the group's centre
// is (0, 0, 10). The expected values below derive from these numbers.
struct TwoBoxes : testing::Test {
    std::shared_ptr<graph::MeshModel> a =
        std::make_shared<graph::MeshModel>(testmesh::box(Vector3(-30, -10, 0), Vector3(-10, 10, 20)));
    std::shared_ptr<graph::MeshModel> b =
        std::make_shared<graph::MeshModel>(testmesh::box(Vector3(10, -10, 0), Vector3(30, 10, 10)));
    graph::ModelPtrs models{a, b};
    zrmesh::AABB box() const { return graph::PublicFunc::getModelAABB(models, true); }
};

} // namespace

TEST_F(TwoBoxes, MoveOffsetCanChangeBetweenCancelAndStart)
{
    const Matrix4 before = a->transformedMatrix();
    graph::MoveCommand move(models, Vector3(1, 2, 3));
    move.start();
    EXPECT_NEAR(box().min.x, -29.0f, 1e-5f);
    move.cancel();
    move.offset = Vector3(-5, 0, 0);
    move.start();
    // -30 - 5 = -35. A leftover of the first move would give -34.
    EXPECT_NEAR(box().min.x, -35.0f, 1e-5f);
    EXPECT_NEAR(box().min.z, 0.0f, 1e-5f);
    move.cancel();
    expectNear(a->transformedMatrix(), before);
}

TEST_F(TwoBoxes, RotateTurnsAboutTheGroupCentreAndCanLayTheGroupDown)
{
    const Vector3 centre = box().getCenter();
    graph::RotateCommand turn(models, Vector3(0, 0, 1), float(M_PI / 2), false);
    EXPECT_NEAR(turn.pivot().x, centre.x, 1e-5f);
    turn.start();
    EXPECT_NEAR(box().getCenter().x, centre.x, 1e-4f);
    // A quarter turn about z swaps the extents: the 60 along x becomes the 60 along y.
    EXPECT_NEAR(box().getSize().y, 60.0f, 1e-4f) << "the row now runs along y";
    turn.cancel();
    expectNear(a->transformedMatrix(), Matrix4::identity);

    // Turned about X by 45 degrees, the group dips below the platform unless laid down.
    graph::RotateCommand tilt(models, Vector3(1, 0, 0), float(M_PI / 4), true);
    tilt.start();
    // About a centre at height 10, the tall box's lowest edge would reach 10 - 14.14 = -4.14, so
    // laying down has to raise the group by that much.
    EXPECT_NEAR(box().min.z, 0.0f, 1e-4f);
    tilt.cancel();
    expectNear(a->transformedMatrix(), Matrix4::identity);
    expectNear(b->transformedMatrix(), Matrix4::identity);
}

TEST_F(TwoBoxes, ScaleKeepsTheGroupStandingAndUndoes)
{
    const Vector3 centre = box().getCenter();
    graph::ScaleCommand scale(models, Vector3(2, 2, 2));
    // With the pivot on the platform, doubling maps 0 to 20 onto 0 to 40. Scaling about the centre
    // height of 10 would give -10 to 30 instead.
    EXPECT_NEAR(scale.pivot().z, 0.0f, 1e-6f);
    scale.start();
    EXPECT_NEAR(box().min.z, 0.0f, 1e-4f);
    EXPECT_NEAR(box().max.z, 40.0f, 1e-4f);
    EXPECT_NEAR(box().getCenter().x, centre.x, 1e-4f);
    scale.cancel();
    // An extreme shrink, after which cancel must still come back to the identity, within a
    // tolerance ten times the default.
    scale.factors = Vector3(0.001f, 0.001f, 0.001f);
    scale.start();
    scale.cancel();
    expectNear(a->transformedMatrix(), Matrix4::identity, 1e-4f);
    expectNear(b->transformedMatrix(), Matrix4::identity, 1e-4f);
}
