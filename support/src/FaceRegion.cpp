// Overhang face regions: the split into connected groups, their borders and
// the trimming of supported and slender parts.
#include <algorithm>
#include <cmath>

#include "SegmentGrid.h"
#include "TMesh.h"

namespace support {

using zrmesh::Vector3;

// Floods outwards from each overhang face not yet taken. Faces are joined through shared corners,
// so two that touch at a single vertex fall into the same region.
void TMesh::splitFaceRegions(std::vector<FaceRegion>& regions) const
{
    regions.clear();
    const size_t n = overhangFaces.size();
    if (n == 0) return;
    // Per face, its position in overhangFaces (-1 for other faces); the
    // flood goes from a face to the overhang faces around its corners.
    std::vector<int32_t> position(size_t(faceCount), -1);
    for (size_t i = 0; i < n; ++i) position[overhangFaces[i]] = int32_t(i);
    std::vector<uint8_t> taken(n, 0);
    std::vector<int32_t> layer, next;
    for (size_t seed = 0; seed < n; ++seed) {
        if (taken[seed]) continue;
        FaceRegion region{int32_t(overhangFaces[seed])};
        // Faces are marked when they are queued, not when they are expanded; a face reached
        // through several corners therefore enters its region once.
        taken[seed] = 1;
        layer.assign(1, region[0]);
        while (!layer.empty()) {
            next.clear();
            for (int32_t f : layer)
                for (int k = 0; k < 3; ++k) {
                    const int32_t v = corner(f, k);
                    for (const int32_t* g = facesBegin(v); g != facesEnd(v); ++g) {
                        const int32_t j = position[*g];
                        if (j < 0 || taken[j]) continue;
                        taken[j] = 1;
                        region.push_back(*g);
                        next.push_back(*g);
                    }
                }
            layer.swap(next);
        }
        // removeSupportedFace looks faces up by binary search and relies on this order.
        std::sort(region.begin(), region.end());
        regions.push_back(std::move(region));
    }
}

// Records the three edges of each face with the smaller vertex first, so both directions of a
// shared edge sort next to each other. An edge 7 to 4 is stored as 4 to 7 and flipped.
void TMesh::findBorderEdges(const FaceRegion& region, std::vector<HEdge>& border) const
{
    border.clear();
    std::vector<HEdge> records;
    records.reserve(3 * region.size());
    for (int32_t f : region)
        for (int k = 0; k < 3; ++k) {
            const int32_t a = corner(f, k);
            const int32_t b = corner(f, (k + 1) % 3);
            records.push_back({std::min(a, b), std::max(a, b), f, a >= b});
        }
    std::sort(records.begin(), records.end(), [](const HEdge& x, const HEdge& y) {
        return x.start < y.start || (x.start == y.start && x.end < y.end);
    });
    // An edge that two faces of the region share is interior.
    for (size_t i = 0; i < records.size();) {
        size_t j = i + 1;
        while (j < records.size() && records[j].start == records[i].start && records[j].end == records[i].end) ++j;
        // Only an edge recorded once is border; one shared by two or more faces is dropped.
        if (j == i + 1) {
            HEdge e = records[i];
            // Restores the direction in which the face runs along the edge. The neighbour lookup
            // and the sign of the crease test in removeSupportedFace depend on it.
            if (e.flipped) std::swap(e.start, e.end);
            e.flipped = false;
            border.push_back(e);
        }
        i = j;
    }
}

// Drops the faces close to creases where the region's border folds inwards. The region must be
// sorted. A given borderOut returns the border only if no face was removed, and is empty
// otherwise.
void TMesh::removeSupportedFace(FaceRegion& region, std::vector<HEdge>* borderOut) const
{
    std::vector<HEdge> border;
    findBorderEdges(region, border);
    if (borderOut) *borderOut = border;
    std::vector<uint8_t> erased(region.size(), 0);
    auto erase = [&](int32_t f) {
        auto it = std::lower_bound(region.begin(), region.end(), f);
        if (it != region.end() && *it == f) erased[size_t(it - region.begin())] = 1;
    };

    std::vector<HEdge> creases;
    for (const HEdge& e : border) {
        const int k = vInnerIdx(e.start, e.face);
        if (k < 0) continue;
        const int32_t n = faceNeighbours[3 * size_t(e.face) + k];
        // An open edge has no second face to form a crease with.
        if (n < 0) continue;
        const Vector3 dir = vertices[e.end] - vertices[e.start];
        // With outward normals the product is negative at an inward fold. For an edge along +y, a
        // face normal +z and a neighbour normal -x, the cross product is -y and the result
        // negative; coplanar faces give 0 and are no crease.
        if (!(dir.dotProduct(normals[e.face].crossProduct(normals[n])) < 0.0f)) continue;
        creases.push_back(e);
        // A segment of no length is never near.
        if (dir.squaredLength() > 0.0f && p2LineMinDist2(thirdV(e.face, e.start, e.end), e.start, e.end) < supportedDist2)
            erase(e.face);
    }

    if (!creases.empty()) {
        float w = vertices[creases[0].start].z;
        std::vector<Vector3> a, b;
        for (const HEdge& e : creases) {
            // Taken before the length test, so creases of no length still lower w, though they do
            // not enter the grid.
            w = std::min(w, std::min(vertices[e.start].z, vertices[e.end].z));
            if ((vertices[e.end] - vertices[e.start]).squaredLength() == 0.0f) continue;
            a.push_back(vertices[e.start]);
            b.push_back(vertices[e.end]);
        }
        const SegmentGrid grid(a, b, supportedDist);
        auto nearCrease = [&](const Vector3& p) {
            bool near = false;
            grid.forEachCandidate(p, [&](int32_t s) {
                // The grid only proposes segments, and the exact distance decides; once one is
                // near, the remaining candidates skip the computation.
                if (!near && p2LineMinDist2(p, a[s], b[s]) <= supportedDist2) near = true;
            });
            return near;
        };
        for (size_t i = 0; i < region.size(); ++i) {
            if (erased[i]) continue;
            const int32_t f = region[i];
            const Vector3& p0 = vertices[corner(f, 0)];
            const Vector3& p1 = vertices[corner(f, 1)];
            const Vector3& p2 = vertices[corner(f, 2)];
            // A face wholly below the lowest crease point stays, however close it is.
            if (p0.z < w && p1.z < w && p2.z < w) continue;
            // Larger faces stay even if their three corners are near creases. This limit does not
            // apply to the faces erased in the border loop above.
            if (areaOfFace(f) > 2.0f) continue;
            if (nearCrease(p0) && nearCrease(p1) && nearCrease(p2)) erased[i] = 1;
        }
    }

    // Compacts in place and keeps the order, so the region remains sorted.
    size_t kept = 0;
    for (size_t i = 0; i < region.size(); ++i)
        if (!erased[i]) region[kept++] = region[i];
    // The border of a smaller region is another one.
    if (borderOut && kept != region.size()) borderOut->clear();
    region.resize(kept);
}

// Empties a region that is tiny or a thin sliver; others stay unchanged.
void TMesh::removeSlenderRegion(FaceRegion& region) const
{
    float area = 0.0f;
    std::vector<int32_t> corners;
    for (int32_t f : region) {
        area += areaOfFace(f);
        for (int k = 0; k < 3; ++k) corners.push_back(corner(f, k));
    }
    float d2 = 0.0f;
    // Finds the largest distance between two corners, kept squared so that one root at the end is
    // enough.
    for (size_t i = 0; i < corners.size(); ++i)
        for (size_t j = i + 1; j < corners.size(); ++j)
            d2 = std::max(d2, (vertices[corners[i]] - vertices[corners[j]]).squaredLength());
    // Below this area the shape does not matter.
    bool slender = area < 0.0001f;
    if (!slender && area < 0.001f && d2 > 0.0f) {
        const float d = std::sqrt(d2);
        // area / d is the mean width, so this compares length to width. Area 0.0005 with d = 0.2
        // gives width 0.0025 and ratio 80, which is slender; d = 0.1 gives ratio 20, which is not.
        slender = d / (area / d) > 50.0f;
    }
    if (slender) region.clear();
}

} // namespace support
