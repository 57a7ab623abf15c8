#pragma once

#include "back/TaskBase.h"

#include "graph/MeshModel.h"

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

#include <memory>
#include <vector>

// One labelled model as the label mode ends: what its merge reads, taken on
// the GUI thread, and what the task thread makes of it.
struct LabelMerge {
    graph::MeshModelPtr model;
    std::shared_ptr<zrmesh::Mesh> body;
    zrmesh::Matrix4 full;
    std::vector<std::shared_ptr<zrmesh::Mesh>> labels;
    // Task thread: the body with the labels in it, ready to be drawn, and
    // its closedness verdict (1 errors, 2 none) with what it counted.
    std::shared_ptr<zrmesh::Mesh> merged;
    int checkState = 0;
    graph::MeshFaults faults;
};

// Merges the labels that stand on models into the models' meshes, as the end
// of the label mode does, so that the GUI thread only puts the results in.
class TaskMergeLabels : public TaskBase {
    Q_OBJECT
public:
    void setArgs(std::vector<LabelMerge> merges) { m_merges = std::move(merges); }
    // The merges with their results once the task has run; the task lets
    // go of them.
    std::vector<LabelMerge> takeMerges() { return std::move(m_merges); }

    QString description() const override;
    void run() override;

private:
    std::vector<LabelMerge> m_merges;
};
