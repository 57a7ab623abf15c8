#pragma once

#include <memory>
#include <vector>

#include <support/SupportData.h>
#include <support/SupportParam.h>
#include <support/SupportStructure.h>
#include <zrmesh/Matrix4.h>

namespace graph {

class Model;
class Support;

// How a support stood at one moment: the model it hung on, its placement
// and its shape (path, flags, pieces). Kept by the support-mode snapshot
// and by the command that sums up a stay, so that undo and redo put
// supports back exactly as they were.
struct SupportState {
    std::shared_ptr<Support> support;
    std::shared_ptr<Model> model;
    zrmesh::Matrix4 matrix;
    support::SupportType type = support::SUPPORT_TYPE_PILLAR;
    support::SupportStructureParam param;
    support::SupportData data;
    // In the support's own frame.
    std::vector<support::MeshTypeInfo> pieces;

    // The model is passed, not read from the support: a support taken off
    // with its model's whole list still names the model it left.
    static SupportState of(const std::shared_ptr<Support>& support, const std::shared_ptr<Model>& model);

    // Gives the support this placement and shape, touching only what
    // differs. Which model holds it is the caller's business.
    void restore() const;
    bool sameShape(const Support& other) const;
};

using SupportStates = std::vector<SupportState>;

} // namespace graph
