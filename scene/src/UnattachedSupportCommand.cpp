/*
 * Two commands that put supports into the shared DataCache or take them out, each undoing in
 * cancel what start did. Adding handles one support and touches the unattached list alone.
 * Removing handles a group and also moves it out of the cached supports, so its cancel has to fill
 * both places again.
 */
#include "graph/UnattachedSupportCommand.h"

#include "graph/DataCache.h"
#include "graph/Singleton.h"

namespace graph {

UnattachedSupportAddCommand::UnattachedSupportAddCommand(const SupportPtr& support)
    : Command(false, true),
      m_support(support)
{
}

void UnattachedSupportAddCommand::start()
{
    Singleton<DataCache>::instance()->addUnattachedSupport(m_support);
}

void UnattachedSupportAddCommand::cancel()
{
    Singleton<DataCache>::instance()->removeUnattachedSupport(m_support);
}

UnattachedSupportRemoveCommand::UnattachedSupportRemoveCommand(const SupportPtrs& supports)
    : Command(true, false),
      m_supports(supports)
{
}

void UnattachedSupportRemoveCommand::start()
{
    DataCache* cache = Singleton<DataCache>::instance();
    cache->removeCachedSupport(m_supports);
    for (const SupportPtr& s : m_supports) {
        cache->removeUnattachedSupport(s);
    }
}

void UnattachedSupportRemoveCommand::cancel()
{
    DataCache* cache = Singleton<DataCache>::instance();
    cache->addCachedSupport(m_supports);
    for (const SupportPtr& s : m_supports) {
        cache->addUnattachedSupport(s);
    }
}

} // namespace graph
