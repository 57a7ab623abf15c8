#pragma once

#include <memory>
#include <string>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector2.h>

#include "graph/Model.h"
#include "graph/RenderSlcData.h"

namespace graph {

// A scene model made of SLC contour layers: layer k lies at
// firstZ + k * layerThickness in the model's own frame. The layer renderer
// and its contours are shared with every duplicate, and so is the name,
// which lives in the contour data's text field.
//
// Made by the loaders as: auto m = std::make_shared<SlcModel>();
// m->setData(std::make_shared<RenderSlcData>(contours)); with a context
// current that shares its objects with the view's.
class SlcModel : public Model {
public:
    SlcModel() = default;
    // Shares the renderer.
    SlcModel(const SlcModel& other);
    ~SlcModel() override;

    // Data must be given; the model's box becomes the data's box.
    void setData(const RenderSlcDataPtr& data);
    const RenderSlcDataPtr& data() const { return m_data; }

    // Nothing without data or outside a scene.
    void render(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower) override;
    // In the slot's model colour.
    void renderForImage() override;
    // White, for the footprint image.
    void renderProjectionImage() override;
    bool isUnrenderable() const override { return m_data && m_data->isUnrenderable(); }

    const zrmesh::AABB& aabb() const override;
    // The box under the full transform, stored as the model's box.
    const zrmesh::AABB& calcAABB() const;
    // The box under the matrix, taken as an x/y map with a z scale and
    // shift; not stored.
    zrmesh::AABB calcAABB(const zrmesh::Matrix4& m) const;
    zrmesh::Rect projectionRect(const zrmesh::Matrix4& modelView, const double* projection, const int* viewport,
                                bool withSupports) const override;

    // The pure name, followed by "(sequence)" when the sequence is not 0.
    std::string name() const override;
    std::string pureName() const override;
    // Renames every duplicate too; nothing without data.
    void setName(const std::string& name);

    // Shares the renderer; supports, holes and raft are copied.
    std::shared_ptr<Model> duplicate() const override;
    // The nearest layer whose solid part holds the ray's crossing with the
    // layer's height, strictly between the clip heights (0.001 of margin);
    // the distance is measured in the model's own frame.
    bool pointPick(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower) override;
    bool rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                       const zrmesh::Matrix4& modelView, const double* projection, const int* viewport) override;
    // Whether the point lies in the solid part of the layer: inside more
    // counter-clockwise outlines than clockwise holes.
    bool isPointInPolygons(const zrmesh::Vector2& point, int layer) const;
    // Whether the box at the layer's height meets the window rectangle on
    // screen; the layer must exist.
    bool isIntersectLayerAABB(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2, const double* modelView,
                              const double* projection, const int* viewport, const AABB2f& box, int layer) const;

    // Sum over the layers of the absolute contour area times the layer
    // thickness; the model's scale is not applied.
    void calcVolume() override;
    // Centre of the data's box, in the model's own frame.
    zrmesh::Vector3 modelCenter() const override;

private:
    float layerHeight(int layer) const;
    // The image passes: in the slot's model colour, or white.
    void renderImage(bool white);

    RenderSlcDataPtr m_data;
};

using SlcModelPtr = std::shared_ptr<SlcModel>;

} // namespace graph
