// The scene front's worker-side operations on the real task thread and the
// result slots that bring their results into the scene.
#include "GraphFixtures.h"

#include "TestMeshes.h"

#include "back/FreedMemory.h"
#include "back/TaskMgr.h"

#include "graph/MeshModel.h"
#include <zrmesh/MeshLoader.h>
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SupportParam.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

using namespace graphtest;
using zrmesh::Vector3;

namespace {

const QStringList kLoadSignals = {"modelCntChanged", "pickedModelChanged", "projStateUpdated", "sceneUpdated",
                                  "modelLoaded",     "projEdited",         "sceneModelChanged"};

graph::Scene* scene() { return graph::Singleton<graph::Scene>::instance(); }

int sceneModelCount() { return int(scene()->getModel().size()); }

// Whether the names come in this order within the log, others between.
bool inOrder(const QStringList& log, const QStringList& names)
{
    int at = 0;
    for (const QString& n : log) {
        if (at < names.size() && n == names[at])
            ++at;
    }
    return at == names.size();
}

// A box without its top: not closed.
graph::ModelPtr openBox(float x0, float x1)
{
    auto mesh = testmesh::box(Vector3(x0, 0, 0), Vector3(x1, 10, 10));
    // The faces of z = hi are the third and fourth triangles.
    mesh->m_indices.erase(mesh->m_indices.begin() + 6, mesh->m_indices.begin() + 12);
    testmesh::finish(*mesh);
    return std::make_shared<graph::MeshModel>(mesh);
}

// Everything the task posted before its taskStoped has been handled.
void drainEvents() { QCoreApplication::processEvents(); }

} // namespace

// A mesh loaded on the task thread reaches the scene through the result
// slot, with its signals in order, type 2 and unpicked; the printability
// verdict is new for projEdited's listeners. A failed load emits nothing.
GRAPH_TEST(GraphWorker, LoadArrivesThroughTheResultSlot)
{
    startTaskThread();
    QTemporaryDir dir;
    // Out of the default printer's (model 4) frame.
    const QString stl = writeBoxStl(dir.path(), "jaw.stl", 80, 0, 0, 90, 10, 10);
    SignalLog log(&gm());
    graph::PrintableType seen = graph::PRINTABLE;
    QObject listener;
    QObject::connect(&gm(), &GraphMgr::projEdited, &listener, [&] { seen = ui().printableType(); });

    int result = -1;
    QThread* ranOn = nullptr;
    FnTask load([&](FnTask& self) {
        ranOn = QThread::currentThread();
        result = gm().loadModel(stl, TaskBase::updateCall, &self);
    });
    ASSERT_TRUE(runTask(load));
    // The load's test marks the model last, after the task has ended.
    ASSERT_TRUE(waitFor([&] { return log.count("modelChecked") > 0; }));
    EXPECT_EQ(result, 0);
    EXPECT_NE(ranOn, QThread::currentThread());
    const QStringList got = log.take();
    EXPECT_EQ(got.mid(0, kLoadSignals.size()), kLoadSignals);
    EXPECT_EQ(got.count("pickedModelChanged"), 1);
    ASSERT_EQ(sceneModelCount(), 1);
    const graph::ModelPtr model = scene()->getModel().front();
    EXPECT_EQ(model->extruder(), graph::EXTRUDER_SECOND);
    EXPECT_TRUE(model->isPicked()) << "what was loaded is the picked model";
    EXPECT_EQ(seen, graph::PRINTABLE_OUT_OF_FRAME);
    EXPECT_EQ(gm().getSceneName(), stl);

    load.setBody([&](FnTask& self) { result = gm().loadModel(dir.filePath("missing.stl"), TaskBase::updateCall, &self); });
    ASSERT_TRUE(runTask(load));
    drainEvents();
    EXPECT_NE(result, 0);
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_EQ(sceneModelCount(), 1);
}

// A loaded mesh reaches the scene untested; the test that follows on the
// task thread marks it, and a copy made meanwhile (which shares the mesh),
// through the result slot, with the printability verdict anew.
GRAPH_TEST(GraphWorker, TheLoadsTestFollowsItsModel)
{
    startTaskThread();
    QTemporaryDir dir;
    const QString stl = dir.filePath("open.stl");
    const auto open = std::dynamic_pointer_cast<graph::MeshModel>(openBox(-5, 5));
    ASSERT_EQ(zrmesh::MeshLoader::saveMesh(stl.toStdString(), {{open->getModelMesh(), zrmesh::Matrix4::identity}},
                                           true, nullptr, nullptr),
              0);
    SignalLog log(&gm());
    bool pendingWhenLoaded = false;
    int modelsWhenLoaded = 0;
    QObject listener;
    QObject::connect(&gm(), &GraphMgr::modelLoaded, &listener, [&](const graph::ModelPtrs& models) {
        const auto mesh = std::dynamic_pointer_cast<graph::MeshModel>(models.front());
        pendingWhenLoaded = mesh->meshCheckPending() && mesh->meshCheckState() == 0;
        modelsWhenLoaded = int(models.size());
        EXPECT_FALSE(gm().isModelError(models.front())) << "no verdict yet, and no second test for one";
        gm().duplicatePickedModel();
    });
    graph::ModelPtrs marked;
    QObject::connect(&gm(), &GraphMgr::modelChecked, &listener, [&](const graph::ModelPtrs& m) { marked = m; });
    int result = -1;
    FnTask load([&](FnTask& self) { result = gm().loadModel(stl, TaskBase::updateCall, &self); });
    ASSERT_TRUE(runTask(load));
    ASSERT_TRUE(waitFor([&] { return log.count("modelChecked") > 0; }));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(pendingWhenLoaded);
    EXPECT_EQ(modelsWhenLoaded, 1);
    EXPECT_TRUE(inOrder(log.take(), {"modelLoaded", "sceneUpdated", "modelChecked"}));
    ASSERT_EQ(sceneModelCount(), 2);
    EXPECT_EQ(marked.size(), 2u) << "the copy is marked with its source";
    for (const graph::ModelPtr& m : scene()->getModel()) {
        const auto mesh = std::dynamic_pointer_cast<graph::MeshModel>(m);
        EXPECT_EQ(mesh->meshCheckState(), 1);
        EXPECT_FALSE(mesh->meshCheckPending());
        ASSERT_NE(mesh->meshFaults(), nullptr);
        EXPECT_EQ(mesh->meshFaults()->openEdges, 4);
        EXPECT_TRUE(gm().isModelError(m));
    }
    EXPECT_EQ(ui().printableType(), graph::PRINTABLE_MESH_ERROR);
}

// The slots' edge cases, their worker signals emitted here on the GUI
// thread (the slot runs at once).
GRAPH_TEST(GraphWorker, ResultSlotEdgeCases)
{
    GraphMgr& g = gm();
    auto a = box(10, 0, 0, "a");
    auto b = box(10, 5, 0, "b");
    addModels({a, b});
    ASSERT_TRUE(a->isCollide() && b->isCollide());
    SignalLog log(&g);

    // An empty load still signals and re-checks collisions.
    a->setCollide(false);
    b->setCollide(false);
    emit g._modelLoaded({});
    EXPECT_TRUE(inOrder(log.take(), kLoadSignals));
    EXPECT_TRUE(a->isCollide() && b->isCollide());

    // A cut that made no piece: nothing replaced, the selection cleared, the
    // collisions checked.
    g.pickAll();
    a->setCollide(false);
    log.take();
    emit g._modelCuted({a, b}, {});
    QStringList got = log.take();
    EXPECT_TRUE(inOrder(got, {"pickedModelChanged", "sceneUpdated", "projEdited"})) << got.join(' ').toStdString();
    EXPECT_FALSE(got.contains("modelCntChanged"));
    EXPECT_EQ(sceneModelCount(), 2);
    EXPECT_EQ(g.getPickedModelCnt(), 0);
    EXPECT_TRUE(a->isCollide());

    // An eraser stroke that made nothing: no signal at all.
    emit g._modelErased({a}, {});
    EXPECT_EQ(log.take(), QStringList());

    // A base generation without a result changes nothing but still says so.
    QSignalSpy bases(&g, &GraphMgr::dentalBaseGenerated);
    a->setCollide(false);
    emit g._baseGenerated({}, {}, {}, {}, {});
    got = log.take();
    EXPECT_TRUE(got.contains("dentalBaseGenerated"));
    EXPECT_FALSE(got.contains("projEdited"));
    ASSERT_EQ(bases.count(), 1);
    EXPECT_TRUE(bases[0][0].value<graph::ModelPtrs>().empty());
    EXPECT_TRUE(bases[0][1].value<std::vector<bool>>().empty());
    EXPECT_TRUE(a->isCollide());
    EXPECT_EQ(sceneModelCount(), 2);
}

// A support generation prepares the models itself unless told they are, and
// the result's slot then cleans the cache; the supports join the scene.
GRAPH_TEST(GraphWorker, GenerationPreparesUnlessPrepared)
{
    GraphMgr& g = gm();
    // Standing on its apex: needs one post.
    auto mesh = std::make_shared<zrmesh::Mesh>("pyramid");
    mesh->m_vertices = {{5, 5, 5}, {0, 0, 15}, {10, 0, 15}, {10, 10, 15}, {0, 10, 15}};
    mesh->m_indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    testmesh::finish(*mesh);
    auto pyramid = std::make_shared<graph::MeshModel>(mesh);
    addModels({pyramid});
    graph::SupportParam p;
    p.raftType = 1;
    p.raftHeight = 0.5f;
    p.raftOffset = 1.0f;
    p.supportParam.type = support::SUPPORT_TYPE_PILLAR;
    p.supportParam.layerHeight = 0.1f;
    p.supportParam.raiseHeight = 3.0f;

    QSignalSpy generated(&g, &GraphMgr::_supportGenerated);
    QSignalSpy supports(&g, &GraphMgr::supportCntChanged);
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared);
        if (prepared) {
            ASSERT_EQ(g.prepareSupport(nullptr, nullptr, p), 0);
        }
        ASSERT_EQ(g.generateSupport({pyramid}, p, prepared, nullptr, nullptr), 0);
        ASSERT_EQ(generated.count(), 1);
        EXPECT_EQ(generated.takeFirst()[2].toBool(), !prepared) << "cleanCache";
        EXPECT_EQ(supports.count(), 1);
        supports.clear();
        EXPECT_FALSE(pyramid->supports().empty());
        EXPECT_NEAR(pyramid->aabb().min.z, 3.0f, 1e-4f) << "lifted by the add";
        g.undoEdit();
        EXPECT_TRUE(pyramid->supports().empty());
        supports.clear();
    }

    // A click on the post removes it; one beside it removes nothing.
    g.setViewport(0, 0, 800, 600);
    g.setFrontView();
    ASSERT_EQ(g.generateSupport({pyramid}, p, false, nullptr, nullptr), 0);
    ASSERT_EQ(pyramid->supports().size(), 1u);
    const graph::SupportPtr post = pyramid->supports().front();
    const std::vector<Vector3>& path = post->data().points;
    ASSERT_GE(path.size(), 2u);
    const Vector3 middle = post->transformMatrix() * ((path.front() + path.back()) * 0.5f);
    const Vector3 w = scene()->sceneToViewport(middle);
    g.render();
    SignalLog log(&g);
    EXPECT_FALSE(g.deleteSupport(int(w.x) + 200, int(w.y)));
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_TRUE(g.deleteSupport(int(w.x), int(w.y)));
    EXPECT_TRUE(pyramid->supports().empty());
    EXPECT_TRUE(log.take().contains("supportCntChanged"));
}

// The pieces of a cut on the task thread carry their closedness verdict
// when they reach the GUI thread: a defective piece makes the printability
// check answer 3.
GRAPH_TEST(GraphWorker, PiecesKnowTheirVerdictOnArrival)
{
    startTaskThread();
    GraphMgr& g = gm();
    auto open = openBox(-20, -10);
    addModels({open});
    ASSERT_EQ(ui().printableType(), graph::PRINTABLE) << "never computed counts as sound";
    g.pickAll();
    g.addCutPlane(graph::CPT_AXIS_X);
    graph::ModelPtrs picked;
    g.getPickedModelList(picked);
    ASSERT_EQ(picked.size(), 1u);

    std::vector<int> states;
    QObject probe;
    QObject::connect(
        &g, &GraphMgr::_modelCuted, &probe,
        [&](graph::ModelPtrs, graph::ModelPtrs pieces) {
            for (const graph::ModelPtr& m : pieces)
                states.push_back(std::static_pointer_cast<graph::MeshModel>(m)->meshCheckState());
        },
        Qt::DirectConnection);
    int result = -1;
    const SceneSnapshot scene = g.snapshot();
    FnTask cut([&](FnTask& self) { result = g.cutModel(picked, false, scene, TaskBase::updateCall, &self); });
    SignalLog log(&g);
    ASSERT_TRUE(runTask(cut));
    ASSERT_TRUE(waitFor([&] { return log.count("projEdited") > 0; }));
    ASSERT_EQ(result, 0);
    ASSERT_EQ(states, (std::vector<int>{1, 1}));
    EXPECT_EQ(sceneModelCount(), 2);
    EXPECT_EQ(ui().printableType(), graph::PRINTABLE_MESH_ERROR);
}

// A project saved on the task thread: the windows hear of the new state
// through the queued projStateUpdated; an edit made while the save ran
// keeps the project changed.
GRAPH_TEST(GraphWorker, ProjectSaveFromTheTaskThread)
{
    startTaskThread();
    GraphMgr& g = gm();
    QTemporaryDir dir;
    auto a = box(10, 0, 0, "a");
    addModels({a});
    ASSERT_TRUE(g.isProjNew());
    ASSERT_TRUE(g.isDirty());

    int updates = 0;
    QObject window;
    QObject::connect(&g, &GraphMgr::projStateUpdated, &window, [&] {
        EXPECT_EQ(QThread::currentThread(), window.thread());
        ++updates;
    });
    const QString path = dir.filePath("jaw.wtp");
    SceneSnapshot snap = g.snapshot();
    bool saved = false;
    FnTask save([&](FnTask& self) { saved = g.saveProj(path, QImage(), snap, TaskBase::updateCall, &self); });
    ASSERT_TRUE(runTask(save));
    ASSERT_TRUE(waitFor([&] { return updates > 0; }));
    EXPECT_TRUE(saved);
    EXPECT_FALSE(g.isProjNew());
    EXPECT_EQ(g.getProjectName(), path);
    EXPECT_FALSE(g.isDirty());
    EXPECT_TRUE(QFileInfo(path).size() > 0);

    // The own name, with an edit while the save runs.
    g.pickAll();
    ASSERT_TRUE(g.movePickedModel(1, 0, 0));
    snap = g.snapshot();
    ASSERT_TRUE(snap.projectDirty);
    WaitEvent edited(false);
    save.setBody([&](FnTask& self) {
        EXPECT_TRUE(edited.waitTrue(kLimitMs));
        saved = g.saveProj(QImage(), snap, TaskBase::updateCall, &self);
    });
    updates = 0;
    TaskStops stopped;
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&save));
    ASSERT_TRUE(g.movePickedModel(1, 0, 0));
    edited.set(true);
    ASSERT_TRUE(waitFor([&] { return stopped.count() > 0 && updates > 0; }));
    EXPECT_TRUE(saved);
    EXPECT_TRUE(g.isDirty()) << "the second move is not in the file";
    EXPECT_EQ(g.getProjectName(), path);

    // Opened again on the task thread: the models of the first save.
    graph::ModelPtrs before;
    g.getModelList(before);
    int result = -1;
    FnTask open([&](FnTask& self) { result = g.loadProj(path, TaskBase::updateCall, &self); });
    SignalLog log(&g);
    ASSERT_TRUE(runTask(open));
    ASSERT_TRUE(waitFor([&] { return log.count("sceneModelChanged") > 0; }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sceneModelCount(), 1);
    EXPECT_NE(scene()->getModel().front(), before.front());
    EXPECT_FALSE(g.isDirty());
    EXPECT_EQ(g.getProjectName(), path);
}

// A mesh save writes the snapshot's models, whatever the scene holds when
// the task runs.
GRAPH_TEST(GraphWorker, MeshSaveWritesTheSnapshot)
{
    startTaskThread();
    GraphMgr& g = gm();
    QTemporaryDir dir;
    addModels({box(10, 0, 0, "a"), box(10, 20, 0, "b")});
    const SceneSnapshot snap = g.snapshot();
    ASSERT_EQ(snap.models.size(), 2u);
    g.pickAll();
    g.deletePickedModel();
    ASSERT_EQ(g.getModelCnt(), 0);
    const QString path = dir.filePath("both.stl");
    bool saved = false;
    FnTask save([&](FnTask& self) { saved = g.saveModel(path, snap, TaskBase::updateCall, &self); });
    ASSERT_TRUE(runTask(save));
    EXPECT_TRUE(saved);
    // Binary STL: 84 bytes of header and count, 50 per triangle.
    EXPECT_EQ(QFileInfo(path).size(), 84 + 50 * 24);
}


namespace {

long residentKb()
{
    long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

// Memory freed in small blocks below a block still held stays with the
// program until it is handed back, which returnFreedMemory does.
TEST(FreedMemory, GoesBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
#endif
#endif
    constexpr size_t kBlocks = 96 * 1024, kBlock = 1024;
    std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
    for (auto& b : blocks) {
        b.reset(new char[kBlock]);
        std::fill(b.get(), b.get() + kBlock, char(1));
    }
    // The last one keeps the freed ones from being the heap's top, which
    // free gives back by itself.
    auto top = std::make_unique<char[]>(kBlock);
    for (size_t i = 0; i + 1 < kBlocks; ++i)
        blocks[i].reset();
    const long held = residentKb();
    returnFreedMemory();
    const long after = residentKb();
    EXPECT_LT(after, held - 48 * 1024) << "of about 96 MB freed, " << (held - after) / 1024 << " MB went back";
}
