#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zrmesh/Matrix4.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/Vector3.h"
#include "zrmesh/Parallel.h"

namespace zrmesh {

// The writers' shared view of placed meshes.

// Output replaced by the input points through the matrix, with the
// perspective divide.
inline void placeVertices(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& mat)
{
    out.resize(in.size());
    unsigned workers = in.size() < 100000 ? 1 : threadCount();
    parallelChunks(in.size(), workers, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            out[i] = mat * in[i];
        }
    });
}

// The whole triangles of a placed mesh in the corner order a mesh file
// gets them: a mirroring matrix (a negative determinant; NaN is not
// negative) turns faces inside out, so their second and third corners swap
// back.
class WrittenFaces {
public:
    WrittenFaces(const Mesh& mesh, const Matrix4& mat)
        : m_idx(mesh.m_indices.data()), m_count(mesh.faceCount()), m_mirrored(mat.determinant() < 0.0f)
    {
    }

    size_t size() const { return m_count; }
    void corners(size_t face, uint32_t& a, uint32_t& b, uint32_t& c) const
    {
        a = m_idx[3 * face];
        b = m_idx[3 * face + (m_mirrored ? 2 : 1)];
        c = m_idx[3 * face + (m_mirrored ? 1 : 2)];
    }

private:
    const uint32_t* m_idx;
    size_t m_count;
    bool m_mirrored;
};

// True when every whole triangle of the list names vertices of its own
// mesh; otherwise prints the first mesh that does not.
inline bool facesNameTheirVertices(const PlacedMeshList& meshes)
{
    for (const PlacedMesh& pair : meshes) {
        if (!pair.first) {
            continue;
        }
        const Mesh& mesh = *pair.first;
        const uint32_t* first = mesh.m_indices.data();
        const uint32_t* last = first + 3 * mesh.faceCount();
        const uint32_t* bad = std::find_if(first, last, [&](uint32_t i) { return i >= mesh.m_vertices.size(); });
        if (bad != last) {
            std::printf("Mesh (%s) names vertex %u of %zu\n", mesh.m_name.c_str(), *bad, mesh.m_vertices.size());
            return false;
        }
    }
    return true;
}

} // namespace zrmesh
