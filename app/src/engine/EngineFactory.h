#pragma once

#include "engine/Slicer.h"

namespace engine {

// Makes the slicer; carries no state.
class EngineFactory {
public:
    virtual ~EngineFactory() = default;
    // A new slicer the caller owns; null after printing
    // "Fail To Create Slicer Instance!" when it cannot be made.
    virtual Slicer* createSlicer();
};

} // namespace engine
