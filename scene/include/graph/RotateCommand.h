#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Model.h"
#include "graph/RotateCommandBase.h"

namespace graph {

// Turns models about an axis through the centre of their full box. With
// lay-on-platform the group is then set down so its lowest point, supports
// and raft included, lies at z = 0; the drop is measured on the first such
// start only, so a redo drops by the same amount. cancel() lifts it back
// first. The gizmo changes the angle between cancel() and start() while a
// drag runs, without laying down, and asks for it when the drag ends.
class RotateCommand : public RotateCommandBase {
public:
    RotateCommand(const std::vector<ModelPtr>& models, const zrmesh::Vector3& axis, float angle,
                  bool layOnPlatform = true);

    void start() override;
    void cancel() override;

    float dropHeight() const { return m_drop; }

    zrmesh::Vector3 axis;
    // Radians.
    float angle;
    bool layOnPlatform;

private:
    bool m_firstStart = true;
    float m_drop = 0.0f;
};

} // namespace graph
