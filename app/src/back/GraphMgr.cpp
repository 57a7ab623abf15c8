// Construction, shutdown, snapshots and the collision forwards of the scene
// front; the other operations are in GraphMgrWorker, GraphMgrView and
// GraphMgrEdit.
#include "back/GraphMgr.h"

#include "back/CollisionCheck.h"
#include "back/PathMgr.h"
#include "back/SanitizerSync.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"

#include "graph/EditManager.h"
#include "graph/GraphFactory.h"
#include "graph/MaterialManager.h"
#include "graph/ModelManager.h"
#include "graph/ProjectManager.h"
#include "graph/Scene.h"
#include "graph/SceneManager.h"
#include "graph/Singleton.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QThread>

#include <cassert>

namespace {

// Under its declared name, then under the alias.
template <class T>
void registerAs(const char* alias)
{
    qRegisterMetaType<T>();
    qRegisterMetaType<T>(alias);
}

} // namespace

GraphMgr::GraphMgr()
{
    // The scene singleton has no lock, its constructor sets the viewport
    // and the shaders read from it: it is made here, on the GUI thread with
    // the view's context current, before any task or collision check runs.
    assert(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    assert(QOpenGLContext::currentContext() && "the 3D view's context must be current");
    assert(!Singleton<TaskMgr>::instance()->isRunning() && "the scene comes before TaskMgr::init");

    registerTypes();

    m_factory = new graph::GraphFactory();
    m_sceneMgr = graph::GraphFactory::createSceneManager();
    m_materialMgr = graph::GraphFactory::createMaterialManager();
    m_modelMgr = graph::GraphFactory::createModelManager();
    m_projectMgr = graph::GraphFactory::createProjectManager();
    m_editMgr = graph::GraphFactory::createEditManager();
    graph::Singleton<graph::Scene>::instance();

    const DatMachine* machine = Singleton<UiStateMgr>::instance()->machine();
    const PathMgr* paths = Singleton<PathMgr>::instance();
    const QString pinPath = Utils::joinPath(paths->resourceDir(), QStringLiteral("drawingpin.stl"));
    m_buildSize = zrmesh::Vector3(machine->frameSize[0], machine->frameSize[1], machine->frameSize[2]);
    m_sceneMgr->initialize(machine->frameSize[0], machine->frameSize[1], machine->frameSize[2],
                           machine->platformSize[0], machine->platformSize[1], machine->platHoles, pinPath);
    setDefaultColors();
    m_editMgr->initialize(paths->booleanKitPath());
    connectResults();
    // The task thread's last act, on the thread: everything its tasks did
    // comes before the kit is unloaded (uninitialize).
    connect(
        Singleton<TaskMgr>::instance(), &QThread::finished, this, [this] { announceRelease(&m_editMgr); },
        Qt::DirectConnection);
}

void GraphMgr::registerTypes()
{
    registerAs<graph::ModelPtr>("ModelPtr");
    registerAs<graph::GcodeId>("GcodeId");
    registerAs<graph::ProjectPtr>("ProjectPtr");
    registerAs<graph::ModelPtrs>("ModelPtrs");
    registerAs<std::vector<graph::ModelPtrs>>("ModelPtrsList");
    registerAs<graph::SupportPtrs>("SupportPtrs");
    registerAs<graph::SupportRaftPtrs>("SupportRaftPtrs");
    registerAs<std::vector<zrmesh::Vector3>>("vector3s_t");
    registerAs<std::vector<bool>>("vector<bool>");
    registerAs<graph::ModelMatrixPairs>("ModelMatrixPairs");
    registerAs<graph::LayoutType>("graph::LayoutType");
    graph::registerPrintableType();
    registerAs<graph::SliceModelPtr>("SliceModelPtr");
    // The support request travels with a generation's result.
    registerAs<graph::SupportParam>("SupportParam");
    registerAs<graph::MeshCheck>("MeshCheck");
}

void GraphMgr::setDefaultColors()
{
    struct Rgba {
        float r, g, b, a;
    };
    using Setter = bool (graph::MaterialManager::*)(const graph::ExtruderType&, float, float, float, float);
    struct Row {
        Setter set;
        Rgba second; // type 2, every loaded model
        Rgba first;  // type 1
    };
    const Row rows[] = {
        {&graph::MaterialManager::setModelColor, {0.5f, 0.5f, 0.5f, 1}, {0, 0.3f, 0.25f, 1}},
        {&graph::MaterialManager::setModelHoverColor, {0.63f, 0.63f, 0.63f, 1}, {0, 0.45f, 0.4f, 1}},
        {&graph::MaterialManager::setPickedModelColor, {0.1f, 0.45f, 0.75f, 1}, {0, 0.5f, 0.45f, 1}},
        {&graph::MaterialManager::setPickedModelHoverColor, {0.2f, 0.55f, 0.74f, 1}, {0, 0.5f, 0.45f, 1}},
        {&graph::MaterialManager::setGcodeModelColor, {0.5f, 0.5f, 0.6f, 1}, {0.1f, 0.35f, 0.25f, 1}},
        {&graph::MaterialManager::setGcodeSupportColor, {0.4f, 0.4f, 0.63f, 1}, {0.2f, 0.35f, 0.15f, 1}},
    };
    for (graph::ExtruderType type : {graph::EXTRUDER_SECOND, graph::EXTRUDER_FIRST}) {
        for (const Row& row : rows) {
            const Rgba& c = type == graph::EXTRUDER_SECOND ? row.second : row.first;
            (m_materialMgr->*row.set)(type, c.r, c.g, c.b, c.a);
        }
    }
    m_materialMgr->setModelOutlineColor(1, 1, 0, 1);
    m_materialMgr->setSteepSurfaceColor(0.9f, 0.29f, 0.35f, 1);
}

void GraphMgr::connectResults()
{
    // projEdited first: its own listeners then read the new verdict.
    connect(this, &GraphMgr::projEdited, this, &GraphMgr::onProjectEdited);
    connect(this, &GraphMgr::_modelCuted, this, &GraphMgr::onCutModel);
    connect(this, &GraphMgr::_modelExtractShelled, this, &GraphMgr::onExtractShellModel);
    connect(this, &GraphMgr::_modelHoleSplited, this, &GraphMgr::onModelHoleSplited);
    connect(this, &GraphMgr::_gcodeLoaded, this, &GraphMgr::onLoadGcode);
    connect(this, &GraphMgr::_modelLoaded, this, &GraphMgr::onLoadModel);
    connect(this, &GraphMgr::_modelChecked, this, &GraphMgr::onModelChecked);
    connect(this, &GraphMgr::_projectLoaded, this, &GraphMgr::onLoadProject);
    connect(this, &GraphMgr::_modelRepaired, this, &GraphMgr::onRepairModel);
    connect(this, &GraphMgr::_supportGenerated, this, &GraphMgr::onSupportGenerated);
    connect(this, &GraphMgr::_baseGenerated, this, &GraphMgr::onBaseGenerated);
    connect(this, &GraphMgr::_modelErased, this, &GraphMgr::onModelErased);
    connect(this, &GraphMgr::_modelLayouted, this, &GraphMgr::onModelLayouted);
    connect(this, &GraphMgr::_projectSaved, this, &GraphMgr::onProjectSaved);
    connect(this, &GraphMgr::_supportPrepared, this, &GraphMgr::onSupportPrepared);
}

void GraphMgr::uninitialize()
{
    // The kit must not go while a task may still use it: the close gives the
    // task thread only a moment, so its end is awaited here, on the thread
    // itself (after TaskMgr::exit its busy flag never falls).
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    if (tasks->isRunning())
        tasks->exit(-1);
    announceAcquire(&m_editMgr);
    m_editMgr->uninitialize();
    Singleton<CollisionCheck>::instance()->exit(1000);
}

void GraphMgr::assertGuiThread() const
{
    assert(QThread::currentThread() == thread() && "this form reads the live scene: GUI thread only");
}

SceneSnapshot GraphMgr::snapshot()
{
    assertGuiThread();
    SceneSnapshot s;
    s.models = m_modelMgr->getExtruderTypeMesh(graph::EXTRUDER_NONE);
    // The boxes are cached lazily: made fresh here, a task's reads of them
    // write nothing while the GUI thread draws.
    for (const graph::ModelPtr& model : s.models) {
        model->aabb();
        model->allAABB();
    }
    s.supportType = m_editMgr->getCurrentSupportType();
    s.buildSize = m_buildSize;
    s.projectName = m_projectMgr->getProjectName();
    s.projectDirty = m_projectMgr->isDirty();
    s.previewing = m_sceneMgr->getRenderMode() == graph::RENDER_MODE_PREVIEW;
    s.editStamp = m_editStamp;
    m_editMgr->getCutPlane(s.cutPlane, s.cutPlaneType);
    return s;
}

void GraphMgr::emitEach(std::initializer_list<Signal> order)
{
    for (Signal signal : order)
        (this->*signal)();
}

void GraphMgr::needCollisionCheck()
{
    Singleton<CollisionCheck>::instance()->needCheck();
}

void GraphMgr::collisionCheck()
{
    std::vector<graph::CollisionInfo> infos;
    m_sceneMgr->collisionModelInfos(infos);
    m_sceneMgr->collisionCheck(infos);
    std::map<graph::ModelPtr, bool> collisions;
    for (const graph::CollisionInfo& info : infos)
        collisions[info.model] = info.collide;
    CollisionCheck::synchronousCheckDone();
    if (m_sceneMgr->setModelCollision(collisions))
        emit sceneUpdated();
}

void GraphMgr::collisionModelInfos(std::vector<graph::CollisionInfo>& infos)
{
    m_sceneMgr->collisionModelInfos(infos);
}

void GraphMgr::collisionCheck(std::vector<graph::CollisionInfo>& infos)
{
    m_sceneMgr->collisionCheck(infos);
}

void GraphMgr::setModelCollision(const std::map<graph::ModelPtr, bool>& collisions)
{
    if (m_sceneMgr->setModelCollision(collisions))
        emit sceneUpdated();
}

void GraphMgr::onProjectEdited()
{
    ++m_editStamp;
    Singleton<UiStateMgr>::instance()->setPrintableType(m_sceneMgr->checkPrintable());
}
