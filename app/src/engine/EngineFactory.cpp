/*
 * Turns whatever the slicer's constructor throws into a logged null, so callers test a pointer
 * instead of catching.
 */
#include "engine/EngineFactory.h"

#include "engine/EngineLog.h"
#include "engine/SlicerImpl.h"

namespace engine {

Slicer* EngineFactory::createSlicer()
{
    try {
        return new SlicerImpl();
    } catch (...) {
        ENGINE_LOG("Fail To Create Slicer Instance!");
        return nullptr;
    }
}

} // namespace engine
