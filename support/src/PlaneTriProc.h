#pragma once

#include <cstdint>
#include <vector>

namespace support {

// Operations on triangle lists (three vertex indices a face): neighbours by
// shared edges, the area of connected patches, and the winding fix that turns
// horizontal patches to agree with the walls around them.
class PlaneTriProc {
public:
    // No neighbour in a slot.
    static constexpr int32_t kNoNeighbor = INT32_MAX;

    // Three slots per face of a, then of b (face numbers run on from a into
    // b): +(f + 1) for a face f that runs the shared edge the other way
    // (consistent winding), -(f + 1) for one that runs it the same way.
    // Neighbours fill slots 0 and 1, then slot 2, which a fourth overwrites.
    static std::vector<int32_t> getNeighbors(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
    static void setNeighbor(std::vector<int32_t>& slots, int32_t fa, int32_t fb, bool inconsistent);

    // Plane area (square units) of the patch of faces connected to start
    // through shared edges, marking them visited. verts holds x, y, z a vertex.
    static double getSurfaceArea(const std::vector<int32_t>& slots, const std::vector<int32_t>& tris,
                                 const std::vector<double>& verts, std::vector<bool>& visited, int32_t start);
    // 0 without triangles.
    static double getMaxSurfaceArea(const std::vector<int32_t>& tris, const std::vector<double>& verts);

    // Turns the patch of start (flip: start itself too) so that its faces stay
    // consistent with each other.
    static void fixNeighborFaces(const std::vector<int32_t>& slots, std::vector<int32_t>& tris,
                                 std::vector<bool>& visited, int32_t start, bool flip);
    // Turns every horizontal patch that runs an edge the same way as an
    // adjacent wall; the walls are never changed.
    static void fixPlaneTriWinding(std::vector<int32_t>& planeTris, const std::vector<int32_t>& sideTris);
};

} // namespace support
