/*
 * Gives the edit tests the process-wide scene, pick container and command histories, and builds
 * small supported models for them. State in those singletons outlives a single test, so a test
 * that counts commands or picks starts from resetScene, acts, and then compares. supportedBox
 * stands apart from that reset and hands its caller a new model.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector3.h>

#include "TestMeshes.h"
#include "graph/CommandManager.h"
#include "graph/MeshModel.h"
#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"

namespace edittest {

using zrmesh::Matrix4;
using zrmesh::Vector3;

inline graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}
inline graph::PickContainer* picks()
{
    return graph::Singleton<graph::PickContainer>::instance();
}
inline graph::CommandManager* commands()
{
    return graph::Singleton<graph::CommandManager>::instance();
}
inline graph::CommandStack& history(graph::RenderMode mode = graph::RENDER_MODE_MODEL)
{
    return commands()->stack(mode);
}

// Empty scene in mode 0, nothing picked, every history empty.
inline void resetScene()
{
    scene()->setRenderMode(graph::RENDER_MODE_MODEL, true);
    scene()->clearModel();
    scene()->clearFileNameChecker();
    picks()->reset();
    picks()->setPickMode(graph::PICK_SINGLE);
    // The histories go last, so a command recorded by one of the steps above would be dropped with
    // the rest.
    for (int m = 0; m < graph::CommandManager::kHistoryCount; ++m) {
        history(graph::RenderMode(m)).clearCommand();
    }
}

// Commands recorded in any history.
inline int recordedCount()
{
    int count = 0;
    for (int m = 0; m < graph::CommandManager::kHistoryCount; ++m) {
        count += history(graph::RenderMode(m)).undoCount();
    }
    return count;
}

// Largest absolute difference between matching elements, 0 for equal matrices, so one tolerance
// covers the whole matrix.
inline float maxDifference(const Matrix4& a, const Matrix4& b)
{
    float worst = 0.0f;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            worst = std::max(worst, std::abs(a[r][c] - b[r][c]));
        }
    }
    return worst;
}

// A box body with one post under it (box pieces standing on z = 0) and,
// when asked, a rectangle raft.
inline std::shared_ptr<graph::MeshModel> supportedBox(const Vector3& lo, const Vector3& hi, bool withRaft)
{
    auto model = std::make_shared<graph::MeshModel>(testmesh::box(lo, hi));
    auto post = std::make_shared<graph::Support>();
    support::MeshTypeInfo piece;
    piece.type = support::MESH_POST;
    // The post stands under the middle of the box: lo (0, 0, 5) and hi (10, 10, 15) give a foot at
    // (5, 5, 0) and a post from (4.5, 4.5, 0) to (5.5, 5.5, 5), touching the underside. lo.z has
    // to be above 0 for the post to have any height.
    const Vector3 foot((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, 0.0f);
    piece.mesh = testmesh::box(foot - Vector3(0.5f, 0.5f, 0.0f), Vector3(foot.x + 0.5f, foot.y + 0.5f, lo.z));
    // The piece mesh is already built in place, so its matrix must add nothing.
    piece.matrix = Matrix4::identity;
    post->convertMeshInfo({piece});
    post->setParentModel(model);
    model->addSupport(post);
    if (withRaft) {
        auto raft = std::make_shared<graph::SupportRaft>();
        raft->makeRaft(graph::RAFT_RECTANGLE, model, 1.0f, 0.5f);
        model->setSupportRaft(raft);
    }
    return model;
}

inline zrmesh::AABB fullBox(const graph::ModelPtrs& models)
{
    return graph::PublicFunc::getModelAABB(models, true);
}

} // namespace edittest
