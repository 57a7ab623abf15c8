#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Moves models, supports included, by an offset. The gizmo changes the
// offset between cancel() and start() while a drag runs.
class MoveCommand : public Command {
public:
    MoveCommand(const std::vector<ModelPtr>& models, const zrmesh::Vector3& offset);

    void start() override;
    void cancel() override;

    std::vector<ModelPtr> models;
    zrmesh::Vector3 offset;
};

} // namespace graph
