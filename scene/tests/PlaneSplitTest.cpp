/*
 * Checks the parallel plane split against a plain sequential one that serves as the definition of
 * the right answer. ReferenceSplit walks the faces in order and numbers vertices as it meets them,
 * so the order of its calls decides the expected indices. expectSameSplit runs it once and then
 * compares PlaneSplit under several thread limits, down to the bits of the points and the segment
 * records. The inputs are random soups full of coinciding points and a regular arch.
 */
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "CutMeshes.h"
#include "cut/PlaneSplit.h"
#include "cut/Vec3IndexMap.h"
#include "zrmesh/Parallel.h"

using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

// The split one triangle and one corner at a time: every corner asks a
// coordinate map for its index in its half, an input vertex keeping the
// index it got first. The parallel split must give exactly this.
struct ReferenceSplit {
    // src is the input vertex the corner came from, or -1 for a crossing point.
    struct Corner {
        Vector3 p;
        int32_t src;
    };
    // Equal points share one index through map. ofVertex remembers the index an input vertex got
    // in this half and holds -1 until the vertex is first used.
    struct Half {
        std::vector<uint32_t> tris;
        graph::Vec3IndexMap map;
        std::vector<int32_t> ofVertex;
    };
    Half pos, neg;
    std::vector<float> dists;
    graph::cut_info_t* info = nullptr;

    // Callers pass the negative corner as q and the other one as r, whichever of them is alone. So
    // for numeric distances den is below zero, and two triangles sharing an edge compute identical
    // bits. With dq = -1 and dr = 3 the point lies -1 / -4 = 0.25 of the way from q to r.
    static Vector3 crossing(const Vector3& q, const Vector3& r, float dq, float dr)
    {
        float den = dq - dr;
        return Vector3(q.x + (r.x - q.x) * dq / den, q.y + (r.y - q.y) * dq / den, q.z + (r.z - q.z) * dq / den);
    }
    static int32_t indexOf(Half& h, const Corner& c)
    {
        if (c.src >= 0 && h.ofVertex[c.src] >= 0) return h.ofVertex[c.src];
        // The map's size is offered as the next free index; the index that comes back is the one
        // used, so a point already present keeps its number.
        int32_t i = h.map.insert(c.p, static_cast<int32_t>(h.map.size()));
        if (c.src >= 0) h.ofVertex[c.src] = i;
        return i;
    }
    // Corners get their indices even when the triangle is then dropped for having two equal ones.
    // So ib and ic are set for the segment in that case too, and a half may hold vertices that no
    // triangle uses.
    static void add(Half& h, const Corner& a, const Corner& b, const Corner& c, int32_t* ib = nullptr,
                    int32_t* ic = nullptr)
    {
        int32_t i0 = indexOf(h, a), i1 = indexOf(h, b), i2 = indexOf(h, c);
        if (ib) *ib = i1;
        if (ic) *ic = i2;
        if (i0 != i1 && i1 != i2 && i0 != i2) h.tris.insert(h.tris.end(), {uint32_t(i0), uint32_t(i1), uint32_t(i2)});
    }
    void run(const Mesh& m, const Vector3& point, const Vector3& normal, Mesh& p, Mesh& n, graph::cut_info_t& out)
    {
        info = &out;
        // Distances are appended and the maps are not cleared, so run needs a fresh object.
        for (const Vector3& v : m.m_vertices)
            dists.push_back((v.x - point.x) * normal.x + (v.y - point.y) * normal.y + (v.z - point.z) * normal.z);
        pos.ofVertex.assign(m.m_vertices.size(), -1);
        neg.ofVertex.assign(m.m_vertices.size(), -1);
        for (size_t f = 0; f < m.m_indices.size() / 3; ++f) {
            Corner c[3];
            float d[3];
            bool below[3];
            int count = 0;
            for (int k = 0; k < 3; ++k) {
                uint32_t v = m.m_indices[3 * f + k];
                c[k] = {m.m_vertices[v], int32_t(v)};
                d[k] = dists[v];
                // Zero, -0 and NaN all fail this test and count as non-negative.
                below[k] = d[k] < 0.0f;
                count += below[k];
            }
            if (count == 0 || count == 3) {
                add(count == 0 ? pos : neg, c[0], c[1], c[2]);
                continue;
            }
            // With one corner below, that one is alone; with two below, it is the remaining
            // corner. The search for l ends because count is 1 or 2 here.
            bool loneNeg = count == 1;
            int l = 0;
            while (below[l] != loneNeg) ++l;
            int nx = (l + 1) % 3, pv = (l + 2) % 3;
            graph::cut_seg_t seg{int32_t(f), -1, -1, -1, -1};
            if (loneNeg) {
                const Corner &s = c[pv], &t = c[nx];
                Corner x1{crossing(c[l].p, s.p, d[l], d[pv]), -1}, x2{crossing(c[l].p, t.p, d[l], d[nx]), -1};
                // The order of the add calls fixes the numbering of new points and must stay as it
                // is. x1 fills pos0 and neg0, x2 fills pos1 and neg1, in both branches. The
                // four-sided rest is split along the line from x2 to s.
                add(neg, c[l], x2, x1, &seg.neg1, &seg.neg0);
                add(pos, s, x1, x2, &seg.pos0, &seg.pos1);
                add(pos, x2, t, s);
            } else {
                const Corner &s = c[nx], &t = c[pv];
                Corner x1{crossing(s.p, c[l].p, d[nx], d[l]), -1}, x2{crossing(t.p, c[l].p, d[pv], d[l]), -1};
                add(pos, c[l], x1, x2, &seg.pos0, &seg.pos1);
                add(neg, t, x2, x1, &seg.neg1, &seg.neg0);
                add(neg, x1, s, t);
            }
            // Entered before the push, while the size still equals the index the segment is about
            // to get.
            info->faceSeg.emplace(int32_t(f), int32_t(info->segs.size()));
            info->segs.push_back(seg);
        }
        // Entries are placed by their stored index, so the order in which the map lists them does
        // not matter.
        for (auto [half, mesh] : {std::pair<Half*, Mesh*>{&pos, &p}, {&neg, &n}}) {
            mesh->m_indices = half->tris;
            mesh->m_vertices.resize(half->map.size());
            for (const auto& e : half->map.entries()) mesh->m_vertices[e.value] = e.key;
        }
    }
};

// Bit for bit: -0 and +0 differ, a NaN equals itself.
bool samePoints(const std::vector<Vector3>& a, const std::vector<Vector3>& b)
{
    // Empty vectors are settled first because their data pointers may be null, which memcmp does
    // not allow.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector3)) == 0);
}

void expectSameSplit(const Mesh& m, const Vector3& point, const Vector3& normal)
{
    Mesh refPos, refNeg;
    graph::cut_info_t refInfo;
    ReferenceSplit().run(m, point, normal, refPos, refNeg, refInfo);
    for (unsigned threads : {1u, 3u, 0u}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        zrmesh::setThreadLimit(threads);
        Mesh pos, neg;
        graph::cut_info_t info;
        graph::PlaneSplit().splitMesh(m, point, normal, pos, neg, info);
        EXPECT_TRUE(samePoints(pos.m_vertices, refPos.m_vertices));
        EXPECT_TRUE(samePoints(neg.m_vertices, refNeg.m_vertices));
        EXPECT_EQ(pos.m_indices, refPos.m_indices);
        EXPECT_EQ(neg.m_indices, refNeg.m_indices);
        ASSERT_EQ(info.segs.size(), refInfo.segs.size());
        for (size_t s = 0; s < info.segs.size(); ++s) {
            const graph::cut_seg_t &a = info.segs[s], &b = refInfo.segs[s];
            ASSERT_TRUE(a.face == b.face && a.pos0 == b.pos0 && a.pos1 == b.pos1 && a.neg0 == b.neg0 &&
                        a.neg1 == b.neg1)
                << "segment " << s;
        }
        EXPECT_EQ(info.faceSeg, refInfo.faceSeg);
    }
    zrmesh::setThreadLimit(0);
}

} // namespace

// Soups large enough for every stage to split its work: few distinct
// coordinates, so input vertices share points, corners lie on the plane,
// triangles fold to lines and crossings meet input vertices; -0 beside +0,
// and a NaN point in some rounds.
TEST(PlaneSplit, MatchesTheCornerByCornerSplitAtAnyThreadCount)
{
    std::mt19937 rng(5);
    // Seven values give at most 343 different points, fewer than the 500 or more vertices, so
    // duplicates are certain.
    const float values[] = {-1.0f, -0.0f, 0.0f, 0.5f, 1.0f, 2.0f, 0.25f};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Mesh m;
        const size_t vertexCount = 500 + rng() % 4000;
        for (size_t v = 0; v < vertexCount; ++v)
            m.m_vertices.emplace_back(values[rng() % 7], values[rng() % 7], values[rng() % 7]);
        // A NaN in z makes the distance NaN under both planes used below.
        if (round % 2 == 1) m.m_vertices[rng() % vertexCount].z = std::nanf("");
        const size_t faceCount = 30000 + rng() % 30000;
        for (size_t i = 0; i < 3 * faceCount; ++i) m.m_indices.push_back(uint32_t(rng() % vertexCount));
        // 0.5 is one of the values, so many corners can lie exactly on this plane. The slanted
        // plane that follows mixes the three coordinates, and its normal has length 1.
        expectSameSplit(m, Vector3(0, 0, 0.5f), Vector3(0, 0, 1));
        expectSameSplit(m, Vector3(0.1f, 0, 0), Vector3(0.6f, 0.48f, 0.64f));
    }
}

TEST(PlaneSplit, ArchMatchesTheCornerByCornerSplitAtAnyThreadCount)
{
    // Unlike the soups, neighbouring triangles of the arch share their edges in a regular way. It
    // is cut once at a slant and once horizontally.
    const auto arch = cutmesh::arch(400, 60);
    expectSameSplit(*arch, Vector3(0, 10, 6), Vector3(0.1f, 1, 0.2f).normalisedCopy());
    expectSameSplit(*arch, Vector3(0, 0, 5), Vector3(0, 0, 1));
}
