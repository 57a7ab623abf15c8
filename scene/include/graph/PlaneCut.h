#pragma once

#include "graph/ProcessCB.h"

#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

namespace graph {

struct cut_info_t;

// Cuts a closed mesh by a plane into two halves, each closed again by a cap
// over the cut. The side the normal points to, with the plane itself, is the
// non-negative side.
//
// The caps are triangulated by the GLU tessellator. Exceptions (out of
// memory, a triangle index beyond the vertex list) pass to the caller.
class PlaneCut {
public:
    PlaneCut() = default;

    // Progress is reported within [start, end] of the caller's 0..100.
    void setCallBack(ProcessCB cb, void* user, int start, int end);
    void callBack(float fraction) const;

    // Both halves must be empty on entry; they receive vertices, triangles,
    // face normals and their box. A plane that misses the mesh leaves one
    // half empty (not isValid()).
    void cutMesh(const zrmesh::Mesh& input, const zrmesh::Vector3& point, const zrmesh::Vector3& normal,
                 zrmesh::Mesh& positive, zrmesh::Mesh& negative) const;

    static void clearInfo(cut_info_t& info);
    // Appends one unit face normal per triangle (zero for a degenerate one).
    static void genNormels(zrmesh::Mesh& mesh);

private:
    ProcessCB m_cb = nullptr;
    void* m_user = nullptr;
    int m_start = 0;
    int m_end = 100;
};

} // namespace graph
