#pragma once

#include <cstdint>
#include <vector>

#include "KitTypes.h"

namespace ivkit {

// A piece of one operand's surface, cut out where the other operand may
// touch it. corefine() splits it along the other surface and numbers its
// pieces: every piece then lies wholly inside, outside or on the other
// operand.
struct Patch {
    // The patch's own vertices; corefine() appends the new ones.
    std::vector<Vec3> points;
    // Three per face. Faces are listed so that each one after the first of
    // its piece shares an edge with an earlier one.
    std::vector<uint32_t> tris;

    // Filled by corefine().
    std::vector<uint32_t> faceComponent;
    uint32_t componentCount = 0;
    // Per point: it lies on a curve where the two surfaces meet.
    std::vector<uint8_t> onCurve;
    // Per point where the surfaces meet, numbered alike in both patches:
    // this patch's point there, or kNone.
    std::vector<uint32_t> meetPoint;
};

enum class CorefineStatus {
    Ok,
    SelfIntersecting, // a patch intersects itself (or has a degenerate face)
    Failed,           // a patch is no manifold surface, or the corefinement gave up
};

// Splits both patches along their intersection; touching is set when the
// surfaces meet at all. Lets no exception out.
CorefineStatus corefine(Patch& a, Patch& b, bool& touching);

} // namespace ivkit
