#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Model.h"
#include "graph/ScaleCommandBase.h"

namespace graph {

// Scales models by factors about the group's bottom centre. The gizmo
// changes the factors between cancel() and start() while a drag runs.
class ScaleCommand : public ScaleCommandBase {
public:
    ScaleCommand(const std::vector<ModelPtr>& models, const zrmesh::Vector3& factors);

    void start() override;
    void cancel() override;

    zrmesh::Vector3 factors;
};

// Each model back to scale 1 on every axis; the scales it undoes are taken
// by start().
class ScaleResetCommand : public ScaleCommandBase {
public:
    explicit ScaleResetCommand(const std::vector<ModelPtr>& models);

    void start() override;
    void cancel() override;

private:
    std::vector<zrmesh::Vector3> m_scales;
};

// Scales the group to fill the platform, a margin kept free on each side
// in x and y (none in z); with keep-ratio by the smallest of the three
// factors on every axis.
class ScaleMaximizeCommand : public ScaleCommandBase {
public:
    ScaleMaximizeCommand(const std::vector<ModelPtr>& models, float width, float depth, float height, bool keepRatio,
                         float margin);

    void start() override;
    void cancel() override;

    const zrmesh::Vector3& appliedFactors() const { return m_applied; }

private:
    float m_width;
    float m_depth;
    float m_height;
    bool m_keepRatio;
    float m_margin;
    zrmesh::Vector3 m_applied = zrmesh::Vector3::unitScale;
};

} // namespace graph
