#pragma once

#include <cstdint>
#include <vector>

#include "Face.h"
#include "zrmesh/Vector3.h"

namespace zrrepair {

// A box: minimum corner (x, y, z), then maximum corner (x, y, z).
struct Box3 {
    float v[6];

    static Box3 of(const FaceBox& box)
    {
        return Box3{{box.boxMin.x, box.boxMin.y, box.boxMin.z, box.boxMax.x, box.boxMax.y, box.boxMax.z}};
    }
};

// Predicates deciding whether two faces of the repair mesh cut each other.
// Corners are looked up in the coordinate list with range checks
// (std::out_of_range for an id past its end). Faces that merely meet at a
// shared vertex or edge do not count as cutting. Stateless.
class Intersect {
public:
    // Ray against the closed box; the hit point is set when true.
    bool intersectionOfLine2Box(const Box3& box, const zrmesh::Vector3& origin, const zrmesh::Vector3& dir,
                                zrmesh::Vector3& hit) const;
    // The ray meets the face's interior within the length of dir; hits on
    // an edge or a corner do not count.
    bool intersectionOfLine2Triangle(const Face& face, const Coords& coords, const zrmesh::Vector3& origin,
                                     const zrmesh::Vector3& dir) const;
    bool intersectionOfSegment2Triangle(const zrmesh::Vector3& a, const zrmesh::Vector3& b, const Face& face,
                                        const Coords& coords) const;
    // Appends one id per (corner of a, corner of b) pair with equal ids.
    int getSharedVertexCount(const Face& a, const Face& b, std::vector<int32_t>& ids) const;
    // overlap is set when the decision was made in the faces' common plane;
    // read it only when the result is true.
    bool isFaceFaceIntersection(const Face& a, const Face& b, const Coords& coords, bool& overlap) const;
    // The same with the faces' normals (Face::calNormal) worked out by a
    // caller that tests each face against many.
    bool isFaceFaceIntersection(const Face& a, const zrmesh::Vector3& na, const Face& b, const zrmesh::Vector3& nb,
                                const Coords& coords, bool& overlap) const;
    // The same with the faces' corners read already (FaceCorners::of).
    bool isFaceFaceIntersection(const FaceCorners& a, const zrmesh::Vector3& na, const FaceCorners& b,
                                const zrmesh::Vector3& nb, bool& overlap) const;
    // Prints what isFaceFaceIntersection prints for the two faces, for a
    // caller that knows the answer already.
    void logAsTested(const Face& a, const Face& b) const;

private:
    // The corner ids of a that b shares, once per equal pair; their count.
    static int sharedCorners(const int32_t a[3], const int32_t b[3], int32_t ids[9]);
    // ids: the shared corner ids, at least two.
    bool sharedEdgeTest(const FaceCorners& f1, const zrmesh::Vector3& n1, const FaceCorners& f2,
                        const zrmesh::Vector3& n2, const int32_t* ids, bool& overlap) const;
    bool sharedVertexTest(const FaceCorners& f1, const zrmesh::Vector3& n1, const FaceCorners& f2,
                          const zrmesh::Vector3& n2, int32_t shared, bool& overlap) const;
    bool segmentCutsTriangle(const zrmesh::Vector3& a, const zrmesh::Vector3& b, const FaceCorners& face) const;
    bool lineCutsTriangle(const FaceCorners& face, const zrmesh::Vector3& origin, const zrmesh::Vector3& dir) const;
};

} // namespace zrrepair
