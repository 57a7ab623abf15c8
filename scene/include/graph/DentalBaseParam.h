#pragma once

namespace graph {

// How a dental scan is closed with a base.
struct DentalBaseParam {
    // Distance of the base plane beyond the model's extreme height, in mm.
    float height = 10.0f;
    // Where the scan's open side is: 0 detect, 1 top, 2 bottom.
    int holePosition = 0;
    // Drop stray pieces and smooth the rims before the base is built.
    bool smooth = true;
};

} // namespace graph
