#pragma once

#include <zrmesh/Matrix3.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Vector3.h>

namespace graph {

// T(v): the identity with v in the fourth column.
inline zrmesh::Matrix4 translationMatrix(const zrmesh::Vector3& v)
{
    zrmesh::Matrix4 m;
    m[0][3] = v.x;
    m[1][3] = v.y;
    m[2][3] = v.z;
    return m;
}

// diag(f.x, f.y, f.z, 1).
inline zrmesh::Matrix4 scaleMatrix(const zrmesh::Vector3& f)
{
    zrmesh::Matrix4 m;
    m[0][0] = f.x;
    m[1][1] = f.y;
    m[2][2] = f.z;
    return m;
}

// T(c) x m x T(-c): m applied about the point c.
inline zrmesh::Matrix4 aboutPoint(const zrmesh::Vector3& c, const zrmesh::Matrix4& m)
{
    return translationMatrix(c) * m * translationMatrix(-c);
}

} // namespace graph
