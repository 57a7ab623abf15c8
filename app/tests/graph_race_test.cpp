// Tasks and the collision check off the GUI thread while the GUI thread keeps
// drawing and editing the scene. A plain run checks the results; a local
// -fsanitize=thread build (see tsan.supp) checks that no access races.
#include "GraphFixtures.h"

#include "TestMeshes.h"

#include "back/TaskMgr.h"

#include "graph/MeshModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

using namespace graphtest;
using zrmesh::Vector3;

namespace {

graph::ModelPtr pyramid(float x)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("pyramid");
    mesh->m_vertices = {{x + 5, 5, 5}, {x, 0, 15}, {x + 10, 0, 15}, {x + 10, 10, 15}, {x, 10, 15}};
    mesh->m_indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
    testmesh::finish(*mesh);
    return std::make_shared<graph::MeshModel>(mesh);
}

} // namespace

GRAPH_TEST(GraphRace, TasksWhileTheGuiEdits)
{
    startTaskThread();
    GraphMgr& g = gm();
    QTemporaryDir dir;
    g.setViewport(0, 0, 400, 300);
    addModels({box(10, -30, -20, "a"), box(10, 0, -20, "b"), pyramid(20)});
    const QString loadPath = writeBoxStl(dir.path(), "jaw.stl", 0, 20, 0, 8, 28, 8);
    graph::SupportParam support;
    support.supportParam.type = support::SUPPORT_TYPE_PILLAR;
    support.supportParam.layerHeight = 0.1f;

    const SceneSnapshot snap = g.snapshot();
    WaitEvent guiBusy(false);
    std::atomic<bool> done{false};
    struct Results {
        bool mesh = false, project = false;
        int layout = -1, prepare = -1, load = -1;
    } r;
    FnTask work([&](FnTask& self) {
        EXPECT_TRUE(guiBusy.waitTrue(kLimitMs));
        r.mesh = g.saveModel(dir.filePath("all.stl"), snap, TaskBase::updateCall, &self);
        r.project = g.saveProj(dir.filePath("all.wtp"), QImage(), snap, TaskBase::updateCall, &self);
        r.layout = g.layoutModel(2.0f, graph::LAYOUT_DEFAULT, 1.0f, snap, TaskBase::updateCall, &self);
        r.prepare = g.prepareSupport(TaskBase::updateCall, &self, support, snap);
        r.load = g.loadModel(loadPath, TaskBase::updateCall, &self);
        done = true;
    });
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&work));

    // The GUI thread draws, adds, duplicates and removes until the task is
    // over, with background collision checks after each edit.
    int rounds = 0;
    while (!done || rounds < 20) {
        g.render();
        graph::ModelPtr added = box(6, -40.0f + float(rounds % 8) * 8.0f, 20, "added");
        addModels({added});
        graph::ModelPtrs before, after;
        g.getModelList(before);
        g.toggleModel("a", true);
        g.duplicatePickedModel();
        g.clearPickedModel();
        g.getModelList(after);
        graph::ModelPtrs gone{added};
        for (const graph::ModelPtr& m : after) {
            if (std::find(before.begin(), before.end(), m) == before.end())
                gone.push_back(m);
        }
        ASSERT_TRUE(g.deleteModelList(gone));
        g.getSceneName();
        QCoreApplication::processEvents();
        if (++rounds == 5)
            guiBusy.set(true);
        ASSERT_LT(rounds, 100000);
    }
    ASSERT_TRUE(waitFor([&] { return !Singleton<TaskMgr>::instance()->isBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.mesh);
    EXPECT_TRUE(r.project);
    EXPECT_EQ(r.layout, 0);
    EXPECT_EQ(r.prepare, 0);
    EXPECT_EQ(r.load, 0);
    // The snapshot's models only: two boxes and the pyramid.
    EXPECT_EQ(QFileInfo(dir.filePath("all.stl")).size(), 84 + 50 * (12 + 12 + 6));
    EXPECT_GT(QFileInfo(dir.filePath("all.wtp")).size(), 0);
    g.uninitialize();
}
