// The scene front's view, camera, navigation cube, clip values, picking and
// model queries (GUI thread).
#include "back/GraphMgr.h"

#include "graph/EditManager.h"
#include "graph/MaterialManager.h"
#include "graph/ModelManager.h"
#include "graph/ProjectManager.h"
#include "graph/SceneManager.h"

#include "back/Singleton.h"
#include "back/TaskGenSupport.h"
#include "back/TaskMergeLabels.h"
#include "back/TaskMgr.h"
#include "back/TaskPrepareSupport.h"
#include "back/UiStateMgr.h"

#include <climits>

namespace {

using G = GraphMgr;

} // namespace

void GraphMgr::render() { m_sceneMgr->render(); }

// The camera and window methods change the scene manager first and signal afterwards, so a slot
// that reads the scene finds the new state. screenPosChanged goes with sceneUpdated because a
// model's place on the window depends on the viewport and the camera as well as on the model.
void GraphMgr::setViewport(int x, int y, int width, int height)
{
    m_sceneMgr->setViewport(x, y, width, height);
    emitEach({&G::sceneUpdated, &G::screenPosChanged});
}

bool GraphMgr::setViewMode(int x, int y)
{
    const bool changed = m_sceneMgr->setViewMode(x, y);
    if (changed) {
        emitEach({&G::sceneUpdated, &G::screenPosChanged});
    }
    return changed;
}

// Signals without asking whether the view changed, unlike the overload that takes a point. The
// named views below come through here.
void GraphMgr::setView(graph::ViewMode mode)
{
    m_sceneMgr->setViewMode(mode);
    emitEach({&G::sceneUpdated, &G::screenPosChanged});
}

void GraphMgr::setHomeView() { setView(graph::VIEW_HOME); }
void GraphMgr::setTopView() { setView(graph::VIEW_TOP); }
void GraphMgr::setBottomView() { setView(graph::VIEW_BOTTOM); }
void GraphMgr::setFrontView() { setView(graph::VIEW_FRONT); }
void GraphMgr::setBackView() { setView(graph::VIEW_BACK); }
void GraphMgr::setLeftView() { setView(graph::VIEW_LEFT); }
void GraphMgr::setRightView() { setView(graph::VIEW_RIGHT); }

void GraphMgr::translate(int x0, int y0, int x1, int y1)
{
    m_sceneMgr->translate(float(x0), float(y0), float(x1), float(y1));
    emitEach({&G::sceneUpdated, &G::screenPosChanged});
}

void GraphMgr::mouseRotate(int dx, int dy)
{
    m_sceneMgr->mouseRotate(dx, dy);
    emitEach({&G::sceneUpdated, &G::screenPosChanged});
}

void GraphMgr::mouseScale(int x, int y, float factor)
{
    m_sceneMgr->mouseScale(float(x), float(y), factor);
    emitEach({&G::sceneUpdated, &G::screenPosChanged});
}

void GraphMgr::scale(float factor)
{
    m_sceneMgr->scale(factor);
    emitEach({&G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
}

void GraphMgr::yaw(float angle)
{
    m_sceneMgr->yaw(angle);
    emitEach({&G::sceneUpdated, &G::screenPosChanged});
}

void GraphMgr::pitch(float angle)
{
    m_sceneMgr->pitch(angle);
    emitEach({&G::sceneUpdated, &G::screenPosChanged});
}

bool GraphMgr::setProjectionMode(graph::ProjectionMode mode)
{
    const bool changed = m_sceneMgr->setProjectionMode(mode);
    if (changed) {
        emitEach({&G::sceneUpdated, &G::screenPosChanged});
    }
    return changed;
}

void GraphMgr::enableMouseRotate(bool enable) { m_sceneMgr->enableMouseRotate(enable); }

bool GraphMgr::setRotationBallRadius(float radius)
{
    const bool changed = m_materialMgr->setRotationBallRadius(radius);
    if (changed)
        emit sceneUpdated();
    return changed;
}

graph::RenderMode GraphMgr::getRenderMode() { return m_sceneMgr->getRenderMode(); }

// The order matters: stop what uses the support store, merge the labels while the old mode still
// stands, switch, store the verdicts, then signal. Asking for the present mode still reaches the
// manager but ends before the signals.
void GraphMgr::setRenderMode(graph::RenderMode mode)
{
    const graph::RenderMode old = m_sceneMgr->getRenderMode();
    if (old == graph::RENDER_MODE_SUPPORT && mode != old) {
        // Leaving support editing empties the support slice store, which a
        // running preparation or generation writes and reads: stop it first.
        TaskMgr* tasks = Singleton<TaskMgr>::instance();
        // A null pointer is harmless here: dynamic_cast of null gives null, so both tests fail and
        // nothing is aborted. A task of another type fails them too and runs on through the
        // switch.
        TaskBase* task = tasks->currentTask();
        if (dynamic_cast<TaskPrepareSupport*>(task) || dynamic_cast<TaskGenSupport*>(task)) {
            tasks->abortTask();
            // The wait takes the largest value an unsigned long holds: going on before the task
            // has ended would let it use the store while the switch empties it.
            tasks->waitTask(ULONG_MAX);
        }
    }
    // Stays empty for the other mode changes, and also when mergeLabelsOffThread declines: no
    // labelled model, too few faces, or a busy task manager. The loop after the switch then has
    // nothing to do.
    std::vector<LabelMerge> merged;
    // This runs an event loop of its own until the merge task stops. User input is held back, but
    // drawing and queued slots go on, so scene state read before this call may be out of date
    // after it.
    if (old == graph::RENDER_MODE_LABEL && mode == graph::RENDER_MODE_MODEL)
        merged = mergeLabelsOffThread();
    m_sceneMgr->setRenderMode(mode, true);
    // The verdicts found beside the merges spare the GUI thread the check.
    for (const LabelMerge& merge : merged) {
        // A verdict belongs to one mesh. It is stored only if the model now stands on the merged
        // mesh; a model with another mesh keeps its own state. As mergeLabels sets it, checkState
        // is 1 when edge faults were found and 2 when there were none.
        if (merge.model->getModelMesh() == merge.merged) {
            merge.model->setMeshCheckState(merge.checkState);
            merge.model->setMeshFaults(merge.faults);
        }
    }
    if (old == mode)
        return;
    if (old == graph::RENDER_MODE_LABEL) {
        emitEach({&G::modelCntChanged, &G::sceneModelChanged});
    } else if (old == graph::RENDER_MODE_PREVIEW) {
        m_sceneMgr->clearGcodeModel();
    }
    emit projStateUpdated();
}

void GraphMgr::setHighlightType(graph::HighlightType type) { m_sceneMgr->setHighlightType(type); }

void GraphMgr::setFrameSize(float x, float y, float z, float platformX, float platformY)
{
    m_sceneMgr->setFrameSize(x, y, z, platformX, platformY);
    m_buildSize = zrmesh::Vector3(x, y, z);
    // Printability is judged after the manager has the new frame; asked earlier, it would be
    // judged against the old one.
    Singleton<UiStateMgr>::instance()->setPrintableType(m_sceneMgr->checkPrintable());
    emit sceneUpdated();
}

void GraphMgr::setPlatHoles(const std::vector<graph::PlatHole>& holes)
{
    m_sceneMgr->setPlatHoles(holes);
    emit sceneUpdated();
}

void GraphMgr::setShowOutline(bool show)
{
    // The answer tells whether a redraw is needed, so a call that changes nothing costs none;
    // setShowOverhang works alike.
    if (m_sceneMgr->showOutline(show))
        emit sceneUpdated();
}

void GraphMgr::setShowOverhang(bool show)
{
    if (m_sceneMgr->showOverhang(show))
        emit sceneUpdated();
}

void GraphMgr::setSteepAngle(float degrees)
{
    // An exact comparison: 45 set over 45 returns here without a redraw, 45.5 over 45 goes on.
    if (m_sceneMgr->steepAngle() == degrees)
        return;
    m_sceneMgr->setSteepAngle(degrees);
    emit sceneUpdated();
}

void GraphMgr::setVisualSlice(bool show)
{
    m_sceneMgr->showVisualSlice(show);
    emit sceneUpdated();
}

void GraphMgr::clearVisualSlice()
{
    m_sceneMgr->clearVisualSlice();
    emit sceneUpdated();
}

void GraphMgr::setShowSupportSphere(bool show)
{
    m_sceneMgr->showSupportSphere(show);
    emit sceneUpdated();
}

bool GraphMgr::clearHighlightStatus()
{
    const bool changed = m_sceneMgr->clearHighlightStatus();
    if (changed)
        emit sceneUpdated();
    return changed;
}

bool GraphMgr::getModelThumb(QImage& image, int width, int height, bool withSupports, bool alpha, float margin)
{
    // The manager takes margin before alpha, the reverse of this method's order. A float and a
    // bool convert to each other without an error, so swapping them would still compile.
    return m_sceneMgr->getModelImage(image, width, height, withSupports, margin, alpha, false);
}

void GraphMgr::getModelAabb(QVector3D& min, QVector3D& max, bool full)
{
    float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    m_sceneMgr->getAllModelAABB(x0, y0, z0, x1, y1, z1, full);
    min = QVector3D(x0, y0, z0);
    max = QVector3D(x1, y1, z1);
}

void GraphMgr::setViewBoxVisible(bool visible) { m_sceneMgr->setViewBoxVisible(visible); }
bool GraphMgr::isViewBoxVisible() { return m_sceneMgr->isViewBoxVisible(); }

void GraphMgr::setViewBoxPosition(int x, int y)
{
    m_sceneMgr->setViewBoxPosition(x, y);
    emit sceneUpdated();
}

void GraphMgr::setViewBoxSize(float size)
{
    m_sceneMgr->setViewBoxSize(size);
    emit sceneUpdated();
}

void GraphMgr::updateViewBoxTexture(QImage* normal, QImage* highlighted)
{
    m_sceneMgr->updateViewBoxTexture(normal, highlighted);
}

float GraphMgr::getUpperClipValue() { return m_sceneMgr->getUpperClipPlane(); }
float GraphMgr::getLowerClipValue() { return m_sceneMgr->getLowerClipPlane(); }

void GraphMgr::setUpperClipValue(float height)
{
    m_sceneMgr->setUpperClipPlane(height);
    emit sceneUpdated();
}

void GraphMgr::setLowerClipValue(float height)
{
    m_sceneMgr->setLowerClipPlane(height);
    emit sceneUpdated();
}

// ---- picking ------------------------------------------------------------

void GraphMgr::setPickMode(graph::PickMode mode) { m_sceneMgr->setPickMode(mode); }

bool GraphMgr::pointPick(int x, int y, bool hoverOnly)
{
    // The result and the kind of change are separate: the manager's result is returned as it is,
    // while update decides the signals. It starts as UPDATE_NONE, so a pick that leaves it
    // untouched counts as no change.
    graph::UpdateType update = graph::UPDATE_NONE;
    const bool result = m_sceneMgr->pointPick(update, x, y, hoverOnly);
    if (update == graph::UPDATE_NONE)
        return result;
    // A hover redraws but announces no pick. A click that changes the supports raises
    // pickedSupportChanged and then sceneUpdated; the same change during a hover raises
    // sceneUpdated alone.
    if (!hoverOnly && update == graph::UPDATE_MODEL)
        emit pickedModelChanged();
    if (!hoverOnly && update == graph::UPDATE_SUPPORT)
        emit pickedSupportChanged();
    emit sceneUpdated();
    return result;
}

bool GraphMgr::pointPickModel(int x, int y, bool hoverOnly)
{
    graph::UpdateType update = graph::UPDATE_NONE;
    const bool result = m_sceneMgr->pointPickModel(update, x, y, hoverOnly);
    if (update != graph::UPDATE_NONE) {
        if (!hoverOnly)
            emit pickedModelChanged();
        emit sceneUpdated();
    }
    return result;
}

bool GraphMgr::pointPickSelectedModel(int x, int y) { return m_sceneMgr->pointPickSelectedModel(x, y); }

bool GraphMgr::pointPickEraser(int x, int y, bool hoverOnly)
{
    graph::UpdateType update = graph::UPDATE_NONE;
    const bool result = m_sceneMgr->pointPickEraser(update, x, y, hoverOnly);
    // A redraw is all that follows, for a click as for a hover: no pick signal is raised here.
    if (update != graph::UPDATE_NONE)
        emit sceneUpdated();
    return result;
}

bool GraphMgr::rectanglePick(int x0, int y0, int x1, int y1)
{
    graph::UpdateType update = graph::UPDATE_NONE;
    const bool result = m_sceneMgr->rectanglePick(update, x0, y0, x1, y1);
    if (update == graph::UPDATE_SUPPORT)
        emit pickedSupportChanged();
    else if (update == graph::UPDATE_MODEL)
        emit pickedModelChanged();
    if (update != graph::UPDATE_NONE)
        emit sceneUpdated();
    return result;
}

void GraphMgr::pickAll()
{
    graph::UpdateType update = graph::UPDATE_NONE;
    m_sceneMgr->pickAll(update);
    if (update == graph::UPDATE_MODEL)
        emit pickedModelChanged();
    if (update != graph::UPDATE_NONE)
        emit sceneUpdated();
}

bool GraphMgr::clearPickedModel()
{
    if (!m_sceneMgr->clearPickedModels())
        return false;
    emitEach({&G::modelCntChanged, &G::pickedModelChanged, &G::sceneUpdated, &G::projEdited, &G::sceneModelChanged});
    return true;
}

bool GraphMgr::clearPickedSupports()
{
    if (!m_sceneMgr->clearPickedSupports())
        return false;
    emitEach({&G::pickedSupportChanged, &G::sceneUpdated, &G::projEdited, &G::supportCntChanged,
              &G::sceneModelChanged});
    return true;
}

// Makes the same manager call as clearPickedSupports but ignores its answer and leaves out
// pickedSupportChanged, projEdited and sceneModelChanged. A listener to those three hears nothing
// of a clearing done here.
void GraphMgr::clearSupportPickState()
{
    m_sceneMgr->clearPickedSupports();
    emitEach({&G::sceneUpdated, &G::supportCntChanged});
}

void GraphMgr::toggleModel(const QString& name, bool picked)
{
    if (name.isEmpty())
        return;
    for (const graph::ModelPtr& model : m_modelMgr->getExtruderTypeMesh(graph::EXTRUDER_NONE)) {
        QString shown;
        bool isPicked = false;
        m_modelMgr->getModelInfo(model, shown, isPicked);
        // Models are found by their shown name, and two may share one. A model already in the
        // wanted state is passed over: with two models called A, the first picked, asking for
        // picked toggles the second. Past this test the state is known to differ, so a plain
        // toggle gives the wanted one.
        if (shown != name || isPicked == picked)
            continue;
        m_sceneMgr->toggleModel(model);
        hideFacet();
        m_editMgr->setDraggingMode(graph::DRAGGING_TRANSLATE);
        emitEach({&G::pickedModelChanged, &G::sceneUpdated});
        return;
    }
}

bool GraphMgr::isFacetPickEnabled() { return m_sceneMgr->isFacetPickEnabled(); }

void GraphMgr::enableFacetPick(bool enable)
{
    // Facet picking and snapping sit in two managers and are switched together here; setting just
    // one would let them disagree.
    m_sceneMgr->enableFacetPick(enable);
    m_editMgr->setIsSnap(enable);
}

void GraphMgr::showPickedFacet(bool show) { m_sceneMgr->showPickedFacet(show); }

void GraphMgr::hideFacet() { m_sceneMgr->showPickedFacet(false); }

void GraphMgr::highlightPickedFacet(int x, int y)
{
    m_sceneMgr->highlightPickedFacet(float(x), float(y));
    emit sceneUpdated();
}

void GraphMgr::resetHover()
{
    m_editMgr->resetHoverObject();
    emitEach({&G::projEdited, &G::sceneUpdated});
}

// ---- model queries --------------------------------------------------------

int GraphMgr::getModelCnt() { return m_sceneMgr->getModelCount(); }

void GraphMgr::getModelList(graph::ModelPtrs& models) { models = m_modelMgr->getExtruderTypeMesh(graph::EXTRUDER_NONE); }

void GraphMgr::getErrorModelList(graph::ModelPtrs& models, bool unused) { m_modelMgr->getErrorModels(models, unused); }

bool GraphMgr::isModelError(const graph::ModelPtr& model) { return m_modelMgr->isMeshError(model); }

// The answer is the picked state, not success: false means that the model is not picked.
bool GraphMgr::getModelInfo(graph::ModelPtr model, QString& name, bool& picked)
{
    m_modelMgr->getModelInfo(model, name, picked);
    return picked;
}

int GraphMgr::getPickedModelCnt() { return m_editMgr->getPickedModelCount(); }

void GraphMgr::getPickedModelList(graph::ModelPtrs& models) { models = m_sceneMgr->getPickedModel(); }

int GraphMgr::getPickedSlcCnt()
{
    int count = 0;
    for (const graph::ModelPtr& model : m_sceneMgr->getPickedModel()) {
        if (m_modelMgr->getModelType(model) == 1)
            ++count;
    }
    return count;
}

void GraphMgr::getPickedModelPos(float& x, float& y, float& z) { m_editMgr->getPickedModelPosition(x, y, z); }

void GraphMgr::getPickedModelSize(float& x, float& y, float& z) { m_editMgr->getPickedModelSize(x, y, z); }

void GraphMgr::getModelScreenPos(const graph::ModelPtr& model, int& x, int& y)
{
    m_sceneMgr->getModelScreenPos(model, x, y);
}

bool GraphMgr::getPickedModelScreenPos(int& x, int& y) { return m_sceneMgr->getPickedModelScreenPos(x, y); }

bool GraphMgr::hasSlc() { return m_sceneMgr->hasSlcModel(); }

bool GraphMgr::isModelInPlatform()
{
    bool centred = false;
    // The call demands the centred flag, which is not used here. A model outside the frame settles
    // the answer, and the platform is then not tested.
    return m_sceneMgr->isModelInFrame(centred) && m_sceneMgr->isModelOnPlatform();
}

bool GraphMgr::isModelListInPlatformOrCenter(const graph::ModelPtrs& models)
{
    bool centred = true;
    const bool inside = m_sceneMgr->isModelInFrame(centred, models);
    // Being outside the frame is forgiven when the manager reports the models as centred. Outside
    // and not centred gives false at once; inside, or outside but centred, leaves the answer to
    // the platform test.
    if (!inside && !centred)
        return false;
    return m_sceneMgr->isModelOnPlatform(models);
}

QColor GraphMgr::getModelColor(graph::ExtruderType type)
{
    float r = 0, g = 0, b = 0, a = 0;
    m_materialMgr->getModelColor(type, r, g, b, a);
    QColor color;
    // A channel from 0 to 1 becomes 0 to 255, cut and not rounded: 0.5 gives 127.5 and so 127, 1
    // gives 255. QColor accepts no channel above 255, so a value of more than about 1 would make
    // the colour invalid.
    color.setRgb(int(r * 255), int(g * 255), int(b * 255), int(a * 255));
    return color;
}

// The second extruder comes first in the parameters. Both are bool references, so a caller that
// swaps them still compiles.
void GraphMgr::getExtruderUsed(bool& second, bool& first)
{
    second = m_modelMgr->isExtruderUsed(graph::EXTRUDER_SECOND);
    first = m_modelMgr->isExtruderUsed(graph::EXTRUDER_FIRST);
}

void GraphMgr::removeUnrenderableModel() { m_modelMgr->removeUnrenderableModel(); }

QStringList GraphMgr::getModelExtList() { return m_modelMgr->getSupprotedMeshExt(); }
QStringList GraphMgr::getSlcExtList() { return m_modelMgr->getSupportedSlcExt(); }
QStringList GraphMgr::getXSvgExtList() { return m_modelMgr->getSupprotedDlpExt(); }
QStringList GraphMgr::getProjExtList() { return m_projectMgr->getSupportedProjectExt(); }
QStringList GraphMgr::getProjExtListR() { return m_projectMgr->getSupportedProjectExtR(); }
QString GraphMgr::getProjectName() { return m_projectMgr->getProjectName(); }
bool GraphMgr::isProjNew() { return m_projectMgr->isNeverSaved(); }
bool GraphMgr::isDirty() { return m_projectMgr->isDirty(); }

// The name is sought in turn: a saved project's own, then the other project name the manager
// holds, and, if that is empty, the last model file.
QString GraphMgr::getSceneName()
{
    if (!m_projectMgr->isNeverSaved())
        return m_projectMgr->getProjectName();
    const QString other = m_projectMgr->getOtherProjectName();
    return other.isEmpty() ? m_modelMgr->getLastModelFile() : other;
}
