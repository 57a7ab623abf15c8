#pragma once

namespace graph {

// A hole of the build platform, in scene millimetres.
struct PlatHole {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
};

} // namespace graph
