/*
 * Puts one hole into the data cache and, when a model was given, into that model too; cancel takes
 * it out of both again.
 */
#include "graph/HoleAddCommand.h"

#include "graph/DataCache.h"
#include "graph/Singleton.h"

namespace graph {

HoleAddCommand::HoleAddCommand(const HoleStructurePtr& hole, const ModelPtr& model)
    : Command(false, true), m_hole(hole), m_model(model)
{
}

void HoleAddCommand::start()
{
    Singleton<DataCache>::instance()->addCachedHole(m_hole);
    if (m_model) {
        m_model->addHole(m_hole);
    }
}

void HoleAddCommand::cancel()
{
    Singleton<DataCache>::instance()->removeCachedHole(m_hole);
    if (m_model) {
        m_model->removeHole(m_hole);
    }
}

} // namespace graph
