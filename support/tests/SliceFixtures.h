/*
 * Small builders for slicing tests: placed meshes, a mesh with a hole in it, a request, an area in
 * square millimetres and a progress recorder.
 */
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

#include "TestMeshes.h"
#include "support/Polygon.h"
#include "support/SupportParam.h"
#include "support/TriMesh.h"

namespace fixtures {

inline support::TriMesh triMesh(std::shared_ptr<zrmesh::Mesh> mesh,
                                const zrmesh::Matrix4& m = zrmesh::Matrix4::identity, int id = 0)
{
    return support::TriMesh(std::make_pair(std::move(mesh), m), id);
}

inline zrmesh::Matrix4 translation(float x, float y, float z)
{
    // Only the fourth column is written, so the default constructor has to supply the identity for
    // the rest.
    zrmesh::Matrix4 m;
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

// The mesh without one of its triangles.
inline std::shared_ptr<zrmesh::Mesh> withoutFace(const zrmesh::Mesh& mesh, size_t face)
{
    std::vector<uint32_t> indices = mesh.m_indices;
    // Face 2, for example, owns indices 6 to 8. The vertices stay, even if no triangle uses them
    // any more.
    indices.erase(indices.begin() + 3 * face, indices.begin() + 3 * face + 3);
    return makeMesh(mesh.m_vertices, indices);
}

// One millimetre is 10000 units, so a square millimetre is 1e8 square units.
inline double areaMM2(const support::Paths& paths) { return support::Polygon::area(paths) / 1e8; }

// A pillar request with the given layer height.
inline support::SupportParam request(float layerHeight = 0.1f)
{
    support::SupportParam p;
    p.type = support::SUPPORT_TYPE_PILLAR;
    p.layerHeight = layerHeight;
    return p;
}

// Progress callback collecting the percentages in a std::vector<int>.
inline void recordProgress(int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); }

} // namespace fixtures
