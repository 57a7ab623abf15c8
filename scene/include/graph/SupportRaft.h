#pragma once

#include <memory>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Ray.h>

#include "graph/Color.h"
#include "graph/GraphTypes.h"
#include "graph/Object.h"
#include "graph/PickInfo.h"
#include "graph/RenderMesh.h"

namespace graph {

class Model;

enum SupportRaftType : int {
    RAFT_NONE = 0,
    RAFT_RECTANGLE = 1,
    RAFT_PROJECTION = 2
};

// The raft under a supported model: a mesh placed by its matrix. The link
// to its model does not own it.
class SupportRaft : public Object {
public:
    SupportRaft() = default;
    // Shares the mesh; the model link and the status start empty.
    SupportRaft(const SupportRaft& other);
    ~SupportRaft() override = default;

    // matrix := m x matrix; the box goes stale.
    virtual void transform(const zrmesh::Matrix4& m);
    // The raft's own flag, then its model's.
    void needResave() override;

    float height() const { return m_height; }
    void setHeight(float height) { m_height = height; }
    float offset() const { return m_offset; }
    void setOffset(float offset) { m_offset = offset; }
    SupportRaftType raftType() const { return m_raftType; }
    void setRaftType(SupportRaftType type) { m_raftType = type; }
    std::shared_ptr<Model> model() const { return m_model.lock(); }
    void setModel(const std::shared_ptr<Model>& model) { m_model = model; }
    const zrmesh::Matrix4& transformMatrix() const { return m_matrix; }
    // No hook and no stale box: the reader sets the mesh afterwards.
    void setTransformMatrix(const zrmesh::Matrix4& m) { m_matrix = m; }
    const std::shared_ptr<zrmesh::Mesh>& mesh() const { return m_mesh; }
    void setMesh(const std::shared_ptr<zrmesh::Mesh>& mesh);
    // The mesh's vertices under the matrix; kept as it was without a mesh.
    const zrmesh::AABB& aabb() const;

    std::shared_ptr<SupportRaft> duplicate(const std::shared_ptr<Model>& model) const;

    // Builds the plate for the model: none, a rectangle round its box or its
    // grown footprint (which needs a current OpenGL context).
    void makeRaft(SupportRaftType type, const std::shared_ptr<Model>& model, float offset, float height);
    void makeRectangleRaft();
    void makeProjectionRaft();

    // The colour by the raft's own state.
    Color raftColor() const;
    void beginRender(bool translucent);
    // Drawn in the colour its model passes; in support editing it hides
    // when the platform is seen from the side.
    virtual void render(ModelRenderMode mode, const Color& color, const zrmesh::AABB& sceneBox, float upper,
                        float lower);
    // The first hit of the ray with the mesh; the distance stays FLOAT_MAX.
    virtual bool pointPick(PickInfo& info, const zrmesh::Ray& ray);

private:
    mutable bool m_boxStale = false;
    float m_height = 0.2f;
    float m_offset = 0.1f;
    SupportRaftType m_raftType = RAFT_NONE;
    RenderMesh m_renderMesh;
    zrmesh::Matrix4 m_matrix;
    std::shared_ptr<zrmesh::Mesh> m_mesh;
    mutable zrmesh::AABB m_aabb = zrmesh::AABB::invalid;
    std::weak_ptr<Model> m_model;
};

using SupportRaftPtr = std::shared_ptr<SupportRaft>;
using SupportRaftPtrs = std::vector<SupportRaftPtr>;

} // namespace graph
