// The scene front's worker-side operations (task thread) and the result
// slots that put their results into the scene (GUI thread).
#include "back/GraphMgr.h"

#include <algorithm>

#include "back/FreedMemory.h"
#include "back/TaskBase.h"
#include "back/TaskModels.h"
#include "back/UiStateMgr.h"

#include "graph/EditManager.h"
#include "graph/MeshModel.h"
#include "graph/ModelManager.h"
#include "graph/ProjectManager.h"
#include "graph/PublicFunc.h"
#include "graph/SvgModel.h"
#include "graph/GcodeModel.h"
#include "graph/SceneManager.h"
#include "graph/SvgModel.h"

namespace {

using G = GraphMgr;

// What a cancelled task's operation answers in place of its result, which
// never reaches the scene.
constexpr int kCancelled = 1;

} // namespace

// The models go to the scene as soon as they are read, and the verdicts follow through
// _modelChecked. A failed or cancelled reading sends nothing to the scene. After that the answer
// speaks of the tests: non-zero then means that a test failed although the models were already
// handed over.
int GraphMgr::loadModel(const QString& path, graph::ProcessCB callback, void* user)
{
    graph::ModelPtrs models;
    const int result = m_modelMgr->readModel(models, path, callback, user);
    if (result != 0)
        return result;
    // Asked after the work and before the signal: false means the task was cancelled, and the slot
    // must then not be given the models. The other operations that ask it keep the same order.
    if (!TaskBase::commitResult()) {
        releaseOnGuiThread(models);
        returnFreedMemory();
        return kCancelled;
    }
    // Shown first; the test of a big mesh takes longer than its reading.
    // The models are in the scene now, so their verdicts follow whatever
    // is asked meanwhile.
    emit _modelLoaded(models);
    int tested = 0;
    for (const graph::ModelPtr& model : models) {
        graph::MeshCheck check;
        const int code = m_modelMgr->checkModel(model, check);
        if (code == 0 && !check.mesh)
            continue; // nothing was pending: a 3MF or SLC model
        if (code != 0) {
            // The first failure is the one answered, while the remaining models are still tested:
            // codes 0, 5 and 7 give 5.
            tested = tested != 0 ? tested : code;
            // A check with no mesh is how onModelChecked recognises a failed test, so whatever the
            // test left in it is thrown away.
            check = graph::MeshCheck();
        }
        // A failed test still ends the wait; the model is then tested when
        // its verdict is first asked for.
        emit _modelChecked(model, check);
    }
    // The reading's and the test's tables are gone: several times the mesh.
    returnFreedMemory();
    return tested;
}

int GraphMgr::loadProj(const QString& path, graph::ProcessCB callback, void* user)
{
    graph::ProjectPtr project;
    const int result = m_projectMgr->readProject(project, path, callback, user);
    if (result != 0)
        return result;
    if (!TaskBase::commitResult())
        return kCancelled;
    emit _projectLoaded(project, path);
    return result;
}

int GraphMgr::loadGcode(const QString& path, const QString& name, graph::ProcessCB callback, void* user)
{
    graph::GcodeId id;
    const int result = m_modelMgr->loadGcode(id, path, name, callback, user);
    if (result != 0)
        return result;
    if (!TaskBase::commitResult()) {
        // The preview that will not be shown is freed where its pictures
        // live, as the scene frees the one it replaces.
        QMetaObject::invokeMethod(this, [id] {
            // The id is captured by value, since this method may have returned when the queued
            // call runs. The type says what the id holds, 1 for an SVG preview and anything else
            // for a G-code one, and delete needs a pointer of the right class.
            if (id.type == 1)
                delete graph::PublicFunc::getSvgFromGcodeId(id);
            else
                delete graph::PublicFunc::getGcodeFromGcodeId(id);
        }, Qt::QueuedConnection);
        return kCancelled;
    }
    emit _gcodeLoaded(id);
    return result;
}

int GraphMgr::repairModel(const graph::ModelPtrs& models, graph::ProcessCB callback, void* user)
{
    const int result = m_modelMgr->repairMesh(models, callback, user);
    // The repair's tables are gone; the repaired meshes stay.
    returnFreedMemory();
    if (result != 0)
        return result;
    // The repaired meshes wait in the model manager until the result slot
    // puts them in; a cancelled repair leaves them there unused, and the
    // next repair starts afresh.
    if (!TaskBase::commitResult())
        return kCancelled;
    emit _modelRepaired(models);
    return result;
}

bool GraphMgr::saveModel(const QString& path, const SceneSnapshot& scene, graph::ProcessCB callback, void* user)
{
    // Supports are asked for with types 0 and 2; with 1, say, the flag is false.
    const bool supports = scene.supportType == 0 || scene.supportType == 2;
    return m_modelMgr->saveMesh(path, scene.models, supports, true, callback, user) == 0;
}

bool GraphMgr::saveModel(const QString& path, graph::ProcessCB callback, void* user)
{
    // The overloads without a scene take the snapshot themselves, which has to happen on the GUI
    // thread, and then do the whole work in the calling thread. Code on the task thread must use
    // the overload that is handed a snapshot.
    assertGuiThread();
    return saveModel(path, snapshot(), callback, user);
}

bool GraphMgr::saveProjWritten(const QString& path, const QImage& image, const SceneSnapshot& scene,
                               graph::ProcessCB callback, void* user)
{
    if (scene.previewing) {
        graph::PublicFunc::printLog("GraphMgrWorker.cpp", __LINE__, "Not Support To Save Gcode Model!\n");
        return false;
    }
    // The list of models comes from the snapshot, so a model added to or removed from the scene
    // meanwhile does not alter what is being written.
    if (m_projectMgr->saveProject(path, scene.models, image, QImage(), callback, user) != 0)
        return false;
    // The project takes the name and counts as saved on the GUI thread.
    emit _projectSaved(path, scene.editStamp);
    return true;
}

bool GraphMgr::saveProj(const QString& path, const QImage& image, const SceneSnapshot& scene,
                        graph::ProcessCB callback, void* user)
{
    // Saving under a given path writes even when the project is unchanged; the overloads without a
    // path skip the writing then.
    return saveProjWritten(path, image, scene, callback, user);
}

bool GraphMgr::saveProj(const QString& path, const QImage& image, graph::ProcessCB callback, void* user)
{
    assertGuiThread();
    return saveProj(path, image, snapshot(), callback, user);
}

bool GraphMgr::saveProj(const QImage& image, const SceneSnapshot& scene, graph::ProcessCB callback, void* user)
{
    // Unchanged (never while a sliced file is shown): nothing to write.
    if (!scene.projectDirty) {
        emit projStateUpdated();
        return true;
    }
    return saveProjWritten(scene.projectName, image, scene, callback, user);
}

bool GraphMgr::saveProj(const QImage& image, graph::ProcessCB callback, void* user)
{
    assertGuiThread();
    return saveProj(image, snapshot(), callback, user);
}

int GraphMgr::prepareSupport(graph::ProcessCB callback, void* user, const graph::SupportParam& param,
                             const SceneSnapshot& scene)
{
    // The signal below carries the same list the preparation was made from, not the scene as it is
    // when the slot runs, so the editor is told which models were really prepared.
    const int result = m_editMgr->prepareForSupport(scene.models, param, callback, user);
    if (result == 0)
        emit _supportPrepared(scene.models);
    return result;
}

int GraphMgr::prepareSupport(graph::ProcessCB callback, void* user, const graph::SupportParam& param)
{
    assertGuiThread();
    return prepareSupport(callback, user, param, snapshot());
}

int GraphMgr::generateSupport(const graph::ModelPtrs& models, const graph::SupportParam& param, bool prepared,
                              const SceneSnapshot& scene, graph::ProcessCB callback, void* user)
{
    // The cache is set up first; a preparation follows unless the caller already has one, and its
    // failure ends the run before anything is generated.
    m_sceneMgr->initSupportCache();
    if (!prepared) {
        const int result = m_editMgr->prepareForSupport(scene.models, param, callback, user);
        if (result != 0)
            return result;
    }
    graph::SupportPtrs supports;
    graph::SupportRaftPtrs rafts;
    const int result = m_editMgr->generateSupport(supports, rafts, models, scene.models, param, callback, user);
    if (result != 0)
        return result;
    if (!TaskBase::commitResult())
        return kCancelled;
    // The negated flag becomes cleanCache in onSupportGenerated. With prepared true it is false,
    // and that slot leaves the cache alone; with prepared false the preparation was made for this
    // run, and the cache is cleaned once the supports are in.
    emit _supportGenerated(supports, rafts, !prepared, models, scene.models, param);
    return result;
}

int GraphMgr::generateSupport(const graph::ModelPtrs& models, const graph::SupportParam& param, bool prepared,
                              graph::ProcessCB callback, void* user)
{
    assertGuiThread();
    return generateSupport(models, param, prepared, snapshot(), callback, user);
}

int GraphMgr::generateBase(const graph::ModelPtrs& models, const graph::DentalBaseParam& param,
                           graph::ProcessCB callback, void* user)
{
    graph::ModelPtrs oldModels;
    graph::ModelPtrs newModels;
    std::vector<zrmesh::Vector3> centres;
    std::vector<zrmesh::Vector3> normals;
    std::vector<bool> flags;
    // Five lists come back. onBaseGenerated pairs newModels, centres and normals by index, so
    // their order must be kept on the way to the slot.
    const int result =
        m_editMgr->generateBase(models, oldModels, newModels, centres, normals, flags, param, callback, user);
    if (result == 0)
        emit _baseGenerated(oldModels, newModels, centres, normals, flags);
    return result;
}

namespace {

// Each new model's closedness verdict is computed and cached here, on the
// task thread, so that the GUI thread's printability check finds it ready.
void checkMeshes(graph::ModelManager* models, const graph::ModelPtrs& list)
{
    for (const graph::ModelPtr& model : list)
        models->isMeshError(model);
}

} // namespace

int GraphMgr::cutModel(const graph::ModelPtrs& models, bool keepPos, const SceneSnapshot& scene,
                       graph::ProcessCB callback, void* user)
{
    graph::ModelPtrs pieces;
    graph::ModelPtrs cut;
    // The editor fills the new pieces first and the cut models second, while the signal takes the
    // cut models first; eraseModel does the same. Both lists have one type, so a swap would
    // compile and make the slot replace the wrong models. The plane comes from the snapshot, so
    // moving it during the cut changes nothing.
    const int result =
        m_editMgr->cutModel(pieces, cut, models, scene.cutPlane, scene.cutPlaneType, keepPos, callback, user);
    if (result != 0)
        return result;
    // Must precede the signal: once the slot runs, the GUI thread may ask for these verdicts and
    // would have to compute them itself.
    checkMeshes(m_modelMgr, pieces);
    emit _modelCuted(cut, pieces);
    return result;
}

int GraphMgr::cutModel(const graph::ModelPtrs& models, bool keepPos, graph::ProcessCB callback, void* user)
{
    assertGuiThread();
    return cutModel(models, keepPos, snapshot(), callback, user);
}

int GraphMgr::extractShellModel(const graph::ModelPtrs& models, const support::SimpleHollowParam& param,
                                graph::ProcessCB callback, void* user)
{
    graph::ModelPtrs shells;
    const int result = m_editMgr->extractShellModel(models, shells, param, callback, user);
    if (result != 0)
        return result;
    checkMeshes(m_modelMgr, shells);
    // The models passed in are themselves the ones replaced, so no separate list of old models
    // comes back as it does from a cut or an erase.
    emit _modelExtractShelled(models, shells);
    return result;
}

int GraphMgr::eraseModel(const graph::ModelPtrs& models,
                         const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& brush,
                         const graph::EraserParam& param, graph::ProcessCB callback, void* user)
{
    graph::ModelPtrs erased;
    graph::ModelPtrs replaced;
    const int result = m_editMgr->eraseModel(models, erased, replaced, brush, param, callback, user);
    if (result != 0)
        return result;
    checkMeshes(m_modelMgr, erased);
    emit _modelErased(replaced, erased);
    return result;
}

int GraphMgr::splitModelHole(const graph::ModelPtrs& models, graph::ProcessCB callback, void* user)
{
    std::vector<graph::ModelPtrs> split;
    const int result = m_editMgr->splitModelHoles(models, split, callback, user);
    if (result != 0)
        return result;
    // The pieces come as groups and stay grouped in the signal; they are flattened for the check
    // alone.
    for (const graph::ModelPtrs& pieces : split)
        checkMeshes(m_modelMgr, pieces);
    emit _modelHoleSplited(models, split);
    return result;
}

int GraphMgr::layoutModel(float space, graph::LayoutType type, float offset, const SceneSnapshot& scene,
                          graph::ProcessCB callback, void* user)
{
    graph::ModelMatrixPairs pairs;
    const int result = m_editMgr->makeLayout(pairs, scene.models, scene.buildSize, type, space, offset, callback, user);
    // A layout that caught the cancel may answer success with what it had.
    if (result != 0)
        return result;
    if (!TaskBase::commitResult())
        return kCancelled;
    emit _modelLayouted(pairs, type);
    return result;
}

int GraphMgr::layoutModel(float space, graph::LayoutType type, float offset, graph::ProcessCB callback, void* user)
{
    assertGuiThread();
    return layoutModel(space, type, offset, snapshot(), callback, user);
}

// ---- result slots (GUI thread) ---------------------------------------------

void GraphMgr::onLoadModel(graph::ModelPtrs idList)
{
    // What was loaded last is what the next step works on.
    m_sceneMgr->clearPickedModels();
    m_editMgr->addModel(idList, graph::EXTRUDER_SECOND, true);
    emitEach({&G::modelCntChanged, &G::pickedModelChanged, &G::projStateUpdated, &G::sceneUpdated});
    emit modelLoaded(idList);
    emitEach({&G::projEdited, &G::sceneModelChanged});
    collisionCheck();
}

// A check with a mesh is meant for that mesh, and each waiting model standing on it takes the
// verdict. One without a mesh is a failed test and ends the wait of the given model alone. If A
// and its copy B share a mesh and both wait, a result for that mesh marks both; a failure sent for
// A marks only A.
void GraphMgr::onModelChecked(graph::ModelPtr model, graph::MeshCheck check)
{
    graph::ModelPtrs marked;
    // Duplicates made meanwhile share the mesh and wait alike.
    graph::ModelPtrs models;
    getModelList(models);
    // A model that is no longer in the list, such as one deleted during the test, is still served,
    // so that its wait can end as well.
    if (std::find(models.begin(), models.end(), model) == models.end())
        models.push_back(model);
    for (const graph::ModelPtr& m : models) {
        const auto mesh = std::dynamic_pointer_cast<graph::MeshModel>(m);
        // A model whose mesh was replaced since the test is passed over by the mesh comparison:
        // the verdict is about the old shape.
        if (!mesh || !mesh->meshCheckPending() || (check.mesh && mesh->getModelMesh() != check.mesh) ||
            (!check.mesh && m != model))
            continue;
        m_modelMgr->applyModelCheck(m, check);
        mesh->setMeshCheckPending(false);
        marked.push_back(m);
    }
    if (marked.empty())
        return;
    // Asked once, after the verdicts are in place, as the answer covers the whole scene.
    Singleton<UiStateMgr>::instance()->setPrintableType(m_sceneMgr->checkPrintable());
    emit sceneUpdated();
    emit modelChecked(marked);
}

void GraphMgr::onLoadProject(graph::ProjectPtr ptr, QString path)
{
    // The state an open leaves, then the models: the project counts as
    // unchanged.
    m_projectMgr->projectOpened(path);
    // The old content goes before the new is applied; clearing afterwards would take the new
    // models with it.
    m_projectMgr->clearProject();
    m_projectMgr->applyProject(ptr);
    emitEach({&G::projLoaded, &G::modelCntChanged, &G::pickedModelChanged, &G::projStateUpdated, &G::sceneUpdated,
              &G::projEdited, &G::sceneModelChanged});
    collisionCheck();
}

void GraphMgr::onLoadGcode(graph::GcodeId id)
{
    // A name is taken only for type 1 with a model present. The type is tested before the cast,
    // since static_cast checks nothing at run time; otherwise the name is a null string.
    m_gcodeName = id.type == 1 && id.model ? QString::fromStdString(static_cast<graph::SvgModel*>(id.model)->getName())
                                           : QString();
    m_sceneMgr->clearGcodeModel();
    m_sceneMgr->addGcodeModel(id);
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::gcodeLoaded});
}

void GraphMgr::onRepairModel(graph::ModelPtrs idList)
{
    m_modelMgr->updateMesh(idList);
    // The list is moved, so idList must not be used below. m_lastRepaired is filled only while the
    // signals go out: a directly connected listener can read it, while one reached through a
    // queued connection finds it already empty.
    m_lastRepaired = std::move(idList);
    emitEach({&G::modelRepaired, &G::pickedModelChanged, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited});
    // Only modelRepaired's listeners read them: a model deleted later must
    // not stay alive here.
    m_lastRepaired.clear();
    collisionCheck();
}

void GraphMgr::onSupportGenerated(graph::SupportPtrs idList, graph::SupportRaftPtrs rafts, bool cleanCache,
                                  graph::ModelPtrs models, graph::ModelPtrs sceneModels, graph::SupportParam param)
{
    m_editMgr->supportGenerated(models, sceneModels, param);
    m_editMgr->addSupport(idList, rafts);
    if (cleanCache)
        m_sceneMgr->cleanSupportCache();
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::supportCntChanged, &G::screenPosChanged,
              &G::sceneModelChanged});
}

void GraphMgr::onBaseGenerated(graph::ModelPtrs idList, graph::ModelPtrs retList,
                               std::vector<zrmesh::Vector3> baseCenters, std::vector<zrmesh::Vector3> baseNormals,
                               std::vector<bool> smallHoleFlags)
{
    // Without old models nothing is replaced, yet dentalBaseGenerated and the collision check
    // below still follow, so a listener waiting for the end hears of it.
    if (!idList.empty()) {
        m_sceneMgr->clearPickedModels();
        m_editMgr->replaceModel(retList, idList, false);
        // The new models are put into the scene before they are placed. The loop stops at the
        // shortest list: three models with two centres place two.
        for (size_t i = 0; i < retList.size() && i < baseCenters.size() && i < baseNormals.size(); ++i)
            m_editMgr->platformModel(retList[i], baseCenters[i], baseNormals[i]);
        emitEach({&G::pickedModelChanged, &G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged,
                  &G::sceneModelChanged});
    }
    emit dentalBaseGenerated(retList, smallHoleFlags);
    collisionCheck();
}

void GraphMgr::onCutModel(graph::ModelPtrs idList, graph::ModelPtrs retList)
{
    // No pieces leave the scene's models in place, but the picks are cleared and the last signals
    // sent in either case, as after a shell extraction or a hole split.
    if (!retList.empty()) {
        m_editMgr->replaceModel(retList, idList, true);
        emitEach({&G::modelCntChanged, &G::projStateUpdated, &G::sceneModelChanged});
    }
    collisionCheck();
    m_sceneMgr->clearPickedModels();
    emitEach({&G::pickedModelChanged, &G::sceneUpdated, &G::projEdited});
}

void GraphMgr::onExtractShellModel(graph::ModelPtrs idList, graph::ModelPtrs retList)
{
    if (!retList.empty()) {
        m_editMgr->replaceModel(retList, idList, false);
        emitEach({&G::modelExtractShelled, &G::projStateUpdated, &G::sceneModelChanged});
    }
    needCollisionCheck();
    m_sceneMgr->clearPickedModels();
    emitEach({&G::pickedModelChanged, &G::sceneUpdated, &G::projEdited});
}

void GraphMgr::onModelErased(graph::ModelPtrs idList, graph::ModelPtrs newIdList)
{
    // An empty result ends the slot at once, with no signal and no change to the picks, unlike the
    // cut, shell and hole slots.
    if (newIdList.empty())
        return;
    m_editMgr->replaceModel(newIdList, idList, false);
    emit projStateUpdated();
    graph::UpdateType update = graph::UPDATE_NONE;
    // The new models become the picked ones, where the cut slot clears the picks. The call demands
    // update, but it is not read: the signals below go out whatever it says.
    m_sceneMgr->pickModels(update, newIdList);
    m_editMgr->updateRotateCircle();
    emitEach({&G::pickedModelChanged, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
    collisionCheck();
}

void GraphMgr::onModelHoleSplited(graph::ModelPtrs idList, std::vector<graph::ModelPtrs> newIdList)
{
    if (!newIdList.empty()) {
        m_editMgr->replaceSplitedHoleModels(idList, newIdList);
        emitEach({&G::modelCntChanged, &G::projStateUpdated, &G::sceneModelChanged});
    }
    needCollisionCheck();
    m_sceneMgr->clearPickedModels();
    emitEach({&G::pickedModelChanged, &G::sceneUpdated, &G::projEdited});
}

void GraphMgr::onModelLayouted(graph::ModelMatrixPairs modelTransform, graph::LayoutType type)
{
    m_editMgr->layoutModels(modelTransform, type);
    m_sceneMgr->showPickedFacet(false);
    // Asked after the models have been moved; with none picked, pickedModelMoved would have
    // nothing to report.
    if (m_editMgr->getPickedModelCount() != 0)
        emit pickedModelMoved();
    collisionCheck();
    emitEach({&G::projStateUpdated, &G::sceneUpdated, &G::projEdited, &G::screenPosChanged});
}

// editStamp is the stamp the saved snapshot carried. If it was 7 and an edit has since made
// m_editStamp 8, the two differ and the project stays changed; if it is still 7, the project
// counts as saved.
void GraphMgr::onProjectSaved(QString path, quint64 editStamp)
{
    // An edit made while the save ran is not in the file: the project stays
    // changed.
    m_projectMgr->projectSaved(path, editStamp != m_editStamp);
    emit projStateUpdated();
}

void GraphMgr::onSupportPrepared(graph::ModelPtrs sceneModels)
{
    m_editMgr->supportPrepared(sceneModels);
}
