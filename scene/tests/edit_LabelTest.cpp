#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/HalfEdgeMesh.h>
#include <zrmesh/MeshBoolean.h>

#include "EditManagerImpl.h"
#include "FontApp.h"
#include "HoleFixtures.h"
#include "SceneManagerImpl.h"
#include "graph/FontAddCommand.h"
#include "graph/ModelMeshUpdateCommand.h"

using namespace holetest;
using edittest::commands;
using edittest::history;
using edittest::scene;
using graph::FontModelParam;

namespace {

const std::string kKit = std::string(SV_BIN_DIR) + "/rovivozoriv.so";

FontModelParam labelParam(bool engraved)
{
    FontModelParam p;
    p.text = QStringLiteral("LT");
    p.size = 5.0f;
    // As the workspace fills it for a relief of 1 (raised) or -1 (engraved).
    const float relief = engraved ? -1.0f : 1.0f;
    p.engraved = engraved;
    p.height = engraved ? 0.5f - relief : relief + 0.5f;
    p.depth = engraved ? -relief : 0.5f;
    return p;
}

// Signed volume of a closed outward mesh under no matrix.
double meshVolume(const zrmesh::Mesh& m)
{
    double v = 0.0;
    for (size_t f = 0; f + 2 < m.m_indices.size(); f += 3) {
        const Vector3& a = m.m_vertices[m.m_indices[f]];
        const Vector3& b = m.m_vertices[m.m_indices[f + 1]];
        const Vector3& c = m.m_vertices[m.m_indices[f + 2]];
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
              double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
             6.0;
    }
    return v;
}

class Labels : public PickScene {
protected:
    void SetUp() override
    {
        PickScene::SetUp();
        ASSERT_TRUE(ensureFontApp()) << "DejaVu Sans Bold must be installed";
    }
    void TearDown() override
    {
        manager.setRenderMode(graph::RENDER_MODE_MODEL, true);
        zrmesh::MeshBoolean::uninit();
        PickScene::TearDown();
    }
    std::shared_ptr<graph::MeshModel> addBox(const Vector3& lo, const Vector3& hi)
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
        scene()->addModel(model);
        return model;
    }
    void enter() { ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_LABEL, true)); }
    int move(const Vector3& p, bool engraved = false)
    {
        return edit.addFontModel(wx(p), wy(p), labelParam(engraved), true);
    }
    int press(const Vector3& p, bool engraved = false)
    {
        return edit.addFontModel(wx(p), wy(p), labelParam(engraved), false);
    }

    graph::EditManagerImpl edit;
    graph::SceneManagerImpl manager;
};

} // namespace

TEST_F(Labels, ThePreviewFollowsTheMouseOnAndOffTheModels)
{
    auto box = addBox(Vector3(-20, -10, 0), Vector3(20, 10, 10));
    const Vector3 front(0, -10, 5);
    const Vector3 beside(60, -30, 0);
    EXPECT_EQ(move(front), -1) << "outside the label mode, no preview";
    enter();
    ASSERT_EQ(move(front), 0);
    const graph::FontModelPtr preview = scene()->previewFontModel();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->model(), box);
    EXPECT_TRUE(edit.validFontModel());
    ASSERT_EQ(move(front + Vector3(2, 0, 0)), 0);
    EXPECT_EQ(scene()->previewFontModel(), preview) << "made once, then moved";

    ASSERT_EQ(move(beside), 0);
    EXPECT_EQ(scene()->previewFontModel(), preview);
    EXPECT_FALSE(preview->model());
    EXPECT_FALSE(edit.validFontModel());
    EXPECT_NEAR(preview->position().z, 0.0f, 1e-3f);
    EXPECT_EQ(preview->normal().z, -1.0f);
    EXPECT_EQ(press(beside), 0);
    EXPECT_TRUE(box->fontModels().empty());
    EXPECT_EQ(scene()->previewFontModel(), preview) << "a press on empty space places nothing";

    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    scene()->setPreviewFontModel(preview);
    EXPECT_EQ(move(front), 0) << "a preview was removed";
    EXPECT_FALSE(scene()->previewFontModel());
    EXPECT_EQ(move(front), -1);
}

TEST_F(Labels, ARaisedPressAttachesAndUndoDetachesTheSameLabel)
{
    auto box = addBox(Vector3(-20, -10, 0), Vector3(20, 10, 10));
    const auto mesh = box->getModelMesh();
    const Vector3 front(0, -10, 5);
    enter();
    ASSERT_EQ(move(front), 0);
    const graph::FontModelPtr label = scene()->previewFontModel();
    ASSERT_EQ(press(front), 0);
    ASSERT_EQ(box->fontModels(), graph::FontModelPtrs{label});
    EXPECT_FALSE(scene()->previewFontModel()) << "the placed label is consumed";
    EXPECT_EQ(box->getModelMesh(), mesh);
    ASSERT_TRUE(dynamic_cast<graph::FontAddCommand*>(commands()->frontUndoCommand()));
    ASSERT_TRUE(commands()->undo());
    EXPECT_TRUE(box->fontModels().empty());
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(box->fontModels(), graph::FontModelPtrs{label});

    // Leaving bakes the label into one undo step of the model mode.
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    EXPECT_TRUE(box->fontModels().empty());
    EXPECT_NE(box->getModelMesh(), mesh);
    ASSERT_EQ(history().undoCount(), 1);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->getModelMesh(), mesh);
}

TEST_F(Labels, AnEngravedPressCutsTheLabelIntoTheTopFace)
{
    ASSERT_TRUE(zrmesh::MeshBoolean::init(kKit)) << kKit;
    auto box = addBox(Vector3(-20, -10, 0), Vector3(20, 10, 10));
    const auto before = box->getModelMesh();
    box->calcVolume();
    const double full = box->volume();
    const Vector3 top(0, 0, 10);
    enter();
    ASSERT_EQ(move(top, true), 0);
    const graph::FontModelPtr label = scene()->previewFontModel();
    ASSERT_TRUE(label && label->validFontModel());
    const double glyphs = std::fabs(meshVolume(*label->mesh()));
    ASSERT_GT(glyphs, 1.0);

    ASSERT_EQ(press(top, true), 0);
    const auto cut = box->getModelMesh();
    ASSERT_NE(cut, before);
    EXPECT_TRUE(box->fontModels().empty()) << "an engraved label leaves no label object";
    EXPECT_FALSE(scene()->previewFontModel());
    EXPECT_TRUE(zrmesh::HalfEdgeMesh(cut->m_vertices, cut->m_indices).isClosedAndOriented());
    const double expected = full - glyphs * 1.0 / 1.5;
    EXPECT_NEAR(box->volume(), expected, 0.01 * (full - expected));
    EXPECT_EQ(cut->m_name, before->m_name);

    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->getModelMesh(), before);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(box->getModelMesh(), cut);

    // Without the kit: 3, nothing changed, the preview gone.
    zrmesh::MeshBoolean::uninit();
    ASSERT_EQ(move(top, true), 0);
    EXPECT_EQ(press(top, true), 3);
    EXPECT_EQ(box->getModelMesh(), cut);
    EXPECT_FALSE(scene()->previewFontModel());
    EXPECT_EQ(history(graph::RENDER_MODE_LABEL).undoCount(), 1);
}

// A label stay undone after a repair must show the unrepaired mesh with
// its own check result, not the repaired one's.
TEST_F(Labels, TheCheckResultTravelsWithTheMesh)
{
    auto box = addBox(Vector3(-20, -10, 0), Vector3(20, 10, 10));
    const auto broken = box->getModelMesh();
    box->setMeshCheckState(1);
    box->setErrorEdges({Vector3(0, 0, 0), Vector3(1, 0, 0)});
    enter();
    const Vector3 front(0, -10, 5);
    ASSERT_EQ(move(front), 0);
    ASSERT_EQ(press(front), 0);
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    EXPECT_EQ(box->meshCheckState(), 0) << "the labelled mesh is not checked yet";
    EXPECT_TRUE(box->errorEdges().empty());

    // A repair puts a sound mesh in place.
    const auto repaired = std::make_shared<zrmesh::Mesh>(*box->getModelMesh());
    box->setModelMesh(repaired);
    box->setMeshCheckState(2);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->getModelMesh(), broken);
    EXPECT_EQ(box->meshCheckState(), 1);
    EXPECT_EQ(box->errorEdges().size(), 2u);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(box->getModelMesh(), repaired);
    EXPECT_EQ(box->meshCheckState(), 2);
}

TEST_F(Labels, AStayIsOneStepThatGivesEveryMeshBack)
{
    ASSERT_TRUE(zrmesh::MeshBoolean::init(kKit)) << kKit;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        resetHoleScene();
        auto a = addBox(Vector3(-30, -10, 0), Vector3(-5, 10, 10));
        auto b = addBox(Vector3(5, -10, 0), Vector3(30, 10, 8));
        const std::vector<std::shared_ptr<zrmesh::Mesh>> start = {a->getModelMesh(), b->getModelMesh()};
        enter();
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        for (int i = 0; i < 10; ++i) {
            const int op = pick(5);
            const Vector3 on = pick(2) ? Vector3(-17.5f + pick(5), -10, 5) : Vector3(17.5f + pick(5), 0, 8);
            if (op <= 2) {
                move(on, op == 2);
                press(on, op == 2);
            } else if (op == 3) {
                commands()->undo();
            } else {
                commands()->redo();
            }
        }
        ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
        const std::vector<std::shared_ptr<zrmesh::Mesh>> end = {a->getModelMesh(), b->getModelMesh()};
        EXPECT_TRUE(a->fontModels().empty() && b->fontModels().empty());
        ASSERT_LE(history().undoCount(), 1);
        if (history().undoCount() == 0) {
            EXPECT_EQ(end, start) << "seed " << seed;
            continue;
        }
        ASSERT_TRUE(commands()->undo());
        EXPECT_EQ(a->getModelMesh(), start[0]) << "seed " << seed;
        EXPECT_EQ(b->getModelMesh(), start[1]) << "seed " << seed;
        ASSERT_TRUE(commands()->redo());
        EXPECT_EQ(a->getModelMesh(), end[0]) << "seed " << seed;
        EXPECT_EQ(b->getModelMesh(), end[1]) << "seed " << seed;
    }
}
