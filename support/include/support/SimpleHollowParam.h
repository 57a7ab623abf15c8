#pragma once

namespace support {

// The hollowing request, in mm.
struct SimpleHollowParam {
    // Slice step of the hollowing.
    float precision = 0.0f;
    // Wall thickness of the hollow shell.
    float shellThickness = 0.0f;
};

} // namespace support
