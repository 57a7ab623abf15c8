#pragma once

#include <cstdint>
#include <vector>

#include <zrmesh/Mesh.h>

#include "cut/CutInfo.h"
#include "cut/Vec3IndexMap.h"

namespace graph {

// Splits the triangles of a mesh by a plane into the two halves and records
// the segment along which the plane crosses each triangle.
class PlaneSplit {
public:
    void splitMesh(const zrmesh::Mesh& mesh, const zrmesh::Vector3& point, const zrmesh::Vector3& normal,
                   zrmesh::Mesh& positive, zrmesh::Mesh& negative, cut_info_t& info);

private:
    // One corner handed to addFace: an input vertex (its index) or a
    // crossing point (index -1).
    struct Corner {
        zrmesh::Vector3 p;
        int32_t src;
    };
    struct Half {
        std::vector<uint32_t> tris;
        Vec3IndexMap map;
        std::vector<int32_t> ofVertex; // input vertex -> index, -1 before its first use
    };

    void getProjections(const zrmesh::Mesh& mesh, const zrmesh::Vector3& point, const zrmesh::Vector3& normal);
    void intersectFaces(const zrmesh::Mesh& mesh);
    void intersectFace(const Corner& l, const Corner& s, const Corner& t, float dl, float ds, float dt,
                       int32_t face);
    void addFace(Half& half, const Corner& a, const Corner& b, const Corner& c, int32_t& ib, int32_t& ic);
    void addFace(Half& half, const Corner& a, const Corner& b, const Corner& c);
    static void getVertexs(Half& half, zrmesh::Mesh& mesh);
    void clear();

    static int32_t indexOf(Half& half, const Corner& c);

    std::vector<float> m_dists;
    Half m_pos;
    Half m_neg;
    cut_info_t* m_info = nullptr;
};

} // namespace graph
