#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "zrmesh/Vector3.h"

namespace zrmesh {

// Welds the corners of one load at once, as inserting them one by one into
// the welding map of STLParser would: corners whose _Vertex3 keys agree
// share a vertex, vertices are numbered in the order distinct corners first
// appear and keep that first corner's coordinates. The result does not
// depend on the number of workers.
class CornerWelder {
public:
    // Copies corners [first, first + count) into `into`; false when they
    // cannot be had (the file changed). Called from any worker.
    using Fetch = std::function<bool(size_t first, size_t count, Vector3* into, unsigned worker)>;
    // Told, on the calling thread only, how many corners have been fetched.
    using Progress = std::function<void(size_t fetched)>;
    // Asked once, on the calling thread, when every corner is in: where
    // each triangle's faceNormal goes (n / 3 of them, n a multiple of 3),
    // written as its corners take their vertices; null for none. A pass of
    // its own over the faces would read them all again.
    using NormalsAt = std::function<Vector3*()>;

    // Corners are taken in runs of this many: whole triangles, and few
    // enough that a run's table of twice as many slots fits a core's cache.
    static constexpr size_t runLength = 3 * 5461;

    // out[i] gets the vertex of corner i (n entries, n below 2^32 - 1); new
    // vertices are appended. False when a fetch failed.
    static bool weld(size_t n, const Fetch& fetch, std::vector<Vector3>& vertices, uint32_t* out,
                     unsigned workers, const Progress& progress = Progress(),
                     const NormalsAt& normalsAt = NormalsAt());
    static void weld(const Vector3* corners, size_t n, std::vector<Vector3>& vertices, uint32_t* out,
                     unsigned workers);
};

} // namespace zrmesh
