/*
 * Holds the model manager obtained from a given source, or from the default one, and passes
 * progress to an optional callback. Stopping, pausing and resuming only set flags and return at
 * once.
 */
#include "engine/Engine.h"

#include <exception>

#include "engine/EngineLog.h"

namespace engine {

Engine::Engine(ModelManagerSource source)
{
    initModelManager(source ? source : ModelManagerSource(&defaultModelManager));
}

Engine::~Engine() = default;

void Engine::initModelManager(const ModelManagerSource& source)
{
    // No exception leaves here, so construction goes on after a failure and the manager is then
    // null.
    try {
        m_modelManager = source();
    } catch (const std::exception& e) {
        ENGINE_LOG("Fail To Create Model Manager: %s", e.what());
        m_modelManager = nullptr;
    } catch (...) {
        ENGINE_LOG("Fail To Create Model Manager!");
        m_modelManager = nullptr;
    }
}

int Engine::terminal()
{
    m_stop.store(true);
    return 0;
}

int Engine::pause()
{
    m_paused.store(true);
    return 0;
}

int Engine::resume()
{
    m_paused.store(false);
    return 0;
}

void Engine::report(int percent) const
{
    if (m_callback) {
        m_callback(percent, m_user);
    }
}

} // namespace engine
