#pragma once

#include <map>
#include <memory>
#include <vector>

#include "graph/CollisionInfo.h"
#include "graph/GcodeId.h"
#include "graph/GraphTypes.h"
#include "graph/Model.h"
#include "graph/PlatHole.h"

class QImage;
class QString;

namespace graph {

// The application's one way into the scene: views, edit modes with their
// undo histories, picking, queries and the checks of the whole scene. Made
// by the manager factory; initialize() comes first, with the view's OpenGL
// context current. GUI thread only, except collisionCheck.
class SceneManager {
public:
    virtual ~SceneManager() = default;

    // Frame size, second frame size, platform holes, path of the pin mesh.
    virtual void initialize(float x, float y, float z, float a, float b, const std::vector<PlatHole>& holes,
                            const QString& pinPath) = 0;
    virtual void destroy() = 0;
    virtual bool setFrameSize(float x, float y, float z, float a, float b) = 0;
    virtual void setPlatHoles(const std::vector<PlatHole>& holes) = 0;
    // Leaving a support, hole or label stay records it as one step of the
    // model history. The flag keeps a history per mode.
    virtual bool setRenderMode(const RenderMode& mode, bool separateHistory) = 0;
    virtual RenderMode getRenderMode() = 0;
    virtual void render() = 0;
    virtual void setViewport(int x, int y, int width, int height) = 0;
    virtual void setViewMode(const ViewMode& mode) = 0;
    // A click on a face of the build-volume box.
    virtual bool setViewMode(int x, int y) = 0;
    // Degrees.
    virtual void yaw(float angle) = 0;
    virtual void pitch(float angle) = 0;
    virtual void roll(float angle) = 0;
    // Pixels; a drag across the whole width turns 480 degrees, across the
    // whole height 360.
    virtual void mouseRotate(int dx, int dy) = 0;
    virtual void translate(float x0, float y0, float x1, float y1) = 0;
    virtual void scale(float factor) = 0;
    virtual void mouseScale(float x, float y, float factor) = 0;
    // These return whether a redraw is due.
    virtual bool showOutline(bool show) = 0;
    virtual bool showOverhang(bool show) = 0;
    virtual void setPickMode(const PickMode& mode) = 0;

    // Window coordinates, origin at the lower left. u tells what to refresh.
    virtual bool pointPick(UpdateType& u, int x, int y, bool hoverOnly) = 0;
    virtual bool pointPickModel(UpdateType& u, int x, int y, bool hoverOnly) = 0;
    virtual bool pointPickSelectedModel(int x, int y) = 0;
    virtual bool pointPickFrame(UpdateType& u, int x, int y) = 0;
    virtual bool pointPickEraser(UpdateType& u, int x, int y, bool hoverOnly) = 0;
    virtual bool pickAll(UpdateType& u) = 0;
    virtual bool pickModels(UpdateType& u, std::vector<ModelPtr> models) = 0;
    // Extends the selection; the caller clears it first to replace it.
    virtual bool rectanglePick(UpdateType& u, int x0, int y0, int x1, int y1) = 0;
    virtual bool clearPickedModels() = 0;
    virtual bool clearPickedSupports() = 0;
    virtual bool clearFramePickedStatus() = 0;
    virtual bool clearHighlightStatus() = 0;
    virtual std::vector<ModelPtr> getPickedModel() = 0;

    virtual void addGcodeModel(const GcodeId& id) = 0;
    virtual int getGcodeModelType() = 0;
    virtual void clearGcodeModel() = 0;
    virtual bool hasSlcModel() = 0;
    virtual int getModelCount() = 0;
    // Returns the number of models.
    virtual int getAllModelAABB(float& minX, float& minY, float& minZ, float& maxX, float& maxY, float& maxZ,
                                bool full) = 0;
    // Needs the view's context current; true when the scene has a model.
    virtual bool getModelImage(QImage& image, int width, int height, bool withSupports, float margin, bool alpha,
                               bool withHoles) = 0;
    // centred: the box centre lies within 0.5 mm of the platform centre.
    virtual bool isModelInFrame(bool& centred) = 0;
    virtual bool isModelInFrame(bool& centred, const std::vector<ModelPtr>& models) = 0;
    virtual bool isGcodeInFrame(bool& centred, const GcodeId& id) = 0;
    virtual bool isGcodeInFrame(bool& centred) = 0;
    virtual bool isModelOnPlatform() = 0;
    virtual bool isModelOnPlatform(const std::vector<ModelPtr>& models) = 0;
    virtual void enableFacetPick(bool enable) = 0;
    virtual bool isFacetPickEnabled() = 0;
    virtual bool highlightPickedFacet(float x, float y) = 0;
    // Supports and rafts of every model and the supports on no model.
    virtual int getSupportCount() = 0;
    virtual float steepAngle() = 0;
    virtual void setSteepAngle(float degrees) = 0;
    virtual ProjectionMode projectionMode() = 0;
    virtual bool setProjectionMode(ProjectionMode mode) = 0;
    virtual void setHighlightType(HighlightType type) = 0;
    virtual void showVisualSlice(bool show) = 0;
    virtual bool isVisualSliceShown() = 0;
    virtual void clearVisualSlice() = 0;
    virtual bool isSupportSphere() = 0;
    // Returns the previous setting.
    virtual bool showSupportSphere(bool show) = 0;
    virtual int getHoleCount() = 0;
    virtual float getSupportMaxTipSize() = 0;
    // Multi pick, left so.
    virtual void toggleModel(ModelPtr model) = 0;
    virtual void showPickedFacet(bool show) = 0;
    virtual void initSupportCache() = 0;
    virtual void cleanSupportCache() = 0;
    virtual void enableMouseRotate(bool enable) = 0;
    virtual float getUpperClipPlane() = 0;
    virtual void setUpperClipPlane(float height) = 0;
    virtual float getLowerClipPlane() = 0;
    virtual void setLowerClipPlane(float height) = 0;
    virtual void setViewBoxVisible(bool visible) = 0;
    virtual bool isViewBoxVisible() = 0;
    virtual void setViewBoxPosition(int x, int y) = 0;
    virtual void setViewBoxSize(float size) = 0;
    // Two arrays of six face images.
    virtual void updateViewBoxTexture(QImage* normal, QImage* highlighted) = 0;
    // Window coordinates, y growing downwards.
    virtual void getModelScreenPos(const ModelPtr& model, int& x, int& y) = 0;
    virtual bool getPickedModelScreenPos(int& x, int& y) = 0;

    virtual PrintableType checkPrintable() = 0;
    virtual bool hasSupportRaft() = 0;
    virtual void collisionModelInfos(std::vector<CollisionInfo>& infos) = 0;
    // May run on the collision-check thread; works on the copy only.
    virtual void collisionCheck(std::vector<CollisionInfo>& infos) = 0;
    virtual bool setModelCollision(const std::map<ModelPtr, bool>& collisions) = 0;
};

} // namespace graph
