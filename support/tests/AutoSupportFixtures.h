#pragma once

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Simple3DObject.h>
#include <zrmesh/Vector3.h>

#include "SliceFixtures.h"
#include "TestMeshes.h"
#include "support/ModelInfo.h"
#include "support/SupportParam.h"

namespace fixtures {

// Faces turned outward when the mesh came out inside-out.
inline std::shared_ptr<zrmesh::Mesh> outward(std::shared_ptr<zrmesh::Mesh> mesh)
{
    if (mesh->calcVolume() < 0.0f) {
        for (size_t f = 0; f < mesh->m_indices.size(); f += 3) std::swap(mesh->m_indices[f + 1], mesh->m_indices[f + 2]);
        mesh->generateNormal();
    }
    return mesh;
}

// Square pyramid standing on its apex: apex (5, 5, 5), base 10 x 10 at z 15.
inline std::shared_ptr<zrmesh::Mesh> invertedPyramid()
{
    return outward(makeMesh({{5, 5, 5}, {0, 0, 15}, {10, 0, 15}, {10, 10, 15}, {0, 10, 15}},
                            {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4}));
}

// A prism lying along x with its ridge down at (y 5, z 5) and its top face
// 4 mm wide at z 10: the side faces are steeper than 45 degrees.
inline std::shared_ptr<zrmesh::Mesh> ridgePrism(float x0 = 0.0f, float x1 = 10.0f)
{
    return outward(makeMesh({{x0, 5, 5}, {x1, 5, 5}, {x0, 3, 10}, {x1, 3, 10}, {x0, 7, 10}, {x1, 7, 10}},
                            {0, 1, 3, 0, 3, 2, 0, 4, 5, 0, 5, 1, 2, 3, 5, 2, 5, 4, 0, 2, 4, 1, 5, 3}));
}

// The mesh with every vertex mapped by m.
inline std::shared_ptr<zrmesh::Mesh> placed(const zrmesh::Mesh& mesh, const zrmesh::Matrix4& m)
{
    std::vector<zrmesh::Vector3> v;
    for (const zrmesh::Vector3& p : mesh.m_vertices) v.push_back(m * p);
    return outward(makeMesh(std::move(v), mesh.m_indices));
}

inline zrmesh::Matrix4 rotationX(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return zrmesh::Matrix4(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}

inline zrmesh::Matrix4 rotationZ(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return zrmesh::Matrix4(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// A dental-like arch of twelve separate pieces along a horseshoe, raised
// above the platform: tilted cylinders (flat overhanging bottoms and
// sides), cones pointing down (tip vertices) and ridge-down prisms, in
// turn.
inline std::shared_ptr<zrmesh::Mesh> dentalArch()
{
    auto arch = std::make_shared<zrmesh::Mesh>();
    for (int i = 0; i < 12; ++i) {
        const float t = -2.2f + 4.4f * float(i) / 11.0f;
        const zrmesh::Matrix4 along = translation(25.0f * std::sin(t), 20.0f * std::cos(t), 0.0f) * rotationZ(-t);
        std::shared_ptr<zrmesh::Mesh> piece;
        switch (i % 3) {
        case 0:
            piece = placed(*zrmesh::Simple3DObject::makeCylinder(2.5f, 7.0f, 24),
                           along * translation(0, 0, 5.0f) * rotationX(0.35f));
            break;
        case 1:
            // Apex down at z 4, base of radius 2.5 at z 7.
            piece = placed(*zrmesh::Simple3DObject::makeCone(2.5f, 3.0f, 24),
                           along * translation(0, 0, 7.0f) * rotationX(3.14159265f));
            break;
        default:
            piece = placed(*ridgePrism(-2.5f, 2.5f), along * translation(0, -5.0f, -0.5f));
            break;
        }
        arch->mergeMesh(*piece);
    }
    arch->generateNormal();
    arch->updateBoundingBox();
    return arch;
}

inline support::ModelInfo modelsOf(std::shared_ptr<zrmesh::Mesh> mesh,
                                   const zrmesh::Matrix4& m = zrmesh::Matrix4::identity)
{
    support::ModelInfo info;
    info.meshes.push_back({std::move(mesh), m, zrmesh::AABB()});
    return info;
}

// What the program passes: pillar supports, 0.1 mm layers, no raft.
inline support::SupportParam programRequest()
{
    support::SupportParam p = request(0.1f);
    p.raftHeight = 0.0f;
    return p;
}

} // namespace fixtures
