#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/Model.h"
#include "graph/Support.h"
#include "graph/SupportRaft.h"

namespace graph {

// Puts supports on their parent models and new rafts under their models;
// with lift, first raises each given model so that its lowest point
// stands at the in-mode raise height. A hand-placed support comes as
// ({support}, {}, {}, false), a generation as (supports, rafts, models,
// true).
class SupportAddCommand : public Command {
public:
    // Reads each support's parent, each model's raft and lowest z, and the
    // raise height of the cache's in-mode parameters.
    SupportAddCommand(const SupportPtrs& supports, const SupportRaftPtrs& rafts, const ModelPtrs& models,
                      bool lift);
    ~SupportAddCommand() override = default;

    void start() override;
    void cancel() override;

    const SupportPtrs& supports() const { return m_supports; }
    float liftHeight() const { return m_height; }
    // Per model: how far start() raises it.
    const std::vector<float>& modelLift() const { return m_lift; }

private:
    void moveModels(float direction);

    SupportPtrs m_supports;
    ModelPtrs m_parents;
    SupportRaftPtrs m_rafts;
    ModelPtrs m_models;
    SupportRaftPtrs m_oldRafts;
    float m_height = 0.0f;
    std::vector<float> m_lift;
};

} // namespace graph
