#pragma once

#include <bitset>

namespace zrmesh {

// Number (0 to 7) of a bit in a face's flag set.
enum FaceBitFlag : unsigned {
    FaceBit0 = 0,
    FaceBit1 = 1,
    // Set by the mesh repair on faulty and degenerate faces; survives
    // between checks.
    FaceBitBad = 2,
    FaceBit3 = 3,
    FaceBit4 = 4,
    FaceBit5 = 5,
    FaceBit6 = 6,
    FaceBit7 = 7
};

using FaceFlags = std::bitset<8>;

} // namespace zrmesh
