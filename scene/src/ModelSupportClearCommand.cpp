/*
 * Clears the supports and rafts of a set of models, along with the unattached supports, and can
 * put them back. The constructor records the state that cancel restores, so it has to run before
 * anything is cleared.
 */
#include "graph/ModelSupportClearCommand.h"

#include "SupportHanging.h"
#include "graph/DataCache.h"
#include "graph/Singleton.h"

namespace graph {

ModelSupportClearCommand::ModelSupportClearCommand(const ModelPtrs& models)
    : Command(true, false),
      m_models(models)
{
    const DataCache* cache = Singleton<DataCache>::instance();
    m_modeParam = cache->modeSupportParam();
    m_unattached = cache->unattachedSupports();
    m_supports.reserve(m_models.size());
    m_rafts.reserve(m_models.size());
    for (const ModelPtr& model : m_models) {
        // A null model still gets an entry, which keeps both lists index-aligned with m_models for
        // start and cancel.
        m_supports.push_back(model ? model->supports() : SupportPtrs());
        m_rafts.push_back(model ? model->supportRaft() : nullptr);
    }
}

void ModelSupportClearCommand::start()
{
    DataCache* cache = Singleton<DataCache>::instance();
    for (size_t j = 0; j < m_models.size(); ++j) {
        if (!m_models[j]) {
            continue;
        }
        cache->removeCachedSupport(m_supports[j]);
        m_models[j]->clearSupport();
        m_models[j]->setSupportRaft(nullptr);
    }
    cache->clearUnattachedSupport();
}

void ModelSupportClearCommand::cancel()
{
    DataCache* cache = Singleton<DataCache>::instance();
    for (size_t j = 0; j < m_models.size(); ++j) {
        if (!m_models[j]) {
            continue;
        }
        cache->addCachedSupport(m_supports[j]);
        // Clearing keeps the links, but a support may have come without one.
        for (const SupportPtr& s : m_supports[j]) {
            hangOn(m_models[j], s);
        }
        m_models[j]->setSupportRaft(m_rafts[j]);
    }
    for (const SupportPtr& s : m_unattached) {
        cache->addUnattachedSupport(s);
    }
    // start does not write this parameter itself; cancel overwrites whatever is in force by then
    // with the value recorded at construction.
    cache->setModeSupportParam(m_modeParam);
}

} // namespace graph
