#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Turns models, with their supports, raft and holes, about one centre
// taken when the command is made, so an undo turns about the same point.
class RotateCommandBase : public Command {
public:
    // Centre of the models' full box.
    explicit RotateCommandBase(const std::vector<ModelPtr>& models);
    // Centre of the model's own box, parts not counted.
    explicit RotateCommandBase(const ModelPtr& model);

    // Takes the centre of the models' full box again.
    virtual void update();
    // Radians, about the stored centre.
    virtual void rotate(const ModelPtr& model, const zrmesh::Vector3& axis, float angle);

    const zrmesh::Vector3& pivot() const { return m_centre; }

    std::vector<ModelPtr> models;

protected:
    zrmesh::Vector3 m_centre;
};

} // namespace graph
