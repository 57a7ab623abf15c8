/*
 * Hands out the meshes for the parts of a support, building a shape on its first request and
 * returning the same object after that. Posts, balls and cuboids have fixed unit meshes, while
 * tips and bases depend on two radii and go through a tolerant search of an ordered map. The
 * caches fill without a lock, so calls on one object must not overlap.
 */
#include "SupportMesh.h"

#include <cmath>
#include <limits>

#include <zrmesh/Math.h>
#include <zrmesh/Simple3DObject.h>

namespace support {

using zrmesh::Vector3;

namespace {

constexpr float kTolerance = 0.001f;

// Puts NaN after every number and treats two NaNs as equal. A plain < would make NaN equal to
// everything, which breaks the order the map needs.
bool before(float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

void addTriangle(zrmesh::Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, const Vector3& normal)
{
    mesh.m_indices.insert(mesh.m_indices.end(), {a, b, c});
    mesh.m_normals.push_back(normal);
}

} // namespace

bool SupportMesh::KeyLess::operator()(const FrustumKey& a, const FrustumKey& b) const
{
    if (before(a.first, b.first)) return true;
    if (before(b.first, a.first)) return false;
    return before(a.second, b.second);
}

SupportMesh::~SupportMesh() { destory(); }

// The object stays usable: the next getMesh builds what it needs again.
void SupportMesh::destory()
{
    m_cuboid.reset();
    m_cylinder.reset();
    m_sphere.reset();
    m_halfSphere.reset();
    m_frustums.clear();
}

std::shared_ptr<zrmesh::Mesh> SupportMesh::getMesh(SupportMeshType type, const SupportStructureParam& param)
{
    switch (type) {
    case MESH_TOP_TIP:
    case MESH_BOTTOM_TIP:
        // The narrow end is at z = 1 for both tips: sizes 0.4 and 1.2 give radius 0.2 there and
        // 0.6 at z = 0.
        return frustum(param.tipSize / 2.0f, param.postSize / 2.0f);
    case MESH_POST:
        if (!m_cylinder) m_cylinder = createShape(1.0f, 1.0f);
        return m_cylinder;
    case MESH_SPHERE:
    case MESH_TOP_BALL:
    case MESH_BOTTOM_BALL:
        if (!m_sphere) m_sphere = zrmesh::Simple3DObject::makeSphere(1.0f, 16, 16);
        return m_sphere;
    case MESH_HALF_SPHERE:
        if (!m_halfSphere) m_halfSphere = zrmesh::Simple3DObject::makeSemiSphere(1.0f, 16, true);
        return m_halfSphere;
    case MESH_CUBOID:
        if (!m_cuboid) m_cuboid = createCuboid(1.0f);
        return m_cuboid;
    default:
        return frustum(param.postSize / 2.0f, param.baseSize / 2.0f);
    }
}

std::shared_ptr<zrmesh::Mesh> SupportMesh::frustum(float r1, float r0)
{
    // Exact keys with a search of the neighbours: a tolerant ordering would
    // not be a strict weak order.
    auto it = m_frustums.lower_bound(FrustumKey{r1 - 2.0f * kTolerance, -std::numeric_limits<float>::infinity()});
    auto best = m_frustums.end();
    float bestError = 0.0f;
    // The scan window is twice the tolerance so that rounding in its bounds can't hide a match;
    // the exact test follows inside.
    for (; it != m_frustums.end() && !(r1 + 2.0f * kTolerance < it->first.first); ++it) {
        const float e1 = std::fabs(it->first.first - r1);
        const float e0 = std::fabs(it->first.second - r0);
        // Asking for 0.2004 and 0.6005 when 0.2 and 0.6 are stored gives errors of 0.0004 and
        // 0.0005, so the stored mesh is reused.
        if (!(e1 <= kTolerance && e0 <= kTolerance)) continue;
        const float error = std::max(e1, e0);
        if (best == m_frustums.end() || error < bestError) {
            best = it;
            bestError = error;
        }
    }
    if (best != m_frustums.end()) return best->second;
    // A key with NaN never matches above; emplace then finds the equal key, if there is one, and
    // returns the mesh stored under it.
    return m_frustums.emplace(FrustumKey{r1, r0}, createShape(r1, r0)).first->second;
}

// Vertex 0 is the top centre, 1 to 16 the top ring, 17 the bottom centre and 18 to 33 the bottom
// ring; the index sums below depend on this order.
std::shared_ptr<zrmesh::Mesh> SupportMesh::createShape(float r1, float r0)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("Frustum");
    auto& v = mesh->m_vertices;
    v.reserve(34);
    auto ring = [&v](float r, float z) {
        for (int k = 0; k < 16; ++k) {
            const float angle = static_cast<float>(k) * zrmesh::Math::pi / 8.0f;
            v.emplace_back(r * std::cos(angle), r * std::sin(angle), z);
        }
    };
    v.emplace_back(0.0f, 0.0f, 1.0f);
    ring(r1, 1.0f);
    v.emplace_back(0.0f, 0.0f, 0.0f);
    ring(r0, 0.0f);
    mesh->m_indices.reserve(64 * 3);
    mesh->m_normals.reserve(64);

    for (uint32_t i = 1; i <= 15; ++i) addTriangle(*mesh, 0, i, i + 1, Vector3::unitZ);
    addTriangle(*mesh, 0, 16, 1, Vector3::unitZ);
    // The ring order is reversed against the top cap so that these faces point down.
    for (uint32_t k = 1; k <= 15; ++k) addTriangle(*mesh, 17, 18 + k, 17 + k, Vector3::negativeUnitZ);
    addTriangle(*mesh, 17, 18, 33, Vector3::negativeUnitZ);
    // Both triangles of a side quad carry the first one's normal; a quad
    // with no area (both radii 0) keeps a zero normal.
    auto side = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Vector3 normal = zrmesh::Math::calculateFaceNormal(v[a], v[b], v[c]).normalisedCopy();
        addTriangle(*mesh, a, b, c, normal);
        addTriangle(*mesh, a, c, d, normal);
    };
    for (uint32_t k = 1; k <= 15; ++k) side(k, 17 + k, 18 + k, k + 1);
    // Closes the ring: k = 16 would need vertices 34 and 17, which wrap to 18 and 1.
    side(16, 33, 18, 1);
    mesh->updateBoundingBox();
    return mesh;
}

std::shared_ptr<zrmesh::Mesh> SupportMesh::createCuboid(float halfWidth)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("Cuboid");
    const float w = halfWidth;
    // Corner i + 4 lies straight above corner i, which the side faces rely on.
    mesh->m_vertices = {{-w, -w, 0.0f}, {w, -w, 0.0f}, {w, w, 0.0f}, {-w, w, 0.0f},
                        {-w, -w, 1.0f}, {w, -w, 1.0f}, {w, w, 1.0f}, {-w, w, 1.0f}};
    // Outward: bottom, top, then the four sides.
    mesh->m_indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                       1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace support
