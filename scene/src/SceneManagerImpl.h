/*
 * Declares the concrete SceneManager through which callers drive the scene: the view, render
 * modes, picking, clip planes, gcode models and collision checks. Pick calls carry window
 * coordinates in and report through a bool and, where they have one, an UpdateType. The public
 * pick methods dispatch on the render mode to the private helpers near the end of the class. The
 * selection itself is not held here, so two calls in a row can see different state if other code
 * touches the shared instances between them.
 */
#pragma once

#include "graph/SceneManager.h"

namespace graph {

// The forward declaration is enough because this header only names a pointer to Scene; sources
// that call into it must include graph/Scene.h themselves.
class Scene;

// The only scene manager. It keeps no state but whether it was initialised:
// every operation works on the scene library's single instances.
class SceneManagerImpl : public SceneManager {
public:
    SceneManagerImpl() = default;
    // Copying is deleted, so there can be no second object whose m_initialize disagrees with the
    // first about the same shared scene.
    SceneManagerImpl(const SceneManagerImpl&) = delete;
    SceneManagerImpl& operator=(const SceneManagerImpl&) = delete;
    ~SceneManagerImpl() override = default;

    void initialize(float x, float y, float z, float a, float b, const std::vector<PlatHole>& holes,
                    const QString& pinPath) override;
    void destroy() override;
    bool setFrameSize(float x, float y, float z, float a, float b) override;
    void setPlatHoles(const std::vector<PlatHole>& holes) override;
    bool setRenderMode(const RenderMode& mode, bool separateHistory) override;
    RenderMode getRenderMode() override;
    void render() override;
    void setViewport(int x, int y, int width, int height) override;
    void setViewMode(const ViewMode& mode) override;
    bool setViewMode(int x, int y) override;
    void yaw(float angle) override;
    void pitch(float angle) override;
    void roll(float angle) override;
    void mouseRotate(int dx, int dy) override;
    void translate(float x0, float y0, float x1, float y1) override;
    void scale(float factor) override;
    void mouseScale(float x, float y, float factor) override;
    bool showOutline(bool show) override;
    bool showOverhang(bool show) override;
    void setPickMode(const PickMode& mode) override;

    // The pick methods that take u write it on every path, so a caller need not preset it, and an
    // earlier value never survives the call.
    bool pointPick(UpdateType& u, int x, int y, bool hoverOnly) override;
    bool pointPickModel(UpdateType& u, int x, int y, bool hoverOnly) override;
    // Only tests the point against the models already picked; neither the selection nor the hover
    // object changes.
    bool pointPickSelectedModel(int x, int y) override;
    bool pointPickFrame(UpdateType& u, int x, int y) override;
    // hoverOnly has no effect here: a press and a hover both just move the hover object onto or
    // off the eraser.
    bool pointPickEraser(UpdateType& u, int x, int y, bool hoverOnly) override;
    // Works in the model and support modes only; in other modes it returns false with UPDATE_NONE.
    bool pickAll(UpdateType& u) override;
    // The list is taken by value because the selection is cleared before the list is read; a
    // reference to the selection's own storage could be emptied halfway.
    bool pickModels(UpdateType& u, std::vector<ModelPtr> models) override;
    bool rectanglePick(UpdateType& u, int x0, int y0, int x1, int y1) override;
    bool clearPickedModels() override;
    bool clearPickedSupports() override;
    bool clearFramePickedStatus() override;
    // Returns true only when there was a hover object to clear.
    bool clearHighlightStatus() override;
    std::vector<ModelPtr> getPickedModel() override;

    void addGcodeModel(const GcodeId& id) override;
    int getGcodeModelType() override { return 1; }
    void clearGcodeModel() override;
    bool hasSlcModel() override;
    int getModelCount() override;
    int getAllModelAABB(float& minX, float& minY, float& minZ, float& maxX, float& maxY, float& maxZ,
                        bool full) override;
    bool getModelImage(QImage& image, int width, int height, bool withSupports, float margin, bool alpha,
                       bool withHoles) override;
    bool isModelInFrame(bool& centred) override;
    bool isModelInFrame(bool& centred, const std::vector<ModelPtr>& models) override;
    bool isGcodeInFrame(bool& centred, const GcodeId& id) override;
    bool isGcodeInFrame(bool& centred) override;
    bool isModelOnPlatform() override;
    bool isModelOnPlatform(const std::vector<ModelPtr>& models) override;
    void enableFacetPick(bool enable) override;
    bool isFacetPickEnabled() override;
    bool highlightPickedFacet(float x, float y) override;
    int getSupportCount() override;
    float steepAngle() override;
    void setSteepAngle(float degrees) override;
    ProjectionMode projectionMode() override;
    bool setProjectionMode(ProjectionMode mode) override;
    void setHighlightType(HighlightType type) override;
    void showVisualSlice(bool show) override;
    bool isVisualSliceShown() override;
    void clearVisualSlice() override;
    bool isSupportSphere() override;
    bool showSupportSphere(bool show) override;
    int getHoleCount() override;
    float getSupportMaxTipSize() override;
    // Leaves the shared pick mode at PICK_MULTI, so a caller that needs another mode must set it
    // afterwards.
    void toggleModel(ModelPtr model) override;
    void showPickedFacet(bool show) override;
    // The support cache hooks are deliberately callable but empty: this manager keeps no such
    // cache, so calling them in any order changes nothing.
    void initSupportCache() override {}
    void cleanSupportCache() override {}
    void enableMouseRotate(bool enable) override;
    float getUpperClipPlane() override;
    void setUpperClipPlane(float height) override;
    float getLowerClipPlane() override;
    void setLowerClipPlane(float height) override;
    void setViewBoxVisible(bool visible) override;
    bool isViewBoxVisible() override;
    void setViewBoxPosition(int x, int y) override;
    void setViewBoxSize(float size) override;
    void updateViewBoxTexture(QImage* normal, QImage* highlighted) override;
    void getModelScreenPos(const ModelPtr& model, int& x, int& y) override;
    bool getPickedModelScreenPos(int& x, int& y) override;

    PrintableType checkPrintable() override;
    bool hasSupportRaft() override;
    void collisionModelInfos(std::vector<CollisionInfo>& infos) override;
    void collisionCheck(std::vector<CollisionInfo>& infos) override;
    bool setModelCollision(const std::map<ModelPtr, bool>& collisions) override;

    bool isInitialized() const { return m_initialize; }

private:
    // Static because it needs nothing from the object; the pointer is fetched anew for each use
    // and not stored in a member.
    static Scene* scene();
    // One change of mode without the detour through mode 0.
    void switchRenderMode(RenderMode mode, bool separateHistory);
    void leaveRenderMode(RenderMode mode);
    void enterRenderMode(RenderMode mode, RenderMode from);
    void commitSupportEdit();
    void commitHoleEdit();
    void commitLabelEdit();
    // The view rotation turns about the picked models' centre.
    zrmesh::Vector3 rotateCentre();
    void screenPos(const zrmesh::Vector3& point, int& x, int& y);

    bool pointPickViewBox(int x, int y, bool hoverOnly);
    // The three mode helpers expect pointPick() to have tried the view box first, since they do
    // not test it themselves.
    bool pointPickModelMode(UpdateType& u, int x, int y, bool hoverOnly);
    bool pointPickSupportMode(UpdateType& u, int x, int y, bool hoverOnly);
    bool pointPickHoleMode(UpdateType& u, int x, int y, bool hoverOnly);
    bool pickAllModelMode(UpdateType& u);
    bool pickAllSupportMode(UpdateType& u);
    // Has to run after the set of picked models changes, as the rotate circle does not follow the
    // selection by itself.
    void updateManipulation();

    bool m_initialize = false;
};

} // namespace graph
