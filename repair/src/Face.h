#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zrmesh/Vector3.h"

namespace zrrepair {

using Coords = std::vector<zrmesh::Vector3>;

enum FaceFlag : uint32_t {
    // Also the collected mark of a grid query.
    kFaceVisited = 0x1,
    kFaceDeleted = 0x2,
    // Corners 1 and 2 swapped an odd number of times since the face was
    // measured: its area and perimeter are taken in the order of then.
    kFaceFlipped = 0x4,
    // Area and perimeter older than its corners' positions, kept aside by
    // the repair mesh.
    kFaceMeasureKept = 0x8,
    // Already tested as the first face of its pairs.
    kFaceTested = 0x80,
    // What the last complete check saw of the face: deleted, or else
    // whether corner 1 was below corner 2 (see the repair engine's memo).
    kFaceMemoGone = 0x100,
    kFaceMemoLow = 0x200,
    // Scratch mark of the shell search; clear outside it.
    kFaceInShell = 0x40000000
};

// A face's bounding box; boxes are computed when needed rather than kept in
// every face.
struct FaceBox {
    zrmesh::Vector3 boxMin{1.0f, 1.0f, 1.0f};
    zrmesh::Vector3 boxMax{-1.0f, -1.0f, -1.0f};

    bool isEmpty() const { return boxMin.x > boxMax.x || boxMin.y > boxMax.y || boxMin.z > boxMax.z; }
    // Touching boxes overlap.
    bool overlaps(const FaceBox& other) const
    {
        return boxMin.x <= other.boxMax.x && other.boxMin.x <= boxMax.x && boxMin.y <= other.boxMax.y &&
               other.boxMin.y <= boxMax.y && boxMin.z <= other.boxMax.z && other.boxMin.z <= boxMax.z;
    }
    static FaceBox of(const zrmesh::Vector3& p0, const zrmesh::Vector3& p1, const zrmesh::Vector3& p2)
    {
        FaceBox box;
        box.boxMin = zrmesh::Vector3(std::min({p0.x, p1.x, p2.x}), std::min({p0.y, p1.y, p2.y}),
                                     std::min({p0.z, p1.z, p2.z}));
        box.boxMax = zrmesh::Vector3(std::max({p0.x, p1.x, p2.x}), std::max({p0.y, p1.y, p2.y}),
                                     std::max({p0.z, p1.z, p2.z}));
        return box;
    }
};

// One triangle of the repair mesh; face i is at index i of the mesh's list.
// Corner ids index the coordinate list directly (vertex i uses coordinate i);
// every geometric operation checks them against it and throws
// std::out_of_range. Its adjacency and intersection lists live in the repair
// mesh, one row per face. Normal, area and perimeter are worked out from the
// corners when read rather than kept in millions of faces.
struct Face {
    int32_t vertexIds[3];
    // Edge k joins corner k and corner (k + 1) mod 3.
    int32_t edgeIds[3] = {-1, -1, -1};
    int32_t shellId = 0;
    uint32_t flags = 0;

    Face(int32_t a, int32_t b, int32_t c) : vertexIds{a, b, c} {}

    bool isDeleted() const { return (flags & kFaceDeleted) != 0; }
    bool isVisited() const { return (flags & kFaceVisited) != 0; }
    bool hasRepeatedCorner() const
    {
        return vertexIds[0] == vertexIds[1] || vertexIds[1] == vertexIds[2] || vertexIds[0] == vertexIds[2];
    }

    // Unit normal of (P1 - P0) x (P2 - P0); zero for a degenerate face.
    // Inline: the check's floods take it several times per face.
    zrmesh::Vector3 calNormal(const Coords& coords) const
    {
        return normalOf(coords.at(vertexIds[0]), coords.at(vertexIds[1]), coords.at(vertexIds[2]));
    }
    // The same from the corners' positions.
    static zrmesh::Vector3 normalOf(const zrmesh::Vector3& p0, const zrmesh::Vector3& p1, const zrmesh::Vector3& p2)
    {
        zrmesh::Vector3 n = (p1 - p0).crossProduct(p2 - p0);
        n.normalise();
        return n;
    }
    // Half the cross product's length, averaged over two corners. Both
    // measures take the corners in the order the face was made with, undoing
    // its flips: in floating point they depend on that order.
    float calArea(const Coords& coords) const
    {
        const zrmesh::Vector3* p0;
        const zrmesh::Vector3* p1;
        const zrmesh::Vector3* p2;
        measuredCorners(coords, p0, p1, p2);
        float c1 = (*p1 - *p0).crossProduct(*p2 - *p0).length();
        float c2 = (*p2 - *p1).crossProduct(*p0 - *p1).length();
        return (c1 + c2) / 4.0f;
    }
    float calPerimeter(const Coords& coords) const;
    FaceBox calBox(const Coords& coords) const;
    // Signed volume of the tetrahedron from the origin to the face.
    float calSignedVolume(const Coords& coords, const zrmesh::Vector3& origin) const;

    // The slot (0, 1, 2) of the edge among edgeIds, -1 when not the face's.
    int edgeSlot(int32_t edgeId) const
    {
        for (int k = 0; k < 3; ++k) {
            if (edgeIds[k] == edgeId) {
                return k;
            }
        }
        return -1;
    }
    // The corner vertex opposite the edge; -1 for an edge not the face's.
    int32_t getOppositeVertex(int32_t edgeId) const
    {
        int k = edgeSlot(edgeId);
        return k < 0 ? -1 : vertexIds[(k + 2) % 3];
    }
    // Its position; zero for an edge not the face's.
    zrmesh::Vector3 getOppositePnt(const Coords& coords, int32_t edgeId) const;
    // Swaps corners 1 and 2 and edges 0 and 2.
    void flip();

private:
    // The corners in the order the face was measured in.
    void measuredCorners(const Coords& coords, const zrmesh::Vector3*& p0, const zrmesh::Vector3*& p1,
                         const zrmesh::Vector3*& p2) const
    {
        const bool flipped = (flags & kFaceFlipped) != 0;
        p0 = &coords.at(vertexIds[0]);
        p1 = &coords.at(vertexIds[flipped ? 2 : 1]);
        p2 = &coords.at(vertexIds[flipped ? 1 : 2]);
    }
};

static_assert(sizeof(Face) == 32, "a face is held millions of times");

// A face's corner ids with their positions, read once for a caller that
// tests the face against many others.
struct FaceCorners {
    int32_t ids[3];
    zrmesh::Vector3 p[3];

    // Checks every corner against the list (std::out_of_range).
    static FaceCorners of(const Face& face, const Coords& coords)
    {
        return FaceCorners{{face.vertexIds[0], face.vertexIds[1], face.vertexIds[2]},
                           {coords.at(face.vertexIds[0]), coords.at(face.vertexIds[1]), coords.at(face.vertexIds[2])}};
    }
    // The position of one of its corner ids.
    const zrmesh::Vector3& at(int32_t id) const { return p[id == ids[0] ? 0 : id == ids[1] ? 1 : 2]; }
};

} // namespace zrrepair
