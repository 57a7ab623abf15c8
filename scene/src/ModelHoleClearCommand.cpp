/*
 * Clears the holes of several models and puts them back on undo, updating the shared DataCache in
 * both directions.
 */
#include "graph/ModelHoleClearCommand.h"

#include "graph/DataCache.h"
#include "graph/Singleton.h"

namespace graph {

ModelHoleClearCommand::ModelHoleClearCommand(const ModelPtrs& models) : Command(true, false), m_models(models)
{
    // One entry per model, empty for a null one, keeps m_holes[i] paired with m_models[i].
    m_holes.reserve(m_models.size());
    for (const ModelPtr& model : m_models) {
        m_holes.push_back(model ? model->holes() : HoleStructurePtrs());
    }
}

void ModelHoleClearCommand::start()
{
    DataCache* cache = Singleton<DataCache>::instance();
    for (const ModelPtr& model : m_models) {
        if (model) {
            // The cache must be updated first, while holes() still lists them.
            cache->removeCachedHole(model->holes());
            model->clearHoles();
        }
    }
}

void ModelHoleClearCommand::cancel()
{
    DataCache* cache = Singleton<DataCache>::instance();
    for (size_t i = 0; i < m_models.size(); ++i) {
        if (!m_models[i]) {
            continue;
        }
        cache->addCachedHole(m_holes[i]);
        for (const HoleStructurePtr& hole : m_holes[i]) {
            m_models[i]->addHole(hole);
        }
    }
}

} // namespace graph
