#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include <support/SimpleHollowParam.h>
#include <support/SupportParam.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Plane.h>
#include <zrmesh/Vector3.h>

#include "graph/CutPlaneType.h"
#include "graph/DentalBaseParam.h"
#include "graph/Eraser.h"
#include "graph/FontModel.h"
#include "graph/GraphTypes.h"
#include "graph/HoleStructure.h"
#include "graph/Model.h"
#include "graph/ModelLayout.h"
#include "graph/ModelManipulation.h"
#include "graph/ModelMatrixPairs.h"
#include "graph/ProcessCB.h"
#include "graph/Support.h"
#include "graph/SupportParam.h"
#include "graph/SupportRaft.h"

namespace graph {

// The scene library's editing interface: every change the application
// makes to models, supports, drain holes, labels, the cut plane and the
// eraser, each recorded as an undoable command in the active history.
// Operations on the GUI thread change the scene; those meant for the task
// thread (support generation, layout, cut, erase, base, shell, hole
// splitting) only compute and return results. Refusals are results, never
// exceptions; the long operations turn exceptions into codes (0 success,
// 1 other failure, 2 out of memory, 3 standard exception).
class EditManager {
public:
    EditManager() = default;
    EditManager(const EditManager&) = delete;
    EditManager& operator=(const EditManager&) = delete;
    virtual ~EditManager() = default;

    // Binds the boolean kit at the given absolute path; false when it did
    // not load. Every model operation works without it.
    virtual bool initialize(const QString& kitPath) = 0;
    virtual void uninitialize() = 0;
    // Models get the material slot; with pick they join the selection.
    virtual bool addModel(const ModelPtrs& models, ExtruderType type, bool pick) = 0;
    virtual bool deleteModel(const ModelPtrs& models) = 0;
    virtual bool replaceModel(const ModelPtrs& newModels, const ModelPtrs& oldModels, bool cut) = 0;
    virtual bool centerModel(const ModelPtrs& models) = 0;
    virtual bool centerAndPlatformModel(const ModelPtrs& models) = 0;
    // 0 done, 1 nothing done, 2 out of memory, 3 other error. The copies
    // go where new models go (placeOnPlatform) and become the picked
    // models; the copies with no room on the platform are added to noRoom.
    virtual int duplicatePickedModel(ModelPtrs* noRoom = nullptr) = 0;
    virtual bool deletePickedModel() = 0;
    virtual bool translatePickedModel(float x, float y, float z) = 0;
    // Angle in degrees about the axis (x, y, z).
    virtual bool rotatePickedModel(float x, float y, float z, float angle) = 0;
    virtual bool platformPickedModel() = 0;
    virtual bool platformPickedModelInd() = 0;
    virtual bool platformModel(ModelPtr& model) = 0;
    // Turns the model so the face at point (own coordinates) with the
    // normal lies on the platform.
    virtual bool platformModel(ModelPtr& model, zrmesh::Vector3& point, zrmesh::Vector3& normal) = 0;
    virtual bool centerPickedModel() = 0;
    virtual bool maximizePickedModel(bool keepRatio, float margin) = 0;
    virtual bool scalePickedModel(float x, float y, float z) = 0;
    virtual bool resetPickedModelPosition() = 0;
    virtual bool resetModelRotation(ModelPtr& model) = 0;
    virtual bool resetPickedModelRotation() = 0;
    virtual bool resetPickedModelScale() = 0;
    // The extruder operations return whether a redraw is pending.
    virtual bool setPickedModelExtruder(const ExtruderType& type) = 0;
    virtual bool resetPickedModelExtruder() = 0;
    virtual bool resetModelExtruder(const ExtruderType& type) = 0;
    virtual void setDraggingMode(const DraggingMode& mode) = 0;
    virtual DraggingMode draggingMode() = 0;
    // Window pixels.
    virtual void beginDragPickedModel(int x, int y) = 0;
    virtual void dragPickedModel(int x, int y, bool alongZ) = 0;
    virtual void getDragTextInfo(TextInfo& x, TextInfo& y, TextInfo& z) = 0;
    virtual void endDragPickedModel() = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    virtual bool undo() = 0;
    virtual bool redo() = 0;
    virtual int getPickedModelCount() = 0;
    virtual int getPickedModelSize(float& x, float& y, float& z) = 0;
    virtual int getPickedModelPosition(float& x, float& y, float& z) = 0;
    virtual int getPickedModelSupportCount() = 0;

    // Supports.
    virtual int prepareForSupport(const SupportParam& param, ProcessCB callback, void* user) = 0;
    virtual int generateSupport(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtr& model,
                                const SupportParam& param, ProcessCB callback, void* user) = 0;
    virtual int generateSupport(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtrs& models,
                                const SupportParam& param, ProcessCB callback, void* user) = 0;
    // The task thread's forms: the scene's models come from the caller, a
    // snapshot taken on the GUI thread, and neither the scene nor the
    // edit-mode cache is read or written. The GUI thread records the outcome
    // afterwards: supportPrepared after a preparation, supportGenerated
    // before adding the supports of a generation with addSupport.
    virtual int prepareForSupport(const ModelPtrs& sceneModels, const SupportParam& param, ProcessCB callback,
                                  void* user) = 0;
    virtual int generateSupport(SupportPtrs& supports, SupportRaftPtrs& rafts, const ModelPtrs& models,
                                const ModelPtrs& sceneModels, const SupportParam& param, ProcessCB callback,
                                void* user) = 0;
    virtual void supportPrepared(const ModelPtrs& sceneModels) = 0;
    virtual void supportGenerated(const ModelPtrs& models, const ModelPtrs& sceneModels,
                                  const SupportParam& param) = 0;
    virtual float supportModelRaiseUp() = 0;
    virtual void enableSupportPreview() = 0;
    virtual void disableSupportPreview() = 0;
    virtual void resetPreviewedSupport() = 0;
    virtual bool mouseMoveForSupport(int x, int y, const SupportParam& param, bool showHeight, bool preview) = 0;
    virtual bool beginAddSupport(int x, int y) = 0;
    virtual bool dragPreviewSupport(int x, int y, const SupportParam& param) = 0;
    virtual bool endAddSupport(int x, int y, const SupportParam& param) = 0;
    virtual bool beginAddVerticalSupport(int x, int y) = 0;
    virtual bool dragPreviewVerticalSupport(int x, int y, const SupportParam& param) = 0;
    virtual bool endAddVerticalSupport(int x, int y, const SupportParam& param) = 0;
    virtual bool addSupport(const SupportPtrs& supports, const SupportRaftPtrs& rafts) = 0;
    virtual bool addSupport(int x, int y, const SupportParam& param, bool preview) = 0;
    virtual bool removeSupport(int x, int y) = 0;
    virtual unsigned int getPickedSupportCount() = 0;
    virtual bool updatePickedSupport(const support::SupportStructureParam& param) = 0;
    virtual bool getPickedSupportParam(unsigned int& differing, support::SupportStructureParam& param) = 0;
    virtual int getCurrentSupportType() = 0;
    virtual bool hasSupportPicked() = 0;
    virtual bool removePickedSupport() = 0;
    virtual bool removePickedModelSupport(bool withCommand) = 0;
    virtual bool removeModelSupport(const ModelPtrs& models, bool withCommand) = 0;

    // Orientation and layout.
    virtual bool orientModel(float x, float y, bool& hasSupports) = 0;
    virtual bool orientModelByHole() = 0;
    virtual bool layoutModels(float spacing, LayoutType type, float borderOffset) = 0;
    virtual int makeLayout(ModelMatrixPairs& out, LayoutType type, float spacing, float borderOffset,
                           ProcessCB callback, void* user) = 0;
    // The task thread's form: the models and the build volume (x, y, z in
    // mm, as the frame was given) come from the caller's snapshot; nothing
    // of the scene is read.
    virtual int makeLayout(ModelMatrixPairs& out, const ModelPtrs& models, const zrmesh::Vector3& buildSize,
                           LayoutType type, float spacing, float borderOffset, ProcessCB callback, void* user) = 0;
    virtual void layoutModels(const ModelMatrixPairs& pairs, LayoutType type) = 0;

    // Empties the active history only.
    virtual void clearCommandStack() = 0;

    // Cut plane.
    virtual int addCutPlane(float x1, float y1, float x2, float y2) = 0;
    virtual bool addCutPlane(CutPlaneType type) = 0;
    virtual bool removeCutPlane() = 0;
    virtual bool getCutPlaneInfo(float& a, float& b, float& c, float& distance) = 0;
    virtual bool setCutPlaneDistance(float distance) = 0;
    virtual int cutModel(ModelPtrs& newModels, ModelPtrs& oldModels, const ModelPtrs& models, bool keepPosition,
                         ProcessCB callback, void* user) = 0;
    // The cut plane as it stands (shown or not) and its type (0 drawn, else
    // a CutPlaneType), for a task to cut with a copy taken on the GUI thread.
    virtual void getCutPlane(zrmesh::Plane& plane, int& type) = 0;
    // The cut with a given plane and type; reads nothing of the cut plane,
    // so the GUI thread may place another meanwhile.
    virtual int cutModel(ModelPtrs& newModels, ModelPtrs& oldModels, const ModelPtrs& models,
                         const zrmesh::Plane& plane, int planeType, bool keepPosition, ProcessCB callback,
                         void* user) = 0;
    virtual bool beginDragCutPlane(float x, float y) = 0;
    virtual bool dragCutPlane(float x, float y) = 0;
    virtual bool endDragCutPlane() = 0;

    virtual int levelModel(const ModelPtr& model) = 0;
    // Moves new models where placeOnPlatform puts them, undoably; -1 when
    // nothing moves. The models with no room on the platform are added to
    // noRoom.
    virtual int layoutModel(const ModelPtrs& models, ModelPtrs* noRoom = nullptr) = 0;
    // 0, or -1 with nothing picked; works in every render mode.
    virtual int mirrorPickedModel(AxisType axis) = 0;

    // Drain holes.
    virtual int addHole(int x, int y, const HoleParam& param, bool preview) = 0;
    virtual int removeHole(int x, int y) = 0;
    virtual int removePickedHoles() = 0;
    virtual int removeModelHoles(const ModelPtrs& models, bool undoable) = 0;
    virtual int updatePickedHole(const HoleParam& param) = 0;
    virtual int getPickedHoleParam(HoleParam& param) = 0;
    virtual bool hasHoldPicked() = 0;
    virtual void resetPreviewHole() = 0;
    virtual int getPickedModelHoleCount() = 0;

    // Labels. A press (not previewOnly) on a spot that already holds a
    // label of the label mode's stay picks that label and returns 1; a
    // label placed becomes the picked one; a press beside every model picks
    // none. Hovering such a spot highlights its label and hides the preview.
    virtual int addFontModel(int x, int y, const FontModelParam& param, bool previewOnly) = 0;
    virtual bool validFontModel() = 0;
    // The picked label of the label mode, or null.
    virtual FontModelPtr pickedFontModel() = 0;
    // The picked label takes the parameters as one undoable step (an
    // engraved one is cut anew, and the labels cut after it on its model
    // with it): 0 done, -1 no label picked or nothing to change, 3 a cut
    // failed (nothing changes). The changed label stays picked.
    virtual int updatePickedFontModel(const FontModelParam& param) = 0;

    // Eraser.
    virtual void beginDragEraser(int x, int y) = 0;
    virtual void dragEraser(int x, int y, bool vertical) = 0;
    virtual void endDragEraser() = 0;
    virtual int setEraser(int x, int y, bool vertical) = 0;
    virtual std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> getEraserMeshInfo() = 0;
    virtual EraserParam getEraserParam() = 0;
    virtual int eraseModel(const ModelPtrs& models, ModelPtrs& newModels, ModelPtrs& oldModels,
                           const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& brush,
                           const EraserParam& param, ProcessCB callback, void* user) = 0;
    virtual void showEraser(const EraserParam& param) = 0;
    virtual void hideEraser() = 0;
    virtual void resetEraserPosition() = 0;
    virtual bool eraserReplaceModel(const ModelPtrs& newModels, const ModelPtrs& oldModels) = 0;

    // Gizmo choices.
    virtual void setIsSnap(bool snap) = 0;
    virtual void setEnableCircle(bool enable) = 0;
    virtual void updateRotateCircle() = 0;

    // Dental base: entry i of every output belongs to the same model.
    virtual int generateBase(const ModelPtrs& models, ModelPtrs& oldModels, ModelPtrs& newModels,
                             std::vector<zrmesh::Vector3>& centres, std::vector<zrmesh::Vector3>& directions,
                             std::vector<bool>& openFlags, const DentalBaseParam& param, ProcessCB callback,
                             void* user) = 0;
    virtual void resetHoverObject() = 0;

    // Shells and hole splitting. extractShellModel answers as
    // graph::extractShellModel (non-zero, the models untouched, when one gets
    // no shell) or with the guard's 1, 2 and 3 for what it throws.
    virtual int extractShellModel(const ModelPtrs& models, ModelPtrs& out, const support::SimpleHollowParam& param,
                                  ProcessCB callback, void* user) = 0;
    virtual int splitModelHoles(const ModelPtrs& models, std::vector<ModelPtrs>& out, ProcessCB callback,
                                void* user) = 0;
    virtual void replaceSplitedHoleModels(const ModelPtrs& oldModels, std::vector<ModelPtrs>& newModels) = 0;

    virtual bool rotateModelByDrawingPin() = 0;
    // The number of cut replacements undone together, or 1 after a redo.
    virtual int undoAllCutCommand() = 0;
};

} // namespace graph
