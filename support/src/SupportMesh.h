#pragma once

#include <map>
#include <memory>

#include <zrmesh/Mesh.h>

#include "support/SupportParam.h"
#include "support/SupportStructure.h"

namespace support {

// The unit meshes supports are drawn with, shared by every support: one
// cylinder, sphere, half sphere and cuboid, and one frustum per pair of
// radii to 0.001 mm. Pieces hold their own shared pointers, so meshes handed
// out stay valid after destory.
class SupportMesh {
public:
    // Radius at the z = 1 end, radius at the z = 0 end.
    struct FrustumKey {
        float first = 0.0f;
        float second = 0.0f;
    };

    SupportMesh() = default;
    ~SupportMesh();
    SupportMesh(const SupportMesh&) = delete;
    SupportMesh& operator=(const SupportMesh&) = delete;

    std::shared_ptr<zrmesh::Mesh> getMesh(SupportMeshType type, const SupportStructureParam& param);

    // 16 sides, radius r1 at z = 1 and r0 at z = 0, capped at both ends;
    // 34 vertices and 64 triangles.
    static std::shared_ptr<zrmesh::Mesh> createShape(float r1, float r0);
    // x and y from -halfWidth to halfWidth, z from 0 to 1.
    static std::shared_ptr<zrmesh::Mesh> createCuboid(float halfWidth);

    void destory();

private:
    // Exact lexicographic order; radii that are not numbers sort last.
    struct KeyLess {
        bool operator()(const FrustumKey& a, const FrustumKey& b) const;
    };

    // A stored frustum whose radii both lie within 0.001 of the wanted ones
    // (the nearest such), or a new one.
    std::shared_ptr<zrmesh::Mesh> frustum(float r1, float r0);

    std::shared_ptr<zrmesh::Mesh> m_cuboid;
    std::shared_ptr<zrmesh::Mesh> m_cylinder;
    std::shared_ptr<zrmesh::Mesh> m_sphere;
    std::shared_ptr<zrmesh::Mesh> m_halfSphere;
    std::map<FrustumKey, std::shared_ptr<zrmesh::Mesh>, KeyLess> m_frustums;
};

} // namespace support
