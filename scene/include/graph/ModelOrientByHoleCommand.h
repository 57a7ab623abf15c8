#pragma once

#include <vector>

#include <zrmesh/Matrix4.h>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Turns each bored model so its bore axis points straight down, about the
// centre of its box with parts, and drops it onto the platform. Models
// with supports, and models without a bore, stay where they are.
class ModelOrientByHoleCommand : public Command {
public:
    explicit ModelOrientByHoleCommand(const ModelPtrs& models);

    void start() override;
    // Restores each model's matrix and brings its holes and raft back.
    void cancel() override;

    const ModelPtrs& models() const { return m_models; }
    // Per model: the turn in the upper 3 x 3 block, the identity for a
    // model that stays.
    const std::vector<zrmesh::Matrix4>& rotations() const { return m_rotations; }

private:
    ModelPtrs m_models;
    std::vector<zrmesh::Matrix4> m_savedMatrices;
    std::vector<zrmesh::Matrix4> m_rotations;
    // Per model: bored and without supports.
    std::vector<bool> m_turns;
    // Per model: what the last start() did to its parts.
    std::vector<zrmesh::Matrix4> m_moves;
};

} // namespace graph
