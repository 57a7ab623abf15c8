#pragma once

#include <cstdint>
#include <vector>

#include "zrmesh/Vector3.h"

// The result of a mesh check. The records live in the mesh core's namespace
// because the model manager and the scene keep them beside the mesh; only the
// mesh repair fills them.
namespace zrmesh {

// One connected shell: faces joined across manifold edges.
struct shell_t {
    // Face indices in the order the flood fill reached them.
    std::vector<int32_t> faces;
    // Signed: positive for a closed shell whose faces point outward.
    float volume = 0.0f;
    float area = 0.0f;
    int32_t faceCount = 0;
    bool isClosed = false;
    // The automatic repair deletes noise shells.
    bool isNoise = false;
    // Position in the sorted shell list.
    int32_t id = 0;
};

// One open boundary loop.
struct hole_t {
    int32_t shellId = 0;
    // 0 an open border left open, 1 a hole to fill, 2 a gap to stitch.
    int32_t type = 1;
    std::vector<uint32_t> vertexIds;
    std::vector<Vector3> points;
};

// One face that cuts other faces of its shell.
struct intersectface_t {
    int32_t faceId = 0;
    std::vector<int32_t> intersectFaces;
};

struct meshCheck_t {
    // 0 no fault, 1 faults the automatic repair removes, 2 severe faults.
    int32_t errLevel = 0;
    // Largest first; a shell's id is its position here.
    std::vector<shell_t> shells;
    // One face list per region whose orientation is to be flipped.
    std::vector<std::vector<int32_t>> antiNormals;
    // Indexed by shell id; no entries at all when no face cuts another.
    std::vector<std::vector<intersectface_t>> intersectFaces;
    std::vector<int32_t> overlapFaces;
    std::vector<hole_t> holes;
    // Live faces that share no edge with another face.
    std::vector<int32_t> isolateFaces;
    std::vector<int32_t> delFaces;
    // Live edges with fewer than two faces.
    int32_t errEdgeCount = 0;
    // Faces of the repair mesh, deleted ones included.
    int32_t faceCount = 0;
};

enum HOLEFIX_MOD {
    // Holes of fewer than 100 edges by minimum area; larger ones stay open.
    HOLEFIX_MINAREA = 0,
    // Advancing front, then the new faces are refined.
    HOLEFIX_AFM = 1
};

} // namespace zrmesh

namespace zrrepair {

// Faces reachable from one another without a sharp fold of the normals.
struct antiNormal_t {
    std::vector<int32_t> faces;
    float area = 0.0f;
    bool isReversed = false;
};

// Progress in percent with the caller's opaque pointer.
using ProgressCallback = void (*)(int percent, void* user);

} // namespace zrrepair
