#pragma once

#include <memory>
#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "graph/Color.h"
#include "graph/GraphTypes.h"
#include "graph/Object.h"
#include "graph/PickInfo.h"
#include "graph/RenderMesh.h"

namespace graph {

class Model;

// Shape and sizes of a drain hole, in mm.
struct HoleParam {
    enum Shape : int { CYLINDER = 0, CUBE = 1, FRUSTUM = 2 };

    int shape = CYLINDER;
    // Cylinder diameter, prism side, or the frustum's diameter at the surface.
    float size = 0.5f;
    // The frustum's diameter at the bottom of the hole.
    float bottomSize = 0.5f;
    // How far the hole reaches into the model below the surface point.
    float depth = 0.5f;
    // How the axis was chosen when placing: 0 normal, 1 vertical, 2
    // horizontal, 3 along X, 4 along Y. Kept for the editor, not compared.
    int direction = 0;

    // Exact: the direction takes no part.
    bool operator==(const HoleParam& o) const
    {
        return shape == o.shape && size == o.size && bottomSize == o.bottomSize && depth == o.depth;
    }
    bool operator!=(const HoleParam& o) const { return !(*this == o); }
};

// A drain hole: a cutting body standing on a point of a model's surface
// along its axis, reaching depth into the model and a little beyond the
// surface. Moves of the model only accumulate in the transformed matrix;
// the full matrix is transformed matrix x local matrix. The link to its
// model does not own it.
class HoleStructure : public Object {
public:
    HoleStructure();
    HoleStructure(const zrmesh::Vector3& position, const zrmesh::Vector3& normal, const HoleParam& param);
    // Shares the mesh; flags, parent and box start fresh.
    HoleStructure(const HoleStructure& other);
    ~HoleStructure() override = default;

    // False, changing nothing (the direction neither), for an equal record.
    bool setParam(const HoleParam& param);
    const HoleParam& param() const { return m_param; }
    const zrmesh::Vector3& position() const { return m_position; }
    void setPosition(const zrmesh::Vector3& position);
    // The axis, pointing out of the model at the opening; unit length.
    const zrmesh::Vector3& normal() const { return m_normal; }
    void setNormal(const zrmesh::Vector3& normal);

    std::shared_ptr<Model> parentModel() const { return m_parent.lock(); }
    void setParentModel(const std::shared_ptr<Model>& model) { m_parent = model; }

    void updateMesh();
    // Recomputes the local matrix now.
    void updateMatrix() const;
    const zrmesh::Matrix4& localMatrix() const;
    const zrmesh::Matrix4& transformedMatrix() const { return m_transformedMatrix; }
    zrmesh::Matrix4 fullMatrix() const { return m_transformedMatrix * localMatrix(); }
    // The body in its own frame: standing on z = 0, rising along +z.
    const std::shared_ptr<zrmesh::Mesh>& mesh() const { return m_body; }

    // Moves the part with its model; m is applied after its current placement.
    virtual void transform(const zrmesh::Matrix4& m);
    // The box of the mesh under the full matrix.
    const zrmesh::AABB& getAABB() const;
    // The hole mesh with the matrix that places it in the scene.
    virtual zrmesh::PlacedMesh getMeshInfo() const;
    std::shared_ptr<HoleStructure> duplicate(const std::shared_ptr<Model>& model) const;

    Color holeColor(ModelRenderMode mode) const;
    void beginRender(bool translucent);
    // The box is not used.
    virtual void render(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower);
    virtual void renderForImage();
    // Distance in the hole's own frame; point, normal and triangle in the scene.
    virtual bool pointPick(PickInfo& info, const zrmesh::Ray& ray);
    virtual bool rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                               const zrmesh::Matrix4& modelView, const double* projection, const int* viewport);

    void needUpdate() override;
    void needResave() override;

private:
    mutable bool m_boxStale = true;
    mutable zrmesh::AABB m_box = zrmesh::AABB::invalid;
    zrmesh::Vector3 m_position;
    zrmesh::Vector3 m_normal{0.0f, 0.0f, -1.0f};
    HoleParam m_param;
    std::weak_ptr<Model> m_parent;
    std::shared_ptr<zrmesh::Mesh> m_body;
    // Takes the body at the first draw, so holes can be made without a context.
    RenderMesh m_mesh;
    mutable bool m_localStale = true;
    mutable zrmesh::Matrix4 m_localMatrix;
    zrmesh::Matrix4 m_transformedMatrix;
};

using HoleStructurePtr = std::shared_ptr<HoleStructure>;
using HoleStructurePtrs = std::vector<HoleStructurePtr>;

} // namespace graph
