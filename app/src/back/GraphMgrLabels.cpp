// The end of the label mode: the labels standing on models are merged into
// their meshes on the task thread, so that leaving the mode does not hold
// the window for as long as a big model takes to merge and compile.
#include "back/GraphMgr.h"

#include "back/Singleton.h"
#include "back/TaskMergeLabels.h"
#include "back/TaskMgr.h"

#include "graph/DataCache.h"
#include "graph/FontModel.h"
#include "graph/RenderMesh.h"
#include "graph/Singleton.h"

#include <zrmesh/HalfEdgeMesh.h>

#include <QEventLoop>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

// Below this many faces of labelled bodies the GUI thread merges them in
// well under 100 ms itself, without the frame that showing progress costs.
size_t g_offThreadFaces = 300000;

TaskMergeLabels& mergeTask()
{
    // Never destroyed, like the task thread it belongs to.
    static TaskMergeLabels* task = new TaskMergeLabels;
    return *task;
}

// What each labelled model's merge reads, as it stands now.
std::vector<LabelMerge> labelMerges()
{
    std::vector<LabelMerge> merges;
    for (const auto& entry : graph::Singleton<graph::DataCache>::instance()->fontModelMeshes()) {
        const graph::MeshModelPtr& model = entry.first;
        if (!model || model->fontModels().empty() || !model->getModelMesh())
            continue;
        LabelMerge merge;
        merge.model = model;
        merge.body = model->getModelMesh();
        merge.full = model->fullTransformedMatrix();
        // Built here if they are not yet: a label builds its mesh with GL.
        for (const graph::FontModelPtr& label : model->fontModels())
            merge.labels.push_back(label->mesh());
        merges.push_back(std::move(merge));
    }
    return merges;
}

// The model still stands as the merge found it.
bool unchanged(const LabelMerge& merge)
{
    const auto& labels = merge.model->fontModels();
    if (merge.model->getModelMesh() != merge.body || labels.size() != merge.labels.size())
        return false;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i]->mesh() != merge.labels[i])
            return false;
    }
    return true;
}

} // namespace

void GraphMgr::mergeLabels(std::vector<LabelMerge>& merges, graph::ProcessCB callback, void* user)
{
    for (size_t i = 0; i < merges.size(); ++i) {
        LabelMerge& merge = merges[i];
        merge.merged = graph::MeshModel::mergeMeshes(merge.body, merge.full, merge.labels);
        if (merge.merged) {
            graph::RenderMesh::shareDisplayLists(merge.merged, *merge.body);
            // The scene's own test of a mesh, as the printability check runs it.
            const zrmesh::HalfEdgeMesh halfEdges(merge.merged->m_vertices, merge.merged->m_indices);
            merge.faults = graph::countEdgeFaults(halfEdges);
            merge.checkState = merge.faults.any() ? 1 : 2;
        }
        if (callback)
            callback(int(100 * (i + 1) / merges.size()), user);
    }
    // The lists are drawn by the view's context: complete before it sees them.
    if (QOpenGLContext* context = QOpenGLContext::currentContext())
        context->functions()->glFinish();
}

size_t GraphMgr::setOffThreadLabelFaces(size_t faces)
{
    const size_t previous = g_offThreadFaces;
    g_offThreadFaces = faces;
    return previous;
}

std::vector<LabelMerge> GraphMgr::mergeLabelsOffThread()
{
    std::vector<LabelMerge> merges = labelMerges();
    size_t faces = 0;
    for (const LabelMerge& merge : merges)
        faces += merge.body->faceCount();
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    if (merges.empty() || faces < g_offThreadFaces || tasks->isBusy())
        return {};
    TaskMergeLabels& task = mergeTask();
    task.setArgs(std::move(merges));
    QEventLoop loop;
    bool stopped = false;
    connect(tasks, &TaskMgr::taskStoped, &loop, [&](TaskBase* t) {
        if (t == &task) {
            stopped = true;
            loop.quit();
        }
    });
    if (!tasks->doTask(&task))
        return {};
    // The progress shows and the view draws meanwhile; no input reaches a
    // scene that is half out of the mode.
    while (!stopped)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    merges = task.takeMerges();
    graph::ModelMeshMap ready;
    std::vector<LabelMerge> taken;
    for (LabelMerge& merge : merges) {
        if (merge.merged && unchanged(merge)) {
            ready[merge.model] = merge.merged;
            taken.push_back(std::move(merge));
        }
    }
    graph::Singleton<graph::DataCache>::instance()->setMergedLabelMeshes(ready);
    return taken;
}
