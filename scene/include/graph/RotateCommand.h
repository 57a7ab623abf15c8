#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Turns models about an axis through the centre of their combined box,
// taken once at construction. With lay-on-platform the group is then set
// down so its lowest point lies at z = 0; cancel() lifts it back first.
class RotateCommand : public Command {
public:
    RotateCommand(const std::vector<ModelPtr>& models, const zrmesh::Vector3& axis, float angle,
                  bool layOnPlatform = true);

    void start() override;
    void cancel() override;

    const zrmesh::Vector3& pivot() const { return m_pivot; }

    std::vector<ModelPtr> models;
    zrmesh::Vector3 axis;
    // Radians.
    float angle;
    bool layOnPlatform;

private:
    zrmesh::Vector3 m_pivot;
    // How far the last start() set the group down.
    float m_drop = 0.0f;
};

} // namespace graph
