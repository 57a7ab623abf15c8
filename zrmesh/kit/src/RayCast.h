#pragma once

#include <cstddef>
#include <cstdint>

#include "KitTypes.h"

namespace ivkit {

// Triangles to cast rays against: three indices per triangle into points,
// with an optional tag per triangle (the shell it belongs to) and an optional
// mark of triangles to leave out.
struct TriangleSet {
    const Vec3* points = nullptr;
    const uint32_t* tris = nullptr;
    size_t count = 0;
    const uint32_t* tags = nullptr;
    // Triangles marked here are left out.
    const uint8_t* skip = nullptr;
};

// A ray from origin along +axis. Counting the surface crossings tells
// whether the origin lies inside a closed surface (odd) or not (even).
struct RayQuery {
    Vec3 origin{};
    int axis = 2;
    // When set: the triangle the origin was taken from. A triangle of the
    // set coplanar with it and covering the origin puts the query on the
    // surface instead of counting a crossing.
    const Vec3* face[3] = {nullptr, nullptr, nullptr};
    // Triangles with this tag are skipped.
    uint32_t skipTag = kNone;

    uint32_t crossings = 0;
    // +1 or -1 when the query lies on a coplanar triangle facing the same or
    // the opposite way as face.
    int on = 0;
    // The origin lies exactly on a triangle that is not coplanar with face:
    // no answer, ask again from another point.
    bool ambiguous = false;
};

// Casts every query against every set. Exact predicates, with a symbolic
// perturbation of the ray so that rays through edges and vertices count
// each crossing once.
void castRays(const TriangleSet* sets, size_t setCount, RayQuery* queries, size_t queryCount);

// Twice the area of a triangle and the axis its normal points along most;
// the sign of that normal component (0 when the triangle projects to a
// line along the axis).
struct FaceAxis {
    double area2 = 0.0;
    int axis = 2;
    int sign = 0;
};
FaceAxis faceAxis(const Vec3& a, const Vec3& b, const Vec3& c);

} // namespace ivkit
