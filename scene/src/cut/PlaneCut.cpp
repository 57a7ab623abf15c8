/*
 * Cuts a mesh in two along a plane and closes both halves with caps. Splitting yields loose
 * segments, which are linked into outlines, nested into parts and triangulated, each stage reading
 * what the one before it produced. The input must be a different object from both halves, since
 * they are filled while it is still being read.
 */
#include "graph/PlaneCut.h"

#include <cmath>

#include "cut/CutInfo.h"
#include "cut/CutPoly.h"
#include "cut/PartPolys.h"
#include "cut/PlaneSplit.h"
#include "cut/Poly2Tri.h"
#include "cut/Seg2Poly.h"
#include "zrmesh/Parallel.h"

namespace graph {

using zrmesh::Mesh;
using zrmesh::Vector3;

void PlaneCut::setCallBack(ProcessCB cb, void* user, int start, int end)
{
    m_cb = cb;
    m_user = user;
    m_start = start;
    m_end = end;
}

void PlaneCut::callBack(float fraction) const
{
    if (!m_cb) return;
    // Maps the fraction onto the caller's range: with 10 to 60, 0.6 reports 40.
    m_cb(m_start + static_cast<int>(static_cast<float>(m_end - m_start) * fraction), m_user);
}

void PlaneCut::cutMesh(const Mesh& input, const Vector3& point, const Vector3& normal, Mesh& positive,
                       Mesh& negative) const
{
    cut_info_t info;
    PlaneSplit().splitMesh(input, point, normal, positive, negative, info);
    callBack(0.3f);

    cut_poly_data_t polys;
    Seg2Poly().genPolys(input, positive, normal, info, polys);
    clearInfo(info);
    callBack(0.6f);

    std::vector<cut_part_t> parts;
    PartPolys().genParts(polys.polys, parts);
    callBack(0.8f);

    if (!parts.empty()) Poly2Tri().genTris(polys, parts, positive, negative);
    callBack(0.95f);

    genNormels(positive);
    positive.updateBoundingBox();
    genNormels(negative);
    negative.updateBoundingBox();
    callBack(1.0f);
}

void PlaneCut::clearInfo(cut_info_t& info)
{
    std::unordered_map<int32_t, int32_t>().swap(info.faceSeg);
    std::vector<cut_seg_t>().swap(info.segs);
}

void PlaneCut::genNormels(Mesh& mesh)
{
    const size_t nf = mesh.m_indices.size() / 3;
    const size_t base = mesh.m_normals.size();
    // One normal per triangle goes behind those already present. The list is resized before the
    // threads start, so each writes only its own slots. Caps must be in place by now to get
    // normals too.
    mesh.m_normals.resize(base + nf);
    zrmesh::parallelRanges(nf, 1 << 14, [&](size_t first, size_t last) {
        for (size_t f = first; f < last; ++f) {
            const Vector3& a = mesh.m_vertices[mesh.m_indices[3 * f]];
            const Vector3& b = mesh.m_vertices[mesh.m_indices[3 * f + 1]];
            const Vector3& c = mesh.m_vertices[mesh.m_indices[3 * f + 2]];
            Vector3 n = (b - a).crossProduct(c - a);
            n.normalise();
            mesh.m_normals[base + f] = n;
        }
    });
}

} // namespace graph
