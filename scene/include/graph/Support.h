#pragma once

#include <memory>
#include <vector>

#include <support/SupportStructure.h>
#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Rect.h>
#include <zrmesh/Vector2.h>

#include "graph/GraphTypes.h"
#include "graph/Object.h"
#include "graph/PickInfo.h"

namespace graph {

class Model;
class RenderMesh;
class SupportBatch;

// A support standing on a model. The links to its model and its batch do
// not own them, so a model and its supports never keep each other alive.
class Support : public Object {
public:
    Support() = default;
    // Shares the parent model; the batch link and the status start empty.
    Support(const Support& other);
    ~Support() override = default;

    // Moves the part with its model; m is applied after its current placement.
    virtual void transform(const zrmesh::Matrix4& m);

    // Box of the pieces in scene coordinates; empty without pieces.
    virtual const zrmesh::AABB& getAABB();
    virtual zrmesh::Rect getProjectionRect(const zrmesh::Matrix4& modelView, const double* projection,
                                           const int* viewport) const;
    // Every piece with the matrix that places it in the scene.
    virtual std::vector<support::MeshTypeInfo> getNestMeshList() const;
    virtual int facetCount() const { return 0; }

    // A copy that stands on the given model; the second argument is unused.
    std::shared_ptr<Support> duplicate(const std::shared_ptr<Model>& model,
                                       const std::shared_ptr<Support>& joined) const;

    // The bool is not used.
    void setParentModel(const std::shared_ptr<Model>& model, bool attach = false);
    std::shared_ptr<Model> parentModel() const { return m_parent.lock(); }
    void setSupportBatch(const std::shared_ptr<SupportBatch>& batch) { m_batch = batch; }
    std::shared_ptr<SupportBatch> supportBatch() const { return m_batch.lock(); }

    // Drawn on its own: the unattached supports of support editing.
    virtual void render(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float height);
    // The contact sphere at the top of the support.
    virtual void renderMesh(const RenderMesh& mesh);
    // Nearest piece hit; the result is the hit flag.
    virtual bool pointPick(PickInfo& info, bool& hit, const zrmesh::Ray& ray);
    // Appends the pieces inside the window rectangle; whole is set when the
    // whole support lies inside.
    virtual bool rectanglePick(std::vector<PickInfo>& infos, bool& whole, const zrmesh::Vector2& corner1,
                               const zrmesh::Vector2& corner2, const zrmesh::Matrix4& modelView,
                               const double* projection, const int* viewport);

protected:
    zrmesh::AABB m_aabb = zrmesh::AABB::invalid;

private:
    std::weak_ptr<Model> m_parent;
    std::weak_ptr<SupportBatch> m_batch;
};

using SupportPtr = std::shared_ptr<Support>;
using SupportPtrs = std::vector<SupportPtr>;

} // namespace graph
