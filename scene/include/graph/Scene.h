#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

#include "graph/GraphTypes.h"
#include "graph/MeshModel.h"
#include "graph/Model.h"
#include "graph/PickInfo.h"
#include "graph/PlatHole.h"
#include "graph/RenderMesh.h"
#include "graph/ViewBox.h"
#include "graph/VisualTriangle.h"

class QImage;

namespace graph {

class BaseFrame;
class Camera;
class CutPlane;
class DrawingPin;
class Eraser;
class FontModel;
class HoleStructure;
class Light;
class ModelManipulation;
class SupportBatch;
class SvgModel;

// Where a pick ray meets a horizontal plane, and how far that lies from the
// ray's near end (comparable with pick distances).
struct XYPlanePoint {
    zrmesh::Vector3 point;
    float distance = 0.0f;
};

// The one 3D scene: the models on the platform, the camera and the view
// (V = translation x scale x rotation, applied after the camera's own view
// matrix), the viewport, the editing mode and the objects only that mode
// shows. GUI thread only; its OpenGL calls need the view's context current.
class Scene {
public:
    explicit Scene(Camera* camera = nullptr);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    virtual ~Scene();

    // Frame, light and camera (each unless present) and the pin mesh.
    void initialize(const zrmesh::Vector3& frameSize, const zrmesh::Vector2& secondSize,
                    const std::vector<PlatHole>& platHoles, const std::shared_ptr<zrmesh::Mesh>& pinMesh);
    // Deletes camera, frame and light and empties the model list.
    void destroy();
    // Ends in the home view.
    void setFrameSize(const zrmesh::Vector3& frameSize, const zrmesh::Vector2& secondSize);
    void setPlatHoles(const std::vector<PlatHole>& platHoles);

    // A height of 0 or less is stored as 1.
    void setViewPort(int x, int y, int width, int height);
    void getViewport(int* viewport) const;
    const int* viewport() const { return m_viewport; }
    const double* projectionMatrix() const { return m_projection; }

    // Each replaces and deletes the owned object.
    void setCamera(Camera* camera);
    void addFrame(BaseFrame* frame);
    void setLight(Light* light);
    Camera* getCamera() const { return m_camera; }
    BaseFrame* getBaseFrame() const { return m_baseFrame; }
    Light* getLight() const { return m_light; }

    // A standard view: rotation of the table, framing with its fill.
    void setView(ViewMode view);
    // Fits the platform into the window: its view-space half height fills
    // the given fraction of half the view height.
    void resetScene(ViewMode view, float fill);
    void setProjectionMode(ProjectionMode mode);
    ProjectionMode projectionMode() const { return m_projectionMode; }
    // Loads the projection (each frame) and reads it back.
    void setFrustum();
    // Far distance, and in orthographic projection the camera distance, from
    // the platform region under the view.
    void updateCamera();
    float orthoHalfHeight() const { return m_orthoHalfHeight; }

    const zrmesh::Matrix4& getViewMatrix() const;
    void needUpdate() { m_viewDirty = true; }
    zrmesh::Matrix4 getFullViewMatrix() const;
    const zrmesh::Matrix4& getCameraViewMatrix() const;

    // Angles in degrees about X, Y and Z, about the centre.
    void rotate(const zrmesh::Vector3& angles, const zrmesh::Vector3& centre, RotateSpace space);
    const zrmesh::Matrix4& rotation() const { return m_rotation; }
    void translate(const zrmesh::Vector3& offset);
    void setTranslate(const zrmesh::Vector3& translation);
    void setPosition(const zrmesh::Vector3& translation) { setTranslate(translation); }
    const zrmesh::Vector3& translation() const { return m_translation; }
    // Zoom about p; refused when the far side of the platform region would
    // lie more than 100000 beyond the camera.
    void scale(float factor, const zrmesh::Vector3& p);
    // Zoom about the point under the cursor at the depth of the origin.
    void mouseScale(float factor, float x, float y);
    // Replaces the zoom; factors below 0.2 become 0.2.
    void setScale(float factor, const zrmesh::Vector3& centre);
    static zrmesh::Matrix4 makeScaleMatrix(const zrmesh::Vector3& factors, const zrmesh::Vector3& centre);
    float scaleFactor() const;

    // Window x, y and depth against the full view (scene) or the camera
    // alone (world).
    zrmesh::Vector3 sceneToViewport(const zrmesh::Vector3& point) const;
    zrmesh::Vector3 viewportToScene(int x, int y, float depth) const;
    zrmesh::Vector3 worldToViewport(const zrmesh::Vector3& point) const;
    zrmesh::Vector3 viewportToWorld(int x, int y, float depth) const;

    void addModel(const ModelPtr& model);
    void removeModel(const ModelPtr& model);
    void clearModel();
    const std::vector<ModelPtr>& getModel() const { return m_models; }
    // The box of what is shown: the preview's in the preview mode, otherwise
    // the models' (with their parts when full); empty for nothing.
    zrmesh::AABB getBoundingBox(bool full, bool withoutCache) const;

    // false also clears the flags of every model.
    void setDirty(bool dirty);
    bool isDirty() const;

    // One frame: the models and the parts of the edit mode, the frame, the
    // navigation cube; the pending update is 0 afterwards.
    void render();
    void beginRender();
    // Light 0 fixed relative to the eye.
    void initLight();
    // Each fans the switch out to every mesh model.
    void showOutline(bool show);
    void showSteep(bool show);
    // Degrees from the horizontal; faces steeper below are overhangs.
    void setSteepAngle(float degrees);
    void enableHighlight(bool enable);

    // Window points have their origin at the lower left of the viewport.
    // A pick that finds nothing leaves distance at FLOAT_MAX; ties keep the
    // earlier model.
    bool pointPickModel(PickInfo& info, const zrmesh::Vector2& point);
    bool pointPickSelectedModel(const zrmesh::Vector2& point, const std::vector<ModelPtr>& models);
    bool pointPickSupport(PickInfo& info, const zrmesh::Vector2& point);
    bool pointPickHole(PickInfo& info, const zrmesh::Vector2& point);
    bool pointPickEraser(PickInfo& info, const zrmesh::Vector2& point);
    // The standard view that looks at the picked platform fence.
    bool pointPickFrame(ViewMode& view, const zrmesh::Vector2& point);
    // One record per model inside the window rectangle.
    bool rectanglePick(std::vector<PickInfo>& infos, const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2);
    bool rectanglePickSupport(std::vector<PickInfo>& infos, const zrmesh::Vector2& corner1,
                              const zrmesh::Vector2& corner2);
    // The pick ray meets z = height; the far end when the ray is nearly
    // level or both ends lie on one side of the plane. Clamping keeps x and
    // y in the frame's region.
    XYPlanePoint getPointOnXYPlane(const zrmesh::Vector2& point, float height, bool clamp) const;
    // The point of the pick ray nearest to q seen from above; q itself for
    // a vertical ray.
    zrmesh::Vector3 getVertical3DPoint(int x, int y, const zrmesh::Vector3& q) const;

    // Thumbnail view of the models: centred, turned, pushed back by the
    // diagonal of their box.
    zrmesh::Matrix4 getHomeviewMatrixForImage(bool full) const;
    // The models filling the image, times scale; on transparent black with
    // alpha, opaque black without. Needs a current context.
    QImage getModelImage(int width, int height, bool withSupports, bool withHoles, float scale, bool alpha);
    // The model seen along -Z in white on black; with scale 1 the larger
    // side of its box spans the image.
    QImage getModelProjectImage(const ModelPtr& model, int width, int height, float scale);

    // Frame checks with 0.0025 of slack in x and y and 0.005 in z.
    bool isPointInFrame(const zrmesh::Vector2& point) const;
    bool isAABBInFrame(const zrmesh::AABB& box) const;
    bool isGcodeInFrame(const SvgModel* model) const;
    // Every full box starts within 0.005 of z = 0.
    bool isModelOnPlatform(const std::vector<ModelPtr>& models) const;

    // The preview support lives in the scene's support batch.
    void setPreviewSupport(const SupportPtr& support);
    SupportPtr getPreviewSupport() const;
    void setPreviewHole(const std::shared_ptr<HoleStructure>& hole) { m_previewHole = hole; }
    const std::shared_ptr<HoleStructure>& previewHole() const { return m_previewHole; }
    void setPreviewFontModel(const std::shared_ptr<FontModel>& label) { m_previewLabel = label; }
    const std::shared_ptr<FontModel>& previewFontModel() const { return m_previewLabel; }
    void setEraser(const std::shared_ptr<Eraser>& eraser) { m_eraser = eraser; }
    const std::shared_ptr<Eraser>& eraser() const { return m_eraser; }
    // Keeps the facet's visibility.
    void setPickedFacet(const zrmesh::Triangle& triangle, const std::shared_ptr<MeshModel>& model);
    void updateDrawingPin(const zrmesh::Vector3& position, const zrmesh::Vector3& direction,
                          const std::shared_ptr<Model>& model);
    void resetDrawingPin();
    bool isDrawingPinShown() const;

    // Names the model (empty becomes "unnamed") and numbers it among the
    // models of that name: -1 takes the next number, any other keeps it and
    // raises the highest number given out. The name table has a lock of its
    // own: loads, cuts, the eraser and hole splitting name their new models
    // on the task thread while the GUI thread names copies and projects.
    void setModelFileInfo(const ModelPtr& model, const std::string& name, int sequence);
    // Every model of the scene again, without emptying the checker first.
    // GUI thread (it reads the model list).
    void initFileNameChecker();
    void clearFileNameChecker();

    void setRenderMode(RenderMode mode, bool flag);
    RenderMode getRenderMode() const { return m_renderMode; }
    bool renderModeFlag() const { return m_renderModeFlag; }
    // A support update in model editing is a model update.
    void needRerender(UpdateType update);
    UpdateType pendingUpdate() const { return m_pendingUpdate; }

    void setHighlightType(HighlightType type);
    HighlightType highlightType() const { return m_highlightType; }
    void showVisualSlice(bool show);
    bool isVisualSliceShown() const { return m_visualSliceShown; }
    // Returns the old value.
    bool setSupportSphere(bool sphere);
    bool supportSphereFlag() const { return m_supportSphere; }
    bool isOutlineShown() const { return m_outlineShown; }
    bool isSteepShown() const { return m_steepShown; }
    float steepAngle() const { return m_steepAngle; }

    void enableMouseRotate(bool enable) { m_mouseRotate = enable; }
    bool isMouseRotateEnabled() const { return m_mouseRotate; }
    void enableFacetPick(bool enable) { m_facetPick = enable; }
    bool isFacetPickEnabled() const { return m_facetPick; }
    void showPickedFacet(bool show);
    const VisualTriangle& pickedFacet() const { return m_pickedFacet; }
    VisualTriangle& pickedFacet() { return m_pickedFacet; }

    // Null forgets the gizmo and clears its back pointer.
    void setModelManipulation(ModelManipulation* gizmo);
    ModelManipulation* modelManipulation() const { return m_gizmo; }
    void setCutPlane(CutPlane* plane);
    CutPlane* cutPlane() const { return m_cutPlane; }

    // The scene owns the preview; an earlier, different one is deleted.
    void addGcodeModel(SvgModel* model);
    bool clearGcodeModel();
    SvgModel* gcodeModel() const { return m_previewModel; }

    float getUpperClipPlane() const { return m_upperClip; }
    void setUpperClipPlane(float height) { m_upperClip = height; }
    float getLowerClipPlane() const { return m_lowerClip; }
    void setLowerClipPlane(float height) { m_lowerClip = height; }

    void setViewBoxVisible(bool visible)
    {
        if (visible != m_viewBox.isVisible()) {
            m_pendingUpdate = UPDATE_SCENE;
        }
        m_viewBox.setVisible(visible);
    }
    bool isViewBoxVisible() const { return m_viewBox.isVisible(); }
    void setViewBoxPosition(int x, int y) { m_viewBox.setPosition(x, y); }
    void setViewBoxSize(float size) { m_viewBox.setSize(size); }
    void updateViewBoxTexture(QImage* normal, QImage* highlighted) { m_viewBox.updateTexture(normal, highlighted); }
    int pointPickViewBox(const zrmesh::Vector2& point) { return m_viewBox.pointPick(point); }
    ViewBox& viewBox() { return m_viewBox; }

    const std::shared_ptr<DrawingPin>& drawingPin() const { return m_drawingPin; }
    const std::shared_ptr<SupportBatch>& supportBatch() const { return m_supportBatch; }
    // Drawn at every support in the sphere display.
    const RenderMesh& sphereMesh() const { return m_sphereMesh; }

private:
    // The model leaves selection, hover and picked facet; scene pointer,
    // display mode and steep colouring are reset.
    void detachModel(const ModelPtr& model);
    void renderModel(ModelRenderMode mode, const zrmesh::AABB& box);
    void renderPreviewSupport();
    zrmesh::Ray pickRay(const zrmesh::Vector2& point) const;
    // The nearest hit of the pick over the models in list order.
    template <class Pick>
    bool nearestOfModels(PickInfo& info, const zrmesh::Ray& ray, Pick pick) const;

    bool m_dirty = false;
    bool m_outlineShown = false;
    bool m_steepShown = false;
    bool m_visualSliceShown = false;
    bool m_supportSphere = false;
    float m_steepAngle = 45.0f;
    float m_orthoHalfHeight = 500.0f;
    float m_savedDistance = 0.0f;
    float m_upperClip = FLOAT_MAX;
    float m_lowerClip = FLOAT_MIN;
    int m_viewport[4] = {0, 0, 800, 600};
    double m_projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    zrmesh::Vector3 m_translation;
    Camera* m_camera;
    BaseFrame* m_baseFrame = nullptr;
    Light* m_light = nullptr;
    SvgModel* m_previewModel = nullptr;
    ProjectionMode m_projectionMode = PROJECTION_PERSPECTIVE;
    zrmesh::Matrix4 m_rotation;
    mutable zrmesh::Matrix4 m_viewMatrix;
    zrmesh::Matrix4 m_scale;
    mutable bool m_viewDirty = false;
    ModelManipulation* m_gizmo = nullptr;
    RenderMode m_renderMode = RENDER_MODE_MODEL;
    HighlightType m_highlightType = HIGHLIGHT_ALL;
    bool m_renderModeFlag = true;
    std::shared_ptr<SupportBatch> m_supportBatch;
    bool m_facetPick = false;
    VisualTriangle m_pickedFacet;
    CutPlane* m_cutPlane = nullptr;
    UpdateType m_pendingUpdate = UPDATE_NONE;
    std::vector<ModelPtr> m_models;
    RenderMesh m_sphereMesh;
    std::shared_ptr<HoleStructure> m_previewHole;
    std::shared_ptr<FontModel> m_previewLabel;
    std::shared_ptr<Eraser> m_eraser;
    std::unordered_map<std::string, int> m_nameChecker;
    std::mutex m_nameLock; // guards m_nameChecker
    bool m_mouseRotate = false;
    std::shared_ptr<DrawingPin> m_drawingPin;
    ViewBox m_viewBox;
};

} // namespace graph
