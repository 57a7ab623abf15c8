/*
 * Takes a list of holes out of the data cache and out of their parent models; cancel puts them
 * back.
 */
#include "graph/HoleRemoveCommand.h"

#include "graph/DataCache.h"
#include "graph/Singleton.h"

namespace graph {

HoleRemoveCommand::HoleRemoveCommand(const HoleStructurePtrs& holes) : Command(true, false), m_holes(holes)
{
    // Parents are noted index for index with the holes, so cancel does not have to ask a removed
    // hole for its model. A null hole gets a null parent, which both loops skip.
    m_parents.reserve(m_holes.size());
    for (const HoleStructurePtr& hole : m_holes) {
        m_parents.push_back(hole ? hole->parentModel() : nullptr);
    }
}

void HoleRemoveCommand::start()
{
    Singleton<DataCache>::instance()->removeCachedHole(m_holes);
    for (size_t i = 0; i < m_holes.size(); ++i) {
        if (m_parents[i]) {
            m_parents[i]->removeHole(m_holes[i]);
        }
    }
}

void HoleRemoveCommand::cancel()
{
    Singleton<DataCache>::instance()->addCachedHole(m_holes);
    for (size_t i = 0; i < m_holes.size(); ++i) {
        if (m_parents[i]) {
            m_parents[i]->addHole(m_holes[i]);
        }
    }
}

} // namespace graph
