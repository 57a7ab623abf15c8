/*
 * Replaces supports, holes and labels by objects whose answers a test sets through public fields.
 * Picks ignore the ray or rectangle they get and return the preset flags, the boxes of supports
 * and labels are worked out from the given meshes, and renders counts the draw calls.
 */
#pragma once

#include <memory>
#include <vector>

#include <zrmesh/Mesh.h>

#include "graph/FontModel.h"
#include "graph/HoleStructure.h"
#include "graph/PublicFunc.h"
#include "graph/Support.h"

namespace testpart {

using zrmesh::Vector3;

// A support of given pieces whose picks report a fixed hit point.
class FakeSupport : public graph::Support {
public:
    std::vector<support::MeshTypeInfo> pieces;
    bool hits = false;
    Vector3 hitPoint;
    bool inRectangle = false;
    bool whole = false;
    int renders = 0;
    int facets = 0;

    std::vector<support::MeshTypeInfo> getNestMeshList() const override { return pieces; }
    int facetCount() const override { return facets; }
    const zrmesh::AABB& getAABB() override
    {
        // Starting from the invalid box keeps earlier results out. If no piece has a mesh, the box
        // returned is still invalid.
        m_aabb = zrmesh::AABB::invalid;
        for (const auto& p : pieces) {
            if (p.mesh)
                m_aabb.merge(graph::PublicFunc::calcAABB(p.mesh->m_vertices, p.matrix));
        }
        return m_aabb;
    }
    bool pointPick(graph::PickInfo& info, bool& hit, const zrmesh::Ray&) override
    {
        hit = hits;
        // A miss leaves info as the caller passed it. The distance is a constant that follows from
        // neither the ray nor hitPoint.
        if (hits) {
            info.point = hitPoint;
            info.distance = 12345.0f;
        }
        return hits;
    }
    bool rectanglePick(std::vector<graph::PickInfo>& infos, bool& all, const zrmesh::Vector2&,
                       const zrmesh::Vector2&, const zrmesh::Matrix4&, const double*, const int*) override
    {
        // all is set even when inRectangle is false. A partial hit leaves exactly two entries in
        // infos, while a whole hit does not touch the list.
        all = whole;
        if (inRectangle && !whole) {
            infos.resize(2);
        }
        return inRectangle;
    }
    void render(graph::ModelRenderMode, const zrmesh::AABB&, float) override { ++renders; }
};

class FakeHole : public graph::HoleStructure {
public:
    bool hits = false;
    Vector3 hitPoint;
    bool inRectangle = false;
    int renders = 0;
    std::shared_ptr<zrmesh::Mesh> mesh;
    zrmesh::Matrix4 matrix;

    zrmesh::PlacedMesh getMeshInfo() const override { return {mesh, matrix}; }
    bool pointPick(graph::PickInfo& info, const zrmesh::Ray&) override
    {
        // Unlike FakeSupport, a hit writes only the point; info.distance keeps the caller's value.
        if (hits) {
            info.point = hitPoint;
        }
        return hits;
    }
    bool rectanglePick(const zrmesh::Vector2&, const zrmesh::Vector2&, const zrmesh::Matrix4&, const double*,
                       const int*) override
    {
        return inRectangle;
    }
    void render(graph::ModelRenderMode, const zrmesh::AABB&, float, float) override { ++renders; }
};

// A label whose body is a given mesh in scene coordinates.
class FakeLabel : public graph::FontModel {
public:
    std::shared_ptr<zrmesh::Mesh> body;
    int renders = 0;

    explicit FakeLabel(const std::shared_ptr<zrmesh::Mesh>& m = nullptr) : body(m) {}
    std::shared_ptr<zrmesh::Mesh> mesh() override { return body; }
    zrmesh::AABB aabb() override
    {
        // Worked out anew at each call, so a changed body shows at once; a label without a body
        // has the invalid box.
        return body ? graph::PublicFunc::calcAABB(body->m_vertices, zrmesh::Matrix4::identity)
                    : zrmesh::AABB::invalid;
    }
    void render(float) override { ++renders; }
};

// Fields other than mesh and matrix keep what MeshTypeInfo starts with.
inline support::MeshTypeInfo piece(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Matrix4& m)
{
    support::MeshTypeInfo info;
    info.mesh = mesh;
    info.matrix = m;
    return info;
}

} // namespace testpart
