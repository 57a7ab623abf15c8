#pragma once

#include <functional>

#include "graph/ModelManager.h"

namespace engine {

// Where the engine driver gets its model manager. The manager is not owned:
// the scene factory's managers live as long as the process.
using ModelManagerSource = std::function<graph::ModelManager*()>;

// The driver's own model manager, made through the scene factory on the
// first call that succeeds; throws what the factory throws.
graph::ModelManager* defaultModelManager();

} // namespace engine
