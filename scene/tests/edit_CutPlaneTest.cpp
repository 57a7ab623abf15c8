// The cut plane's presets and distance, and the cut of models by it.
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CutMeshes.h"
#include "EditFixtures.h"
#include "EditManagerImpl.h"

using namespace edittest;
using graph::ModelPtr;
using graph::ModelPtrs;

namespace {

// Cuts box models with an axis preset or with a plane placed through a point, and compares the
// plane's readings, the halves, the return codes and the progress with fixed numbers. SetUp
// empties the scene and starts a capture of standard output, which TearDown ends. In between, a
// test adds boxes, sets the plane on edit and calls cutModel, which fills one list with the halves
// and another with the models they replace. The scene still holds the whole model after a cut,
// since swapping the models is a separate step.
class CutPlaneOps : public testing::Test {
protected:
    void SetUp() override
    {
        resetScene();
        // Google Test allows one capture of standard output at a time, so a test that reads it
        // midway has to start another one before it ends, or TearDown has nothing to read.
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // While a plane is set, the scene holds the address of the one in edit, so it is taken out
        // before the fixture destroys edit.
        edit.removeCutPlane();
        resetScene();
        // The commands talk on standard output; failures are shown with it.
        const std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) {
            std::cout << out;
        }
    }

    std::shared_ptr<graph::MeshModel> addBox(const Vector3& lo, const Vector3& hi, const std::string& name = "part")
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        scene()->addModel(model);
        scene()->setModelFileInfo(model, name, -1);
        return model;
    }
    // The plane through a point, with a unit normal.
    void placePlane(const Vector3& normal, const Vector3& point)
    {
        // normalise() works in place, so it runs on a copy: (1, 0, 1) becomes about (0.707, 0,
        // 0.707).
        Vector3 n = normal;
        n.normalise();
        edit.addCutPlane(zrmesh::Plane(n, point));
    }
    // Reads the move from the translation column alone, as the half's initial matrix less the
    // whole's full matrix. A half left in place gives (0, 0, 0); a turn or a change of scale would
    // not show here.
    static Vector3 shift(const ModelPtr& half, const ModelPtr& whole)
    {
        const Matrix4 a = half->initMatrix();
        const Matrix4 b = whole->fullTransformedMatrix();
        return Vector3(a[0][3] - b[0][3], a[1][3] - b[1][3], a[2][3] - b[2][3]);
    }

    graph::EditManagerImpl edit;
};

TEST_F(CutPlaneOps, PresetsPassThroughThePickedModelsAndTheDistanceReadsBack)
{
    float a = 0, b = 0, c = 0, distance = 0;
    // Removing succeeds although this test has set no plane yet; reading, moving and dragging a
    // plane are then refused.
    ASSERT_TRUE(edit.removeCutPlane());
    EXPECT_FALSE(edit.getCutPlaneInfo(a, b, c, distance));
    EXPECT_FALSE(edit.setCutPlaneDistance(7));
    EXPECT_FALSE(edit.beginDragCutPlane(10, 10));
    EXPECT_FALSE(edit.dragCutPlane(20, 20));

    // Two models whose joint box is centred at (10, 20, 5).
    picks()->setPickMode(graph::PICK_ADD);
    // The boxes are centred at (4, 16, 5) and (16, 24, 4). The mean of those centres has z = 4.5,
    // so the expected 5 holds only for the centre of the joint box, which spans z from 0 to 10.
    picks()->addModel(addBox(Vector3(0, 10, 0), Vector3(8, 22, 10)));
    picks()->addModel(addBox(Vector3(12, 18, 2), Vector3(20, 30, 6)));
    const struct {
        graph::CutPlaneType type;
        Vector3 normal;
        float distance;
    } presets[] = {
        {graph::CPT_AXIS_X, {1, 0, 0}, 10}, {graph::CPT_AXIS_Y, {0, 1, 0}, 20}, {graph::CPT_AXIS_Z, {0, 0, 1}, 5}};
    for (const auto& p : presets) {
        SCOPED_TRACE(p.type);
        // No plane is removed between the presets, so each call has to replace the plane before
        // it.
        ASSERT_TRUE(edit.addCutPlane(p.type));
        EXPECT_EQ(edit.cutPlaneType(), p.type);
        ASSERT_TRUE(edit.getCutPlaneInfo(a, b, c, distance));
        EXPECT_EQ(Vector3(a, b, c), p.normal);
        EXPECT_FLOAT_EQ(distance, p.distance);
        EXPECT_EQ(scene()->cutPlane(), &edit.cutPlane()) << "drawn by the scene";
    }
    // The last preset was z at 5, so this slides that plane to 7 and leaves its normal alone.
    ASSERT_TRUE(edit.setCutPlaneDistance(7));
    ASSERT_TRUE(edit.getCutPlaneInfo(a, b, c, distance));
    EXPECT_EQ(Vector3(a, b, c), Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(distance, 7);

    // A refused type must leave the plane in use untouched, which is why the type still reads as z
    // afterwards.
    EXPECT_FALSE(edit.addCutPlane(graph::CutPlaneType(9))) << "not a preset";
    EXPECT_EQ(edit.cutPlaneType(), graph::CPT_AXIS_Z);
    EXPECT_TRUE(edit.endDragCutPlane());

    ASSERT_TRUE(edit.removeCutPlane());
    EXPECT_EQ(scene()->cutPlane(), nullptr);
    EXPECT_FALSE(edit.getCutPlaneInfo(a, b, c, distance));
}

TEST_F(CutPlaneOps, ALineIsIgnoredOutsideModelEditing)
{
    edit.removeCutPlane();
    // The mode has to change before the line is given: in support mode the call returns 0, shows
    // no plane and hands none to the scene.
    scene()->setRenderMode(graph::RENDER_MODE_SUPPORT, true);
    EXPECT_EQ(edit.addCutPlane(10, 10, 200, 300), 0);
    EXPECT_FALSE(edit.cutPlane().isVisible());
    EXPECT_EQ(scene()->cutPlane(), nullptr);
}

// A model 100 mm across (36 x 48 x 80): the halves move apart by a tenth of
// that in the horizontal plane, along the normal's x + z and y + z.
TEST_F(CutPlaneOps, HalvesMoveApartByATenthOfTheModelsSize)
{
    // The diagonal is sqrt(1296 + 2304 + 6400) = 100, so a tenth is 10. For (0.6, 0, 0.8) the move
    // is 10 * (0.6 + 0.8) = 14 in x and 10 * (0 + 0.8) = 8 in y.
    const struct {
        Vector3 normal;
        Vector3 apart;
    } cases[] = {
        {{1, 0, 0}, {10, 0, 0}}, {{0, 1, 0}, {0, 10, 0}}, {{0.6f, 0, 0.8f}, {14, 8, 0}}, {{0, 0, 1}, {10, 10, 0}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.normal.x << " " << k.normal.y << " " << k.normal.z);
        resetScene();
        const auto whole = addBox(Vector3(0, 0, 0), Vector3(36, 48, 80));
        whole->setExtruder(graph::EXTRUDER_SECOND);
        // The box now spans 5..41, -3..45 and 2..82, so the point (18, 21, 42) lies inside it for
        // all four normals. The offset also makes shift() measure against a matrix that is not the
        // identity.
        whole->translate(Vector3(5, -3, 2));
        placePlane(k.normal, Vector3(18, 21, 42));
        ModelPtrs halves, replaced;
        ASSERT_EQ(edit.cutModel(halves, replaced, {whole}, false, nullptr, nullptr), 0);
        ASSERT_EQ(halves.size(), 2u);
        EXPECT_EQ(replaced, ModelPtrs{whole});
        EXPECT_EQ(scene()->getModel(), ModelPtrs{whole}) << "the cut records nothing";
        const Vector3 up = shift(halves[0], whole);
        const Vector3 down = shift(halves[1], whole);
        for (int i = 0; i < 3; ++i) {
            // Each half moves by the full amount in opposite directions, so the x case opens a gap
            // of 20 and not 10.
            EXPECT_NEAR(up[i], k.apart[i], 1e-3f);
            EXPECT_NEAR(down[i], -k.apart[i], 1e-3f);
        }
        // Non-negative half first, each named on from the cut model, with
        // its material slot and its volume.
        EXPECT_GT(halves[0]->aabb().getCenter().dotProduct(k.normal),
                  halves[1]->aabb().getCenter().dotProduct(k.normal));
        EXPECT_EQ(halves[0]->name(), "part(1)");
        EXPECT_EQ(halves[1]->name(), "part(2)");
        float total = 0;
        for (const ModelPtr& h : halves) {
            EXPECT_EQ(h->extruder(), graph::EXTRUDER_SECOND);
            EXPECT_FALSE(h->isDirty());
            total += h->volume();
        }
        EXPECT_NEAR(total, 36.0f * 48.0f * 80.0f, 1.0f);
    }
}

TEST_F(CutPlaneOps, KeptPositionsAndTheHorizontalPreset)
{
    const auto whole = addBox(Vector3(-5, -5, 0), Vector3(5, 5, 20));
    whole->translate(Vector3(3, 4, 0));
    picks()->addModel(whole);
    ModelPtrs halves, replaced;

    placePlane(Vector3(1, 0, 0), Vector3(3, 0, 0));
    // With the keep flag set the halves take over the whole's matrix unchanged, without the spread
    // checked in the test above.
    ASSERT_EQ(edit.cutModel(halves, replaced, {whole}, true, nullptr, nullptr), 0);
    ASSERT_EQ(halves.size(), 2u);
    for (const ModelPtr& h : halves) {
        EXPECT_LE(maxDifference(h->initMatrix(), whole->fullTransformedMatrix()), 1e-6f);
    }

    // The horizontal preset keeps the top only, standing on the platform.
    ASSERT_TRUE(edit.addCutPlane(graph::CPT_AXIS_Z));
    // The box is picked and spans z from 0 to 20, so the preset lies at 10. The top is 10..20 when
    // kept in place and 0..10 when set down. The lists are reused, so each cut must replace their
    // contents.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        ASSERT_EQ(edit.cutModel(halves, replaced, {whole}, keep, nullptr, nullptr), 0);
        ASSERT_EQ(halves.size(), 1u);
        EXPECT_NEAR(halves[0]->aabb().min.z, keep ? 10.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(halves[0]->aabb().max.z, keep ? 20.0f : 10.0f, 1e-4f);
        // The x centre stays at 3 in both rounds. A plane with the same normal set through
        // placePlane gives two halves spread by 10 in x and y, so the preset itself decides here,
        // not the normal.
        EXPECT_NEAR(halves[0]->aabb().getCenter().x, 3.0f, 1e-4f);
    }
}

TEST_F(CutPlaneOps, APlaneMissingEveryModelCutsNothing)
{
    const auto whole = addBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    placePlane(Vector3(1, 0, 0), Vector3(50, 0, 0));
    // Both lists start with an entry, so finding them empty shows that a cut without hits clears
    // them.
    ModelPtrs halves{whole}, replaced{whole};
    ASSERT_EQ(edit.cutModel(halves, replaced, {whole}, false, nullptr, nullptr), 0);
    EXPECT_TRUE(halves.empty());
    EXPECT_TRUE(replaced.empty());
    EXPECT_FALSE(edit.replaceModel(halves, replaced, true)) << "the caller records nothing";
    EXPECT_EQ(recordedCount(), 0);

    // Nothing to cut leaves the lists as they were.
    ModelPtrs keptNew{whole}, keptOld{whole};
    EXPECT_EQ(edit.cutModel(keptNew, keptOld, {}, false, nullptr, nullptr), 0);
    EXPECT_EQ(keptNew.size(), 1u);
    EXPECT_EQ(keptOld.size(), 1u);
}

// A failing cut hands nothing over: the lists stay as they were passed.
TEST_F(CutPlaneOps, AFailedCutReportsItsCodeAndKeepsTheLists)
{
    const auto good = addBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    auto broken = std::make_shared<zrmesh::Mesh>(*testmesh::box(Vector3(20, 0, 0), Vector3(30, 10, 10)));
    broken->m_indices[4] = 999;
    const auto bad = std::make_shared<graph::MeshModel>(broken);
    // The plane y = 5 crosses both boxes. The good one comes first and could be cut alone, yet
    // nothing of it may reach the lists once the second fails.
    placePlane(Vector3(0, 1, 0), Vector3(0, 5, 0));
    ModelPtrs halves{bad}, replaced;
    // Ends the fixture's capture and drops its text, so that printed holds the output of this cut
    // only. The capture started after the cut is the one TearDown reads.
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(edit.cutModel(halves, replaced, {good, bad}, false, nullptr, nullptr), 3);
    const std::string printed = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_NE(printed.find("Runtime Error: triangle index beyond the vertex list"), std::string::npos) << printed;
    EXPECT_EQ(halves, ModelPtrs{bad});
    EXPECT_TRUE(replaced.empty());
}

// Each model has an even share of 0..100; three give 33 each, ending at 99.
TEST_F(CutPlaneOps, ProgressRunsThroughEachModelsShare)
{
    ModelPtrs models;
    for (int i = 0; i < 3; ++i) {
        models.push_back(addBox(Vector3(0, 20.0f * i, 0), Vector3(10, 20.0f * i + 10, 10)));
    }
    placePlane(Vector3(1, 0, 0), Vector3(5, 0, 0));
    std::vector<int> reports;
    // The recorder captures nothing and reaches its vector through the user pointer, so it can be
    // passed as a plain function.
    auto record = [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); };
    ModelPtrs halves, replaced;
    ASSERT_EQ(edit.cutModel(halves, replaced, models, false, record, &reports), 0);
    EXPECT_EQ(halves.size(), 6u);
    EXPECT_EQ(replaced, models);
    // Each model reports five times, and the steps repeat with an offset of 33: 9 becomes 33 + 9 =
    // 42 and then 66 + 9 = 75.
    const std::vector<int> expected{9, 19, 26, 31, 33, 42, 52, 59, 64, 66, 75, 85, 92, 97, 99};
    EXPECT_EQ(reports, expected);
}

// The plane reaches the mesh through the inverse-transpose of the model's
// matrix: a model stretched in x is cut where the plane lies in the scene.
TEST_F(CutPlaneOps, AStretchedModelIsCutWhereThePlaneLiesInTheScene)
{
    const auto whole = addBox(Vector3(-5, -5, -5), Vector3(5, 5, 5));
    // In the mesh's own coordinates the scene plane x + z = 0 becomes 2x + z = 0: the mesh point
    // (2.5, 0, -5) maps to (5, 0, -5), which lies on the plane.
    whole->setTransformedMatrix(Matrix4(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    placePlane(Vector3(1, 0, 1), Vector3::zero);
    ModelPtrs halves, replaced;
    // Positions are kept, since halves moved apart would no longer touch the plane they are
    // measured against.
    ASSERT_EQ(edit.cutModel(halves, replaced, {whole}, true, nullptr, nullptr), 0);
    ASSERT_EQ(halves.size(), 2u);
    int onPlane = 0;
    for (size_t h = 0; h < 2; ++h) {
        const auto half = graph::PublicFunc::modelToMeshModel(halves[h]);
        const Matrix4 m = half->fullTransformedMatrix();
        // The first half lies on the non-negative side, so the sign is flipped for the second and
        // one comparison serves both.
        const float side = h == 0 ? 1.0f : -1.0f;
        for (const Vector3& v : half->getModelMesh()->m_vertices) {
            const Vector3 p = m * v;
            EXPECT_GE(side * (p.x + p.z), -1e-3f) << p.x << " " << p.y << " " << p.z;
            onPlane += std::fabs(p.x + p.z) < 1e-3f ? 1 : 0;
        }
        EXPECT_TRUE(cutmesh::isClosed(*half->getModelMesh()));
    }
    // The side checks alone would also pass for halves that stop short of the plane; some vertices
    // have to lie on it.
    EXPECT_GT(onPlane, 0);
}

} // namespace
