#include "engine/ModelManagerSource.h"

#include <mutex>

#include "graph/GraphFactory.h"

namespace engine {

graph::ModelManager* defaultModelManager()
{
    // One for every slice of the process: the factory's managers are never
    // freed, so one per slice would only pile up.
    static std::mutex mutex;
    static graph::ModelManager* manager = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!manager) {
        manager = graph::GraphFactory::createModelManager();
    }
    return manager;
}

} // namespace engine
