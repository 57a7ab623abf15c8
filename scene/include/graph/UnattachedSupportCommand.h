#pragma once

#include "graph/Command.h"
#include "graph/Support.h"

namespace graph {

// Enters a support placed on no model into the cache's unattached list.
class UnattachedSupportAddCommand : public Command {
public:
    explicit UnattachedSupportAddCommand(const SupportPtr& support);
    ~UnattachedSupportAddCommand() override = default;

    void start() override;
    void cancel() override;

    const SupportPtr& support() const { return m_support; }

private:
    SupportPtr m_support;
};

// Takes supports out of the cache's unattached list.
class UnattachedSupportRemoveCommand : public Command {
public:
    explicit UnattachedSupportRemoveCommand(const SupportPtrs& supports);
    ~UnattachedSupportRemoveCommand() override = default;

    void start() override;
    void cancel() override;

    const SupportPtrs& supports() const { return m_supports; }

private:
    SupportPtrs m_supports;
};

} // namespace graph
