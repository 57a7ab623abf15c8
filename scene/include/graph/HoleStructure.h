#pragma once

#include <memory>
#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Vector2.h>

#include "graph/GraphTypes.h"
#include "graph/Object.h"
#include "graph/PickInfo.h"

namespace graph {

class Model;

// A drain hole drilled into a model. The link to its model does not own it.
class HoleStructure : public Object {
public:
    HoleStructure() = default;
    HoleStructure(const HoleStructure& other) : Object(other), m_parent(other.m_parent) {}
    ~HoleStructure() override = default;

    // Moves the part with its model; m is applied after its current placement.
    virtual void transform(const zrmesh::Matrix4& m);

    std::shared_ptr<Model> parentModel() const { return m_parent.lock(); }
    void setParentModel(const std::shared_ptr<Model>& model) { m_parent = model; }
    std::shared_ptr<HoleStructure> duplicate(const std::shared_ptr<Model>& model) const;
    // The hole mesh with the matrix that places it in the scene.
    virtual zrmesh::PlacedMesh getMeshInfo() const;

    virtual void render(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower);
    virtual void renderForImage();
    virtual bool pointPick(PickInfo& info, const zrmesh::Ray& ray);
    virtual bool rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                               const zrmesh::Matrix4& modelView, const double* projection, const int* viewport);

private:
    std::weak_ptr<Model> m_parent;
};

using HoleStructurePtr = std::shared_ptr<HoleStructure>;
using HoleStructurePtrs = std::vector<HoleStructurePtr>;

} // namespace graph
