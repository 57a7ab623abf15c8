/*
 * Tests text labels on models, from the preview under the mouse to the undo step that a stay in
 * the label mode leaves behind. A raised label hangs on its model as an object until the mode ends
 * and is joined to the mesh then; an engraved one is cut into the mesh at the press. Helpers work
 * out volumes without the boolean kit, so its results are held against separate figures. Tests
 * that engrave load the kit first, and the fixture unloads it afterwards. Meshes are mostly
 * compared by pointer: undo and redo have to bring back the same object, not an equal one.
 */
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

// Path of the library given to MeshBoolean::init; the build supplies SV_BIN_DIR.
const std::string kKit = std::string(SV_BIN_DIR) + "/rovivozoriv.so";

// Both kinds are 1.5 high in all, split differently by the surface: a raised label has 0.5 inside
// the model and 1 outside, an engraved one 1 inside and 0.5 outside.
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
    // Each triangle adds the signed volume of the tetrahedron it forms with the origin, a · (b ×
    // c) / 6. On a closed mesh the parts outside it cancel. Faces turned inward give the same
    // amount with a minus sign, which is why callers take the absolute value for glyphs.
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

// Closed cylinder about the z axis with outward faces, from z = 0 to height.
std::shared_ptr<zrmesh::Mesh> cylinder(float radius, float height, int sides)
{
    // Vertex order: for side k the bottom point is 2k and the top point 2k + 1; the two cap
    // centres follow as 2n and 2n + 1.
    auto m = std::make_shared<zrmesh::Mesh>("cylinder");
    for (int k = 0; k < sides; ++k) {
        const double a = 2.0 * M_PI * k / sides;
        const float x = static_cast<float>(radius * std::cos(a)), y = static_cast<float>(radius * std::sin(a));
        m->m_vertices.emplace_back(x, y, 0.0f);
        m->m_vertices.emplace_back(x, y, height);
    }
    const auto n = static_cast<uint32_t>(sides);
    m->m_vertices.emplace_back(0.0f, 0.0f, 0.0f);
    m->m_vertices.emplace_back(0.0f, 0.0f, height);
    for (uint32_t k = 0; k < n; ++k) {
        // The modulo closes the ring: with 96 sides, k = 95 joins points 190 and 191 to 0 and 1.
        const uint32_t b0 = 2 * k, t0 = b0 + 1, b1 = 2 * ((k + 1) % n), t1 = b1 + 1;
        // Two wall triangles, then one for the bottom cap and one for the top. The bottom runs
        // from b1 to b0 and the top from t0 to t1, so that both caps face outward.
        m->m_indices.insert(m->m_indices.end(), {b0, b1, t1, b0, t1, t0, 2 * n, b1, b0, 2 * n + 1, t0, t1});
    }
    // Only vertices and indices are set above, while lengthInside also reads a normal for each
    // face, so the mesh must be finished before it is used.
    testmesh::finish(*m);
    return m;
}

// How much of the segment from b along d (t from 0 to 1) lies inside the
// convex mesh, cut by the plane of each face.
double lengthInside(const zrmesh::Mesh& convex, const Vector3& b, const Vector3& d)
{
    // Starts with the whole segment and lets each face plane trim it. With the top at z = 10, b at
    // z = 9 and d = (0, 0, 1.5), start is -1 and rate 1.5, so hi drops to 2/3 and the length
    // inside is 2/3 * 1.5 = 1.
    double lo = 0.0, hi = 1.0;
    for (size_t f = 0; f < convex.faceCount(); ++f) {
        const Vector3& n = convex.m_normals[f];
        const Vector3& on = convex.m_vertices[convex.m_indices[3 * f]];
        const double start = double(n.x) * (b.x - on.x) + double(n.y) * (b.y - on.y) + double(n.z) * (b.z - on.z);
        const double rate = double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z;
        // Parallel to the plane there is no crossing to divide for: the segment is either wholly
        // outside this face, and so outside the convex mesh, or not limited by it.
        if (rate == 0.0) {
            if (start > 0.0) {
                return 0.0;
            }
        } else if (rate > 0.0) {
            // Moving outward, the segment leaves through this plane, which caps its end; moving
            // inward it enters there, which sets its start.
            hi = std::min(hi, -start / rate);
        } else {
            lo = std::max(lo, -start / rate);
        }
    }
    // A segment that misses the mesh ends with lo above hi; the max turns that into 0 instead of a
    // negative length.
    return std::max(0.0, hi - lo) * std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
}

// The volume of a placed one-glyph label inside a convex model: the glyph is
// its bottom face swept along its height (the top vertices are the bottom
// ones moved), so the bottom's area times the length inside, summed over
// small pieces of each bottom triangle.
double glyphShareInside(const zrmesh::Mesh& glyph, const zrmesh::Mesh& convex)
{
    // Counts on the vertex order of a one-glyph mesh: the first half is the top, the second half
    // the bottom in the same order. Vertices 0 and half are thus a pair, and one vector lifts the
    // whole bottom. Area times length is the volume only because that lift is square to the bottom
    // face.
    const uint32_t half = static_cast<uint32_t>(glyph.m_vertices.size() / 2);
    const Vector3 rise = glyph.m_vertices[0] - glyph.m_vertices[half];
    constexpr int kSplit = 6;
    double share = 0.0;
    for (size_t f = 0; f < glyph.faceCount(); ++f) {
        const uint32_t* ix = &glyph.m_indices[3 * f];
        // Keeps triangles made of bottom vertices only; a top or side triangle has at least one
        // index below half.
        if (ix[0] < half || ix[1] < half || ix[2] < half) {
            continue;
        }
        const Vector3 a = glyph.m_vertices[ix[0]], ab = glyph.m_vertices[ix[1]] - a, ac = glyph.m_vertices[ix[2]] - a;
        // Each bottom triangle falls into 6 * 6 = 36 equal pieces, 21 pointing up and 15 pointing
        // down, and this is the area of one.
        const double area = 0.5 * ab.crossProduct(ac).length() / (kSplit * kSplit);
        for (int i = 0; i < kSplit; ++i) {
            for (int j = 0; i + j < kSplit; ++j) {
                // The small triangle pointing up and, but at the far edge,
                // the one pointing down beside it, at their centres.
                for (int down = 0; down < (i + j + 1 < kSplit ? 2 : 1); ++down) {
                    // A piece's centre lies a third of a step from its corner along both sides, or
                    // two thirds if it points down: for i = j = 0 that is 1/18 or 1/9 of the full
                    // side.
                    const float u = (i + (down ? 2.0f : 1.0f) / 3.0f) / kSplit;
                    const float v = (j + (down ? 2.0f : 1.0f) / 3.0f) / kSplit;
                    // One line through the centre stands for the whole piece, so on a curved wall
                    // the sum is an approximation.
                    share += area * lengthInside(convex, a + ab * u + ac * v, rise);
                }
            }
        }
    }
    return share;
}

class Labels : public PickScene {
protected:
    void SetUp() override
    {
        PickScene::SetUp();
        // A failed ASSERT in SetUp makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(ensureFontApp()) << "DejaVu Sans Bold must be installed";
    }
    void TearDown() override
    {
        // Leaving the mode bakes raised labels into the mesh, so it comes before the kit is
        // unloaded and the scene is cleared. Tests that did not load the kit, or have already
        // unloaded it, pass through here too.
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
    // Move and press are the same call and differ only in its last argument, preview or place. The
    // tests move first where a press is to place a label, because the label placed is the preview
    // object itself.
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

    // Off the models the preview is kept, but loses its model and lies at height 0 with its normal
    // pointing down. It then counts as not valid, and a press has nothing to attach it to.
    ASSERT_EQ(move(beside), 0);
    EXPECT_EQ(scene()->previewFontModel(), preview);
    EXPECT_FALSE(preview->model());
    EXPECT_FALSE(edit.validFontModel());
    EXPECT_NEAR(preview->position().z, 0.0f, 1e-3f);
    EXPECT_EQ(preview->normal().z, -1.0f);
    EXPECT_EQ(press(beside), 0);
    EXPECT_TRUE(box->fontModels().empty());
    EXPECT_EQ(scene()->previewFontModel(), preview) << "a press on empty space places nothing";

    // The preview is put back by hand after the mode has ended: the first move finds one to remove
    // and gives 0, the second finds none and gives -1.
    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    scene()->setPreviewFontModel(preview);
    EXPECT_EQ(move(front), 0) << "a preview was removed";
    EXPECT_FALSE(scene()->previewFontModel());
    EXPECT_EQ(move(front), -1);
}

TEST_F(Labels, ARaisedPressAttachesAndUndoDetachesTheSameLabel)
{
    auto box = addBox(Vector3(-20, -10, 0), Vector3(20, 10, 10));
    // A raised label must leave this mesh object in place until the mode ends, so the pointer is
    // kept for comparison.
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
    // The press, undo and redo of the stay shrink to a single step in the model mode.
    ASSERT_EQ(history().undoCount(), 1);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->getModelMesh(), mesh);
}

TEST_F(Labels, AnEngravedPressCutsTheLabelIntoTheTopFace)
{
    ASSERT_TRUE(zrmesh::MeshBoolean::init(kKit)) << kKit;
    auto box = addBox(Vector3(-20, -10, 0), Vector3(20, 10, 10));
    const auto before = box->getModelMesh();
    // The volume is worked out by hand only here. After the press it is read without this call, so
    // the cut has to bring it up to date.
    box->calcVolume();
    const double full = box->volume();
    const Vector3 top(0, 0, 10);
    enter();
    ASSERT_EQ(move(top, true), 0);
    const graph::FontModelPtr label = scene()->previewFontModel();
    ASSERT_TRUE(label && label->validFontModel());
    const double glyphs = std::fabs(meshVolume(*label->mesh()));
    // Keeps the volume check below from passing on a label with next to no body.
    ASSERT_GT(glyphs, 1.0);

    ASSERT_EQ(press(top, true), 0);
    const auto cut = box->getModelMesh();
    ASSERT_NE(cut, before);
    EXPECT_TRUE(box->fontModels().empty()) << "an engraved label leaves no label object";
    EXPECT_FALSE(scene()->previewFontModel());
    EXPECT_TRUE(zrmesh::HalfEdgeMesh(cut->m_vertices, cut->m_indices).isClosedAndOriented());
    // The label is 1.5 high and 1 of that lies inside the box, so two thirds of its volume is cut
    // away.
    const double expected = full - glyphs * 1.0 / 1.5;
    // The tolerance is one percent of the removed volume, not of the box: one percent of the box's
    // 8000 would be 80, wide enough to let a wrong cut through.
    EXPECT_NEAR(box->volume(), expected, 0.01 * (full - expected));
    EXPECT_EQ(cut->m_name, before->m_name);

    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->getModelMesh(), before);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(box->getModelMesh(), cut);

    // Without the kit: 3, nothing changed, the preview gone. (At the spot
    // of the label cut in, a press picks it.)
    zrmesh::MeshBoolean::uninit();
    const Vector3 free(-15, -7, 10);
    ASSERT_EQ(move(free, true), 0);
    EXPECT_EQ(press(free, true), 3);
    EXPECT_EQ(box->getModelMesh(), cut);
    EXPECT_FALSE(scene()->previewFontModel());
    // The press that failed must not add a step; only the first cut counts.
    EXPECT_EQ(history(graph::RENDER_MODE_LABEL).undoCount(), 1);
}

// A press where a label stands picks that label instead of stacking a
// second one on it; the label placed last is the picked one; a press beside
// every model picks none. Apply (updatePickedFontModel) changes the picked
// label, undoably, and keeps the changed one picked.
TEST_F(Labels, APressOnALabelPicksItAndApplyChangesIt)
{
    auto box = addBox(Vector3(-20, -10, 0), Vector3(20, 10, 10));
    const Vector3 front(0, -10, 5);
    enter();
    EXPECT_EQ(edit.updatePickedFontModel(labelParam(false)), -1) << "nothing picked";
    ASSERT_EQ(move(front), 0);
    ASSERT_EQ(press(front), 0);
    ASSERT_EQ(box->fontModels().size(), 1u);
    const graph::FontModelPtr first = box->fontModels()[0];
    EXPECT_EQ(edit.pickedFontModel(), first) << "the label placed is the picked one";
    EXPECT_TRUE(first->isPicked());

    EXPECT_EQ(move(front + Vector3(1, 0, 0)), 0);
    EXPECT_FALSE(scene()->previewFontModel()) << "no preview over a label";
    EXPECT_TRUE(first->isHovered());
    const Vector3 beside(60, -30, 0);
    // A press on empty space drops the pick. The next press, one unit off the label's centre, has
    // to find the label again and answers 1, not the 0 of a placed label.
    EXPECT_EQ(press(beside), 0);
    EXPECT_EQ(edit.pickedFontModel(), nullptr);
    EXPECT_FALSE(first->isPicked());
    EXPECT_EQ(press(front + Vector3(1, 0, 0)), 1) << "the spot holds a label";
    EXPECT_EQ(box->fontModels().size(), 1u) << "no second label on the first";
    EXPECT_EQ(edit.pickedFontModel(), first);
    EXPECT_EQ(history(graph::RENDER_MODE_LABEL).undoCount(), 1);

    FontModelParam renamed = labelParam(false);
    renamed.text = QStringLiteral("Case 42");
    // A label is picked, but the parameters equal its own, so the answer is -1 just as with no
    // pick.
    EXPECT_EQ(edit.updatePickedFontModel(labelParam(false)), -1) << "nothing to change";
    ASSERT_EQ(edit.updatePickedFontModel(renamed), 0);
    ASSERT_EQ(box->fontModels().size(), 1u);
    // Apply puts a new label object in the place of the old one. The old one stays unchanged, so
    // undo can hand back the very same object and its size can still be compared here.
    const graph::FontModelPtr changed = box->fontModels()[0];
    EXPECT_EQ(changed->param().text, "Case 42");
    EXPECT_EQ(changed->position(), first->position()) << "where the label was";
    EXPECT_EQ(edit.pickedFontModel(), changed);
    EXPECT_GT(changed->aabb().getSize().length(), first->aabb().getSize().length()) << "a longer text";
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->fontModels(), graph::FontModelPtrs{first});
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(box->fontModels(), graph::FontModelPtrs{changed});

    ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    EXPECT_EQ(edit.pickedFontModel(), nullptr) << "the stay is over";
}

// Apply on a label cut into the model cuts it anew into the mesh it was cut
// into and the labels cut after it with it; a raised label made engraved is
// cut in, an engraved one made raised is attached. Each is one undo step
// that gives the meshes back as they were.
TEST_F(Labels, ApplyCutsAnEngravedLabelAnewWithTheLaterOnes)
{
    ASSERT_TRUE(zrmesh::MeshBoolean::init(kKit)) << kKit;
    auto box = addBox(Vector3(-20, -10, 0), Vector3(20, 10, 10));
    const auto plain = box->getModelMesh();
    box->calcVolume();
    const double full = box->volume();
    const Vector3 left(-10, 0, 10), right(10, 0, 10);
    enter();
    ASSERT_EQ(move(left, true), 0);
    ASSERT_EQ(press(left, true), 0);
    const graph::FontModelPtr first = edit.pickedFontModel();
    ASSERT_TRUE(first);
    const auto once = box->getModelMesh();
    // What is missing from the full box is the volume cut so far; later checks are all given in
    // these amounts.
    const double firstCut = full - box->volume();
    ASSERT_EQ(move(right, true), 0);
    ASSERT_EQ(press(right, true), 0);
    const auto twice = box->getModelMesh();
    const double bothCuts = full - box->volume();
    // Both labels have the same text, so the second should about double the cut. The factor 1.5
    // leaves room but fails if only one was made.
    ASSERT_GT(bothCuts, firstCut * 1.5);

    // The first label, a text of one glyph less: both cuts stay, the first
    // smaller.
    EXPECT_EQ(press(left, true), 1);
    // A label that was cut in is no longer among the model's labels, yet a press on its spot still
    // picks it.
    ASSERT_EQ(edit.pickedFontModel(), first);
    FontModelParam shorter = labelParam(true);
    shorter.text = QStringLiteral("L");
    ASSERT_EQ(edit.updatePickedFontModel(shorter), 0);
    const auto recut = box->getModelMesh();
    EXPECT_NE(recut, twice);
    EXPECT_TRUE(zrmesh::HalfEdgeMesh(recut->m_vertices, recut->m_indices).isClosedAndOriented());
    const double now = full - box->volume();
    // Taking the T from "LT" must give back more than a fifth of the first cut but less than all
    // of it. Both bounds together show that the L and the second label are still cut in.
    EXPECT_LT(now, bothCuts - 0.2 * firstCut);
    EXPECT_GT(now, bothCuts - firstCut);
    EXPECT_TRUE(box->fontModels().empty());
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->getModelMesh(), twice);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(box->getModelMesh(), recut);

    // Made raised: the first cut goes, the label is attached.
    ASSERT_EQ(edit.updatePickedFontModel(labelParam(false)), 0);
    EXPECT_EQ(box->fontModels().size(), 1u);
    // Only the right-hand label may still be missing from the box. The tolerance is two percent of
    // the first cut, so a remnant of that cut would show.
    EXPECT_NEAR(full - box->volume(), bothCuts - firstCut, 0.02 * firstCut);
    // And engraved again: cut in after the other one.
    ASSERT_EQ(edit.updatePickedFontModel(labelParam(true)), 0);
    EXPECT_TRUE(box->fontModels().empty());
    EXPECT_NEAR(full - box->volume(), bothCuts, 0.02 * bothCuts);
    // Undoes the three applies (shorter, raised, engraved) and reaches the mesh with both presses;
    // the next two undos take back the presses.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->getModelMesh(), twice);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->getModelMesh(), once);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(box->getModelMesh(), plain);
    EXPECT_EQ(edit.pickedFontModel(), nullptr) << "undone, the label is gone";
}

// A label stay undone after a repair must show the unrepaired mesh with
// its own check result, not the repaired one's.
TEST_F(Labels, TheCheckResultTravelsWithTheMesh)
{
    auto box = addBox(Vector3(-20, -10, 0), Vector3(20, 10, 10));
    const auto broken = box->getModelMesh();
    // The box itself is sound; the state and the one edge, stored as two points, are marks set by
    // hand to see whether they travel with the mesh.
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
    // The new mesh goes in without a command, so the recorded step knows nothing of it. Undo
    // therefore has to note the mesh and state it finds, or redo could not bring back the repaired
    // mesh with state 2.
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
        // Each seed needs an empty scene and history, since the step count below allows for one
        // stay only.
        resetHoleScene();
        auto a = addBox(Vector3(-30, -10, 0), Vector3(-5, 10, 10));
        auto b = addBox(Vector3(5, -10, 0), Vector3(30, 10, 8));
        const std::vector<std::shared_ptr<zrmesh::Mesh>> start = {a->getModelMesh(), b->getModelMesh()};
        enter();
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        for (int i = 0; i < 10; ++i) {
            const int op = pick(5);
            // Five spots one unit apart, on the front wall of the first box or the top of the
            // second. Labels are wider than that, so many presses land on an earlier label and
            // pick it instead of placing one.
            const Vector3 on = pick(2) ? Vector3(-17.5f + pick(5), -10, 5) : Vector3(17.5f + pick(5), 0, 8);
            // Three draws in five place a label, and one of those three engraves it. Results are
            // ignored, as a press may pick and an undo may have nothing to take back.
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
        // A run can end with nothing to record; the meshes must then be the same objects as at the
        // start.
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

// Every printable character engraves into a flat top and a curved wall, and
// joins them raised: each result is closed and outward, and its volume
// changes by the part of the glyph inside the model.
TEST_F(Labels, EveryPrintableGlyphCutsIntoATopAndACylinderWall)
{
    ASSERT_TRUE(zrmesh::MeshBoolean::init(kKit)) << kKit;
    struct Surface {
        const char* name;
        std::shared_ptr<zrmesh::Mesh> mesh;
        Vector3 at;
    } surfaces[] = {
        {"flat top", testmesh::box(Vector3(-20, -10, 0), Vector3(20, 10, 10)), Vector3(0, 0, 10)},
        {"cylinder wall", cylinder(10.0f, 20.0f, 96), Vector3(0, -10, 10)},
    };
    for (const Surface& surface : surfaces) {
        resetHoleScene();
        auto model = std::make_shared<graph::MeshModel>(surface.mesh);
        scene()->addModel(model);
        model->calcVolume();
        const double full = model->volume();
        enter();
        // Runs over the 94 characters from 33 to 126; the space, 32, has no outline to cut.
        for (char c = 33; c < 127; ++c) {
            SCOPED_TRACE(std::string(surface.name) + ", glyph '" + c + "'");
            for (const bool engraved : {true, false}) {
                FontModelParam param = labelParam(engraved);
                param.text = QString(QChar(c));
                ASSERT_EQ(edit.addFontModel(wx(surface.at), wy(surface.at), param, true), 0);
                const graph::FontModelPtr label = scene()->previewFontModel();
                ASSERT_TRUE(label && label->validFontModel());
                const auto glyph = label->mesh();
                const double inside = glyphShareInside(*glyph, *surface.mesh);
                // The expected change is built on this amount and sets the tolerance too, so it
                // must not be zero.
                ASSERT_GT(inside, 0.0);
                std::shared_ptr<zrmesh::Mesh> result;
                double change = 0.0;
                if (engraved) {
                    ASSERT_EQ(edit.addFontModel(wx(surface.at), wy(surface.at), param, false), 0);
                    result = model->getModelMesh();
                    ASSERT_NE(result, surface.mesh);
                    change = full - model->volume();
                    // Takes the cut back before the next glyph, which then meets the plain mesh. A
                    // label left in place would make the next press at this spot pick it.
                    ASSERT_TRUE(commands()->undo());
                    EXPECT_EQ(model->getModelMesh(), surface.mesh);
                } else {
                    // Raised labels are joined when the label mode ends.
                    zrmesh::MeshBoolean kit;
                    result = std::make_shared<zrmesh::Mesh>();
                    // The raised label is not pressed and stays a preview, so the model keeps its
                    // mesh. The chain stops at the first step of the kit that fails.
                    ASSERT_TRUE(kit.addMesh(zrmesh::PlacedMesh(surface.mesh, zrmesh::Matrix4::identity),
                                            zrmesh::BooleanChannelModel) &&
                                kit.addMesh(zrmesh::PlacedMesh(glyph, label->fullMatrix()), zrmesh::BooleanChannelTool) &&
                                kit.doBoolean(zrmesh::BooleanUnion) && kit.getMesh(result));
                    change = meshVolume(*result) - full;
                }
                EXPECT_TRUE(zrmesh::HalfEdgeMesh(result->m_vertices, result->m_indices).isClosedAndOriented());
                // Engraving removes the part inside the model, while joining adds the part outside
                // it. For a glyph of volume 15 on the flat top, engraving has 1 of 1.5 inside and
                // removes 10; raised, 0.5 of 1.5 is inside, so 15 - 5 = 10 is added.
                const double expected = engraved ? inside : std::fabs(meshVolume(*glyph)) - inside;
                EXPECT_NEAR(change, expected, 0.01 * expected) << (engraved ? "engraved" : "raised");
            }
        }
        // Ends the stay before the next surface resets the scene and enters the mode again.
        ASSERT_TRUE(manager.setRenderMode(graph::RENDER_MODE_MODEL, true));
    }
}
