/*
 * Prepares one placed triangle mesh for support sampling and answers geometric questions about it.
 * The constructor transforms the vertices, flags faces with bad indices, computes unit normals and
 * derives the distance and angle limits from the parameters. sample then builds the topology,
 * finds the overhangs and collects points from vertices, edges and faces in that order. The
 * topology steps depend on each other: faces per vertex come first, are then ordered around the
 * vertex, and finally yield the neighbours across edges.
 */
#include "TMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <zrmesh/Math.h>

#include "zrmesh/Parallel.h"

namespace support {

using zrmesh::Vector3;

namespace {

// Vertices or faces per parallel task.
constexpr size_t kChunk = 16384;

// Rounds the chunk count up, so 20000 items make one task of 16384 and one of 3616. The body may
// run on several threads at once and must write only to data belonging to its own index.
template <class Body>
void forChunks(size_t count, Body body)
{
    zrmesh::parallelFor((count + kChunk - 1) / kChunk, [&](size_t c) {
        const size_t end = std::min(count, (c + 1) * kChunk);
        for (size_t i = c * kChunk; i < end; ++i) body(i);
    });
}

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

int64_t truncToInt64(double v)
{
    // NaN is the one value unequal to itself. It and the range limits are handled first because
    // casting a double that does not fit the integer is undefined.
    if (!(v == v)) return 0;
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(v);
}

int32_t truncToInt32(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

TMesh::TMesh(const std::vector<Vector3>& inVertices, const std::vector<uint32_t>& inIndices,
             const std::vector<Vector3>& inNormals, const zrmesh::Matrix4& matrix, int index,
             const SupportParam& request)
    : indices(inIndices), param(request), modelIndex(index)
{
    vertexCount = static_cast<int32_t>(inVertices.size());
    // Integer division ignores one or two leftover indices at the end.
    faceCount = static_cast<int32_t>(inIndices.size() / 3);

    vertices.resize(inVertices.size());
    forChunks(inVertices.size(), [&](size_t i) { vertices[i] = matrix * inVertices[i]; });
    float lx = FLT_MAX, ly = FLT_MAX, lz = FLT_MAX;
    for (const Vector3& v : vertices) {
        if (v.x < lx) lx = v.x;
        if (v.y < ly) ly = v.y;
        if (v.z < lz) lz = v.z;
    }
    // The margin of 10 in X and Y keeps the grid offsets of mesh points positive, so the
    // truncation in cellOf rounds them down.
    gridOrigin = Vector3(lx - 10.0f, ly - 10.0f, lz);

    for (int32_t f = 0; f < faceCount; ++f)
        for (int k = 0; k < 3; ++k)
            if (inIndices[3 * size_t(f) + k] >= inVertices.size()) {
                // Allocated at the first bad face, so an empty list means that every index is in
                // range. This has to happen before the normals, whose loop reads corners of usable
                // faces only.
                if (m_badFaces.empty()) m_badFaces.assign(size_t(faceCount), 0);
                m_badFaces[f] = 1;
            }

    // Normalised again: under a scaling matrix the mapped normals are not
    // of unit length, and every threshold on their z assumes they are.
    const zrmesh::Matrix3 normalMatrix = getNormalMatrix(matrix);
    normals.resize(size_t(faceCount));
    forChunks(size_t(faceCount), [&](size_t f) {
        if (!faceUsable(int32_t(f))) return;
        Vector3 n;
        if (f < inNormals.size()) {
            n = normalMatrix * inNormals[f];
        } else {
            // A short normal list: the normal of the placed corners.
            const Vector3& a = vertices[corner(int32_t(f), 0)];
            n = (vertices[corner(int32_t(f), 1)] - a).crossProduct(vertices[corner(int32_t(f), 2)] - a);
        }
        n.normalise();
        // A normal that cannot be normalised is stored as zero, which zOfFace then rejects like a
        // vertical face.
        normals[f] = finite(n) ? n : Vector3::zero;
    });

    // The limit is measured from the vertical axis: an overhang angle of 30 gives 60 degrees, c =
    // 0.5, a normal limit of -0.5 and a layer gap of about 0.566.
    const float angle = (90.0f - param.overhangAngle) * zrmesh::Math::deg2Rad;
    const float c = std::cos(angle);
    overhangNormalZ = -c;
    layerGap = static_cast<float>(0.2828427166893039 / static_cast<double>(c));
    spacing = param.space;
    spacing2 = param.space * param.space;
    frontRadius = param.space + 0.2f;
    frontRadius2 = frontRadius * frontRadius;
    supportedDist = param.space * 0.25f;
    supportedDist2 = supportedDist * supportedDist;
    // The next float above 0.2f, so a less-than test against it still accepts 0.2f itself.
    clusterCut = std::nextafter(0.2f, 1.0f);
    bottomZLimit = FLT_MAX;
}

// The inverse-transpose keeps normals perpendicular under uneven scale. With Z doubled, normal (0,
// 1, 1) becomes (0, 1, 0.5), still at a right angle to the edge (0, 1, -1), which becomes (0, 1,
// -2). The matrix must be invertible.
zrmesh::Matrix3 TMesh::getNormalMatrix(const zrmesh::Matrix4& matrix)
{
    zrmesh::Matrix3 block;
    matrix.inverse().extract3x3Matrix(block);
    return block.transpose();
}

void TMesh::sample(std::vector<SupportPath>& paths)
{
    buildTopology();
    findOverhang();
    // The samplers work on a list of their own, so they see only this mesh's paths; the result is
    // appended behind those of earlier meshes.
    std::vector<SupportPath> local;
    addOverhangVertices(local);
    sampleOverhangEdges(local);
    sampleOverhangFaces(local);
    paths.insert(paths.end(), std::make_move_iterator(local.begin()), std::make_move_iterator(local.end()));
}

void TMesh::buildTopology()
{
    buildVF();
    sortFaceAroundV();
    buildFF();
}

void TMesh::buildVF()
{
    // Faces per vertex lie in one flat array, with vfStart giving the slices. Counts are stored
    // one slot ahead and then summed: 2, 0 and 3 faces give starts 0, 2, 2, 5.
    vfStart.assign(size_t(vertexCount) + 1, 0);
    for (int32_t f = 0; f < faceCount; ++f) {
        if (!faceUsable(f)) continue;
        for (int k = 0; k < 3; ++k) ++vfStart[size_t(corner(f, k)) + 1];
    }
    for (size_t v = 0; v < size_t(vertexCount); ++v) vfStart[v + 1] += vfStart[v];
    vfFaces.assign(vfStart.back(), -1);
    // A copy serves as write cursors, because vfStart itself has to keep the slice starts.
    std::vector<uint32_t> fill(vfStart.begin(), vfStart.end() - 1);
    for (int32_t f = 0; f < faceCount; ++f) {
        if (!faceUsable(f)) continue;
        for (int k = 0; k < 3; ++k) vfFaces[fill[corner(f, k)]++] = f;
    }
}

void TMesh::vertexNeighbours(int32_t v, std::vector<int32_t>& out) const
{
    out.clear();
    for (const int32_t* f = facesBegin(v); f != facesEnd(v); ++f)
        for (int k = 0; k < 3; ++k)
            if (corner(*f, k) == v) {
                out.push_back(corner(*f, (k + 1) % 3));
                out.push_back(corner(*f, (k + 2) % 3));
            }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Orders the faces in each vertex's slice as a fan, so that neighbours in the list share an edge.
// Two faces join when the next corner of one is the previous corner of the other, which relies on
// consistent winding.
void TMesh::sortFaceAroundV()
{
    struct FanEntry {
        int32_t face;
        int32_t next;
        int32_t prev;
    };
    neighbourCount.assign(size_t(vertexCount), 0);
    forChunks(size_t(vertexCount), [&](size_t vi) {
        const int32_t v = static_cast<int32_t>(vi);
        if (faceCountOf(v) == 0) return;
        // Per-thread scratch lists.
        thread_local std::vector<FanEntry> entries;
        thread_local std::vector<FanEntry> pool;
        thread_local std::vector<FanEntry> chain;
        thread_local std::vector<int32_t> around;
        entries.clear();
        around.clear();
        for (const int32_t* f = facesBegin(v); f != facesEnd(v); ++f)
            for (int k = 0; k < 3; ++k)
                if (corner(*f, k) == v) {
                    entries.push_back({*f, corner(*f, (k + 1) % 3), corner(*f, (k + 2) % 3)});
                    around.push_back(entries.back().next);
                    around.push_back(entries.back().prev);
                }
        std::sort(around.begin(), around.end());
        // A closed fan has as many neighbours as faces, while an open one has one more: 6 faces
        // give 6 or 7.
        neighbourCount[vi] = static_cast<int32_t>(std::unique(around.begin(), around.end()) - around.begin());

        // The chain grows at both ends: front holds the entries put in
        // front of it, last first.
        pool.assign(entries.begin(), entries.end() - 1);
        chain.clear();
        std::vector<FanEntry>& back = chain;
        thread_local std::vector<FanEntry> front;
        front.clear();
        back.push_back(entries.back());
        auto firstEntry = [&]() -> const FanEntry& { return front.empty() ? back.front() : front.back(); };
        size_t passes = 0;
        while (!pool.empty()) {
            bool found = false;
            for (size_t i = 0; i < pool.size(); ++i) {
                const FanEntry e = pool[i];
                // With the chain holding next 2 and prev 3, an entry with next 3 goes to the back
                // and one with prev 2 to the front.
                if (e.next == back.back().prev) {
                    back.push_back(e);
                    found = true;
                } else if (firstEntry().next == e.prev) {
                    front.push_back(e);
                    found = true;
                }
                if (found) {
                    pool[i] = pool.back();
                    pool.pop_back();
                    break;
                }
            }
            ++passes;
            // The fan has closed on itself, so nothing further can belong to it.
            if (firstEntry().next == back.back().prev || passes >= entries.size()) break;
            // A pass that found nothing changes nothing: none will.
            if (!found) break;
        }
        // Entries left over mean the faces do not form one fan; the slice then keeps the face
        // order from buildVF.
        if (!pool.empty()) return;
        // Each vertex rewrites only its own slice, so the tasks do not collide.
        int32_t* out = vfFaces.data() + vfStart[vi];
        for (size_t i = front.size(); i-- > 0;) *out++ = front[i].face;
        for (const FanEntry& e : back) *out++ = e.face;
    });
}

void TMesh::buildFF()
{
    // Slot 3 * f + k holds the face across the edge from corner k to the following corner, or -1
    // at an open border.
    faceNeighbours.assign(3 * size_t(faceCount), -1);
    forChunks(size_t(faceCount), [&](size_t fi) {
        const int32_t i = static_cast<int32_t>(fi);
        if (!faceUsable(i)) return;
        for (int k = 0; k < 3; ++k) {
            const int32_t a = corner(i, k);
            const int32_t b = corner(i, (k + 1) % 3);
            for (const int32_t* e = facesBegin(a); e != facesEnd(a); ++e) {
                if (*e == i) continue;
                // Where more than two faces share the edge, the first in a's list wins, so the
                // result depends on the order set by sortFaceAroundV.
                if (std::find(facesBegin(b), facesEnd(b), *e) != facesEnd(b)) {
                    faceNeighbours[3 * fi + k] = *e;
                    break;
                }
            }
        }
    });
}

// Sums signed tetrahedra between the origin and each face. The result is the enclosed volume only
// for a closed mesh, and is positive when the faces wind counter-clockwise seen from outside.
double TMesh::volume() const
{
    double sum = 0.0;
    for (int32_t f = 0; f < faceCount; ++f) {
        if (!faceUsable(f)) continue;
        const Vector3& p0 = vertices[corner(f, 0)];
        sum += p0.dotProduct(vertices[corner(f, 1)].crossProduct(vertices[corner(f, 2)]));
    }
    return sum / 6.0;
}

int32_t TMesh::neighborFace(const HEdge& e) const
{
    // The start corner selects the edge slot, so the half-edge has to run in the winding direction
    // of its face.
    const int k = vInnerIdx(e.start, e.face);
    return k < 0 ? -1 : faceNeighbours[3 * size_t(e.face) + k];
}

int32_t TMesh::thirdV(int32_t f, int32_t a, int32_t b) const
{
    // Subtracting the two known corners from the sum leaves the third: corners 4, 7 and 9 without
    // 4 and 9 give 7. Both must be different corners of f.
    return corner(f, 0) + corner(f, 1) + corner(f, 2) - a - b;
}

float TMesh::p2LineMinDist2(const Vector3& p, const Vector3& a, const Vector3& b)
{
    const Vector3 d = b - a;
    // t and l both carry the squared length, so the ends are tested without dividing. For a = (0,
    // 0, 0), b = (4, 0, 0) and p = (1, 3, 0), t is 4 and l is 16, giving a squared distance of 9.
    // The points a and b must differ, or t / l is 0 / 0.
    const float t = (p - a).dotProduct(d);
    const float l = d.squaredLength();
    if (t > l) return (p - b).squaredLength();
    if (t < 0.0f) return (p - a).squaredLength();
    return (a + d * (t / l) - p).squaredLength();
}

float TMesh::p2LineMinDist2(int32_t i, int32_t j, int32_t k) const
{
    return p2LineMinDist2(vertices[i], vertices[j], vertices[k]);
}

Vector3 TMesh::p2LineNearest(const Vector3& p, const Vector3& a, const Vector3& b)
{
    const Vector3 d = b - a;
    const float t = (p - a).dotProduct(d);
    const float l = d.squaredLength();
    if (t > l) return b;
    if (t < 0.0f) return a;
    return a + d * (t / l);
}

// Returns FLT_MAX with k = 0 when the border has no segment of nonzero length, so the distance
// must be checked before k is used. On a tie the earlier segment stays.
float TMesh::p2BorderMinDist2(const Vector3& p, const std::vector<HEdge>& border, size_t& k) const
{
    float best = FLT_MAX;
    k = 0;
    for (size_t i = 0; i < border.size(); ++i) {
        const Vector3& a = vertices[border[i].start];
        const Vector3& b = vertices[border[i].end];
        // A segment of no length is never the nearest.
        if ((b - a).squaredLength() == 0.0f) continue;
        const float d = p2LineMinDist2(p, a, b);
        if (d < best) {
            best = d;
            k = i;
        }
    }
    return best;
}

float TMesh::areaOfFace(int32_t f) const
{
    const Vector3& p0 = vertices[corner(f, 0)];
    return 0.5f * (vertices[corner(f, 1)] - p0).crossProduct(vertices[corner(f, 2)] - p0).length();
}

float TMesh::squaredDistInXYPlane(const Vector3& a, const Vector3& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

float TMesh::distInXYPlane(const Vector3& a, const Vector3& b) { return std::sqrt(squaredDistInXYPlane(a, b)); }

float TMesh::sideOnXY(const Vector3& p, const Vector3& q, const Vector3& d)
{
    // Positive when p lies to the right of direction d through q, zero on the line: q at the
    // origin, d = (0, 1) and p = (1, 0) give 1.
    return (p.x - q.x) * d.y - (p.y - q.y) * d.x;
}

Vector3 TMesh::intersectXY(const Vector3& a, const Vector3& b, const Vector3& q, const Vector3& d)
{
    // Solves for where the line through q meets the line ab in plan; parallel lines make the
    // divisor zero. The Z of the result follows q and d, not the edge.
    const float t = ((q.y - a.y) * (b.x - a.x) - (q.x - a.x) * (b.y - a.y)) / ((b.y - a.y) * d.x - (b.x - a.x) * d.y);
    return q + d * t;
}

bool TMesh::zOfFace(Vector3& p, int32_t f) const
{
    const Vector3& n = normals[f];
    // A vertical face has no single height at a given X and Y; p.z is then left untouched.
    if (n.z == 0.0f) return false;
    const Vector3& p0 = vertices[corner(f, 0)];
    // Solves the face's plane for Z. Whether p lies within the triangle is not tested.
    p.z = p0.z - ((p.y - p0.y) * n.y + (p.x - p0.x) * n.x) / n.z;
    return true;
}

int TMesh::vInnerIdx(int32_t v, int32_t f) const
{
    for (int k = 0; k < 3; ++k)
        if (corner(f, k) == v) return k;
    return -1;
}

int64_t TMesh::cellOf(float offsetFromOrigin, float cell) { return truncToInt64(offsetFromOrigin / cell); }

GridCell TMesh::toGridPt(const Vector3& p) const
{
    return GridCell{cellOf(p.x - gridOrigin.x), cellOf(p.y - gridOrigin.y)};
}

} // namespace support
