/*
 * Helpers for collision tests. They build shifted meshes and models, gather the CollisionInfo
 * records a check takes, and read its verdicts back as a plain list. plainCollisionCheck() works
 * out the verdicts pair by pair without shortcuts, writing them into the same records, so its
 * result can be compared with that of another check.
 */
#pragma once

#include <memory>
#include <vector>

#include <packing3D/PackItem.h>
#include <packing3D/VoxelCollideCheck.h>
#include <packing3D/Voxelizer.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

#include "TestMeshes.h"
#include "graph/CollisionInfo.h"
#include "graph/MeshModel.h"
#include "graph/SceneCollision.h"

namespace collisiontest {

using zrmesh::AABB;
using zrmesh::Vector3;

// The mesh moved by an offset, as a new mesh.
inline std::shared_ptr<zrmesh::Mesh> moved(const std::shared_ptr<zrmesh::Mesh>& mesh, const Vector3& offset)
{
    // A deep enough copy to leave the source's vertices alone. The bounding box is stored with the
    // mesh, so it must be updated once the vertices have moved.
    auto out = std::make_shared<zrmesh::Mesh>(*mesh);
    for (Vector3& v : out->m_vertices) {
        v = v + offset;
    }
    out->updateBoundingBox();
    return out;
}

inline std::shared_ptr<graph::MeshModel> model(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    return std::make_shared<graph::MeshModel>(mesh);
}

inline graph::CollisionInfo info(const std::shared_ptr<graph::MeshModel>& m)
{
    // plainCollisionCheck() works from the box, matrix and mesh gathered here, not from the model.
    graph::CollisionInfo i;
    i.model = m;
    i.box = m->aabb();
    i.matrix = m->fullTransformedMatrix();
    i.mesh = m->getModelMesh();
    return i;
}

inline std::vector<graph::CollisionInfo> infos(const std::vector<std::shared_ptr<graph::MeshModel>>& models)
{
    std::vector<graph::CollisionInfo> out;
    for (const auto& m : models) {
        out.push_back(info(m));
    }
    return out;
}

// The flags come in the order of the records, so two lists can be compared directly.
inline std::vector<bool> collided(const std::vector<graph::CollisionInfo>& infos)
{
    std::vector<bool> out;
    for (const auto& i : infos) {
        out.push_back(i.collide);
    }
    return out;
}

// The check as plainly stated: every model voxelized, then each model
// against the later ones whose boxes meet its box, in a checker of the
// union of their boxes plus 0.4 mm.
inline void plainCollisionCheck(std::vector<graph::CollisionInfo>& infos)
{
    const size_t n = infos.size();
    // With fewer than two models the collide flags are left as they were.
    if (n < 2) {
        return;
    }
    const float v = 0.2f;
    std::vector<std::shared_ptr<packing3D::PackItem>> items(n);
    for (size_t i = 0; i < n; ++i) {
        items[i] = std::make_shared<packing3D::PackItem>();
        // A model that fails to voxelize keeps its bare item, so items and infos still share
        // indexes.
        if (!packing3D::Voxelizer::voxelizeMesh(infos[i].mesh, infos[i].matrix, infos[i].box, v, items[i])) {
            packing3D::Voxelizer::isForceStop(false);
            continue;
        }
        items[i]->modelMatrix = infos[i].matrix;
        items[i]->fixedPos = infos[i].box.min;
        items[i]->getFreeDegree2();
    }
    for (size_t j = 0; j < n; ++j) {
        items[j]->itemId = uint16_t(j);
        // Cleared for every model before any pair is tested, since a round may also set the flags
        // of later models.
        infos[j].collide = false;
    }
    for (size_t k = 0; k < n; ++k) {
        const AABB b = infos[k].box;
        items[k]->isFixed = false;
        // Set afresh each round, because an earlier round may have left the position relative to
        // its own union box.
        items[k]->fixedPos = b.min;
        std::vector<std::shared_ptr<packing3D::PackItem>> others;
        std::vector<size_t> from;
        AABB m = AABB::invalid;
        for (size_t j = k + 1; j < n; ++j) {
            if (infos[j].box.intersect(b)) {
                items[j]->isFixed = true;
                items[j]->fixedPos = infos[j].box.min;
                others.push_back(items[j]);
                // Remembers which model each entry of others is, to carry the hits back.
                from.push_back(j);
                m.merge(infos[j].box);
            }
        }
        if (others.empty()) {
            continue;
        }
        // The overlap of this box with the union of the others, then made relative to the corner
        // of the joint box. In x, 5..15 against 12..22 gives 12..15, which becomes 7..10 in a
        // checker 17.4 wide.
        Vector3 lo(std::max(b.min.x, m.min.x), std::max(b.min.y, m.min.y), std::max(b.min.z, m.min.z));
        Vector3 hi(std::min(b.max.x, m.max.x), std::min(b.max.y, m.max.y), std::min(b.max.z, m.max.z));
        AABB u = b;
        u.merge(m);
        items[k]->fixedPos = items[k]->fixedPos - u.min;
        for (auto& o : others) {
            o->fixedPos = o->fixedPos - u.min;
        }
        lo = lo - u.min;
        hi = hi - u.min;
        const Vector3 size = u.getSize();
        packing3D::voxelCollideCheck checker(size.x + 0.4f, size.y + 0.4f, size.z + 0.4f, v);
        std::vector<int> hits;
        if (checker.isCollide(items[k], others, lo, hi, hits)) {
            infos[k].collide = true;
            for (size_t l = 0; l < hits.size(); ++l) {
                // A model found colliding in an earlier round stays so, whatever this one says.
                if (!infos[from[l]].collide) {
                    infos[from[l]].collide = hits[l] != 0;
                }
            }
        }
    }
}

} // namespace collisiontest
