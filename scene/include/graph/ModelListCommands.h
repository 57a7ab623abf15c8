#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Puts models into the scene; cancel() takes them out again. The command
// keeps them alive while it is in a history.
class AddCommand : public Command {
public:
    explicit AddCommand(const std::vector<ModelPtr>& models);
    ~AddCommand() override;

    void start() override;
    void cancel() override;

    const std::vector<ModelPtr>& models() const { return m_models; }

private:
    std::vector<ModelPtr> m_models;
};

// Takes models out of the scene; a deleted model lives on in the command
// until the history drops it.
class DeleteCommand : public Command {
public:
    explicit DeleteCommand(const std::vector<ModelPtr>& models);
    ~DeleteCommand() override;

    void start() override;
    void cancel() override;

    const std::vector<ModelPtr>& models() const { return m_models; }

private:
    std::vector<ModelPtr> m_models;
};

// Puts the copies the edit manager made into the scene.
class DuplicateCommand : public Command {
public:
    explicit DuplicateCommand(const std::vector<ModelPtr>& copies);

    void start() override;
    void cancel() override;

    const std::vector<ModelPtr>& models() const { return m_models; }

private:
    std::vector<ModelPtr> m_models;
};

} // namespace graph
