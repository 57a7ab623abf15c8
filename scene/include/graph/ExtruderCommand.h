#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/GraphTypes.h"
#include "graph/Model.h"

namespace graph {

// Gives every model one material slot; cancel() gives each back the slot
// it had when the command was made.
class ExtruderCommand : public Command {
public:
    ExtruderCommand(const std::vector<ModelPtr>& models, ExtruderType type);

    void start() override;
    void cancel() override;

private:
    std::vector<ModelPtr> m_models;
    ExtruderType m_type;
    std::vector<ExtruderType> m_before;
};

// Every model back to slot 0, the slot a model has when it is made.
class ExtruderResetCommand : public ExtruderCommand {
public:
    explicit ExtruderResetCommand(const std::vector<ModelPtr>& models);
};

// One slot for every model of the scene, picked or not.
class ModelExtruderResetCommand : public ExtruderCommand {
public:
    ModelExtruderResetCommand(const std::vector<ModelPtr>& models, ExtruderType type);
};

} // namespace graph
