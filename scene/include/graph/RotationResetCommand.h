#pragma once

#include <vector>

#include <zrmesh/Matrix3.h>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Turns each model back to no rotation and sets it on the platform by
// itself. What it undoes (each rotation and drop) is taken by start().
class RotationResetCommand : public Command {
public:
    explicit RotationResetCommand(const std::vector<ModelPtr>& models);
    explicit RotationResetCommand(const ModelPtr& model);

    void start() override;
    void cancel() override;

private:
    std::vector<ModelPtr> m_models;
    std::vector<zrmesh::Matrix3> m_rotations;
    std::vector<float> m_drops;
};

} // namespace graph
