#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <support/ModelInfo.h>
#include <support/SupportStructure.h>

#include "graph/Command.h"
#include "graph/CutPlane.h"
#include "graph/EditManager.h"
#include "graph/ModelManipulation.h"
#include "graph/PickInfo.h"
#include "graph/Support.h"

namespace graph {

// The one edit manager. It keeps little state of its own: the scene, the
// selection and the undo manager are the process-wide singletons. Each
// group of operations below lives in its own source file.
class EditManagerImpl : public EditManager {
public:
    EditManagerImpl();
    ~EditManagerImpl() override;

    // Render mode 0 with at least one model picked.
    static bool canEdit();

    // Frame, models, drag, undo and queries (EditManagerImpl.cpp).
    bool initialize(const QString& kitPath) override;
    void uninitialize() override;
    bool addModel(const ModelPtrs& models, ExtruderType type, bool pick) override;
    bool deleteModel(const ModelPtrs& models) override;
    bool centerModel(const ModelPtrs& models) override;
    bool centerAndPlatformModel(const ModelPtrs& models) override;
    int duplicatePickedModel(ModelPtrs* noRoom = nullptr) override;
    bool deletePickedModel() override;
    bool translatePickedModel(float x, float y, float z) override;
    bool rotatePickedModel(float x, float y, float z, float angle) override;
    bool platformPickedModel() override;
    bool platformPickedModelInd() override;
    bool platformModel(ModelPtr& model) override;
    bool centerPickedModel() override;
    bool maximizePickedModel(bool keepRatio, float margin) override;
    bool scalePickedModel(float x, float y, float z) override;
    bool resetPickedModelPosition() override;
    bool resetModelRotation(ModelPtr& model) override;
    bool resetPickedModelRotation() override;
    bool resetPickedModelScale() override;
    bool setPickedModelExtruder(const ExtruderType& type) override;
    bool resetPickedModelExtruder() override;
    bool resetModelExtruder(const ExtruderType& type) override;
    void setDraggingMode(const DraggingMode& mode) override;
    DraggingMode draggingMode() override;
    void beginDragPickedModel(int x, int y) override;
    void dragPickedModel(int x, int y, bool alongZ) override;
    void getDragTextInfo(TextInfo& x, TextInfo& y, TextInfo& z) override;
    void endDragPickedModel() override;
    bool canUndo() override;
    bool canRedo() override;
    bool undo() override;
    bool redo() override;
    int getPickedModelCount() override;
    int getPickedModelSize(float& x, float& y, float& z) override;
    int getPickedModelPosition(float& x, float& y, float& z) override;
    int getPickedModelSupportCount() override;
    void clearCommandStack() override;
    int mirrorPickedModel(AxisType axis) override;

    // Support generation, manual placement, picking and removal (EditManagerSupport.cpp).
    int prepareForSupport(const ModelPtrs& sceneModels, const SupportParam& param, ProcessCB callback,
                          void* user) override;
    int generateSupport(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtrs& models,
                        const ModelPtrs& sceneModels, const SupportParam& param, ProcessCB callback,
                        void* user) override;
    void supportPrepared(const ModelPtrs& sceneModels) override;
    void supportGenerated(const ModelPtrs& models, const ModelPtrs& sceneModels, const SupportParam& param) override;
    int prepareForSupport(const SupportParam& param, ProcessCB callback, void* user) override;
    int generateSupport(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtr& model,
                        const SupportParam& param, ProcessCB callback, void* user) override;
    int generateSupport(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtrs& models,
                        const SupportParam& param, ProcessCB callback, void* user) override;
    float supportModelRaiseUp() override;
    void enableSupportPreview() override;
    void disableSupportPreview() override;
    void resetPreviewedSupport() override;
    bool mouseMoveForSupport(int x, int y, const SupportParam& param, bool showHeight, bool preview) override;
    bool beginAddSupport(int x, int y) override;
    bool dragPreviewSupport(int x, int y, const SupportParam& param) override;
    bool endAddSupport(int x, int y, const SupportParam& param) override;
    bool beginAddVerticalSupport(int x, int y) override;
    bool dragPreviewVerticalSupport(int x, int y, const SupportParam& param) override;
    bool endAddVerticalSupport(int x, int y, const SupportParam& param) override;
    bool addSupport(const SupportPtrs& supports, const SupportRaftPtrs& rafts) override;
    bool addSupport(int x, int y, const SupportParam& param, bool preview) override;
    bool removeSupport(int x, int y) override;
    unsigned int getPickedSupportCount() override;
    bool updatePickedSupport(const support::SupportStructureParam& param) override;
    bool getPickedSupportParam(unsigned int& differing, support::SupportStructureParam& param) override;
    int getCurrentSupportType() override;
    bool hasSupportPicked() override;
    bool removePickedSupport() override;
    bool removePickedModelSupport(bool withCommand) override;
    bool removeModelSupport(const ModelPtrs& models, bool withCommand) override;

    // Orientation, levelling, layout and gizmo choices (EditManagerLayout.cpp).
    bool platformModel(ModelPtr& model, zrmesh::Vector3& point, zrmesh::Vector3& normal) override;
    bool orientModel(float x, float y, bool& hasSupports) override;
    bool orientModelByHole() override;
    bool layoutModels(float spacing, LayoutType type, float borderOffset) override;
    int makeLayout(ModelMatrixPairs& out, const ModelPtrs& models, const zrmesh::Vector3& buildSize,
                   LayoutType type, float spacing, float borderOffset, ProcessCB callback, void* user) override;
    int makeLayout(ModelMatrixPairs& out, LayoutType type, float spacing, float borderOffset, ProcessCB callback,
                   void* user) override;
    void layoutModels(const ModelMatrixPairs& pairs, LayoutType type) override;
    int levelModel(const ModelPtr& model) override;
    int layoutModel(const ModelPtrs& models, ModelPtrs* noRoom = nullptr) override;
    void setIsSnap(bool snap) override;
    void setEnableCircle(bool enable) override;
    void updateRotateCircle() override;
    void resetHoverObject() override;
    bool rotateModelByDrawingPin() override;

    // Cut plane and model replacement (EditManagerCut.cpp).
    bool replaceModel(const ModelPtrs& newModels, const ModelPtrs& oldModels, bool cut) override;
    int addCutPlane(float x1, float y1, float x2, float y2) override;
    bool addCutPlane(CutPlaneType type) override;
    bool removeCutPlane() override;
    bool getCutPlaneInfo(float& a, float& b, float& c, float& distance) override;
    bool setCutPlaneDistance(float distance) override;
    int cutModel(ModelPtrs& newModels, ModelPtrs& oldModels, const ModelPtrs& models, bool keepPosition,
                 ProcessCB callback, void* user) override;
    void getCutPlane(zrmesh::Plane& plane, int& type) override;
    int cutModel(ModelPtrs& newModels, ModelPtrs& oldModels, const ModelPtrs& models, const zrmesh::Plane& plane,
                 int planeType, bool keepPosition, ProcessCB callback, void* user) override;
    bool beginDragCutPlane(float x, float y) override;
    bool dragCutPlane(float x, float y) override;
    bool endDragCutPlane() override;
    int undoAllCutCommand() override;
    // Places the plane, sized to the picked models, and shows it.
    void addCutPlane(const zrmesh::Plane& plane);
    // The plane through a line drawn on the screen.
    zrmesh::Plane getCutPlane(float x1, float y1, float x2, float y2) const;
    CutPlane& cutPlane() { return m_cutPlane; }
    int cutPlaneType() const { return m_cutPlaneType; }

    // Drain holes (EditManagerHole.cpp).
    int addHole(int x, int y, const HoleParam& param, bool preview) override;
    int removeHole(int x, int y) override;
    int removePickedHoles() override;
    int removeModelHoles(const ModelPtrs& models, bool undoable) override;
    int updatePickedHole(const HoleParam& param) override;
    int getPickedHoleParam(HoleParam& param) override;
    bool hasHoldPicked() override;
    void resetPreviewHole() override;
    int getPickedModelHoleCount() override;
    // The hole axis that the direction rule takes from a unit surface normal;
    // false where the rule places no hole.
    static bool holeAxis(const zrmesh::Vector3& normal, int direction, zrmesh::Vector3& axis);

    // Labels (EditManagerFont.cpp).
    int addFontModel(int x, int y, const FontModelParam& param, bool previewOnly) override;
    bool validFontModel() override;
    FontModelPtr pickedFontModel() override;
    int updatePickedFontModel(const FontModelParam& param) override;

    // Eraser (EditManagerEraser.cpp).
    void beginDragEraser(int x, int y) override;
    void dragEraser(int x, int y, bool vertical) override;
    void endDragEraser() override;
    int setEraser(int x, int y, bool vertical) override;
    std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> getEraserMeshInfo() override;
    EraserParam getEraserParam() override;
    int eraseModel(const ModelPtrs& models, ModelPtrs& newModels, ModelPtrs& oldModels,
                   const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& brush, const EraserParam& param,
                   ProcessCB callback, void* user) override;
    void showEraser(const EraserParam& param) override;
    void hideEraser() override;
    void resetEraserPosition() override;
    bool eraserReplaceModel(const ModelPtrs& newModels, const ModelPtrs& oldModels) override;

    // Dental base (EditManagerBase.cpp).
    int generateBase(const ModelPtrs& models, ModelPtrs& oldModels, ModelPtrs& newModels,
                     std::vector<zrmesh::Vector3>& centres, std::vector<zrmesh::Vector3>& directions,
                     std::vector<bool>& openFlags, const DentalBaseParam& param, ProcessCB callback,
                     void* user) override;

    // Shells and hole splitting (EditManagerShell.cpp).
    int extractShellModel(const ModelPtrs& models, ModelPtrs& out, const support::SimpleHollowParam& param,
                          ProcessCB callback, void* user) override;
    int splitModelHoles(const ModelPtrs& models, std::vector<ModelPtrs>& out, ProcessCB callback,
                        void* user) override;
    void replaceSplitedHoleModels(const ModelPtrs& oldModels, std::vector<ModelPtrs>& newModels) override;

    // For tests and the view: the gizmo the drags go through.
    ModelManipulation& modelManipulation() { return m_modelManipulation; }
    bool isDragStarted() const { return m_dragStarted; }

private:
    // Frame and models.
    // Records the command in the active history and runs it.
    static bool record(Command* command);
    void refreshGizmo();
    // The command made from the picked models, recorded when canEdit().
    bool recordForPicked(const std::function<Command*(const ModelPtrs&)>& make, bool refresh);
    // The command made from the given models, recorded unless there are none.
    bool recordForGiven(const ModelPtrs& models, const std::function<Command*(const ModelPtrs&)>& make);
    bool m_dragStarted = false;
    int m_dragStartX = 0;
    int m_dragStartY = 0;
    ModelManipulation m_modelManipulation{nullptr};

    // Labels: the picked one (its picked status set) and the hovered one.
    void pickLabel(const FontModelPtr& label);
    void hoverLabel(const FontModelPtr& label);
    std::weak_ptr<FontModel> m_pickedLabel;
    std::weak_ptr<FontModel> m_hoveredLabel;

    // Supports.
    bool supportPreviewEnabled = true;
    // The models of the last generation, lifted when its result is added.
    ModelPtrs supportModels;
    PickInfo supportStartPick;

public:
    // Scene models to generator input. Each model's entry is placed where
    // it stands, or, when it is one of raised and raiseHeight is above
    // 0.001, lifted so that its lowest point is at raiseHeight; the models
    // themselves do not move. The list is rewritten to mesh models first,
    // then SLC models, so that position i is generator entry i.
    // Clears the outputs, refuses an empty model list and turns exceptions
    // into codes around a generation; a failed one leaves nothing.
    static int generateGuarded(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtrs& models,
                               const std::function<int()>& generate);
    static void convertModelToModelInfo(ModelPtrs& models, support::ModelInfo& info, const ModelPtrs& raised,
                                        float raiseHeight);
    using StructureLists = std::vector<std::vector<support::SupportStructurePtr>>;
    // Generated structures to supports: list i stands on models[i]; the
    // supports are joined as their structures are.
    static void convertSupport(SupportPtrs& out, const StructureLists& lists, const ModelPtrs& models,
                               const support::SupportParam& param);
    static SupportPtr convertSupport(const support::SupportStructurePtr& structure, const ModelPtr& parent,
                                     const support::SupportParam& param);
    // One model's new structures, also joined to the existing supports they
    // name (by their index in what the generator was given).
    static void convertSupport(SupportPtrs& out, const std::vector<support::SupportStructurePtr>& structures,
                               const ModelPtr& model, const support::SupportParam& param,
                               const std::map<int, SupportPtr>& existing);

private:

    // Cut plane.
    CutPlane m_cutPlane;
    int m_cutPlaneType = 0;
    float m_cutDragReference = 0.0f;

    // Eraser: the last drag point and whether the last drag step was
    // vertical (the drag flag is the model drag's).
    zrmesh::Vector3 m_eraserDragReference;
    bool m_eraserLastVertical = false;

public:
    // Manual supports (EditManagerSupportPlace.cpp). The nearest model hit,
    // or with platform the platform point when nothing is hit.
    static bool pointPickModel(PickInfo& info, const zrmesh::Vector2& point, bool platform);
    // The nearest of model, support and platform; the platform wins ties.
    static bool pointPickModelSupport(PickInfo& info, const zrmesh::Vector2& point);
    // The point on the support's axis at the picked height.
    static zrmesh::Vector3 convertSupportPoint(const SupportPtr& support, const zrmesh::Vector3& point);
    // A drawn path 45 degrees or more away from straight down, or of no length.
    static bool isPathTooSteep(const zrmesh::Vector3& top, const zrmesh::Vector3& bottom);

private:
    // The click pick: the platform only for support type 1, never below it.
    static bool pickForClick(PickInfo& info, const zrmesh::Vector2& point, const SupportParam& param);
    bool addSupport(const PickInfo& pick, const SupportParam& param, bool preview);
    // The vertical support from the press to the screen point.
    support::SupportData verticalPath(int x, int y, const SupportParam& param) const;
};

} // namespace graph
