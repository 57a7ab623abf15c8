#pragma once

#include <memory>
#include <string>

#include "graph/Model.h"

namespace graph {

// A scene model made of SLC contour layers.
class SlcModel : public Model {
public:
    SlcModel() = default;
    SlcModel(const SlcModel& other) : Model(other), m_name(other.m_name) {}
    ~SlcModel() override = default;

    void render(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower) override;
    bool pointPick(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower) override;
    bool rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                       const zrmesh::Matrix4& modelView, const double* projection, const int* viewport) override;
    zrmesh::Vector3 modelCenter() const override;

    std::string name() const override { return pureName(); }
    std::string pureName() const override { return m_name; }
    void setName(const std::string& name) { m_name = name; }

private:
    std::string m_name;
};

using SlcModelPtr = std::shared_ptr<SlcModel>;

} // namespace graph
