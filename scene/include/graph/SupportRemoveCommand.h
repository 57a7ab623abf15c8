#pragma once

#include <unordered_set>

#include "graph/Command.h"
#include "graph/Model.h"
#include "graph/Support.h"
#include "graph/SupportParam.h"

namespace graph {

// Takes supports off their models together with every link that hangs
// from them; undo hangs them back and restores the in-mode parameters.
class SupportRemoveCommand : public Command {
public:
    // Reads the cache's in-mode parameters and each support's parent now,
    // before anything is removed.
    explicit SupportRemoveCommand(const SupportPtrs& supports);
    ~SupportRemoveCommand() override = default;

    void start() override;
    void cancel() override;

    // Every link hanging, directly or through other links, from the given
    // supports, each once, in search order. Flagged connections (a link's
    // own anchors) are never followed. A given link that is also found
    // hanging from an earlier given support is returned as well.
    static SupportPtrs findConnections(const SupportPtrs& supports);

    // The given supports followed by their hanging links.
    const SupportPtrs& supports() const { return m_supports; }

private:
    using Visited = std::unordered_set<const Support*>;
    static void findConnections(const SupportPtr& support, Visited& visited, SupportPtrs& out);

    SupportParam m_modeParam;
    SupportPtrs m_supports;
    ModelPtrs m_parents;
};

} // namespace graph
