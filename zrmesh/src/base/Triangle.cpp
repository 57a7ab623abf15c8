/*
 * Keeps three corners and a unit normal that follows their winding, recomputed whenever setVertex
 * or transform moves a corner.
 */
#include "zrmesh/Triangle.h"

#include <cassert>
#include <cmath>

namespace zrmesh {

Triangle::Triangle(const Vector3& p0, const Vector3& p1, const Vector3& p2) : vertices{p0, p1, p2}
{
    calculateNormal();
}

// Takes n as given, neither normalised nor checked against the winding.
Triangle::Triangle(const Vector3& n, const Vector3& p0, const Vector3& p1, const Vector3& p2)
    : normal(n), vertices{p0, p1, p2}
{
}

void Triangle::calculateNormal()
{
    normal = (vertices[1] - vertices[0]).crossProduct(vertices[2] - vertices[0]);
    normal.normalise();
}

const Vector3& Triangle::getVertex(int index) const
{
    assert(index < 3 && index >=0);
    return vertices[index];
}

// Writing through this reference does not refresh the normal; setVertex does.
Vector3& Triangle::getVertex(int index)
{
    assert(index < 3 && index >=0);
    return vertices[index];
}

void Triangle::setVertex(int index, const Vector3& v)
{
    assert(index < 3 && index >= 0);
    vertices[index] = v;
    calculateNormal();
}

bool Triangle::parallelXYPlane() const
{
    return std::fabs(vertices[1].z - vertices[0].z) <= 1e-3f && std::fabs(vertices[2].z - vertices[0].z) <= 1e-3f;
}

void Triangle::transform(const Matrix4& mat)
{
    for (Vector3& v : vertices) {
        v = mat * v;
    }
    // Rebuilt from the moved corners, which stays right under uneven scaling, where multiplying
    // the normal by mat would not.
    calculateNormal();
}

} // namespace zrmesh
