#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace graph {

// The most a tool-path preview holds: moves, path groups and layers
// together (half a gigabyte of moves). A file beyond it is refused rather
// than read until memory runs out; our slicers' files stay far below it.
constexpr size_t kPreviewMaxItems = size_t(1) << 24;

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
