#pragma once

#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/Model.h"
#include "graph/MoveCommand.h"

namespace graph {

// Moves that take their offset from the models' full box (supports, raft
// and holes included) when they are made.
// The group's box centre comes to x = 0, y = 0.
class PositionCenterCommand : public MoveCommand {
public:
    explicit PositionCenterCommand(const std::vector<ModelPtr>& models);
};

// The group rests on the platform as one: its lowest point comes to z = 0.
class PositionPlatformCommand : public MoveCommand {
public:
    explicit PositionPlatformCommand(const std::vector<ModelPtr>& models);
    // One model by the lowest point of its body alone, parts not counted.
    explicit PositionPlatformCommand(const ModelPtr& model);
};

// Both of the above in one move.
class PositionCenterAndPlatformCommand : public MoveCommand {
public:
    explicit PositionCenterAndPlatformCommand(const std::vector<ModelPtr>& models);
};

// Every model rests on the platform by itself, each by its own offset.
class PositionPlatformIndCommand : public Command {
public:
    explicit PositionPlatformIndCommand(const std::vector<ModelPtr>& models);

    void start() override;
    void cancel() override;

private:
    std::vector<ModelPtr> m_models;
    std::vector<zrmesh::Vector3> m_offsets;
};

// Zeroes the translation of each model (it goes back where its initial
// matrix puts it); rotation and scale stay.
class PositionResetCommand : public Command {
public:
    explicit PositionResetCommand(const std::vector<ModelPtr>& models);

    void start() override;
    void cancel() override;

private:
    std::vector<ModelPtr> m_models;
    std::vector<zrmesh::Vector3> m_translations;
};

} // namespace graph
