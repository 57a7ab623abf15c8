/*
 * Exercises the text label: which of its glyphs, mesh and matrix each change makes stale, where
 * the combined mesh lands when the label floats or sits on a model, and who owns whom. Setters
 * only mark things stale and getters such as mesh() do the pending rebuild, so the order of calls
 * and stale checks in a test matters. The fixture prepares the font application, the OpenGL
 * context and a scene of its own, in that order, and captures standard output while a test runs.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FontApp.h"
#include "GlContext.h"
#include "TestMeshes.h"
#include "graph/FontModel.h"
#include "graph/HoleStructure.h"
#include "graph/MakeFontMesh.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"

using graph::FontModel;
using graph::FontModelParam;
using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Of the 1.5 height, 0.5 is the depth sunk into a wall, so 1 stands out of it. The engraved flag
// keeps its default.
FontModelParam raised(const QString& text, float size = 4.0f)
{
    FontModelParam p;
    p.text = text;
    p.size = size;
    p.height = 1.5f;
    p.depth = 0.5f;
    return p;
}

class Label : public testing::Test {
protected:
    void SetUp() override
    {
        // Runs before the context call because, without a display, it has to choose the offscreen
        // platform before a Qt application exists; makeGlContextCurrent then reuses whatever
        // application it finds.
        ASSERT_TRUE(ensureFontApp()) << "DejaVu Sans Bold must be installed";
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        testing::internal::CaptureStdout();
        scene = std::make_unique<graph::Scene>();
    }
    void TearDown() override
    {
        // The scene is destroyed while the capture is still on, so anything printed on the way out
        // is swallowed too.
        scene.reset();
        testing::internal::GetCapturedStdout();
    }
    std::unique_ptr<graph::Scene> scene;
};

void expectNear(const Vector3& a, const Vector3& b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST_F(Label, EqualParametersChangeNothingAndEngravingRebuildsTheGlyphs)
{
    // A new label reports only its glyphs stale; mesh and matrix become stale once there is
    // something to rebuild.
    FontModel label(scene.get());
    EXPECT_TRUE(label.glyphsStale());
    EXPECT_FALSE(label.meshStale());
    EXPECT_FALSE(label.matrixStale());
    ASSERT_TRUE(label.setParam(raised("AB")));
    ASSERT_TRUE(label.mesh());
    // A copy of the list, not a reference, so the old glyphs can still be compared after the label
    // has replaced its own.
    const auto glyphs = label.glyphMeshes();
    ASSERT_EQ(glyphs.size(), 2u);
    // Asking for the matrix settles its stale flag, as mesh() did for the other two. With the
    // pending update set back to none, whatever shows up next comes from the second setParam.
    label.fullMatrix();
    scene->needRerender(graph::UPDATE_NONE);

    EXPECT_FALSE(label.setParam(raised("AB")));
    EXPECT_FALSE(label.glyphsStale());
    EXPECT_FALSE(label.meshStale());
    EXPECT_FALSE(label.matrixStale());
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_NONE);

    // Only the engraved flag differs from the record in use, yet all three stages have to become
    // stale.
    FontModelParam engraved = raised("AB");
    engraved.engraved = true;
    EXPECT_TRUE(label.setParam(engraved));
    EXPECT_TRUE(label.glyphsStale());
    EXPECT_TRUE(label.meshStale());
    EXPECT_TRUE(label.matrixStale());
    EXPECT_EQ(scene->pendingUpdate(), graph::UPDATE_ERASER);
    label.mesh();
    EXPECT_NE(label.glyphMeshes()[0], glyphs[0]) << "the glyphs are made again";
    EXPECT_FALSE(label.glyphsStale());
}

TEST_F(Label, FloatingCharactersLineUpSoTheLastEndsAtTheOrigin)
{
    FontModel label(scene.get());
    const FontModelParam p = raised("AV");
    label.setParam(p);
    const auto combined = label.mesh();
    const auto& glyphs = label.glyphMeshes();
    const auto& advances = label.advances();
    ASSERT_EQ(glyphs.size(), 2u);
    const float a = advances[0], b = advances[1];
    EXPECT_GT(a, 0.0f);
    Matrix3 rx, ry;
    // The turn about y is applied first, then the one about x. Both are plain rotations, so the
    // winding of the faces survives.
    rx.fromAngleAxis(Vector3::unitX, static_cast<float>(-M_PI / 2));
    ry.fromAngleAxis(Vector3::unitY, static_cast<float>(-M_PI));
    const Matrix4 turn = Matrix4(rx) * Matrix4(ry);
    // Each character moves back by the advances of those after it: A by the width b of V, and V by
    // nothing. Both also move by the size and the height, giving (-b, -4, -1.5) and (0, -4, -1.5)
    // here.
    const Vector3 shifts[2] = {Vector3(-b, -p.size, -p.height), Vector3(0, -p.size, -p.height)};
    ASSERT_EQ(combined->m_vertices.size(), glyphs[0]->m_vertices.size() + glyphs[1]->m_vertices.size());
    size_t k = 0;
    for (int g = 0; g < 2; ++g) {
        for (const Vector3& v : glyphs[g]->m_vertices) {
            expectNear(combined->m_vertices[k++], turn * (v + shifts[g]), 1e-4f);
        }
    }
    // Joining the glyphs offsets the later indices by the vertices already placed: if A had 100
    // vertices, index 0 of V would become 100.
    EXPECT_EQ(combined->m_indices[glyphs[0]->m_indices.size()],
              glyphs[1]->m_indices[0] + static_cast<uint32_t>(glyphs[0]->m_vertices.size()));
    // One normal for each face, not for each vertex.
    EXPECT_EQ(combined->m_normals.size(), combined->faceCount());
    EXPECT_GT(combined->calcVolume(), 0.0f) << "the turns keep the faces outward";
}

TEST_F(Label, FloatingBoxFollowsTheMatrixWithoutRebuildingTheMesh)
{
    FontModel label(scene.get());
    label.setParam(raised("H"));
    label.setPosition(Vector3(0, 0, 0), Vector3(0, 0, -1), nullptr);
    const zrmesh::AABB before = label.aabb();
    // Kept to show that the move below reuses the same mesh object and changes only the matrix.
    const auto mesh = label.mesh();
    label.setPosition(Vector3(10, 20, 30), Vector3(0, 0, -1), nullptr);
    EXPECT_FALSE(label.meshStale());
    const zrmesh::AABB after = label.aabb();
    EXPECT_EQ(label.mesh(), mesh);
    expectNear(after.min - before.min, Vector3(10, 20, 30), 1e-4f);
    // Floating, the mesh is placed by T(position - normal x size) x R(z to normal).
    const Matrix4 m = label.fullMatrix();
    // The mesh origin is not turned by the rotation, so only the translation counts: 30 - (-1) x 4
    // = 34 in z.
    expectNear(m * Vector3(), Vector3(10, 20, 30 + 4), 1e-5f);

    FontModel empty(scene.get());
    // Without text the box is the invalid one, but mesh() still returns an object that can be
    // dereferenced, with no vertices in it.
    EXPECT_EQ(empty.aabb().min, zrmesh::AABB::invalid.min) << "no text, no box";
    EXPECT_TRUE(empty.mesh()->m_vertices.empty());
}

TEST_F(Label, OnAModelTheMeshIsInSceneCoordinatesAlongTheWall)
{
    auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(-10, -5, 0), Vector3(10, 5, 10)));
    // Moved up by 1, the box spans z 1 to 11, so a label at z = 6 sits in the middle of the wall.
    // It also shows that the label follows the model's placed surface.
    model->translate(Vector3(0, 0, 1));
    FontModel label(scene.get());
    label.initialize({model, nullptr});
    label.setParam(raised("AB", 3.0f));
    label.setPosition(Vector3(0, -5, 6), Vector3(0, -1, 0), model);
    EXPECT_TRUE(label.validFontModel());
    // The vertices already hold scene coordinates, so another matrix would place them twice. For
    // the same reason the label's box must equal the box of the raw vertices.
    EXPECT_EQ(label.fullMatrix(), Matrix4::identity);
    const auto mesh = label.mesh();
    ASSERT_FALSE(mesh->m_vertices.empty());
    const zrmesh::AABB box = label.aabb();
    const zrmesh::AABB world = graph::PublicFunc::calcAABB(mesh->m_vertices, Matrix4::identity);
    EXPECT_EQ(box.min, world.min);
    EXPECT_EQ(box.max, world.max);
    // Raised 1 mm out of the wall at y = -5, sunk 0.5 into it, around z = 6.
    EXPECT_NEAR(box.min.y, -6.0f, 1e-3f);
    // Inward the label ends at -5 + 0.5 = -4.5, outward at -5 - (1.5 - 0.5) = -6.
    EXPECT_NEAR(box.max.y, -4.5f, 1e-3f);
    EXPECT_NEAR((box.min.z + box.max.z) / 2, 6.0f, 1.5f);
    EXPECT_NEAR((box.min.x + box.max.x) / 2, 0.0f, 0.5f);

    // Moving the point along the wall rebuilds it there; moving off the
    // model floats it.
    label.setPosition(Vector3(4, -5, 6), Vector3(0, -1, 0), model);
    EXPECT_TRUE(label.meshStale());
    EXPECT_NEAR((label.aabb().min.x + label.aabb().max.x) / 2, 4.0f, 0.5f);
    label.setPosition(Vector3(30, 0, 0), Vector3(0, 0, -1), nullptr);
    EXPECT_TRUE(label.meshStale()) << "the previous model counts";
    EXPECT_FALSE(label.validFontModel());
}

TEST_F(Label, HiddenLabelRendersAndRebuildsNothing)
{
    FontModel label(scene.get());
    label.setParam(raised("A"));
    label.hide();
    // setParam by itself builds nothing, so glyphs found after this call could only have been made
    // by render.
    label.render(1.0f);
    EXPECT_TRUE(label.glyphsStale());
    EXPECT_TRUE(label.glyphMeshes().empty());
}

// The model holds the hole and the label, and both outlive it here. A strong reference back from
// either one would keep the model or its mesh alive past the inner scope.
TEST_F(Label, DroppedModelWithHolesAndLabelsIsFreed)
{
    auto label = std::make_shared<FontModel>(scene.get());
    auto hole = std::make_shared<graph::HoleStructure>();
    std::weak_ptr<graph::Model> watchModel;
    std::weak_ptr<zrmesh::Mesh> watchMesh;
    {
        auto model = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(-10, -5, 0), Vector3(10, 5, 10)));
        watchModel = model;
        watchMesh = model->getModelMesh();
        hole->setParentModel(model);
        model->addHole(hole);
        label->initialize({model});
        label->setParam(raised("AB", 3.0f));
        label->setPosition(Vector3(0, -5, 5), Vector3(0, -1, 0), model);
        // Builds the label against the wall first, so a reference to the model's mesh kept from
        // that work would be noticed.
        ASSERT_FALSE(label->mesh()->m_vertices.empty());
        model->addFontModel(label);
    }
    EXPECT_TRUE(watchModel.expired());
    EXPECT_TRUE(watchMesh.expired());
    EXPECT_EQ(label->model(), nullptr);
    EXPECT_EQ(hole->parentModel(), nullptr);
}
