// The eraser brush and the erase through the boolean kit.
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/HalfEdgeMesh.h>
#include <zrmesh/MeshBoolean.h>

#include "CutMeshes.h"
#include "EditFixtures.h"
#include "EditManagerImpl.h"
#include "graph/Eraser.h"
#include "graph/ModelListCommands.h"
#include "graph/ReplaceModelCommand.h"

using namespace edittest;
using graph::EraserParam;
using graph::ModelPtr;
using graph::ModelPtrs;

namespace {

// Tests that really cut must pass this to initialize first; the brush placement tests do without
// it.
const QString kKit = QStringLiteral(SV_BIN_DIR "/rovivozoriv.so");

// Kind 1 erases as a solid and 0 as a surface; shapes 0, 1 and 2 are the cube, the sphere and the
// cylinder, as the cases below use them.
EraserParam brushParam(int kind, int shape, float size, float height)
{
    EraserParam p;
    p.eraseKind = kind;
    p.shape = shape;
    p.size = size;
    p.height = height;
    return p;
}

// Sums half the cross product's length over each index triple. The loop bound leaves out an
// incomplete triple at the end, and an empty mesh gives 0.
double area(const zrmesh::Mesh& m)
{
    double total = 0.0;
    for (size_t f = 0; f + 2 < m.m_indices.size(); f += 3) {
        const Vector3& a = m.m_vertices[m.m_indices[f]];
        const Vector3& b = m.m_vertices[m.m_indices[f + 1]];
        const Vector3& c = m.m_vertices[m.m_indices[f + 2]];
        total += 0.5 * double((b - a).crossProduct(c - a).length());
    }
    return total;
}

// Captures standard output for the whole test and prints it again only on failure, so command and
// erase messages don't clutter a passing run.
class Erasing : public testing::Test {
protected:
    void SetUp() override
    {
        resetScene();
        // Drops a brush left in the shared scene, since several cases depend on starting without
        // one.
        scene()->setEraser(nullptr);
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        scene()->setEraser(nullptr);
        resetScene();
        // Read after the scene reset, so that lines printed by commands destroyed there are
        // captured as well.
        const std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) {
            std::cout << out;
        }
    }

    std::shared_ptr<graph::MeshModel> addBox(const Vector3& lo, const Vector3& hi, const std::string& name = "jaw")
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        scene()->addModel(model);
        scene()->setModelFileInfo(model, name, -1);
        return model;
    }
    // The brush shown with the parameters and moved to a point.
    zrmesh::PlacedMesh brushAt(const EraserParam& param, const Vector3& at)
    {
        // Showing comes first because it creates the brush and can shift its height. The position
        // is set next and the placed mesh read last, so the mesh carries the final place.
        edit.showEraser(param);
        scene()->eraser()->setPosition(at);
        return edit.getEraserMeshInfo();
    }

    graph::EditManagerImpl edit;
};

// Without a brush the getters fall back to defaults and a null mesh, and the drag calls must pass
// without creating a brush.
TEST_F(Erasing, WithoutABrushNothingMoves)
{
    const EraserParam none = edit.getEraserParam();
    EXPECT_EQ(none, brushParam(0, 0, 1.0f, 1.0f));
    EXPECT_EQ(edit.getEraserMeshInfo().first, nullptr);
    EXPECT_EQ(edit.setEraser(10, 10, false), -1);
    edit.hideEraser();
    edit.resetEraserPosition();
    edit.beginDragEraser(10, 10);
    edit.dragEraser(20, 20, false);
    edit.endDragEraser();
    EXPECT_EQ(scene()->eraser(), nullptr);

    // A brush but no models: still refused.
    edit.showEraser(brushParam(1, 0, 10, 20));
    EXPECT_EQ(edit.setEraser(10, 10, false), -1);
}

TEST_F(Erasing, TheBrushStandsBesideTheModelsAndKeepsItsBottom)
{
    // No models: at (size/2, size/2, half its height).
    edit.showEraser(brushParam(1, 2, 8, 20));
    ASSERT_NE(scene()->eraser(), nullptr);
    EXPECT_TRUE(scene()->eraser()->isVisible());
    EXPECT_EQ(scene()->eraser()->position(), Vector3(4, 4, 10));
    EXPECT_EQ(edit.getEraserParam(), brushParam(1, 2, 8, 20));

    addBox(Vector3(0, 0, 0), Vector3(30, 40, 12));
    edit.showEraser(brushParam(1, 0, 10, 20));
    edit.resetEraserPosition();
    // The brush stands beyond the models' far corner by half its size: 30 + 5 and 40 + 5. Its z is
    // 5 as well, so the cube's height follows its size of 10 and not the height of 20.
    EXPECT_EQ(scene()->eraser()->position(), Vector3(35, 45, 5));

    // A cylinder of height 20 after a sphere of 10 rises by 5.
    edit.showEraser(brushParam(1, 1, 10, 20));
    const float z = scene()->eraser()->position().z;
    edit.showEraser(brushParam(1, 2, 10, 20));
    // The sphere's centre is 5 above its bottom and the cylinder's is 10, so keeping the bottom in
    // place lifts the centre by 5.
    EXPECT_FLOAT_EQ(scene()->eraser()->position().z, z + 5.0f);

    edit.hideEraser();
    EXPECT_FALSE(scene()->eraser()->isVisible());
    EXPECT_NE(scene()->eraser(), nullptr) << "hidden, not dropped";

    // The mesh the erase takes follows the parameters before any drawing.
    const zrmesh::PlacedMesh placed = edit.getEraserMeshInfo();
    ASSERT_NE(placed.first, nullptr);
    EXPECT_NEAR(placed.first->m_boundingBox.getSize().z, 20.0f, 1e-4f);
    // The mesh is built around its own origin, so its matrix must take the origin to the brush
    // position.
    EXPECT_EQ(placed.second * Vector3::zero, scene()->eraser()->position());
}

// A [0, 10] cube and a cube brush of edge 4 on its corner (10, 10, 10).
TEST_F(Erasing, SolidAndSurfaceErasesOfACorner)
{
    ASSERT_TRUE(edit.initialize(kKit));
    // The brush reaches from 8 to 12 on each axis and overlaps the cube in a block of edge 2. The
    // solid erase leaves 1000 - 8 = 992, and its three new inner faces make up for the three lost
    // patches, so the area stays 600. The surface erase only removes the patches, 600 - 3 * 4 =
    // 588, and leaves the mesh open.
    const struct {
        int kind;
        bool closed;
        int state;
        double volume;
        double area;
    } cases[] = {{1, true, 2, 992.0, 600.0}, {0, false, 1, 0.0, 588.0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        resetScene();
        const auto cube = addBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
        const EraserParam param = brushParam(k.kind, 0, 4, 4);
        const zrmesh::PlacedMesh brush = brushAt(param, Vector3(10, 10, 10));
        ModelPtrs erased, replaced;
        std::vector<int> reports;
        // Without captures the lambda converts to a plain function pointer, so the vector has to
        // travel through the user argument.
        auto record = [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); };
        ASSERT_EQ(edit.eraseModel({cube}, erased, replaced, brush, param, record, &reports), 0);
        ASSERT_EQ(erased.size(), 1u);
        EXPECT_EQ(replaced, ModelPtrs{cube});
        EXPECT_EQ(reports, std::vector<int>{0});
        EXPECT_EQ(scene()->getModel(), ModelPtrs{cube}) << "the erase records nothing";

        const auto result = graph::PublicFunc::modelToMeshModel(erased[0]);
        const zrmesh::Mesh& mesh = *result->getModelMesh();
        EXPECT_EQ(zrmesh::HalfEdgeMesh(mesh.m_vertices, mesh.m_indices).isClosedAndOriented(), k.closed);
        EXPECT_EQ(result->meshCheckState(), k.state);
        // The result needs no initial transform of its own; the matrix must be exactly the
        // identity.
        EXPECT_LE(maxDifference(result->initMatrix(), Matrix4::identity), 0.0f);
        EXPECT_NEAR(area(mesh), k.area, 1e-2);
        // An open mesh encloses no volume, so the figure is compared for the solid case alone.
        if (k.closed) {
            EXPECT_NEAR(cutmesh::volume(mesh), k.volume, 1e-2);
        }
        EXPECT_EQ(result->name(), cube->name()) << "keeps the displayed name";
        EXPECT_FALSE(result->isDirty());
    }
}

TEST_F(Erasing, ABrushTouchingNothingErasesNothing)
{
    ASSERT_TRUE(edit.initialize(kKit));
    const auto cube = addBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    const EraserParam param = brushParam(1, 1, 4, 4);
    // The brush covers 28 to 32 at most, well clear of the cube that ends at 10.
    const zrmesh::PlacedMesh brush = brushAt(param, Vector3(30, 30, 30));
    ModelPtrs erased, replaced;
    std::vector<int> reports;
    auto record = [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); };
    for (int kind : {0, 1}) {
        ASSERT_EQ(edit.eraseModel({cube}, erased, replaced, brush, brushParam(kind, 1, 4, 4), record, &reports), 0);
    }
    EXPECT_TRUE(erased.empty());
    EXPECT_TRUE(replaced.empty());
    // Neither kind of erase reports progress when no model is touched; both runs share this list.
    EXPECT_TRUE(reports.empty());
    // Two empty lists are refused, so an erase that missed leaves no undo step. The erase itself
    // still counts as a success, even with no models given.
    EXPECT_FALSE(edit.replaceModel(erased, replaced, false));
    EXPECT_EQ(recordedCount(), 0);
    EXPECT_EQ(edit.eraseModel({}, erased, replaced, brush, param, record, &reports), 0);
}

TEST_F(Erasing, ThreeModelsReportTheirShares)
{
    ASSERT_TRUE(edit.initialize(kKit));
    ModelPtrs models;
    for (int i = 0; i < 3; ++i) {
        // Boxes 8 long with gaps of 2 along y, the last one ending at 28.
        models.push_back(addBox(Vector3(0, 10.0f * i, 0), Vector3(10, 10.0f * i + 8, 10)));
    }
    // A slab through all three along y.
    const EraserParam param = brushParam(1, 2, 4, 40);
    const zrmesh::PlacedMesh brush = brushAt(param, Vector3(10, 15, 10));
    // Takes only the brush's placement and swaps in a longer mesh. Centred at y = 15 it covers -5
    // to 35, past both ends of the row, and cuts the same edge of all three boxes.
    auto tall = std::make_shared<zrmesh::Mesh>(*testmesh::box(Vector3(-2, -20, -2), Vector3(2, 20, 2)));
    ModelPtrs erased, replaced;
    std::vector<int> reports;
    auto record = [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); };
    const zrmesh::PlacedMesh slab(tall, brush.second);
    ASSERT_EQ(edit.eraseModel(models, erased, replaced, slab, param, record, &reports), 0);
    EXPECT_EQ(erased.size(), 3u);
    EXPECT_EQ(replaced, models);
    // A model's share is reported before its own cut and rounded down: 0, 100 / 3 = 33 and 200 / 3
    // = 66. No final 100 is sent.
    EXPECT_EQ(reports, (std::vector<int>{0, 33, 66}));
}

TEST_F(Erasing, WithoutTheKitTheEraseFails)
{
    const auto cube = addBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    const EraserParam param = brushParam(1, 0, 4, 4);
    const zrmesh::PlacedMesh brush = brushAt(param, Vector3(10, 10, 10));
    // The brush is placed first, so the missing kit affects only the erase, which must return 3
    // and leave both lists empty.
    edit.uninitialize();
    ASSERT_FALSE(zrmesh::MeshBoolean::isValid());
    ModelPtrs erased, replaced;
    EXPECT_EQ(edit.eraseModel({cube}, erased, replaced, brush, param, [](int, void*) {}, nullptr), 3);
    EXPECT_TRUE(erased.empty());
    EXPECT_TRUE(replaced.empty());
}

// The erase's own summary replacement is recorded already applied, with
// the cut flag, and leaves every earlier undo step in place.
TEST_F(Erasing, TheSummaryReplacementKeepsTheEarlierHistory)
{
    const auto kept = addBox(Vector3(0, 0, 0), Vector3(10, 10, 10));
    const auto gone = addBox(Vector3(20, 0, 0), Vector3(30, 10, 10));
    // Puts an ordinary step into the history, which the replacement must not remove.
    ASSERT_TRUE(edit.deleteModel({gone}));
    const ModelPtr erased = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(9, 9, 9)));

    // Nothing erased means nothing to swap in, so kept stays in the scene.
    EXPECT_FALSE(edit.eraserReplaceModel({}, {kept}));
    ASSERT_TRUE(edit.eraserReplaceModel({erased}, {kept}));
    EXPECT_EQ(scene()->getModel(), ModelPtrs{erased});
    ASSERT_EQ(history().undoCount(), 2) << "the delete is still there";
    const auto* summary = dynamic_cast<graph::ReplaceModelCommand*>(history().frontUndoCommand());
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isCut());

    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(scene()->getModel(), ModelPtrs{kept});
    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(scene()->getModel(), (ModelPtrs{kept, gone}));
    ASSERT_TRUE(edit.redo());
    ASSERT_TRUE(edit.redo());
    EXPECT_EQ(scene()->getModel(), ModelPtrs{erased});
    // Grouped with plane cuts.
    EXPECT_EQ(edit.undoAllCutCommand(), 1);
    EXPECT_EQ(scene()->getModel(), ModelPtrs{kept});
}

} // namespace
