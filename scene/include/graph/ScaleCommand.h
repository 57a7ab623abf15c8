#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Scales models about the centre x, y and the lowest z of their combined
// box, taken once at construction, so the group keeps standing where it was.
class ScaleCommand : public Command {
public:
    ScaleCommand(const std::vector<ModelPtr>& models, const zrmesh::Vector3& factors);

    void start() override;
    void cancel() override;

    const zrmesh::Vector3& pivot() const { return m_pivot; }

    std::vector<ModelPtr> models;
    zrmesh::Vector3 factors;

private:
    zrmesh::Vector3 m_pivot;
};

} // namespace graph
