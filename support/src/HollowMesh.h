#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

#include "HollowData.h"
#include "MakeInterior.h"
#include "support/ProgressCallback.h"

namespace support {

// A batch vertex as it was computed: its plane position in units and its
// height in mm. Welding by these rather than by the output floats keeps
// apart points on two cavity edges that pass within a float's resolution of
// each other, which would otherwise join their walls.
struct WeldKey {
    double x = 0.0;
    double y = 0.0;
    float z = 0.0f;

    bool operator==(const WeldKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct WeldKeyHash {
    size_t operator()(const WeldKey& k) const
    {
        auto bits = [](double d) {
            // -0 and +0 are the same point.
            if (d == 0.0) d = 0.0;
            uint64_t b;
            std::memcpy(&b, &d, sizeof b);
            return b;
        };
        uint64_t h = bits(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= (bits(k.y) + (h << 6) + (h >> 2)) * 0xC2B2AE3D27D4EB4Full;
        h ^= bits(static_cast<double>(k.z)) + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

// Builds the inner surface of the cavity layers, batch by batch: for a base
// layer and the next layer whose cavity differs, the horizontal surface
// between them and the walls of the base layer's cavity up to it, welded to
// the batch before.
class HollowMesh {
public:
    // Units.
    int64_t precision = 0;
    // Square units: patches smaller than (2 x spanTolerance)^2 need no surface.
    int64_t minPlaneArea = 0;
    // The batch under construction, in mm, with the positions they came from
    // (pushVertex fills both).
    std::vector<zrmesh::Vector3> pendingVertices;
    std::vector<WeldKey> pendingKeys;
    std::vector<int32_t> pendingPlaneIndices;
    std::vector<int32_t> pendingSideIndices;
    // Emitted so far, indices into the output mesh.
    std::vector<int32_t> planeTriangles;
    std::vector<int32_t> sideTriangles;
    // Output index of every vertex of the last emitted batch.
    std::unordered_map<WeldKey, int32_t, WeldKeyHash> weldMap;
    ProgressCallback callback = nullptr;
    void* userData = nullptr;
    float progressStart = 0.0f;
    float progressSpan = 0.0f;
    MakeInterior interior;

    HollowMesh();

    // The cavity stage gets the first 85 % of the range.
    void setCallback(ProgressCallback cb, void* user, float start, float end);
    // Builds the inner surface into the empty mesh; the data are consumed. A
    // model too thin for a cavity leaves the mesh without any vertex.
    void makeInteriorShell(HollowData& data, zrmesh::Mesh& mesh, const HollowParam& param);
    void initVals(const HollowParam& param);
    void makeShellMesh(HollowData& data, zrmesh::Mesh& mesh);
    // Winding fix, then the horizontal triangles followed by the walls.
    void processIndexs(zrmesh::Mesh& mesh);

    // The horizontal surface between two layers at height z (mm) into the
    // batch; false when none is needed.
    bool makePlaneMesh(HollowLayer& lower, HollowLayer& upper, float z);
    void makeSideMesh(const HollowLayer& layer, float zTop, float zBottom);
    // The points of edge j (from point s to point j) sorted by ratio, its two
    // ends included.
    static HollowPointList getSidePoints(const HollowPointList& points, const Path& path, size_t s, size_t j);
    // One wall strip, zipped between the two sorted point lists.
    void makeSideUnitMesh(const HollowPointList& top, const HollowPointList& bottom, float zTop, float zBottom);
    void dumpMesh(zrmesh::Mesh& mesh);

    // Appends a batch vertex at plane position (x, y) in units and height z
    // in mm; returns its batch index.
    int32_t pushVertex(double x, double y, float z);

private:
    void makeSideMesh(const HollowPointList* top, const HollowPointList* bottom, const Path& path, float zTop,
                      float zBottom);
};

} // namespace support
