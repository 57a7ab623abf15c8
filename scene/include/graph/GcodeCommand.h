#pragma once

#include <cstdint>
#include <vector>

namespace graph {

// One recorded move of a tool-path file.
struct G1Command {
    float position[3] = {0.0f, 0.0f, 0.0f}; // mm, with the G92 offsets added
    float feed = 0.0f;                       // mm/min, as written
    double extrusion = 0.0;                  // running filament length, mm
    uint8_t tool = 2;                        // ExtruderType: 2 for T0, 1 for T1
    uint8_t modelFlag = 1;                   // 0 inside a support section
};

// A run of moves drawn with one bead height.
struct PathCommand {
    float widthFactor = 0.0f; // layer height times extrude ratio
    std::vector<G1Command> moves;
};

struct LayerCommand {
    std::vector<PathCommand> paths;
};

} // namespace graph
