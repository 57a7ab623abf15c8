#pragma once

#include "graph/Model.h"

// A task's last references to scene models are dropped on the GUI thread:
// a model freed there frees its display lists with the view's context
// current, never on the task thread in the middle of a draw.
//
// Hands the models to the GUI thread's event loop, which releases them in
// the order of everything else the task sent it before; the list is empty
// afterwards. On the GUI thread, or without an application, it simply
// clears the list.
void releaseOnGuiThread(graph::ModelPtrs& models);

// Releases a task's model list when run() ends, also by an exception.
class TaskModelsRelease {
public:
    explicit TaskModelsRelease(graph::ModelPtrs& models) : m_models(models) {}
    ~TaskModelsRelease() { releaseOnGuiThread(m_models); }
    TaskModelsRelease(const TaskModelsRelease&) = delete;
    TaskModelsRelease& operator=(const TaskModelsRelease&) = delete;

private:
    graph::ModelPtrs& m_models;
};
