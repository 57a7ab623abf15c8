#pragma once

#include "graph/Command.h"
#include "graph/FontModel.h"
#include "graph/Model.h"

namespace graph {

// Attaches a raised label to its model; undo detaches the same object.
class FontAddCommand : public Command {
public:
    FontAddCommand(const ModelPtr& model, const FontModelPtr& label);
    ~FontAddCommand() override = default;

    void start() override;
    void cancel() override;

    const ModelPtr& model() const { return m_model; }
    const FontModelPtr& label() const { return m_label; }

private:
    ModelPtr m_model;
    FontModelPtr m_label;
};

} // namespace graph
