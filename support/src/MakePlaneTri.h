#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <zrmesh/GluPoly2Tri.h>

#include "HollowData.h"

namespace support {

// Where an input vertex of the plane triangulation came from.
struct PlaneVertexRef {
    const Path* path = nullptr;
    // The path's list in topPoints (lower layer) or bottomPoints (upper).
    HollowPointList* points = nullptr;
    int32_t index = 0;
};

// The horizontal surface between two cavity layers: the symmetric difference
// of the two cavities as triangles, with every vertex the tessellator
// creates on a cavity edge recorded in that edge's point list, so that the
// walls pass through it. One object per pair of layers.
class MakePlaneTri {
public:
    // GLU_TESS_WINDING_NONZERO.
    static constexpr unsigned int kWindingNonZero = 100131;

    std::vector<zrmesh::p2t_vex_info_t> newVertices;
    std::vector<PlaneVertexRef> vertexRefs;

    // verts: x, y, z a vertex (units, z = 0); tris: three indices a face.
    // False, with no points recorded, when the largest patch is smaller than
    // the threshold (square units).
    bool makePlaneTri(HollowLayer& lower, HollowLayer& upper, std::vector<double>& verts, std::vector<int32_t>& tris,
                      double threshold);
    // Sizes both point lists of every poly to its parts and their paths;
    // existing entries stay.
    static void initNewPointData(HollowLayer& layer);
    // The upper layer's contours run backwards, so that with non-zero winding
    // what both layers cover stays empty.
    void makeTri(HollowLayer& lower, HollowLayer& upper, std::vector<double>& verts, std::vector<int32_t>& tris);

    void processNewVexs(const std::vector<double>& verts);
    // Resolves an edge of a created vertex to a cavity path edge through the
    // created vertices it was split at; false when none fits.
    bool preProcessVexInfo(const std::vector<double>& verts, const double* point, int32_t& a, int32_t& b,
                           double& wa, double& wb) const;
    void pushNewPointInfo(const double* point, int32_t a, int32_t b, double wa, double wb);
    void getEndVexIdxs(int32_t v, std::set<int32_t>& out, std::set<int32_t>& visited) const;
    // Cosine of the angle at point between vertices a and b.
    static double getEndVexDot(const std::vector<double>& verts, const double* point, int32_t a, int32_t b);
    static double getVexDist(const std::vector<double>& verts, const double* point, int32_t v);

private:
    // Input vertices a and b are consecutive points of one path.
    bool pathNeighbours(int32_t a, int32_t b) const;
    // The cavity path edge that holds the tessellator's edge from a to b and
    // the point, found by position: for edges split where a vertex of the
    // other layer lies on them, which the source search cannot follow.
    bool findPathEdge(const std::vector<double>& verts, const double* point, int32_t& a, int32_t& b, double& wa,
                      double& wb) const;

    // One past the last vertex of each contour, as fed to the tessellator.
    std::vector<int32_t> m_contourEnds;
};

} // namespace support
