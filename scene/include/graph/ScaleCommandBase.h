#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Scales models, with their parts, about the centre x, y and the lowest z
// of their full box, taken when the command is made: the group keeps
// standing where it was, and an undo scales about the same point.
class ScaleCommandBase : public Command {
public:
    explicit ScaleCommandBase(const std::vector<ModelPtr>& models);

    // Takes the base point and size of the models' full box again.
    virtual void update();
    // Multiplies the model's scale by the factors about the base point.
    virtual void scale(const ModelPtr& model, const zrmesh::Vector3& factors);
    // Sets the model's absolute scale about the base point.
    virtual void setScale(const ModelPtr& model, const zrmesh::Vector3& factors);

    const zrmesh::Vector3& pivot() const { return m_base; }
    // Extent of the full box when the command was made.
    const zrmesh::Vector3& size() const { return m_size; }

    std::vector<ModelPtr> models;

protected:
    zrmesh::Vector3 m_base;
    zrmesh::Vector3 m_size;
};

} // namespace graph
