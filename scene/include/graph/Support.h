#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <support/SupportParam.h>
#include <support/SupportStructure.h>
#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Rect.h>
#include <zrmesh/Vector2.h>

#include "graph/Color.h"
#include "graph/GraphTypes.h"
#include "graph/Object.h"
#include "graph/PickInfo.h"

namespace graph {

class Model;
class RenderMesh;
class Support;
class SupportBatch;

// One render piece of a support; the mesh is shared with the generator's
// shape cache and every piece of the same shape.
struct SupportPart {
    support::SupportMeshType kind = support::MESH_TOP_TIP;
    std::shared_ptr<zrmesh::Mesh> mesh;
    // Places the mesh in the support's own frame.
    zrmesh::Matrix4 matrix = zrmesh::Matrix4::identity;
};

// A joined support and its flag (true on the link's entry for its post).
// Held weakly: joined supports never keep each other alive.
using SupportConnection = std::pair<bool, std::weak_ptr<Support>>;

// A support standing on a model. The links to its model and its batch do
// not own them, so a model and its supports never keep each other alive.
class Support : public Object {
public:
    Support() = default;
    Support(const support::SupportStructure& structure, support::SupportType type,
            const support::SupportStructureParam& param);
    Support(const support::SupportStructure& structure, const support::SupportParam& param);
    // Shares the parent model, the meshes and the joined supports; the batch
    // link and the status start empty.
    Support(const Support& other);
    ~Support() override = default;

    // Takes over the structure's path, flags and pieces.
    void setData(const support::SupportStructure& structure, support::SupportType type,
                 const support::SupportStructureParam& param);
    void setData(const support::SupportStructure& structure, const support::SupportParam& param);
    // New shape: the path is rebuilt from its ends, keeping the directions of
    // its first and last segments, and the generator remakes the pieces.
    void updateData(const support::SupportStructureParam& param, float raftHeight);

    support::SupportType type() const { return m_type; }
    support::SupportData& data() { return m_data; }
    const support::SupportData& data() const { return m_data; }
    const support::SupportStructureParam& param() const { return m_param; }
    void setSupportType(support::SupportStructureType type) { m_structureType = type; }
    support::SupportStructureType supportType() const { return m_structureType; }
    const std::vector<SupportPart>& supportParts() const { return m_parts; }
    void convertMeshInfo(const std::vector<support::MeshTypeInfo>& pieces);
    const zrmesh::Matrix4& transformMatrix() const { return m_matrix; }

    // Moves the part with its model; m is applied after its current placement.
    virtual void transform(const zrmesh::Matrix4& m);

    // Box of the pieces in scene coordinates; empty without pieces.
    virtual const zrmesh::AABB& getAABB();
    void updateAABB();
    virtual zrmesh::Rect getProjectionRect(const zrmesh::Matrix4& modelView, const double* projection,
                                           const int* viewport) const;
    // Every piece with the matrix that places it in the scene.
    virtual std::vector<support::MeshTypeInfo> getNestMeshList() const;
    // Tips are kinds 0 and 5, bottom tips kind 3, the rest bodies.
    void getPartCount(int& tips, int& bottomTips, int& bodies) const;
    virtual int facetCount() const;
    float getMaxTipSize() const;

    // A copy that stands on the given model; the second argument is unused.
    std::shared_ptr<Support> duplicate(const std::shared_ptr<Model>& model,
                                       const std::shared_ptr<Support>& joined) const;

    // The bool is not used.
    void setParentModel(const std::shared_ptr<Model>& model, bool attach = false);
    std::shared_ptr<Model> parentModel() const { return m_parent.lock(); }
    void setSupportBatch(const std::shared_ptr<SupportBatch>& batch) { m_batch = batch; }
    std::shared_ptr<SupportBatch> supportBatch() const { return m_batch.lock(); }
    // No check for duplicates.
    void addConnection(const std::shared_ptr<Support>& support, bool flag);
    const std::vector<SupportConnection>& connections() const { return m_connections; }
    // For a copy of a model's supports: each joined support found among the
    // keys is replaced by its copy, the others (other models', gone ones)
    // are dropped; flags and order stay.
    void remapConnections(const std::unordered_map<const Support*, std::shared_ptr<Support>>& copies);

    // The parent model first, then the batch.
    void needUpdate() override;
    // An edited support makes its model unsaved.
    void needResave() override;

    Color getSupportColor(ModelRenderMode mode) const;
    void beginRender(ModelRenderMode mode);
    // Drawn on its own: the unattached supports of support editing.
    virtual void render(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float height);
    // The contact sphere at the top of the support.
    virtual void renderMesh(const RenderMesh& mesh);
    // Nearest piece hit; the result is the hit flag. The caller sets the
    // support of the result.
    virtual bool pointPick(PickInfo& info, bool& hit, const zrmesh::Ray& ray);
    bool pointPick(PickInfo& info, const zrmesh::Ray& ray, const SupportPart& part) const;
    // Sets hit when any piece meets the window rectangle; the caller then
    // adds the support. The list is not changed.
    virtual bool rectanglePick(std::vector<PickInfo>& infos, bool& hit, const zrmesh::Vector2& corner1,
                               const zrmesh::Vector2& corner2, const zrmesh::Matrix4& modelView,
                               const double* projection, const int* viewport);

protected:
    bool m_boxStale = false;
    zrmesh::AABB m_aabb = zrmesh::AABB::invalid;

private:
    void changed();

    std::weak_ptr<Model> m_parent;
    support::SupportData m_data;
    support::SupportType m_type = support::SUPPORT_TYPE_PILLAR;
    support::SupportStructureParam m_param;
    std::vector<SupportPart> m_parts;
    zrmesh::Matrix4 m_matrix = zrmesh::Matrix4::identity;
    std::weak_ptr<SupportBatch> m_batch;
    support::SupportStructureType m_structureType = support::STRUCTURE_POST;
    std::vector<SupportConnection> m_connections;
    float m_tipDrop = 0.0f;
    float m_referenceTipAngle = 45.0f;
};

using SupportPtr = std::shared_ptr<Support>;
using SupportPtrs = std::vector<SupportPtr>;

} // namespace graph
