#pragma once

#include "zrmesh/Vector3.h"

namespace zrrepair {

// Small geometric tests shared by the repair steps; single precision unless
// stated.
class Util {
public:
    // Cosine of the angle at O between OA and OB; 0 when A or B is O.
    static double getCosofAngleAOB(const zrmesh::Vector3& a, const zrmesh::Vector3& o, const zrmesh::Vector3& b);
    // All barycentric coordinates at least 0 (an edge counts as inside).
    static bool isPointInTriangle(const zrmesh::Vector3& p, const zrmesh::Vector3& a, const zrmesh::Vector3& b,
                                  const zrmesh::Vector3& c);
    // (u, v, w) for a, b, c, measured along the triangle's own normal, so a
    // point off the plane counts like its projection; (1/3, 1/3, 1/3) for a
    // triangle of twice the area below 1e-6.
    static zrmesh::Vector3 getBaryCoordInATriangle(const zrmesh::Vector3& p, const zrmesh::Vector3& a,
                                                   const zrmesh::Vector3& b, const zrmesh::Vector3& c);
    // Foot of the perpendicular from P on the plane through A with normal N
    // (not necessarily unit, never zero).
    static zrmesh::Vector3 getMapPntOnPlane(zrmesh::Vector3 p, const zrmesh::Vector3& a, const zrmesh::Vector3& n);
    // P lies strictly within the tolerance of segment AB and projects between
    // its ends; in double precision. Segments shorter than 0.001 hold nothing.
    static bool isPointInSegment(const zrmesh::Vector3& p, const zrmesh::Vector3& a, const zrmesh::Vector3& b,
                                 float tolerance);
};

} // namespace zrrepair
