#pragma once

#include "graph/Model.h"
#include "graph/Support.h"

namespace graph {

// Puts the support on the model's list and names the model as its parent.
inline void hangOn(const ModelPtr& model, const SupportPtr& support)
{
    if (model && support) {
        model->addSupport(support);
        support->setParentModel(model);
    }
}

// Each support onto its recorded parent; supports without one are skipped.
inline void hangOn(const ModelPtrs& parents, const SupportPtrs& supports)
{
    for (size_t i = 0; i < supports.size(); ++i) {
        hangOn(parents[i], supports[i]);
    }
}

// Each support off its recorded parent, which clears its parent link.
inline void takeOff(const ModelPtrs& parents, const SupportPtrs& supports)
{
    for (size_t i = 0; i < supports.size(); ++i) {
        if (parents[i]) {
            parents[i]->removeSupport(supports[i]);
        }
    }
}

} // namespace graph
