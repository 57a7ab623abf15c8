#pragma once

#include <vector>

#include "graph/Command.h"
#include "graph/Model.h"

namespace graph {

// Swaps models in the scene: start() takes the old models out and puts the
// new ones in, cancel() the reverse. Both lists live in the command for its
// whole life, so the models out of the scene stay alive while it is in a
// history. A plane cut (and the eraser's summary) sets the cut flag, which
// lets the cuts at the front of a history be undone as one group.
class ReplaceModelCommand : public Command {
public:
    // keepStatus (the new model takes over the old one's hover and pick
    // bits, and back) holds only for one model replacing one model.
    ReplaceModelCommand(const std::vector<ModelPtr>& newModels, const std::vector<ModelPtr>& oldModels,
                        bool keepStatus, bool cut, bool cache);
    ~ReplaceModelCommand() override = default;

    void start() override;
    void cancel() override;

    bool isCut() const { return m_cut; }
    bool keepsStatus() const { return m_keepStatus; }
    bool usesCache() const { return m_cache; }
    const std::vector<ModelPtr>& newModels() const { return m_newModels; }
    const std::vector<ModelPtr>& oldModels() const { return m_oldModels; }

private:
    static void swap(const std::vector<ModelPtr>& out, const std::vector<ModelPtr>& in, bool keepStatus);

    std::vector<ModelPtr> m_newModels;
    std::vector<ModelPtr> m_oldModels;
    bool m_keepStatus;
    bool m_cut;
    bool m_cache;
};

} // namespace graph
