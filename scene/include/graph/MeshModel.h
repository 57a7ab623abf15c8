#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zrmesh/Mesh.h>

#include "graph/Color.h"
#include "graph/MeshFaults.h"
#include "graph/Model.h"
#include "graph/RenderMesh.h"

namespace graph {

// A scene model made of one triangle mesh; its name lives in the mesh. The
// mesh is held by the renderer and shared with whoever else holds it.
class MeshModel : public Model {
public:
    explicit MeshModel(const std::shared_ptr<zrmesh::Mesh>& mesh);
    // Shares the mesh object (and its display lists) with the source; the
    // error edges stay behind.
    MeshModel(const MeshModel& other);
    ~MeshModel() override;

    // Nothing outside a scene. Display mode 2 shows the outline (before the
    // mesh check state is looked at), a mesh with errors gets the error
    // look, otherwise the shaded body; the preview pass ignores the display
    // mode.
    void render(ModelRenderMode mode, const zrmesh::AABB& sceneBox, float upper, float lower) override;
    void beginRender(ModelRenderMode mode);
    void endRender();
    // The shaded body with a 3 pixel silhouette in the colour around it.
    void renderShaderWithOutline(const Color& outline, float upper, float lower);
    void renderErrorEdge();
    void renderOutline();
    // In the slot's model colour, not the state colour; no labels.
    void renderForImage() override;
    // White and unlit, for the footprint image.
    void renderProjectionImage() override;
    bool isUnrenderable() const override { return m_renderer.isOutOfMemory(); }

    // The box of the mesh's vertices under the full transform.
    const zrmesh::AABB& aabb() const override;
    zrmesh::Rect projectionRect(const zrmesh::Matrix4& modelView, const double* projection, const int* viewport,
                                bool withSupports) const override;
    // The mesh name, followed by "(sequence)" when the sequence is not 0.
    std::string name() const override;
    std::string pureName() const override;
    void setName(const std::string& name);
    // Shares the mesh; supports, holes and raft are copied, labels are not.
    std::shared_ptr<Model> duplicate() const override;
    // The first hit within the clip heights (0.01 of slack) along a scene ray.
    bool pointPick(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower) override;
    bool rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                       const zrmesh::Matrix4& modelView, const double* projection, const int* viewport) override;
    // Absolute volume of the untransformed mesh.
    void calcVolume() override;
    // A new mesh of the body with the labels appended in its own space; null
    // without a mesh or labels. The model is not changed.
    std::shared_ptr<zrmesh::Mesh> mergeFontModel() override;
    // The same from the parts: the body, its full matrix and the labels'
    // meshes in scene space. Reads only what it is given, so it may run on
    // any thread while the model is drawn.
    static std::shared_ptr<zrmesh::Mesh> mergeMeshes(const std::shared_ptr<zrmesh::Mesh>& body,
                                                     const zrmesh::Matrix4& full,
                                                     const std::vector<std::shared_ptr<zrmesh::Mesh>>& labels);
    // Centre of the mesh's own bounding box.
    zrmesh::Vector3 modelCenter() const override;

    void showSteep(bool show);
    bool isSteepShown() const { return m_steepShown; }
    void setSteepSinValue(float value) { m_steepSin = value; }
    float steepSinValue() const { return m_steepSin; }
    // 0 not examined, 1 errors found, 2 no errors.
    int meshCheckState() const { return m_meshCheckState; }
    void setMeshCheckState(int state) { m_meshCheckState = state; }
    // A loaded mesh whose test runs behind its first frames: not examined
    // yet, and not to be examined here, as the verdict is on its way.
    bool meshCheckPending() const { return m_checkPending; }
    void setMeshCheckPending(bool pending) { m_checkPending = pending; }
    // What the last test of the current mesh counted; null when the mesh
    // was not counted (it came from a project, or changed since).
    const MeshFaults* meshFaults() const;
    void setMeshFaults(const MeshFaults& faults);
    // What the last repair of the model did; null before any.
    const RepairReport* repairReport() const { return m_repaired ? &m_repairReport : nullptr; }
    void setRepairReport(const RepairReport& report);
    void setDisplayMode(DisplayMode mode);
    DisplayMode displayMode() const { return m_displayMode; }

    // End points, two per edge.
    void setErrorEdges(const std::vector<zrmesh::Vector3>& points);
    void clearErrorEdges();
    const std::vector<zrmesh::Vector3>& errorEdges() const { return m_errorEdges; }

    // After the mesh was changed: box and display lists anew. A mesh that
    // anyone else still holds is not written: a private copy takes its place.
    // Never change a shared mesh in place (a collision check may be reading
    // it): change a copy and hand it to setModelMesh. The caller recomputes
    // the volume.
    void updateMesh();
    const std::shared_ptr<zrmesh::Mesh>& getModelMesh() const { return m_renderer.mesh(); }
    // The mesh already held changes nothing.
    void setModelMesh(const std::shared_ptr<zrmesh::Mesh>& mesh);
    const RenderMesh& renderer() const { return m_renderer; }

private:
    // The shaded body with its labels: in the state colour with overhang
    // colouring, or, given a colour, in that colour without overhang and
    // with it on the floor too.
    void renderShaded(float upper, float lower, const Color* colour = nullptr);
    void deleteErrorEdgeList();

    bool m_steepShown = false;
    // sin(45 degrees).
    float m_steepSin = 0.70710677f;
    int m_meshCheckState = 0;
    bool m_checkPending = false;
    DisplayMode m_displayMode = DISPLAY_NORMAL;
    MeshFaults m_faults;
    // The mesh the counts are of.
    std::weak_ptr<const zrmesh::Mesh> m_faultsOf;
    RepairReport m_repairReport;
    bool m_repaired = false;
    RenderMesh m_renderer;
    uint32_t m_errorEdgeList = 0;
    std::vector<zrmesh::Vector3> m_errorEdges;
};

using MeshModelPtr = std::shared_ptr<MeshModel>;

} // namespace graph
