#pragma once

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Turns a model about the centre of its box with parts, then drops it so
// that it rests, supports and raft included, on the platform.
class LevelModelCommand : public Command {
public:
    LevelModelCommand(const ModelPtr& model, const zrmesh::Vector3& axis, float angle);

    void start() override;
    void cancel() override;

    const zrmesh::Vector3& axis() const { return m_axis; }
    float angle() const { return m_angle; }
    const zrmesh::Vector3& dropOffset() const { return m_drop; }

private:
    ModelPtr m_model;
    zrmesh::Vector3 m_axis;
    float m_angle;
    zrmesh::Vector3 m_drop;
    zrmesh::Vector3 m_pivot;
};

} // namespace graph
