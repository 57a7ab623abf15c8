// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include "SceneManagerImpl.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <utility>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <support/SupportGenerator.h>
#include <zrmesh/MeshLoader.h>

#include "graph/BaseFrame.h"
#include "graph/ColorManager.h"
#include "graph/CommandManager.h"
#include "graph/DataCache.h"
#include "graph/GcodeModel.h"
#include "graph/HoleReplaceCommand.h"
#include "graph/ModelManipulation.h"
#include "graph/ModelMeshUpdateCommand.h"
#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/RenderMesh.h"
#include "graph/Scene.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"
#include "graph/SceneCollision.h"
#include "graph/Support.h"
#include "graph/SupportBatch.h"
#include "graph/SlcModel.h"
#include "graph/SupportReplaceCommand.h"
#include "graph/SvgModel.h"

namespace graph {


using zrmesh::AABB;
using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// Modes that take a snapshot in enterRenderMode() and turn the changes into a command on return to
// RENDER_MODE_MODEL. A mode added here also needs its cases in enterRenderMode() and
// leaveRenderMode().
bool isEditMode(RenderMode mode)
{
    return mode == RENDER_MODE_SUPPORT || mode == RENDER_MODE_HOLE || mode == RENDER_MODE_LABEL;
}

// Height is ignored. An x range of -10 to 10.8 has its centre at 0.4 and passes; -10 to 11.2 gives
// 0.6 and fails.
bool isCentred(const AABB& box)
{
    Vector3 c = box.getCenter();
    return c.x >= -0.5f && c.x <= 0.5f && c.y >= -0.5f && c.y <= 0.5f;
}

} // namespace

Scene* SceneManagerImpl::scene()
{
    return Singleton<Scene>::instance();
}

// Needs a current OpenGL context, since glewInit() looks up the entry points there. It therefore
// comes before the scene and the shaders are set up. Neither a GLEW failure nor a missing pin mesh
// stops the start-up: the first only clears vboSupported, the second hands a null mesh to the
// scene.
void SceneManagerImpl::initialize(float x, float y, float z, float a, float b, const std::vector<PlatHole>& holes,
                                  const QString& pinPath)
{
    std::printf("Begin Initialize Scene!\n");
    if (glewInit() != GLEW_OK) {
        std::printf("glewInit error\n");
        vboSupported = false;
    } else {
        vboSupported = true;
    }
    const QByteArray path = pinPath.toUtf8();
    std::shared_ptr<zrmesh::Mesh> pin = zrmesh::MeshLoader::loadMesh(path.toStdString(), nullptr, nullptr);
    if (!pin) {
        std::printf("load drawing pin mesh error\n");
    }
    scene()->initialize(Vector3(x, y, z), Vector2(a, b), holes, pin);
    // Programs built twice fail to link and stop drawing: a second start-up
    // (after destroy) keeps the first ones.
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    if (!shaders->isInitialized()) {
        shaders->initialize();
    }
    std::printf("Success Initialize Scene!\n");
    std::fflush(stdout);
    m_initialize = true;
    scene()->setView(VIEW_HOME);
}

// Clearing the flag makes the asserts in the view and drawing methods fire until initialize() has
// run again.
void SceneManagerImpl::destroy()
{
    scene()->destroy();
    m_initialize = false;
}

bool SceneManagerImpl::setFrameSize(float x, float y, float z, float a, float b)
{
    scene()->setFrameSize(Vector3(x, y, z), Vector2(a, b));
    return true;
}

void SceneManagerImpl::setPlatHoles(const std::vector<PlatHole>& holes)
{
    scene()->setPlatHoles(holes);
}

// Returns false when the mode is already set, though the facet highlight is hidden even then.
// Going from supports to holes takes two switches: the first leaves the support mode and commits
// it in RENDER_MODE_MODEL, the second leaves that mode and takes the hole snapshot.
bool SceneManagerImpl::setRenderMode(const RenderMode& mode, bool separateHistory)
{
    Scene* s = scene();
    s->showPickedFacet(false);
    RenderMode old = s->getRenderMode();
    if (mode == old) {
        return false;
    }
    // A stay in an edit mode is committed only on the way to mode 0; going
    // straight on would lose its undo step and leave its snapshot behind.
    if (isEditMode(old) && mode != RENDER_MODE_MODEL) {
        switchRenderMode(RENDER_MODE_MODEL, separateHistory);
    }
    switchRenderMode(mode, separateHistory);
    return true;
}

// The old mode is read before it is overwritten, because enterRenderMode() picks the commit by it.
// Leaving runs while the scene still reports the old mode, entering once it reports the new one.
void SceneManagerImpl::switchRenderMode(RenderMode mode, bool separateHistory)
{
    RenderMode old = scene()->getRenderMode();
    leaveRenderMode(old);
    scene()->setRenderMode(mode, separateHistory);
    enterRenderMode(mode, old);
}

// Ends the previews and clears the commands of an edit mode. This has to come before
// enterRenderMode(), whose commit functions issue the command that stands for the whole stay;
// clearing afterwards would put that command at risk.
void SceneManagerImpl::leaveRenderMode(RenderMode mode)
{
    CommandManager* commands = Singleton<CommandManager>::instance();
    switch (mode) {
    case RENDER_MODE_SUPPORT: {
        scene()->setPreviewSupport(nullptr);
        commands->clearCommand();
        support::SupportGenerator generator;
        generator.clearup();
        DataCache* cache = Singleton<DataCache>::instance();
        // Exchanges the committed and the in-mode parameters.
        const SupportParam inMode = cache->modeSupportParam();
        cache->setSupportParam(inMode);
        break;
    }
    case RENDER_MODE_HOLE:
        scene()->setPreviewHole(nullptr);
        commands->clearCommand();
        break;
    case RENDER_MODE_LABEL:
        commands->clearCommand();
        break;
    default:
        break;
    }
}

// For RENDER_MODE_MODEL the work depends on where the user comes from: each edit mode has its own
// commit. For an edit mode the cache takes its snapshot here, before any edit, since the later
// commit compares against it.
void SceneManagerImpl::enterRenderMode(RenderMode mode, RenderMode from)
{
    Scene* s = scene();
    DataCache* cache = Singleton<DataCache>::instance();
    switch (mode) {
    case RENDER_MODE_MODEL:
        if (from == RENDER_MODE_SUPPORT) {
            commitSupportEdit();
        } else if (from == RENDER_MODE_HOLE) {
            commitHoleEdit();
        } else if (from == RENDER_MODE_LABEL) {
            commitLabelEdit();
        }
        break;
    case RENDER_MODE_SUPPORT:
        for (const ModelPtr& model : s->getModel()) {
            model->needRepaintSupport();
        }
        s->enableHighlight(false);
        cache->initCachedSupport();
        // The stay starts from the committed parameters; leaveRenderMode() passes the mode's own
        // ones back through setSupportParam().
        cache->setModeSupportParam(cache->supportParam());
        break;
    case RENDER_MODE_HOLE:
        s->enableHighlight(false);
        cache->initCachedHole();
        break;
    case RENDER_MODE_LABEL:
        cache->initFontModelMeshes();
        break;
    default:
        break;
    }
}

// Turns a stay in the support mode into one command, built from the cached differences plus the
// supports that became attached. The cache is emptied even when nothing is recorded, so the next
// stay starts from a new snapshot.
void SceneManagerImpl::commitSupportEdit()
{
    Scene* s = scene();
    DataCache* cache = Singleton<DataCache>::instance();
    SupportPtrs added;
    SupportPtrs removed;
    ModelRaftMap rafts;
    cache->getCachedSupport(added, removed, rafts);
    const SupportPtrs attached = cache->getAttachedSupport();
    added.insert(added.end(), attached.begin(), attached.end());
    // The raft map holds every model present at the start, so a stay that
    // began with models is always recorded; one that began with none has
    // nothing to undo.
    if (!added.empty() || !removed.empty() || !rafts.empty()) {
        // The scene already holds these edits, so the command goes in with false;
        // commitLabelEdit(), which first puts the old meshes back, passes true.
        Singleton<CommandManager>::instance()->callCommand(new SupportReplaceCommand(added, removed, rafts), false);
    }
    cache->clearCachedSupport();
    cache->clearUnattachedSupport();
    s->enableHighlight(true);
    for (const ModelPtr& model : s->getModel()) {
        model->needRepaintSupport();
    }
}

// Records three kinds of change as one command: holes added or removed, models added or removed,
// and holes whose parameters differ from the start of the stay.
void SceneManagerImpl::commitHoleEdit()
{
    DataCache* cache = Singleton<DataCache>::instance();
    // The cache needs the present models before getCachedHole() can work out what changed.
    cache->setSceneModels(scene()->getModel());
    HoleStructurePtrs addedHoles;
    HoleStructurePtrs removedHoles;
    ModelPtrs addedModels;
    ModelPtrs removedModels;
    cache->getCachedHole(addedHoles, removedHoles, addedModels, removedModels);
    HoleParamChanges reshaped;
    const HoleStructurePtrs& snapshot = cache->cachedHoles();
    // The two cached lists run in parallel: entry i of the parameters belongs to hole i as it was
    // on entry. A hole changed and then set back to its old values compares equal and gives no
    // entry; holes made during the stay are not in the snapshot.
    for (size_t i = 0; i < snapshot.size() && i < cache->cachedHoleParams().size(); ++i) {
        const HoleParam& before = cache->cachedHoleParams()[i];
        if (before != snapshot[i]->param()) {
            reshaped.push_back({snapshot[i], before, snapshot[i]->param()});
        }
    }
    if (!addedHoles.empty() || !removedHoles.empty() || !addedModels.empty() || !removedModels.empty() ||
        !reshaped.empty()) {
        Singleton<CommandManager>::instance()->callCommand(
            new HoleReplaceCommand(addedHoles, removedHoles, addedModels, removedModels, reshaped), false);
    }
    // Has to stay last, as snapshot is a reference into the cache.
    cache->clearCachedHole();
}

// Gives each touched model its final mesh through one command. A labelled model uses the merged
// mesh already made for it, or merges now; an unlabelled one whose mesh was replaced keeps the
// replacement. Models with the same mesh as before and no labels are left out.
void SceneManagerImpl::commitLabelEdit()
{
    DataCache* cache = Singleton<DataCache>::instance();
    ModelMeshMap finals;
    for (const auto& [model, before] : cache->fontModelMeshes()) {
        const bool labelled = !model->fontModels().empty();
        if (model->getModelMesh() == before && !labelled) {
            continue;
        }
        std::shared_ptr<zrmesh::Mesh> merged;
        if (labelled) {
            const auto made = cache->mergedLabelMeshes().find(model);
            merged = made != cache->mergedLabelMeshes().end() ? made->second : model->mergeFontModel();
            // The body's faces lead the merged mesh: its lists draw them,
            // only the labels' faces are compiled.
            if (merged && model->getModelMesh()) {
                // Must happen before the old mesh is put back below, because the lists are taken
                // from the mesh the model has now.
                RenderMesh::shareDisplayLists(merged, *model->getModelMesh());
            }
        }
        // Also the path when merging gave nothing: the model then keeps its current mesh.
        if (!merged) {
            merged = model->getModelMesh();
        }
        finals[model] = merged;
        // The command puts the final mesh on; its undo gives this one back.
        model->setModelMesh(before);
        model->clearFontModel();
    }
    if (!finals.empty()) {
        Singleton<CommandManager>::instance()->callCommand(new ModelMeshUpdateCommand(finals), true);
        scene()->setPreviewFontModel(nullptr);
    }
    // Only after the loop, which walks this very map.
    cache->clearFontModelMeshes();
}

RenderMode SceneManagerImpl::getRenderMode()
{
    return scene()->getRenderMode();
}

void SceneManagerImpl::render()
{
    // Checked in builds with asserts only; elsewhere the caller has to make sure that initialize()
    // has run.
    assert(m_initialize);
    scene()->render();
}

void SceneManagerImpl::setViewport(int x, int y, int width, int height)
{
    assert(m_initialize);
    scene()->setViewPort(x, y, width, height);
}

// Zoom and shift are reset first, so a standard view does not inherit them from the user's last
// navigation.
void SceneManagerImpl::setViewMode(const ViewMode& mode)
{
    assert(m_initialize);
    Scene* s = scene();
    s->setScale(1.0f, Vector3::zero);
    s->setTranslate(Vector3::zero);
    s->setView(mode);
}

// Handles a click on the frame. Anything else under the pointer wins, whatever its depth: the
// rotation gizmo, then a model, support, hole or eraser. Only when all of them miss is the frame
// tried, and its hit decides the view. True means the view was set.
bool SceneManagerImpl::setViewMode(int x, int y)
{
    Scene* s = scene();
    if (ModelManipulation* gizmo = s->modelManipulation()) {
        if (gizmo->pickRotateAxis(static_cast<float>(x), static_cast<float>(y)) != 0) {
            return false;
        }
    }
    const Vector2 point(static_cast<float>(x), static_cast<float>(y));
    PickInfo model;
    PickInfo support;
    PickInfo hole;
    PickInfo eraser;
    if (s->pointPickModel(model, point) || s->pointPickSupport(support, point) || s->pointPickHole(hole, point) ||
        s->pointPickEraser(eraser, point)) {
        return false;
    }
    ViewMode view = VIEW_HOME;
    if (!s->pointPickFrame(view, point)) {
        return false;
    }
    setViewMode(view);
    return true;
}

// Turning goes about the middle of the selection, or about the origin when nothing is picked.
Vector3 SceneManagerImpl::rotateCentre()
{
    PickContainer* picks = Singleton<PickContainer>::instance();
    return picks->getModel().empty() ? Vector3::zero : picks->getModelAABB().getCenter();
}

void SceneManagerImpl::yaw(float angle)
{
    assert(m_initialize);
    scene()->rotate(Vector3(0.0f, 0.0f, angle), rotateCentre(), ROTATE_SPACE_SCENE);
}

// Turns about the view's own x axis rather than a scene axis, so the centre has to be taken into
// view space too; yaw() and roll() pass it in scene coordinates.
void SceneManagerImpl::pitch(float angle)
{
    assert(m_initialize);
    Scene* s = scene();
    // The centre in view coordinates; the matrix product divides by w.
    const Vector3 centre = s->getViewMatrix() * rotateCentre() - s->translation();
    s->rotate(Vector3(angle, 0.0f, 0.0f), centre, ROTATE_SPACE_VIEW);
}

void SceneManagerImpl::roll(float angle)
{
    assert(m_initialize);
    scene()->rotate(Vector3(0.0f, angle, 0.0f), rotateCentre(), ROTATE_SPACE_SCENE);
}

// A drag across the full width turns by 480 degrees, one across the full height by 360. In an 800
// by 600 viewport at the origin, dx = 200 gives 120 degrees and dy = 150 gives 90. Since yaw()
// runs first, pitch() finds its centre with the view matrix already turned.
void SceneManagerImpl::mouseRotate(int dx, int dy)
{
    const int* vp = scene()->viewport();
    yaw(static_cast<float>(dx) * 480.0f / static_cast<float>(vp[2] - vp[0]));
    pitch(static_cast<float>(dy) * 360.0f / static_cast<float>(vp[3] - vp[1]));
}

// Shifts the scene by a pointer move. The depth of the point on the z = 0 plane under the start
// position is used for both pointer positions, so the distance fits what lies under the pointer:
// the same pixels mean a longer shift when that point is further away in perspective.
void SceneManagerImpl::translate(float x0, float y0, float x1, float y1)
{
    assert(m_initialize);
    Scene* s = scene();
    const Vector3 onPlane = s->getPointOnXYPlane(Vector2(x0, y0), 0.0f, false).point;
    const float depth = s->sceneToViewport(onPlane).z;
    const Vector3 a = s->viewportToWorld(static_cast<int>(x0), static_cast<int>(y0), depth);
    const Vector3 b = s->viewportToWorld(static_cast<int>(x1), static_cast<int>(y1), depth);
    // Only x and z are passed on; the y difference is dropped.
    s->translate(Vector3(a.x - b.x, 0.0f, a.z - b.z));
}

// Zooms about the origin, while mouseScale() passes the pointer position along.
void SceneManagerImpl::scale(float factor)
{
    assert(m_initialize);
    scene()->scale(factor, Vector3::zero);
}

void SceneManagerImpl::mouseScale(float x, float y, float factor)
{
    assert(m_initialize);
    scene()->mouseScale(factor, x, y);
}

// The result tells whether the scene has an update waiting, not whether this call caused it: one
// left from an earlier change gives true as well. showOverhang() and setProjectionMode() answer
// the same way.
bool SceneManagerImpl::showOutline(bool show)
{
    assert(m_initialize);
    scene()->showOutline(show);
    return scene()->pendingUpdate() != UPDATE_NONE;
}

bool SceneManagerImpl::showOverhang(bool show)
{
    assert(m_initialize);
    scene()->showSteep(show);
    return scene()->pendingUpdate() != UPDATE_NONE;
}

void SceneManagerImpl::setPickMode(const PickMode& mode)
{
    assert(m_initialize);
    Singleton<PickContainer>::instance()->setPickMode(mode);
}

std::vector<ModelPtr> SceneManagerImpl::getPickedModel()
{
    return Singleton<PickContainer>::instance()->getModel();
}

void SceneManagerImpl::addGcodeModel(const GcodeId& id)
{
    assert(m_initialize);
    // Ids of other types are ignored without notice.
    if (id.type == 1) {
        scene()->addGcodeModel(PublicFunc::getSvgFromGcodeId(id));
    }
}

void SceneManagerImpl::clearGcodeModel()
{
    assert(m_initialize);
    scene()->clearGcodeModel();
}

bool SceneManagerImpl::hasSlcModel()
{
    return graph::hasSlcModel(*scene());
}

int SceneManagerImpl::getModelCount()
{
    return static_cast<int>(scene()->getModel().size());
}

// The result is the number of models. Check it before using the box: with 0 there is no model
// behind the six values, although they are written all the same.
int SceneManagerImpl::getAllModelAABB(float& minX, float& minY, float& minZ, float& maxX, float& maxY, float& maxZ,
                                      bool full)
{
    const std::vector<ModelPtr>& models = scene()->getModel();
    const AABB box = PublicFunc::getModelAABB(models, full);
    minX = box.min.x;
    minY = box.min.y;
    minZ = box.min.z;
    maxX = box.max.x;
    maxY = box.max.y;
    maxZ = box.max.z;
    return static_cast<int>(models.size());
}

// The margin is the share left empty in the tighter direction: 0.1 becomes a scale of 0.9, leaving
// 5 percent on each side. False means the scene has no models; the image is still set, to the
// plain background.
bool SceneManagerImpl::getModelImage(QImage& image, int width, int height, bool withSupports, float margin,
                                     bool alpha, bool withHoles)
{
    image = scene()->getModelImage(width, height, withSupports, withHoles, 1.0f - margin, alpha);
    return !scene()->getModel().empty();
}

bool SceneManagerImpl::isModelInFrame(bool& centred)
{
    return isModelInFrame(centred, scene()->getModel());
}

// All models are joined into one box, so centred describes the group: two models far apart on
// either side of the origin can count as centred. It is set whatever the frame check returns.
bool SceneManagerImpl::isModelInFrame(bool& centred, const std::vector<ModelPtr>& models)
{
    const AABB box = PublicFunc::getModelAABB(models, true);
    centred = isCentred(box);
    return scene()->isAABBInFrame(box);
}

// Type 1 is looked up as an SVG model, every other type as G-code. An id without a model returns
// false with centred left at true, so the return value has to be read first.
bool SceneManagerImpl::isGcodeInFrame(bool& centred, const GcodeId& id)
{
    centred = true;
    const AABB* box = nullptr;
    if (id.type == 1) {
        if (const SvgModel* svg = PublicFunc::getSvgFromGcodeId(id)) {
            box = &svg->getAABB();
        }
    } else if (const GcodeModel* gcode = PublicFunc::getGcodeFromGcodeId(id)) {
        // Points into the model rather than copying the box, so it is valid only as long as the
        // model is.
        box = &gcode->getAABB();
    }
    if (!box) {
        return false;
    }
    centred = isCentred(*box);
    return scene()->isAABBInFrame(*box);
}

bool SceneManagerImpl::isGcodeInFrame(bool& centred)
{
    (void)centred;
    // A scene without such a model gives false, as Scene::isGcodeInFrame() tests for null.
    return scene()->isGcodeInFrame(scene()->gcodeModel());
}

bool SceneManagerImpl::isModelOnPlatform()
{
    return scene()->isModelOnPlatform(scene()->getModel());
}

bool SceneManagerImpl::isModelOnPlatform(const std::vector<ModelPtr>& models)
{
    return scene()->isModelOnPlatform(models);
}

void SceneManagerImpl::enableFacetPick(bool enable)
{
    scene()->enableFacetPick(enable);
}

bool SceneManagerImpl::isFacetPickEnabled()
{
    return scene()->isFacetPickEnabled();
}

// Moves the highlight to the facet under the pointer, or hides it when no model is hit. Outside
// RENDER_MODE_MODEL it does nothing; setRenderMode() has already hidden the highlight by then.
bool SceneManagerImpl::highlightPickedFacet(float x, float y)
{
    if (getRenderMode() != RENDER_MODE_MODEL) {
        return false;
    }
    Scene* s = scene();
    PickInfo info;
    if (s->pointPickModel(info, Vector2(x, y))) {
        s->showPickedFacet(true);
        s->setPickedFacet(info.triangle, PublicFunc::modelToMeshModel(info.model));
        return true;
    }
    s->showPickedFacet(false);
    return false;
}

// A raft counts as one support, and supports without a model are included: 2 unattached ones and a
// model with 5 and a raft make 8.
int SceneManagerImpl::getSupportCount()
{
    size_t count = Singleton<DataCache>::instance()->unattachedSupports().size();
    for (const ModelPtr& model : scene()->getModel()) {
        count += model->supports().size() + (model->supportRaft() ? 1 : 0);
    }
    return static_cast<int>(count);
}

float SceneManagerImpl::steepAngle()
{
    return scene()->steepAngle();
}

void SceneManagerImpl::setSteepAngle(float degrees)
{
    scene()->setSteepAngle(degrees);
}

ProjectionMode SceneManagerImpl::projectionMode()
{
    return scene()->projectionMode();
}

bool SceneManagerImpl::setProjectionMode(ProjectionMode mode)
{
    scene()->setProjectionMode(mode);
    return scene()->pendingUpdate() != UPDATE_NONE;
}

void SceneManagerImpl::setHighlightType(HighlightType type)
{
    scene()->setHighlightType(type);
}

void SceneManagerImpl::showVisualSlice(bool show)
{
    scene()->showVisualSlice(show);
}

bool SceneManagerImpl::isVisualSliceShown()
{
    return scene()->isVisualSliceShown();
}

void SceneManagerImpl::clearVisualSlice()
{
    ColorManager* colors = Singleton<ColorManager>::instance();
    // The lowest float marks no layer.
    colors->setModelCurrentHeightColor(FLOAT_MIN, colors->modelCurrentColorForSupport());
}

bool SceneManagerImpl::isSupportSphere()
{
    return scene()->supportSphereFlag();
}

bool SceneManagerImpl::showSupportSphere(bool show)
{
    return scene()->setSupportSphere(show);
}

int SceneManagerImpl::getHoleCount()
{
    size_t count = 0;
    for (const ModelPtr& model : scene()->getModel()) {
        count += model->holes().size();
    }
    return static_cast<int>(count);
}

// Gives 0 when there are no supports. Null entries in a model's list are skipped.
float SceneManagerImpl::getSupportMaxTipSize()
{
    float largest = 0.0f;
    for (const ModelPtr& model : scene()->getModel()) {
        for (const SupportPtr& support : model->supports()) {
            if (support) {
                largest = std::max(largest, support->getMaxTipSize());
            }
        }
    }
    return largest;
}

void SceneManagerImpl::showPickedFacet(bool show)
{
    scene()->showPickedFacet(show);
}

void SceneManagerImpl::enableMouseRotate(bool enable)
{
    scene()->enableMouseRotate(enable);
}

float SceneManagerImpl::getUpperClipPlane()
{
    return scene()->getUpperClipPlane();
}

void SceneManagerImpl::setUpperClipPlane(float height)
{
    scene()->setUpperClipPlane(height);
}

float SceneManagerImpl::getLowerClipPlane()
{
    return scene()->getLowerClipPlane();
}

void SceneManagerImpl::setLowerClipPlane(float height)
{
    scene()->setLowerClipPlane(height);
}

void SceneManagerImpl::setViewBoxVisible(bool visible)
{
    scene()->setViewBoxVisible(visible);
}

bool SceneManagerImpl::isViewBoxVisible()
{
    return scene()->isViewBoxVisible();
}

void SceneManagerImpl::setViewBoxPosition(int x, int y)
{
    scene()->setViewBoxPosition(x, y);
}

void SceneManagerImpl::setViewBoxSize(float size)
{
    scene()->setViewBoxSize(size);
}

void SceneManagerImpl::updateViewBoxTexture(QImage* normal, QImage* highlighted)
{
    scene()->updateViewBoxTexture(normal, highlighted);
}

// Projects a scene point to whole pixels, dropping the fraction.
void SceneManagerImpl::screenPos(const Vector3& point, int& x, int& y)
{
    const Vector3 window = scene()->sceneToViewport(point);
    // Window coordinates grow downwards.
    x = static_cast<int>(window.x);
    // OpenGL counts y from the bottom: with a viewport height of 600, a window y of 150 becomes
    // 450.
    y = static_cast<int>(static_cast<float>(scene()->viewport()[3]) - window.y);
}

// The model must not be null. The position is that of its box centre, which need not lie on the
// surface.
void SceneManagerImpl::getModelScreenPos(const ModelPtr& model, int& x, int& y)
{
    screenPos(model->allAABB().getCenter(), x, y);
}

// With nothing picked, x and y are left untouched and the result is false. Several picked models
// share one position, the centre of their common box.
bool SceneManagerImpl::getPickedModelScreenPos(int& x, int& y)
{
    PickContainer* picks = Singleton<PickContainer>::instance();
    if (picks->getModel().empty()) {
        return false;
    }
    screenPos(picks->getModelAABB().getCenter(), x, y);
    return true;
}

} // namespace graph
