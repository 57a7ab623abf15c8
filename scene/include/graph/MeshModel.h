#pragma once

#include <memory>
#include <string>

#include <zrmesh/Mesh.h>

#include "graph/Model.h"

namespace graph {

// A scene model made of one triangle mesh; its name lives in the mesh.
class MeshModel : public Model {
public:
    explicit MeshModel(const std::shared_ptr<zrmesh::Mesh>& mesh);
    // Shares the mesh object with the source.
    MeshModel(const MeshModel& other);
    ~MeshModel() override;

    void render(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower) override;
    // The box of the mesh's vertices under the full transform.
    const zrmesh::AABB& aabb() const override;
    // The mesh name, followed by "(sequence)" when the sequence is not 0.
    std::string name() const override;
    std::string pureName() const override;
    void setName(const std::string& name);
    // The first hit within the clip heights (0.01 of slack) along a scene ray.
    bool pointPick(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower) override;
    bool rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                       const zrmesh::Matrix4& modelView, const double* projection, const int* viewport) override;
    // Absolute volume of the untransformed mesh.
    void calcVolume() override;
    // Centre of the mesh's own bounding box.
    zrmesh::Vector3 modelCenter() const override;

    void showSteep(bool show);
    bool isSteepShown() const { return m_steepShown; }
    void setSteepSinValue(float value) { m_steepSin = value; }
    float steepSinValue() const { return m_steepSin; }
    // 0 not examined, 1 errors found, 2 no errors.
    int meshCheckState() const { return m_meshCheckState; }
    void setMeshCheckState(int state) { m_meshCheckState = state; }
    void setDisplayMode(DisplayMode mode);
    DisplayMode displayMode() const { return m_displayMode; }

    const std::shared_ptr<zrmesh::Mesh>& getModelMesh() const { return m_mesh; }
    void setModelMesh(const std::shared_ptr<zrmesh::Mesh>& mesh);

private:
    bool m_steepShown = false;
    // sin(45 degrees).
    float m_steepSin = 0.70710677f;
    int m_meshCheckState = 0;
    DisplayMode m_displayMode = DISPLAY_NORMAL;
    std::shared_ptr<zrmesh::Mesh> m_mesh;
};

using MeshModelPtr = std::shared_ptr<MeshModel>;

} // namespace graph
