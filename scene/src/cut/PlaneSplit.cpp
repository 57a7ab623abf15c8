/*
 * Splits each triangle by its corners' signed distances to the plane and builds two welded halves
 * plus the list of crossing segments. A first pass counts the corners every chunk of triangles
 * gives each half, and running sums of these counts tell the threads where to read and write
 * without locking. The corners are then welded into vertices, and two more passes over the same
 * chunks count and copy the triangles that did not collapse. Everything depends on the corner
 * counts matching the pieces actually produced, in number and in order.
 */
#include "cut/PlaneSplit.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "cut/Vec3IndexMap.h"
#include "zrmesh/CornerWeld.h"
#include "zrmesh/Parallel.h"

namespace graph {

using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

// From the negative end q to the non-negative end r, whichever corner is
// alone, so that neighbours sharing the edge get bit-identical points.
Vector3 crossing(const Vector3& q, const Vector3& r, float dq, float dr)
{
    // With dq below zero and dr at or above it, den cannot be zero. For dq = -1 and dr = 3 it is
    // -4, and the point lies a quarter of the way from q to r.
    float den = dq - dr;
    return Vector3(q.x + (r.x - q.x) * dq / den, q.y + (r.y - q.y) * dq / den, q.z + (r.z - q.z) * dq / den);
}

// Zero, negative zero and NaN all count as non-negative, so every vertex belongs to exactly one
// side.
bool negative(float d) { return d < 0.0f; }

// A half's corners are one vertex when they are the same input vertex or
// have equal coordinates (-0 and +0 alike; a NaN point only as the same
// input vertex).
struct CornerTraits {
    using Corner = PlaneSplit::Corner;
    // Only the coordinates are hashed, not src, because a crossing point may have to match an
    // input vertex in the same place.
    static uint64_t hash(const Corner& c) { return vec3_hash_t()(c.p); }
    static uint32_t runHash(const Corner& c) { return static_cast<uint32_t>(hash(c)); }
    // All crossing points carry -1, so the test for src >= 0 keeps two of them from matching by
    // index alone; they match by coordinates.
    static bool runSame(const Corner& a, const Corner& b) { return (a.src >= 0 && a.src == b.src) || a.p == b.p; }
    static uint32_t keyHash(const Corner& c) { return static_cast<uint32_t>(hash(c) >> 32); }
    static bool keySame(const Corner& a, const Corner& b) { return runSame(a, b); }
};
using Weld = zrmesh::CornerWeld<CornerTraits>;

// Faces are taken in chunks of this many: each chunk knows where its corners
// start in either half.
constexpr size_t kChunkFaces = 4096;

} // namespace

void PlaneSplit::cornerCounts(const Mesh& mesh, size_t face, int& pos, int& neg) const
{
    const uint32_t* t = mesh.m_indices.data() + 3 * face;
    const int negCount = int(negative(m_dists[t[0]])) + int(negative(m_dists[t[1]])) + int(negative(m_dists[t[2]]));
    // A crossed triangle gives its lone corner's side one piece, the other
    // side two.
    static const int kPos[4] = {3, 6, 3, 0};
    // Both tables are indexed by the number of negative corners and must agree with what pieces()
    // emits. Distances -1, 2 and 3 give one negative corner, hence 6 corners for the non-negative
    // half and 3 for the other.
    static const int kNeg[4] = {0, 3, 6, 3};
    pos = kPos[negCount];
    neg = kNeg[negCount];
}

void PlaneSplit::pieces(const Mesh& mesh, size_t face, Pieces& out) const
{
    const uint32_t* idx = mesh.m_indices.data() + 3 * face;
    Corner c[3];
    float d[3];
    bool neg[3];
    int negCount = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t v = idx[k];
        c[k] = {mesh.m_vertices[v], static_cast<int32_t>(v)};
        d[k] = m_dists[v];
        neg[k] = negative(d[k]);
        negCount += neg[k];
    }
    out.posCount = out.negCount = 0;
    auto put = [](Corner* to, int& count, const Corner& a, const Corner& b, const Corner& e) {
        to[count++] = a;
        to[count++] = b;
        to[count++] = e;
    };
    if (negCount == 0) {
        put(out.pos, out.posCount, c[0], c[1], c[2]);
        return;
    }
    if (negCount == 3) {
        put(out.neg, out.negCount, c[0], c[1], c[2]);
        return;
    }
    // The lone corner is the one whose side occurs once; the first piece of
    // each half holds the segment's points as its second and third corners.
    bool loneNeg = negCount == 1;
    int l = 0;
    while (neg[l] != loneNeg) ++l;
    // Corners n and p follow l in the triangle's own order, which lets both branches keep the
    // input winding. If only corner 1 is negative, then l = 1, n = 2 and p = 0.
    int n = (l + 1) % 3, p = (l + 2) % 3;
    // In both branches x1 lies on the edge where the winding leaves the non-negative side and x2
    // on the edge where it returns. Neighbours run along a shared edge in opposite directions, so
    // one triangle's x2 is the next one's x1, which is what lets the segments be chained later.
    if (loneNeg) {
        const Corner &s = c[p], &t = c[n];
        Corner x1{crossing(c[l].p, s.p, d[l], d[p]), -1};
        Corner x2{crossing(c[l].p, t.p, d[l], d[n]), -1};
        put(out.neg, out.negCount, c[l], x2, x1);
        put(out.pos, out.posCount, s, x1, x2);
        put(out.pos, out.posCount, x2, t, s);
    } else {
        const Corner &s = c[n], &t = c[p];
        Corner x1{crossing(s.p, c[l].p, d[n], d[l]), -1};
        Corner x2{crossing(t.p, c[l].p, d[p], d[l]), -1};
        put(out.pos, out.posCount, c[l], x1, x2);
        put(out.neg, out.negCount, t, x2, x1);
        put(out.neg, out.negCount, x1, s, t);
    }
}

void PlaneSplit::splitMesh(const Mesh& mesh, const Vector3& point, const Vector3& normal, Mesh& positive,
                           Mesh& negative, cut_info_t& info)
{
    const size_t nv = mesh.m_vertices.size();
    const size_t nf = mesh.m_indices.size() / 3;
    m_dists.resize(nv);
    zrmesh::parallelRanges(nv, 1 << 14, [&](size_t first, size_t last) {
        for (size_t v = first; v < last; ++v) {
            const Vector3& p = mesh.m_vertices[v];
            // The normal need not have unit length: its length scales all distances alike, and
            // only their signs and ratios are used.
            m_dists[v] = (p.x - point.x) * normal.x + (p.y - point.y) * normal.y + (p.z - point.z) * normal.z;
        }
    });

    // Where each chunk's corners start in either half.
    const size_t chunks = (nf + kChunkFaces - 1) / kChunkFaces;
    // The clamp ends the last chunk at the final triangle. 10000 triangles make 3 chunks, starting
    // at 0, 4096 and 8192, and chunkFirst(3) is 10000.
    auto chunkFirst = [&](size_t chunk) { return std::min(nf, chunk * kChunkFaces); };
    std::vector<size_t> posBase(chunks + 1, 0), negBase(chunks + 1, 0), crossedIn(chunks, 0);
    zrmesh::parallelRanges(chunks, 1, [&](size_t firstChunk, size_t lastChunk) {
        for (size_t chunk = firstChunk; chunk < lastChunk; ++chunk) {
            size_t pos = 0, neg = 0, crossed = 0;
            for (size_t f = chunkFirst(chunk); f < chunkFirst(chunk + 1); ++f) {
                const uint32_t* t = mesh.m_indices.data() + 3 * f;
                // This has to precede cornerCounts, which uses the indices to read m_dists. Later
                // passes rely on it and do not check again.
                if (t[0] >= nv || t[1] >= nv || t[2] >= nv)
                    throw std::runtime_error("triangle index beyond the vertex list");
                int p, n;
                cornerCounts(mesh, f, p, n);
                pos += size_t(p);
                neg += size_t(n);
                crossed += p > 0 && n > 0;
            }
            // Counts are stored one place further on, so that the running sum below turns them
            // into starts: counts of 12 and 9 become 0, 12, 21, with the total last.
            posBase[chunk + 1] = pos;
            negBase[chunk + 1] = neg;
            crossedIn[chunk] = crossed;
        }
    });
    size_t crossed = 0;
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        posBase[chunk + 1] += posBase[chunk];
        negBase[chunk + 1] += negBase[chunk];
        crossed += crossedIn[chunk];
    }
    const size_t posCorners = posBase[chunks], negCorners = negBase[chunks];
    // Corners are numbered with 32-bit indices, so neither half may reach that limit.
    if (posCorners >= UINT32_MAX || negCorners >= UINT32_MAX) throw std::runtime_error("mesh too large to cut");

    // The triangle lists are taken while the halves weld (fresh memory is
    // slow to take), with room for the caps: an outline has a point per
    // crossed triangle and its cap about a triangle per point.
    const size_t capRoom = 3 * (2 * crossed + 16);
    zrmesh::BackgroundJob takeLists([&] {
        // Reserving before resizing leaves spare capacity behind the triangles, so that caps can
        // usually be appended without moving the list. Until takeLists.wait() returns, nothing
        // else may touch either triangle list; the welding below writes vertices only.
        positive.m_indices.reserve(posCorners + capRoom);
        positive.m_indices.resize(posCorners);
        negative.m_indices.reserve(negCorners + capRoom);
        negative.m_indices.resize(negCorners);
    });

    // Each half's corners in order, welded into its vertices.
    std::unique_ptr<uint32_t[]> posIndex(new uint32_t[posCorners]), negIndex(new uint32_t[negCorners]);
    auto weldHalf = [&](bool pos, uint32_t* index, size_t corners, Mesh& to) {
        const std::vector<size_t>& base = pos ? posBase : negBase;
        Weld weld(corners, index, zrmesh::threadCount());
        weld.addRuns(0, weld.runs(), [&](size_t first, size_t n, Corner* into, unsigned) {
            // Finds the last chunk starting at or before the wanted corner. Chunks that give this
            // half nothing share their start with the next one and are passed over: with starts 0,
            // 12, 12, 30, corner 12 belongs to chunk 2.
            const size_t chunk = size_t(std::upper_bound(base.begin(), base.end(), first) - base.begin()) - 1;
            size_t at = base[chunk];
            Pieces pc;
            for (size_t f = chunkFirst(chunk), filled = 0; filled < n; ++f) {
                int p, q;
                cornerCounts(mesh, f, p, q);
                const size_t count = size_t(pos ? p : q);
                // Triangles that end before the run are skipped by count alone, without computing
                // their crossing points.
                if (at + count <= first) {
                    at += count;
                    continue;
                }
                pieces(mesh, f, pc);
                const Corner* from = pos ? pc.pos : pc.neg;
                // A run may begin or end inside a triangle. If it starts at corner 14 and this
                // triangle at 12, copying begins with k = 2.
                for (size_t k = first > at ? first - at : 0; k < count && filled < n; ++k) into[filled++] = from[k];
                at += count;
            }
            return true;
        });
        std::vector<Corner> vertices;
        weld.finish(vertices);
        to.m_vertices.resize(vertices.size());
        zrmesh::parallelRanges(vertices.size(), 1 << 16, [&](size_t first, size_t last) {
            for (size_t v = first; v < last; ++v) to.m_vertices[v] = vertices[v].p;
        });
    };
    weldHalf(true, posIndex.get(), posCorners, positive);
    weldHalf(false, negIndex.get(), negCorners, negative);

    // Triangles in order, degenerate ones dropped (their points stay in the
    // vertex list), and the segment of every crossed triangle.
    std::vector<size_t> posTris(chunks + 1, 0), negTris(chunks + 1, 0), segCount(chunks + 1, 0);
    // A piece collapses when welding gives two of its corners the same vertex, as can happen where
    // a corner lies on the plane.
    auto kept = [](const uint32_t* i) { return i[0] != i[1] && i[1] != i[2] && i[0] != i[2]; };
    auto walk = [&](size_t chunk, auto&& body) {
        size_t pos = posBase[chunk], neg = negBase[chunk];
        for (size_t f = chunkFirst(chunk); f < chunkFirst(chunk + 1); ++f) {
            int p, n;
            cornerCounts(mesh, f, p, n);
            body(f, posIndex.get() + pos, p, negIndex.get() + neg, n);
            pos += size_t(p);
            neg += size_t(n);
        }
    };
    zrmesh::parallelRanges(chunks, 1, [&](size_t firstChunk, size_t lastChunk) {
        for (size_t chunk = firstChunk; chunk < lastChunk; ++chunk) {
            size_t pt = 0, nt = 0, segs = 0;
            walk(chunk, [&](size_t, const uint32_t* pi, int p, const uint32_t* ni, int n) {
                for (int k = 0; k < p; k += 3) pt += kept(pi + k);
                for (int k = 0; k < n; k += 3) nt += kept(ni + k);
                segs += p > 0 && n > 0;
            });
            posTris[chunk + 1] = pt;
            negTris[chunk + 1] = nt;
            segCount[chunk + 1] = segs;
        }
    });
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        posTris[chunk + 1] += posTris[chunk];
        negTris[chunk + 1] += negTris[chunk];
        segCount[chunk + 1] += segCount[chunk];
    }
    // The lists must have their full size before the threads below take pointers into them.
    takeLists.wait();
    info.segs.resize(segCount[chunks]);
    zrmesh::parallelRanges(chunks, 1, [&](size_t firstChunk, size_t lastChunk) {
        for (size_t chunk = firstChunk; chunk < lastChunk; ++chunk) {
            uint32_t* pt = positive.m_indices.data() + 3 * posTris[chunk];
            uint32_t* nt = negative.m_indices.data() + 3 * negTris[chunk];
            cut_seg_t* seg = info.segs.data() + segCount[chunk];
            walk(chunk, [&](size_t f, const uint32_t* pi, int p, const uint32_t* ni, int n) {
                for (int k = 0; k < p; k += 3)
                    if (kept(pi + k)) pt = std::copy(pi + k, pi + k + 3, pt);
                for (int k = 0; k < n; k += 3)
                    if (kept(ni + k)) nt = std::copy(ni + k, ni + k + 3, nt);
                // The segment is recorded even if its pieces collapsed. The first negative piece
                // holds the two crossing points in reverse order, so ni[2] pairs with pi[1] and
                // ni[1] with pi[2].
                if (p > 0 && n > 0) {
                    *seg++ = {static_cast<int32_t>(f), static_cast<int32_t>(pi[1]), static_cast<int32_t>(pi[2]),
                              static_cast<int32_t>(ni[2]), static_cast<int32_t>(ni[1])};
                }
            });
        }
    });
    // Cuts off the tail left by dropped triangles; the capacity stays available for the caps.
    positive.m_indices.resize(3 * posTris[chunks]);
    negative.m_indices.resize(3 * negTris[chunks]);
    info.faceSeg.reserve(info.segs.size());
    for (size_t s = 0; s < info.segs.size(); ++s) info.faceSeg.emplace(info.segs[s].face, static_cast<int32_t>(s));
    std::vector<float>().swap(m_dists);
}

} // namespace graph
