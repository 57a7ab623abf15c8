#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/GraphTypes.h"
#include "graph/Model.h"

namespace graph {

// Mirrors models along an axis about the centre of their full box, taken
// when the command is made; mirroring again undoes it.
class MirrorCommand : public Command {
public:
    MirrorCommand(const std::vector<ModelPtr>& models, AxisType axis);

    void start() override;
    void cancel() override;

private:
    std::vector<ModelPtr> m_models;
    AxisType m_axis;
    zrmesh::Vector3 m_centre;
};

} // namespace graph
