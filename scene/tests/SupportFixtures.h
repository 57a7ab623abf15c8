#pragma once

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "TestMeshes.h"
#include "TestModels.h"
#include "graph/CommandManager.h"
#include "graph/DataCache.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"

// Real supports, links and rafts on box models in the scene singleton, for
// the support commands and the support-mode cache.
namespace supportfix {

using zrmesh::Vector3;

inline graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}
inline graph::DataCache* cache()
{
    return graph::Singleton<graph::DataCache>::instance();
}
inline graph::CommandManager* commands()
{
    return graph::Singleton<graph::CommandManager>::instance();
}

// Lists compared as sets of objects.
using SupportSet = std::set<graph::Support*>;
inline SupportSet asSet(const graph::SupportPtrs& list)
{
    SupportSet out;
    for (const graph::SupportPtr& s : list) {
        out.insert(s.get());
    }
    return out;
}

// The singletons outlive each test: start and end on an empty scene in
// model mode with empty histories and cache lists.
inline void resetScene()
{
    graph::Scene* s = scene();
    s->clearModel();
    s->setRenderMode(graph::RENDER_MODE_MODEL, true);
    for (int m = 0; m < graph::CommandManager::kHistoryCount; ++m) {
        commands()->stack(static_cast<graph::RenderMode>(m)).clearCommand();
    }
    graph::DataCache* c = cache();
    c->clearCachedSupport();
    c->clearUnattachedSupport();
    c->clearCachedHole();
    c->clearFontModelMeshes();
    c->clearCachedModels();
    c->setModelUp(0.0f);
    c->setSupportParam(graph::SupportParam());
    c->setSupportParam(graph::SupportParam());
    graph::Singleton<graph::PickContainer>::instance()->reset();
}

class SceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";
        resetScene();
    }
    void TearDown() override { resetScene(); }
};

inline std::shared_ptr<testmodel::BoxModel> addBox(const Vector3& lo, const Vector3& hi)
{
    auto model = std::make_shared<testmodel::BoxModel>(lo, hi);
    scene()->addModel(model);
    return model;
}

inline const std::shared_ptr<zrmesh::Mesh>& unitPiece()
{
    static const std::shared_ptr<zrmesh::Mesh> mesh = testmesh::box(Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 1));
    return mesh;
}

// A post from (x, y, top) down to the platform with a tip and a foot: a
// bend in the middle, and one piece, so that its shape can be told apart.
inline graph::SupportPtr makeSupport(const graph::ModelPtr& model, float x, float y, float top,
                                     support::SupportStructureType kind = support::STRUCTURE_POST)
{
    support::SupportStructure structure;
    structure.data.hasTop = true;
    structure.data.hasBottom = true;
    structure.data.points = {Vector3(x, y, top), Vector3(x, y, top - 0.8f), Vector3(x + 0.5f, y, top * 0.5f),
                             Vector3(x + 0.5f, y, 0)};
    support::MeshTypeInfo piece;
    piece.type = support::MESH_POST;
    piece.mesh = unitPiece();
    structure.meshes.push_back(piece);
    auto s = std::make_shared<graph::Support>(structure, support::SUPPORT_TYPE_PILLAR,
                                              support::SupportStructureParam());
    s->setSupportType(kind);
    s->setParentModel(model);
    return s;
}

// A support hung on its model directly, as loading a project does.
inline graph::SupportPtr hangSupport(const graph::ModelPtr& model, float x, float y, float top)
{
    graph::SupportPtr s = makeSupport(model, x, y, top);
    model->addSupport(s);
    return s;
}

// A link braced between anchors: the link names each anchor with the flag
// set, each anchor names the link with it clear.
inline graph::SupportPtr makeLink(const graph::ModelPtr& model, const std::vector<graph::SupportPtr>& anchors)
{
    graph::SupportPtr link = makeSupport(model, 0, 0, 5, support::STRUCTURE_LINK);
    for (const graph::SupportPtr& a : anchors) {
        link->addConnection(a, true);
        a->addConnection(link, false);
    }
    return link;
}

inline graph::SupportRaftPtr makeRaft(const graph::ModelPtr& model, float height = 0.5f)
{
    auto raft = std::make_shared<graph::SupportRaft>();
    raft->setMesh(testmesh::box(Vector3(-5, -5, 0), Vector3(5, 5, height)));
    raft->setHeight(height);
    raft->setModel(model);
    return raft;
}

// A support of one box piece (in scene coordinates) with the given path,
// for picks: the piece is what the ray meets, the path what is read back.
inline graph::SupportPtr pieceSupport(const graph::ModelPtr& model, const Vector3& lo, const Vector3& hi,
                                      const std::vector<Vector3>& path, bool hasTop, bool hasBottom,
                                      const support::SupportStructureParam& shape = support::SupportStructureParam())
{
    support::SupportStructure structure;
    structure.data.hasTop = hasTop;
    structure.data.hasBottom = hasBottom;
    structure.data.points = path;
    support::MeshTypeInfo piece;
    piece.type = support::MESH_POST;
    piece.mesh = testmesh::box(lo, hi);
    structure.meshes.push_back(piece);
    auto s = std::make_shared<graph::Support>(structure, support::SUPPORT_TYPE_PILLAR, shape);
    s->setParentModel(model);
    return s;
}

// A fixed orthographic camera on a 192 x 120 x 200 platform and an 800 x 600
// viewport, looking down at the given angle from the front (90 is straight
// down). Needs a current context; nothing is drawn.
inline void fixedView(float downAngle)
{
    graph::Scene* s = scene();
    testing::internal::CaptureStdout();
    s->initialize(Vector3(192, 120, 200), zrmesh::Vector2(192, 120), {}, nullptr);
    testing::internal::GetCapturedStdout();
    s->setViewPort(0, 0, 800, 600);
    s->setProjectionMode(graph::PROJECTION_ORTHOGRAPHIC);
    s->setView(graph::VIEW_FRONT);
    s->rotate(Vector3(downAngle, 0, 0), Vector3::zero, graph::ROTATE_SPACE_SCENE);
    s->updateCamera();
    s->setFrustum();
}

// Later tests in the process expect the scene's default view.
inline void defaultView()
{
    scene()->setProjectionMode(graph::PROJECTION_PERSPECTIVE);
    scene()->setView(graph::VIEW_HOME);
}

// The window pixel over a scene point.
inline zrmesh::Vector2 pixel(const Vector3& p)
{
    const Vector3 w = scene()->sceneToViewport(p);
    return zrmesh::Vector2(std::round(w.x), std::round(w.y));
}

} // namespace supportfix
