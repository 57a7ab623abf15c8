#pragma once

#include <memory>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Vector3.h>

#include "graph/Color.h"
#include "graph/Object.h"
#include "graph/PickInfo.h"
#include "graph/RenderMesh.h"

namespace graph {

class Scene;

// The eraser brush. Equal when both ints match and both sizes lie within
// 0.001 mm.
struct EraserParam {
    // Read by the erase operation, which picks its boolean by whether it is 0.
    int eraseKind = 0;
    // 0 cube, 1 sphere, 2 cylinder; any other value keeps the mesh it has.
    int shape = 0;
    // Edge of the cube, diameter of the sphere or of the cylinder, mm.
    float size = 1.0f;
    // Height of the cylinder, mm.
    float height = 1.0f;

    bool operator==(const EraserParam& other) const;
    bool operator!=(const EraserParam& other) const { return !(*this == other); }
};

// The solid that follows the mouse over the selected model and is taken
// away from it by the erase. Centred on its position in scene coordinates;
// the mesh is built when next drawn. Changes ask the scene for a redraw of
// the eraser.
class Eraser : public Object {
public:
    explicit Eraser(Scene* scene = nullptr);
    ~Eraser() override;

    // The brush's own flag, apart from the object's.
    bool isVisible() const override { return m_brushVisible; }
    void setVisible(bool visible) { m_brushVisible = visible; }

    const EraserParam& param() const { return m_param; }
    // False when the record equals the one held.
    bool setParam(const EraserParam& param);
    void setPosition(const zrmesh::Vector3& position);
    const zrmesh::Vector3& position() const { return m_position; }
    // Marks the placing matrix stale.
    void needUpdate() override;

    // The brush mesh with its placing matrix, as the erase takes it; built
    // here when the parameters changed since the last drawing.
    zrmesh::PlacedMesh getMeshInfo();
    const zrmesh::Matrix4& matrix();
    const RenderMesh& brushMesh() const { return m_mesh; }

    virtual void render(float unused);
    // The support colours by hover and pick state.
    Color renderColor() const;
    // Never hits while hidden; a hit carries no model, a point and normal in
    // scene coordinates and the hit facet placed.
    virtual bool pointPick(PickInfo& info, const zrmesh::Ray& ray);

private:
    // The mesh of the current parameters, made without OpenGL.
    const std::shared_ptr<zrmesh::Mesh>& shape();
    void updateMesh();
    void requestRedraw();

    bool m_brushVisible = false;
    bool m_meshStale = true;
    bool m_shapeStale = true;
    std::shared_ptr<zrmesh::Mesh> m_shape;
    bool m_matrixStale = false;
    EraserParam m_param;
    zrmesh::Vector3 m_position;
    zrmesh::Matrix4 m_matrix;
    RenderMesh m_mesh;
    Scene* m_scene;
};

} // namespace graph
