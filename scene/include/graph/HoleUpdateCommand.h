#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/HoleStructure.h"

namespace graph {

// Reshapes holes. A request size below -0.001 keeps each hole's own value;
// the shape is always taken and the direction never.
class HoleUpdateCommand : public Command {
public:
    HoleUpdateCommand(const HoleStructurePtrs& holes, const HoleParam& request);
    ~HoleUpdateCommand() override = default;

    void start() override;
    void cancel() override;

    // Some hole would change.
    bool needUpdate() const;
    // Shape and the three sizes exactly; the direction takes no part.
    static bool isSame(const HoleParam& a, const HoleParam& b);

    const HoleStructurePtrs& holes() const { return m_holes; }
    const std::vector<HoleParam>& before() const { return m_before; }
    const std::vector<HoleParam>& after() const { return m_after; }

private:
    void apply(const std::vector<HoleParam>& params);

    HoleStructurePtrs m_holes;
    std::vector<HoleParam> m_before;
    std::vector<HoleParam> m_after;
};

} // namespace graph
