#include "cut/PlaneSplit.h"

#include <stdexcept>
#include <utility>

namespace graph {

using zrmesh::Mesh;
using zrmesh::Vector3;

namespace {

// From the negative end q to the non-negative end r, whichever corner is
// alone, so that neighbours sharing the edge get bit-identical points.
Vector3 crossing(const Vector3& q, const Vector3& r, float dq, float dr)
{
    float den = dq - dr;
    return Vector3(q.x + (r.x - q.x) * dq / den, q.y + (r.y - q.y) * dq / den, q.z + (r.z - q.z) * dq / den);
}

bool negative(float d) { return d < 0.0f; }

} // namespace

void PlaneSplit::splitMesh(const Mesh& mesh, const Vector3& point, const Vector3& normal, Mesh& positive,
                           Mesh& negative, cut_info_t& info)
{
    m_info = &info;
    getProjections(mesh, point, normal);
    intersectFaces(mesh);
    positive.m_indices = std::move(m_pos.tris);
    negative.m_indices = std::move(m_neg.tris);
    getVertexs(m_pos, positive);
    getVertexs(m_neg, negative);
    clear();
}

void PlaneSplit::getProjections(const Mesh& mesh, const Vector3& point, const Vector3& normal)
{
    m_dists.clear();
    m_dists.reserve(mesh.m_vertices.size());
    size_t negCount = 0;
    for (const Vector3& v : mesh.m_vertices) {
        float d = (v.x - point.x) * normal.x + (v.y - point.y) * normal.y + (v.z - point.z) * normal.z;
        m_dists.push_back(d);
        negCount += negative(d);
    }
    m_pos.ofVertex.assign(mesh.m_vertices.size(), -1);
    m_neg.ofVertex.assign(mesh.m_vertices.size(), -1);
    m_pos.map.reserve(mesh.m_vertices.size() - negCount);
    m_neg.map.reserve(negCount);
}

void PlaneSplit::intersectFaces(const Mesh& mesh)
{
    const size_t nv = mesh.m_vertices.size();
    const size_t nf = mesh.m_indices.size() / 3;
    const uint32_t* idx = mesh.m_indices.data();
    for (size_t f = 0; f < nf; ++f) {
        Corner c[3];
        float d[3];
        bool neg[3];
        int negCount = 0;
        for (int k = 0; k < 3; ++k) {
            uint32_t v = idx[3 * f + k];
            if (v >= nv) throw std::runtime_error("triangle index beyond the vertex list");
            c[k] = {mesh.m_vertices[v], static_cast<int32_t>(v)};
            d[k] = m_dists[v];
            neg[k] = negative(d[k]);
            negCount += neg[k];
        }
        if (negCount == 0) {
            addFace(m_pos, c[0], c[1], c[2]);
            continue;
        }
        if (negCount == 3) {
            addFace(m_neg, c[0], c[1], c[2]);
            continue;
        }
        // The lone corner is the one whose side occurs once.
        bool loneNeg = negCount == 1;
        int l = 0;
        while (neg[l] != loneNeg) ++l;
        int n = (l + 1) % 3, p = (l + 2) % 3;
        if (loneNeg)
            intersectFace(c[l], c[p], c[n], d[l], d[p], d[n], static_cast<int32_t>(f));
        else
            intersectFace(c[l], c[n], c[p], d[l], d[n], d[p], static_cast<int32_t>(f));
    }
}

void PlaneSplit::intersectFace(const Corner& l, const Corner& s, const Corner& t, float dl, float ds, float dt,
                               int32_t face)
{
    cut_seg_t seg{face, -1, -1, -1, -1};
    if (negative(dl)) {
        Corner x1{crossing(l.p, s.p, dl, ds), -1};
        Corner x2{crossing(l.p, t.p, dl, dt), -1};
        addFace(m_neg, l, x2, x1, seg.neg1, seg.neg0);
        addFace(m_pos, s, x1, x2, seg.pos0, seg.pos1);
        addFace(m_pos, x2, t, s);
    } else {
        Corner x1{crossing(s.p, l.p, ds, dl), -1};
        Corner x2{crossing(t.p, l.p, dt, dl), -1};
        addFace(m_pos, l, x1, x2, seg.pos0, seg.pos1);
        addFace(m_neg, t, x2, x1, seg.neg1, seg.neg0);
        addFace(m_neg, x1, s, t);
    }
    m_info->faceSeg.emplace(face, static_cast<int32_t>(m_info->segs.size()));
    m_info->segs.push_back(seg);
}

int32_t PlaneSplit::indexOf(Half& half, const Corner& c)
{
    if (c.src >= 0 && half.ofVertex[c.src] >= 0) return half.ofVertex[c.src];
    int32_t i = half.map.insert(c.p, static_cast<int32_t>(half.map.size()));
    if (c.src >= 0) half.ofVertex[c.src] = i;
    return i;
}

void PlaneSplit::addFace(Half& half, const Corner& a, const Corner& b, const Corner& c, int32_t& ib, int32_t& ic)
{
    int32_t ia = indexOf(half, a);
    ib = indexOf(half, b);
    ic = indexOf(half, c);
    // A degenerate triangle is dropped; its points stay in the vertex list.
    if (ia != ib && ib != ic && ia != ic) {
        half.tris.push_back(static_cast<uint32_t>(ia));
        half.tris.push_back(static_cast<uint32_t>(ib));
        half.tris.push_back(static_cast<uint32_t>(ic));
    }
}

void PlaneSplit::addFace(Half& half, const Corner& a, const Corner& b, const Corner& c)
{
    int32_t ib, ic;
    addFace(half, a, b, c, ib, ic);
}

void PlaneSplit::getVertexs(Half& half, Mesh& mesh)
{
    const auto& entries = half.map.entries();
    mesh.m_vertices.resize(entries.size());
    for (const auto& e : entries) mesh.m_vertices[e.value] = e.key;
}

void PlaneSplit::clear()
{
    std::vector<float>().swap(m_dists);
    for (Half* h : {&m_pos, &m_neg}) {
        std::vector<uint32_t>().swap(h->tris);
        h->map.clear();
        std::vector<int32_t>().swap(h->ofVertex);
    }
    m_info = nullptr;
}

} // namespace graph
