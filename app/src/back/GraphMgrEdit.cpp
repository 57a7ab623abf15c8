// The scene front's edits of models, supports, drain holes, the cut plane,
// labels and the eraser, the print-file preview, the project and its undo
// (GUI thread).
#include "back/GraphMgr.h"

#include "back/ConfigMgr.h"
#include "back/CustomSlnMgrDLP.h"
#include "back/PrinterCfg.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include "graph/DentalMakeBase.h"
#include "graph/EditManager.h"
#include "graph/MeshModel.h"
#include "graph/ModelManager.h"
#include "graph/ProjectManager.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/SceneManager.h"
#include "graph/Singleton.h"

#include <QFileInfo>
#include <QTextCodec>

#include <climits>
#include <cmath>

namespace {

using G = GraphMgr;

} // namespace

// ---- model edits ------------------------------------------------------------

void GraphMgr::setDraggingMode(graph::DraggingMode mode) { m_editMgr->setDraggingMode(mode); }

// Opens a drag that dragPickedModel continues and endDragPickedModel closes. It raises no signals
// itself; the first dragPickedModel call is what tells listeners that something changed.
void GraphMgr::beginDragPickedModel(int x, int y)
{
    m_editMgr->beginDragPickedModel(x, y);
    needCollisionCheck();
}

// Runs for each step of a drag. The edit manager applies the step first, and its current dragging
// mode then decides which figures are announced; collision check, project and redraw signals
// follow for every mode.
void GraphMgr::dragPickedModel(int x, int y, bool alongZ)
{
    m_editMgr->dragPickedModel(x, y, alongZ);
    switch (m_editMgr->draggingMode()) {
    case graph::DRAGGING_TRANSLATE:
        emit pickedModelMoved();
        break;
    case graph::DRAGGING_ROTATE:
        // A rotation also announces pickedModelScaled, as rotatePickedModel and
        // resetPickedModelRotation do, so a view that shows sizes refreshes on a turn as well.
        // Keep the three in step.
        emitEach({&G::pickedModelRotated, &G::pickedModelScaled, &G::sceneModelChanged});
        break;
    case graph::DRAGGING_SCALE:
        emitEach({&G::pickedModelScaled, &G::sceneModelChanged});
        break;
    // Other modes announce no figure of their own but still reach the collision check and the
    // common signals below.
    default:
        break;
    }
    needCollisionCheck();
    emitEach({&G::projEdited, &G::projStateUpdated, &G::sceneUpdated, &G::screenPosChanged});
}

// Closes the drag with the common signals only. The moved, rotated or scaled signal is not
// repeated here, so listeners to those have their last news from the final dragPickedModel call.
void GraphMgr::endDragPickedModel()
{
    m_editMgr->endDragPickedModel();
    needCollisionCheck();
    emitEach({&G::projEdited, &G::projStateUpdated, &G::sceneUpdated, &G::screenPosChanged});
}

// Adds up to three labels, in the order x, y, z, to the end of the caller's list. The list is not
// cleared, so a caller that reuses it must empty it first.
void GraphMgr::getDragText(QVector<graph::TextInfo>& texts)
{
    graph::TextInfo x, y, z;
    m_editMgr->getDragTextInfo(x, y, z);
    for (const graph::TextInfo* info : {&x, &y, &z}) {
        // Null marks an axis without a label. An empty but non-null text passes this test and is
        // still appended.
        if (!info->text.isNull())
            texts.append(*info);
    }
}

// Shows the pattern of the edits below: the edit manager does the work, and when it refuses, the
// method returns before any signal, so listeners refresh only for an edit that took place. The
// collision request and the hiding of facets come before the signals, so slots run after both
// calls.
bool GraphMgr::movePickedModel(float x, float y, float z)
{
    if (!m_editMgr->translatePickedModel(x, y, z))
        return false;
    needCollisionCheck();
    hideFacet();
    emitEach({&G::pickedModelMoved, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
    return true;
}

bool GraphMgr::rotatePickedModel(float x, float y, float z, float angle)
{
    if (!m_editMgr->rotatePickedModel(x, y, z, angle))
        return false;
    needCollisionCheck();
    hideFacet();
    // A turn is announced as a move, a rotation and a scale together, so position, angle and size
    // displays are all told to read their values again.
    emitEach({&G::pickedModelMoved, &G::pickedModelRotated, &G::pickedModelScaled, &G::projStateUpdated, &G::projEdited,
              &G::sceneUpdated, &G::screenPosChanged, &G::sceneModelChanged});
    return true;
}

bool GraphMgr::scalePickedModel(float x, float y, float z)
{
    if (!m_editMgr->scalePickedModel(x, y, z))
        return false;
    needCollisionCheck();
    emitEach({&G::pickedModelScaled, &G::projStateUpdated, &G::projEdited, &G::sceneUpdated, &G::screenPosChanged,
              &G::sceneModelChanged});
    return true;
}

// Here 0 means success and any other value is a failure code, the reverse of the bool methods
// around it. A failure code goes back to the caller unchanged and without signals.
int GraphMgr::mirrorPickedModel(graph::AxisType axis)
{
    const int result = m_editMgr->mirrorPickedModel(axis);
    if (result != 0)
        return result;
    needCollisionCheck();
    emitEach({&G::projStateUpdated, &G::projEdited, &G::sceneUpdated, &G::screenPosChanged});
    return result;
}

// Changes which extruder the model is assigned to, so it asks for no collision check and announces
// no move, rotation or scale.
bool GraphMgr::setPickedModelExtruder(graph::ExtruderType type)
{
    if (!m_editMgr->setPickedModelExtruder(type))
        return false;
    emitEach({&G::projEdited, &G::projStateUpdated, &G::sceneUpdated});
    return true;
}

// Switching rotation off also hides the facets; switching it on does not bring them back.
void GraphMgr::setEnableRotate(bool enable)
{
    m_editMgr->setEnableCircle(enable);
    if (!enable)
        hideFacet();
}

void GraphMgr::centerPickedModel()
{
    if (!m_editMgr->centerPickedModel())
        return;
    hideFacet();
    needCollisionCheck();
    emitEach({&G::pickedModelMoved, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
}

// Works on the models passed in, not on the pick, which is why no signal about picked models goes
// out.
bool GraphMgr::centerAndPlatformModelList(const graph::ModelPtrs& models)
{
    if (!m_editMgr->centerAndPlatformModel(models))
        return false;
    needCollisionCheck();
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
    return true;
}

// Arranges the given models and returns the manager's code, 0 for success. Models that found no
// place come back through a separate list, so the caller gets the code while the names travel by
// signal.
int GraphMgr::layoutModelList(const graph::ModelPtrs& models)
{
    graph::ModelPtrs noRoom;
    const int result = m_editMgr->layoutModel(models, &noRoom);
    if (result == 0) {
        hideFacet();
        needCollisionCheck();
        emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
    }
    // Stands outside the success branch on purpose of the result: a failed layout can also name
    // models that did not fit, and those names would be lost if this moved inside.
    reportNoRoom(noRoom);
    return result;
}

// Sends one signal with all the names rather than one per model, and stays silent for an empty
// list, so callers can hand over their list unchecked. Every pointer in it must be valid, since
// each is dereferenced for its name.
void GraphMgr::reportNoRoom(const graph::ModelPtrs& models)
{
    QStringList names;
    for (const graph::ModelPtr& m : models)
        names << QString::fromStdString(m->name());
    if (!names.isEmpty())
        emit noRoomOnPlatform(names);
}

// Follows the same convention as mirrorPickedModel: 0 is success and leads to the signals, any
// other code is returned at once.
int GraphMgr::levelModel(const graph::ModelPtr& model)
{
    const int result = m_editMgr->levelModel(model);
    if (result != 0)
        return result;
    needCollisionCheck();
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
    return result;
}

bool GraphMgr::snapModel()
{
    if (!m_editMgr->rotateModelByDrawingPin())
        return false;
    needCollisionCheck();
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
    return true;
}

// The model turned here need not be a picked one, so the pick is looked at separately before its
// position is announced.
void GraphMgr::orientModelByHole()
{
    if (!m_editMgr->orientModelByHole())
        return;
    hideFacet();
    // With nothing picked there is no picked position to refresh; the scene and project signals
    // below go out either way.
    if (m_editMgr->getPickedModelCount() != 0)
        emit pickedModelMoved();
    needCollisionCheck();
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
}

void GraphMgr::maximizePickedModel()
{
    if (!m_editMgr->maximizePickedModel(true, 0.0f))
        return;
    hideFacet();
    needCollisionCheck();
    emitEach({&G::pickedModelScaled, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged,
              &G::sceneModelChanged});
}

void GraphMgr::onPlatformPickedModel()
{
    if (!m_editMgr->platformPickedModel())
        return;
    needCollisionCheck();
    hideFacet();
    emitEach({&G::pickedModelMoved, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
}

void GraphMgr::onPlatformPickedModelInd()
{
    if (!m_editMgr->platformPickedModelInd())
        return;
    needCollisionCheck();
    hideFacet();
    emitEach({&G::pickedModelMoved, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
}

// Deletes exactly the models passed in. The model count and the scene content are announced only
// after the manager has confirmed the deletion.
bool GraphMgr::deleteModelList(const graph::ModelPtrs& models)
{
    if (!m_editMgr->deleteModel(models))
        return false;
    needCollisionCheck();
    emitEach({&G::modelCntChanged, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::sceneModelChanged});
    return true;
}

void GraphMgr::deletePickedModel()
{
    if (!m_editMgr->deletePickedModel())
        return;
    needCollisionCheck();
    // Deleting the picked models changes the pick as well as the count, so pickedModelChanged goes
    // out with modelCntChanged.
    emitEach({&G::modelCntChanged, &G::pickedModelChanged, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited,
              &G::sceneModelChanged});
}

// Copies the picked models. The picked-model signal is raised along with the count, so panels
// bound to the pick read it again after the copy.
void GraphMgr::duplicatePickedModel()
{
    graph::ModelPtrs noRoom;
    if (m_editMgr->duplicatePickedModel(&noRoom) != 0)
        return;
    needCollisionCheck();
    emitEach({&G::modelCntChanged, &G::pickedModelChanged, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited,
              &G::sceneModelChanged, &G::screenPosChanged});
    // Reached only when the manager returned 0, so a successful call can still report models
    // without room. It comes after the signals, when listeners already know the new model count.
    reportNoRoom(noRoom);
}

void GraphMgr::resetPickedModelPos()
{
    if (!m_editMgr->resetPickedModelPosition())
        return;
    hideFacet();
    needCollisionCheck();
    emitEach({&G::pickedModelMoved, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
}

void GraphMgr::resetPickedModelRotation()
{
    if (!m_editMgr->resetPickedModelRotation())
        return;
    needCollisionCheck();
    hideFacet();
    emitEach({&G::pickedModelRotated, &G::pickedModelScaled, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited,
              &G::screenPosChanged, &G::sceneModelChanged});
}

void GraphMgr::resetPickedModelSize()
{
    if (!m_editMgr->resetPickedModelScale())
        return;
    needCollisionCheck();
    emitEach({&G::pickedModelScaled, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
}

void GraphMgr::resetModelExtruder()
{
    if (!m_editMgr->resetModelExtruder(graph::EXTRUDER_SECOND))
        return;
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited});
}

void GraphMgr::resetPickedModelExtruder()
{
    if (!m_editMgr->resetPickedModelExtruder())
        return;
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited});
}

// ---- supports -------------------------------------------------------------

bool GraphMgr::beginAddSupport(int x, int y)
{
    // First step of placing a support by dragging: beginAddSupport, then dragPreviewSupport, then
    // endAddSupport. The first two only redraw; the project counts as edited when endAddSupport
    // succeeds.
    const bool begun = m_editMgr->beginAddSupport(x, y);
    if (begun)
        emit sceneUpdated();
    return begun;
}

bool GraphMgr::dragPreviewSupport(int x, int y, const graph::SupportParam& param)
{
    const bool moved = m_editMgr->dragPreviewSupport(x, y, param);
    if (moved)
        emit sceneUpdated();
    return moved;
}

bool GraphMgr::endAddSupport(int x, int y, const graph::SupportParam& param)
{
    // A false result leaves the project signals unsent, so an abandoned drag does not mark the
    // project as edited.
    if (!m_editMgr->endAddSupport(x, y, param))
        return false;
    emitEach({&G::projStateUpdated, &G::projEdited, &G::sceneUpdated, &G::supportCntChanged, &G::sceneModelChanged});
    return true;
}

bool GraphMgr::addSupport(int x, int y, const graph::SupportParam& param, bool preview)
{
    if (!m_editMgr->addSupport(x, y, param, preview))
        return false;
    // A preview is drawn but is not part of the project, so the edit and support-count signals are
    // kept for a real support. The redraw below serves both cases.
    if (!preview) {
        emitEach({&G::projEdited, &G::projStateUpdated, &G::supportCntChanged, &G::sceneModelChanged});
    }
    emit sceneUpdated();
    return true;
}

bool GraphMgr::mouseMoveForSupport(int x, int y, const graph::SupportParam& param, bool showHeight, bool preview)
{
    if (!m_editMgr->mouseMoveForSupport(x, y, param, showHeight, preview))
        return false;
    emitEach({&G::projEdited, &G::sceneUpdated, &G::supportCntChanged, &G::sceneModelChanged});
    return true;
}

void GraphMgr::resetPreviewedSupport()
{
    // Asked at every task's start and every hover over a support: without
    // a preview to take away there is nothing to draw again.
    if (!graph::Singleton<graph::Scene>::instance()->getPreviewSupport())
        return;
    m_editMgr->resetPreviewedSupport();
    emit sceneUpdated();
}

bool GraphMgr::deleteSupport(int x, int y)
{
    // The edit manager answers true for a click beside every support too:
    // only a removal counts.
    const int before = m_sceneMgr->getSupportCount();
    // The count must be read before this line, because removeSupport runs first and the comparison
    // then uses the new count. With 5 supports, a click beside them leaves 5 and returns false; a
    // hit leaves 4 and goes on to the signals.
    if (!m_editMgr->removeSupport(x, y) || m_sceneMgr->getSupportCount() == before)
        return false;
    emitEach({&G::projStateUpdated, &G::projEdited, &G::sceneUpdated, &G::supportCntChanged, &G::sceneModelChanged});
    return true;
}

void GraphMgr::deletePickedSupport()
{
    if (!m_editMgr->removePickedSupport())
        return;
    emitEach({&G::pickedSupportChanged, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::supportCntChanged,
              &G::sceneModelChanged});
}

// The signals go out whatever was removed, since the manager's call gives no result that is looked
// at here. The flag is only handed on.
void GraphMgr::removePickedModelSupport(bool withCommand)
{
    m_editMgr->removePickedModelSupport(withCommand);
    emitEach({&G::projStateUpdated, &G::projEdited, &G::sceneUpdated, &G::supportCntChanged, &G::sceneModelChanged});
}

void GraphMgr::removeModelSupport(bool withCommand)
{
    // The models come from getExtruderTypeMesh with EXTRUDER_NONE, the same list removeModelHoles
    // uses, and not from the pick as in removePickedModelSupport.
    m_editMgr->removeModelSupport(m_modelMgr->getExtruderTypeMesh(graph::EXTRUDER_NONE), withCommand);
    emitEach({&G::projStateUpdated, &G::projEdited, &G::sceneUpdated, &G::supportCntChanged, &G::sceneModelChanged});
}

bool GraphMgr::updateSupportParam(support::SupportStructureParam& param)
{
    if (!m_editMgr->updatePickedSupport(param))
        return false;
    emitEach({&G::projEdited, &G::projStateUpdated, &G::sceneUpdated, &G::supportCntChanged, &G::sceneModelChanged});
    return true;
}

bool GraphMgr::getPickedSupportParam(support::SupportStructureParam& param, unsigned int& differing)
{
    // The manager takes these two arguments in the opposite order from this method, so take care
    // when changing either signature.
    return m_editMgr->getPickedSupportParam(differing, param);
}

int GraphMgr::getCurrentSupportType() { return m_editMgr->getCurrentSupportType(); }
int GraphMgr::getModelSupportCnt() { return m_sceneMgr->getSupportCount(); }
float GraphMgr::getSupportMaxTipSize() { return m_sceneMgr->getSupportMaxTipSize(); }
bool GraphMgr::hasSupportRaft() { return m_sceneMgr->hasSupportRaft(); }
int GraphMgr::getPickedModelSupportCnt() { return m_editMgr->getPickedModelSupportCount(); }
int GraphMgr::getPickedSupportCnt() { return int(m_editMgr->getPickedSupportCount()); }
bool GraphMgr::hasSupportPicked() { return m_editMgr->hasSupportPicked(); }

// ---- drain holes ------------------------------------------------------------

int GraphMgr::addHole(int x, int y, const graph::HoleParam& param, bool preview)
{
    // Returns 0 for success like the other hole edits. The preview flag is passed to the manager
    // and makes no difference to the signals below.
    const int result = m_editMgr->addHole(x, y, param, preview);
    if (result != 0)
        return result;
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::holeCntChanged});
    return result;
}

int GraphMgr::removeHole(int x, int y)
{
    const int result = m_editMgr->removeHole(x, y);
    if (result != 0)
        return result;
    emitEach({&G::projStateUpdated, &G::projEdited, &G::sceneUpdated, &G::holeCntChanged});
    return result;
}

int GraphMgr::removePickedHoles()
{
    const int result = m_editMgr->removePickedHoles();
    if (result != 0)
        return result;
    emitEach({&G::projStateUpdated, &G::projEdited, &G::sceneUpdated, &G::holeCntChanged});
    return result;
}

int GraphMgr::removeModelHoles(bool undoable)
{
    const int result = m_editMgr->removeModelHoles(m_modelMgr->getExtruderTypeMesh(graph::EXTRUDER_NONE), undoable);
    if (result != 0)
        return result;
    // Hole counters refresh on projEdited or sceneUpdated.
    emitEach({&G::projStateUpdated, &G::projEdited, &G::sceneUpdated});
    return result;
}

void GraphMgr::resetPreviewedHole()
{
    // Redraws on each call, with no look beforehand at whether a preview exists, unlike
    // resetPreviewedSupport.
    m_editMgr->resetPreviewHole();
    emit sceneUpdated();
}

int GraphMgr::getHoleCnt() { return m_sceneMgr->getHoleCount(); }
int GraphMgr::getPickedModelHoleCnt() { return m_editMgr->getPickedModelHoleCount(); }
// Replaces what the caller's list held, whereas getDragText appends.
void GraphMgr::getHoleModelList(graph::ModelPtrs& models) { models = m_modelMgr->getHoleModels(); }

// ---- cut plane ------------------------------------------------------------

void GraphMgr::addCutPlane(graph::CutPlaneType type)
{
    // Placing or moving the cut plane changes no model, so the plane methods announce only the
    // plane's position and a redraw and leave the project signals alone.
    m_editMgr->addCutPlane(type);
    emitEach({&G::cutPosChanged, &G::sceneUpdated});
}

void GraphMgr::addCutPlane(float a, float b, float c, float d)
{
    m_editMgr->addCutPlane(a, b, c, d);
    emitEach({&G::cutPosChanged, &G::sceneUpdated});
}

bool GraphMgr::beginDragCutPlane(float x, float y) { return m_editMgr->beginDragCutPlane(x, y); }

void GraphMgr::dragCutPlane(float x, float y)
{
    m_editMgr->dragCutPlane(x, y);
    emitEach({&G::cutPosChanged, &G::sceneUpdated});
}

void GraphMgr::endDragCutPlane()
{
    // The position was last announced by dragCutPlane, so the end of the drag needs only a redraw.
    m_editMgr->endDragCutPlane();
    emit sceneUpdated();
}

// Reads the plane as its four coefficients and keeps only the last, the distance. The zeros mean
// that 0 is returned if the manager writes nothing.
float GraphMgr::getCutPlaneDist()
{
    float a = 0, b = 0, c = 0, d = 0;
    m_editMgr->getCutPlaneInfo(a, b, c, d);
    return d;
}

void GraphMgr::setCutPlaneDist(float distance)
{
    m_editMgr->setCutPlaneDistance(distance);
    emitEach({&G::cutPosChanged, &G::sceneUpdated});
}

void GraphMgr::removeCutPlane()
{
    m_editMgr->removeCutPlane();
    emit sceneUpdated();
}

void GraphMgr::undoAllCutCommand()
{
    // The manager returns how many cut commands it undid; with none undone, or a negative result,
    // the scene is left without a refresh.
    if (m_editMgr->undoAllCutCommand() <= 0)
        return;
    // Calls collisionCheck directly here, where the other edits go through needCollisionCheck, and
    // does so before the signals reach any listener.
    collisionCheck();
    emitEach({&G::pickedModelChanged, &G::pickedSupportChanged, &G::projStateUpdated, &G::undoRedoEdit,
              &G::sceneUpdated, &G::projEdited, &G::screenPosChanged, &G::sceneModelChanged});
}

bool GraphMgr::standsOnFlatBase(const graph::ModelPtr& model)
{
    const graph::MeshModelPtr mesh = graph::PublicFunc::modelToMeshModel(model);
    // Contour layers: the lowest is a flat slice.
    if (!mesh)
        return true;
    // The mesh is passed together with its full transform, so the base is judged as the model
    // stands in the scene, with its rotation and scale, and not as it was loaded.
    return graph::DentalMakeBase::standsOnFlatBase({mesh->getModelMesh(), mesh->fullTransformedMatrix()});
}

// ---- labels and eraser ------------------------------------------------------

int GraphMgr::addFontModel(int x, int y, const graph::FontModelParam& param, bool preview)
{
    const int result = m_editMgr->addFontModel(x, y, param, preview);
    emit sceneUpdated();
    // Both kinds of call redraw, but only a call that is not a preview raises the project signals,
    // so moving a preview label about does not mark the project as edited.
    if (!preview) {
        emitEach({&G::projStateUpdated, &G::projEdited});
    }
    return result;
}

int GraphMgr::updatePickedFontModel(const graph::FontModelParam& param)
{
    const int result = m_editMgr->updatePickedFontModel(param);
    // Only result 0 is announced; any other code goes back to the caller with no redraw.
    if (result == 0)
        emitEach({&G::projStateUpdated, &G::projEdited, &G::sceneUpdated});
    return result;
}

int GraphMgr::validFontModel()
{
    const int result = m_editMgr->validFontModel();
    needCollisionCheck();
    emitEach({&G::pickedModelChanged, &G::modelCntChanged, &G::projEdited, &G::sceneModelChanged});
    return result;
}

// The eraser is a tool shown in the scene and not part of the project, so showing, hiding,
// dragging and resetting it raise only sceneUpdated.
void GraphMgr::showEraser(const graph::EraserParam& param)
{
    m_editMgr->showEraser(param);
    emit sceneUpdated();
}

void GraphMgr::hideEraser()
{
    m_editMgr->hideEraser();
    emit sceneUpdated();
}

void GraphMgr::restEraserPosition()
{
    m_editMgr->resetEraserPosition();
    emit sceneUpdated();
}

// Raises nothing; the first redraw of the drag comes from dragEraser.
void GraphMgr::beginDragEraser(int x, int y) { m_editMgr->beginDragEraser(x, y); }

void GraphMgr::dragEraser(int x, int y, bool vertical)
{
    m_editMgr->dragEraser(x, y, vertical);
    emit sceneUpdated();
}

void GraphMgr::endDragEraser()
{
    m_editMgr->endDragEraser();
    emit sceneUpdated();
}

std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> GraphMgr::getEraserMeshInfo()
{
    return m_editMgr->getEraserMeshInfo();
}

graph::EraserParam GraphMgr::getEraserParam() { return m_editMgr->getEraserParam(); }

// ---- print-file preview and sliced files --------------------------------------

int GraphMgr::getGcodeType() { return m_sceneMgr->getGcodeModelType(); }

bool GraphMgr::isGcodeInFrame()
{
    // The manager's call needs this second output, but only its return value is passed on.
    bool centred = false;
    return m_sceneMgr->isGcodeInFrame(centred);
}

int GraphMgr::getGcodeLayerCnt() { return m_modelMgr->getGcodeLayerCount(); }
float GraphMgr::getGcodeLayerHeight() { return m_modelMgr->getGcodeLayerHeight(); }
// Gives a path, not a bare name; getGcodeName is the one to use for a name to display.
QString GraphMgr::getGcodeFileName() { return m_modelMgr->getGcodeFilePath(); }

// Without a loaded path the answer is a null string, even if a name is still stored in
// m_gcodeName. With a path, the stored name wins, and otherwise the last part of the path is used:
// "/jobs/ring.bin" gives "ring.bin".
QString GraphMgr::getGcodeName()
{
    const QString path = getGcodeFileName();
    if (path.isEmpty())
        return QString();
    return m_gcodeName.isEmpty() ? QFileInfo(path).fileName() : m_gcodeName;
}

QString GraphMgr::getGcodeMaterialName() { return textFromBytes(m_modelMgr->getGcodeMaterialName()); }

QString GraphMgr::textFromBytes(const std::string& bytes)
{
    // The model manager gives UTF-8; a file of an older writer may hold
    // Latin-1, which is no valid UTF-8.
    QTextCodec::ConverterState state;
    // The state object makes the codec count bad input, which the next test relies on. A Latin-1
    // "café" ends in byte 0xE9, which opens a three-byte UTF-8 sequence; with nothing after it, it
    // is counted in remainingChars and not in invalidChars, so both have to be tested.
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.data(), int(bytes.size()), &state);
    // Latin-1 gives every byte a character, so this fallback cannot fail in turn.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return QString::fromLatin1(bytes.data(), int(bytes.size()));
    return text;
}

float GraphMgr::getGcodeEstimatedTime(graph::PrinterType type)
{
    // Turns seconds into minutes so that cutting off the fraction rounds up: 60 s gives 1.98 and
    // so 1, 61 s gives 2.0 and so 2. The fraction is still in the returned float; a caller that
    // wants whole minutes must truncate, not round.
    return (m_modelMgr->getGcodePrintTime(type) + 59.0f) / 60.0f;
}

void GraphMgr::setGcodeUpperLayer(int layer)
{
    m_modelMgr->setGcodeUpperLayer(layer);
    emit sceneUpdated();
}

void GraphMgr::setGcodeLowerLayer(int layer)
{
    m_modelMgr->setGcodeLowerLayer(layer);
    emit sceneUpdated();
}

unsigned long GraphMgr::getVagueLayer() { return static_cast<unsigned long>(m_modelMgr->getVagueLayer()); }
void GraphMgr::setVagueLayer(unsigned long layer) { m_modelMgr->setVagueLayer(layer); }

void GraphMgr::getSliceModelInfo(const graph::SliceModelPtr& model, DMachineId id, graph::SliceModelInfo& info)
{
    // Not Utils::graphPrinterType: the sliced file's figures use this table.
    graph::PrinterType type = graph::PRINTER_TYPE_2;
    switch (id) {
    case MachineBrisko:
        type = graph::PRINTER_TYPE_0;
        break;
    case MachinePalvane6K:
        type = graph::PRINTER_TYPE_3;
        break;
    case MachinePalvane6KXL:
        type = graph::PRINTER_TYPE_4;
        break;
    case MachineBriskoS:
        type = graph::PRINTER_TYPE_1;
        break;
    // A machine without a case keeps PRINTER_TYPE_2 from above. A new machine that needs another
    // type must be entered here, as a change in Utils::graphPrinterType does not reach this table.
    default:
        break;
    }
    m_modelMgr->getSliceModelInfo(model, type, info);
}

int GraphMgr::getSliceLayerCount(const graph::SliceModelPtr& model) { return m_modelMgr->getSliceLayerCount(model); }

bool GraphMgr::getSliceLayerImage(const graph::SliceModelPtr& model, unsigned int layer,
                                  graph::SliceModelLayerData& data)
{
    return m_modelMgr->getSliceLayerImage(model, layer, data);
}

bool GraphMgr::getSlicePreviewImage(const graph::SliceModelPtr& model, QImage& image)
{
    return m_modelMgr->getSlicePreviewImage(model, image);
}

// ---- project and undo -------------------------------------------------------

void GraphMgr::newProj()
{
    // The old project is cleared before the new one is made, and the signals wait until both are
    // done, so slots read the new project and not a half-cleared one.
    m_projectMgr->clearProject();
    m_projectMgr->newProject();
    emitEach({&G::modelCntChanged, &G::pickedModelChanged, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited,
              &G::sceneModelChanged});
}

// An undone command may have touched models, supports or the pick, so the signals cover all of
// these instead of one kind of edit. redoEdit raises the same set; a signal added to one belongs
// in the other.
void GraphMgr::undoEdit()
{
    if (!m_editMgr->undo())
        return;
    needCollisionCheck();
    hideFacet();
    emitEach({&G::pickedModelChanged, &G::pickedSupportChanged, &G::projStateUpdated, &G::undoRedoEdit,
              &G::sceneUpdated, &G::projEdited, &G::supportCntChanged, &G::screenPosChanged, &G::sceneModelChanged});
}

void GraphMgr::redoEdit()
{
    if (!m_editMgr->redo())
        return;
    hideFacet();
    needCollisionCheck();
    emitEach({&G::pickedModelChanged, &G::pickedSupportChanged, &G::projStateUpdated, &G::undoRedoEdit, &G::projEdited,
              &G::sceneUpdated, &G::supportCntChanged, &G::screenPosChanged, &G::sceneModelChanged});
}

bool GraphMgr::canUndoEdit() { return m_editMgr->canUndo(); }
bool GraphMgr::canRedoEdit() { return m_editMgr->canRedo(); }
void GraphMgr::clearUndoStack() { m_editMgr->clearCommandStack(); }

// ---- print estimates ------------------------------------------------------------

float GraphMgr::getPrintVolume() { return m_modelMgr->getModelVolume(); }

namespace {

// The slice settings in use for the printer model; the default record where
// the stored choice names no record or one without a layer height (the
// choice is the user's and may be stale).
SlicePrefDLP slicePrefInUse(DMachineId id)
{
    const CfgSlice& choice = ConfigMgr::sliceCfg(id);
    const QVector<SlicePrefDLP>* list = nullptr;
    // A material of -1 means a custom one, looked up by its name; any other value is a key into
    // the stored solutions for this printer model.
    if (choice.material == -1) {
        list = CustomSlnMgrDLP::findSln(id, choice.materialName);
    } else {
        const auto& stored = Singleton<ConfigMgr>::instance()->solutionDLPs;
        // Looks up the printer model first and then the material. A miss at either level leaves
        // the list null, which the check below turns into the default record.
        const auto model = stored.find(id);
        if (model != stored.end()) {
            const auto material = model->second.find(choice.material);
            if (material != model->second.end())
                list = &material->second;
        }
    }
    // The solution is an index into the list, so it must lie between 0 and size minus 1. With
    // three records, a stored choice of 3 is already past the end and gives the default.
    if (!list || choice.solution < 0 || choice.solution >= list->size())
        return SlicePrefDLP();
    const SlicePrefDLP& pref = (*list)[choice.solution];
    // The layer height is a divisor in getPrintTime. Zero, negative values and NaN fail the first
    // test and infinity fails the second, and any of them discards the whole record, not just its
    // height.
    return pref.layerHeight > 0.0f && std::isfinite(pref.layerHeight) ? pref : SlicePrefDLP();
}

} // namespace

// Estimates the print time of the current scene in whole minutes, from the slice settings chosen
// for the selected machine. An empty scene gives 0 before any settings are looked up.
int GraphMgr::getPrintTime()
{
    if (m_sceneMgr->getModelCount() == 0)
        return 0;
    const DMachineId id = Singleton<UiStateMgr>::instance()->machineId();
    const SlicePrefDLP pref = slicePrefInUse(id);
    // Truncated; a count a profile makes absurd gives no layers.
    auto count = [](float n) { return n > 0.0f && n < float(INT_MAX) ? int(n) : 0; };
    graph::TimeParam param;
    // The raft thickness becomes a number of layers: 0.6 at a layer height of 0.25 gives 2.4 and
    // so 2. Should the division give infinity or NaN, count returns 0, which avoids converting to
    // int a float that does not fit, undefined in C++.
    param.attachLayer = count(pref.raftThickness / pref.layerHeight);
    param.gradualLayer = count(pref.gradualTimeLayer);
    param.layerHeight = pref.layerHeight;
    param.attachExposure = pref.attachTime;
    param.normalExposure = pref.baseTime;
    // The speed mode is read from the machine's slice choice, not from the record, so it stays in
    // force even when the default record is used.
    param.mode = ConfigMgr::sliceCfg(id).printSpeedMode;
    // The machine is mapped with Utils::graphPrinterType here, not with the table in
    // getSliceModelInfo.
    return wholeMinutes(m_modelMgr->getModelPrintTime(Utils::graphPrinterType(id), param));
}

// Rounds seconds up to minutes within the range of int: 60 gives 1, 61 gives 2. A time under one
// second gives 0, as 0.5 becomes 59.5 / 60 and is truncated.
int GraphMgr::wholeMinutes(float seconds)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also returns 0
    // here.
    if (!(seconds > 0.0f))
        return 0;
    const float minutes = (seconds + 59.0f) / 60.0f;
    // As a float, INT_MAX rounds up to 2147483648, one more than an int can hold, so the
    // comparison must be strict. Larger values and infinity end at INT_MAX.
    return minutes < float(INT_MAX) ? int(minutes) : INT_MAX;
}
