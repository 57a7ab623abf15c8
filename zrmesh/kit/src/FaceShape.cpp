/*
 * Tests by CGAL's exact predicate whether a triangle's corners are collinear, and passes only
 * those that are to lineFaceShape; others get a default FaceShape.
 */
#include "FaceShape.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace ivkit {

zrmesh::FaceShape faceShape(const Vec3& a, const Vec3& b, const Vec3& c)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    if (!CGAL::collinear(K::Point_3(a[0], a[1], a[2]), K::Point_3(b[0], b[1], b[2]), K::Point_3(c[0], c[1], c[2]))) {
        return zrmesh::FaceShape();
    }
    return zrmesh::lineFaceShape(a, b, c);
}

} // namespace ivkit
