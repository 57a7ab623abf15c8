#pragma once

#include "zrmesh/Matrix4.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

// One face: its normal, then its three corners.
class Triangle {
public:
    Vector3 normal;
    Vector3 vertices[3];

    Triangle() = default;
    // The normal is (p1 - p0) x (p2 - p0), normalised when not zero.
    Triangle(const Vector3& p0, const Vector3& p1, const Vector3& p2);
    Triangle(const Vector3& n, const Vector3& p0, const Vector3& p1, const Vector3& p2);

    void calculateNormal();
    const Vector3& getVertex(int index) const;
    Vector3& getVertex(int index);
    void setVertex(int index, const Vector3& v);
    // The second and third corner lie within 0.001 of the first in z.
    bool parallelXYPlane() const;
    // Moves the corners by the matrix (with the perspective divide) and
    // recomputes the normal.
    void transform(const Matrix4& mat);
};

} // namespace zrmesh
