#pragma once

namespace graph {

// The axis presets of the cut plane; 0 is a plane drawn on the screen.
enum CutPlaneType : int {
    CPT_AXIS_X = 1,
    CPT_AXIS_Y = 2,
    CPT_AXIS_Z = 3
};

} // namespace graph
