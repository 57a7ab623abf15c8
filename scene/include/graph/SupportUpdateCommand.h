#pragma once

#include <vector>

#include <support/SupportParam.h>

#include "graph/Command.h"
#include "graph/Support.h"
#include "graph/SupportState.h"

namespace graph {

// Reshapes supports. A request changes only the fields it sets: a float
// below -0.001 or a tip type of 0 keeps the support's own value. Undo gives
// each support back its old path and pieces.
class SupportUpdateCommand : public Command {
public:
    SupportUpdateCommand(const SupportPtrs& supports, const support::SupportStructureParam& request);
    ~SupportUpdateCommand() override = default;

    void start() override;
    void cancel() override;

    // True when the request changes at least one support; callers drop the
    // command unrun otherwise.
    bool needUpdate() const;
    // Same tip type, and every float within 0.001.
    static bool isSame(const support::SupportStructureParam& a, const support::SupportStructureParam& b);
    // The shape a request gives a support of the given shape.
    static support::SupportStructureParam applied(const support::SupportStructureParam& shape,
                                                  const support::SupportStructureParam& request);

private:
    SupportPtrs m_supports;
    std::vector<support::SupportStructureParam> m_old;
    std::vector<support::SupportStructureParam> m_new;
    SupportStates m_before;
};

} // namespace graph
