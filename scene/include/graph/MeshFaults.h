#pragma once

namespace zrmesh {
class HalfEdgeMesh;
}

namespace graph {

// What a mesh test found, counted for the user. The load's closedness test
// fills the two edge counts; the repair's full check fills the rest.
struct MeshFaults {
    // Edges with a face on one side only (the borders of holes).
    int openEdges = 0;
    // Edges whose faces point against each other or that more than two
    // faces share.
    int wrongEdges = 0;
    // The full check's findings: holes it fills, gaps it stitches, open
    // borders it leaves open; faces facing the wrong way; stray shells
    // (noise, single faces) it removes; faces cutting others; degenerate or
    // duplicate faces dropped.
    int holes = 0;
    int gaps = 0;
    int openBorders = 0;
    int flippedFaces = 0;
    int strayShells = 0;
    int intersectingFaces = 0;
    int degenerateFaces = 0;
    bool fromCheck = false;

    bool any() const
    {
        return openEdges || wrongEdges || holes || gaps || openBorders || flippedFaces || strayShells ||
               intersectingFaces || degenerateFaces;
    }
};

// One model's repair: what its first check found and what its last check
// still found.
struct RepairReport {
    MeshFaults found;
    MeshFaults left;
    bool faultsRemain = false;
};

// The load's closedness test of a mesh, counted: its open and wrong edges.
MeshFaults countEdgeFaults(const zrmesh::HalfEdgeMesh& halfEdges);

} // namespace graph
