#pragma once

#include "graph/Command.h"
#include "graph/HoleStructure.h"
#include "graph/Model.h"

namespace graph {

// Hangs one placed hole on its model. The hole's parent link is set by the
// caller and left alone here.
class HoleAddCommand : public Command {
public:
    HoleAddCommand(const HoleStructurePtr& hole, const ModelPtr& model);
    ~HoleAddCommand() override = default;

    void start() override;
    void cancel() override;

    const HoleStructurePtr& hole() const { return m_hole; }
    const ModelPtr& model() const { return m_model; }

private:
    HoleStructurePtr m_hole;
    ModelPtr m_model;
};

} // namespace graph
