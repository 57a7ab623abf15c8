#pragma once

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Turns a model (supports, raft and holes with it) about the centre of its
// own box, then drops it so the anchor point (scene coordinates) rests on
// the platform. The drop is measured again at each start(), so a redo
// lands the same point on z 0.
class ModelOrientationCommand : public Command {
public:
    ModelOrientationCommand(const ModelPtr& model, const zrmesh::Vector3& axis, float angle,
                            const zrmesh::Vector3& anchor);

    void start() override;
    void cancel() override;

    const ModelPtr& model() const { return m_model; }
    const zrmesh::Vector3& axis() const { return m_axis; }
    float angle() const { return m_angle; }
    const zrmesh::Vector3& anchor() const { return m_anchor; }
    const zrmesh::Vector3& dropOffset() const { return m_drop; }

private:
    ModelPtr m_model;
    zrmesh::Vector3 m_axis;
    float m_angle;
    zrmesh::Vector3 m_anchor;
    zrmesh::Vector3 m_drop;
    zrmesh::Vector3 m_pivot;
};

} // namespace graph
