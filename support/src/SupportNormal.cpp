/*
 * Looks up the mesh face near the top point of a support path, snaps that point to it in X and Y
 * and stores the face's normal in platform coordinates. generatePathNormal builds a temporary
 * object and runs updatePaths, which places a mesh the first time a path needs it and keeps it in
 * m_placed for later paths. A path whose pick lands on a hole face is removed, and one without a
 * hit gets a straight-down normal.
 */
#include "SupportNormal.h"

#include <cassert>
#include <cmath>

#include <zrmesh/Matrix3.h>

#include "support/IntPoint.h"

namespace support {

using zrmesh::Vector3;

namespace {

// Maps mesh normals to platform normals with the inverse-transpose of the
// model matrix's linear part, so non-uniform scale keeps faces' normals
// perpendicular. The columns are the cofactor columns times the sign of the
// determinant; callers normalise what they map.
zrmesh::Matrix3 normalMatrix(const zrmesh::Matrix4& m)
{
    zrmesh::Matrix3 a;
    m.extract3x3Matrix(a);
    Vector3 c0 = a.getColumn(0);
    Vector3 c1 = a.getColumn(1);
    Vector3 c2 = a.getColumn(2);
    // Cofactors are the determinant times the inverse-transpose, so under a mirroring matrix they
    // point the wrong way. For scale (-1, 1, 1), c1 x c2 is (1, 0, 0) and the sign turns it into
    // (-1, 0, 0).
    float sign = a.determinant() < 0.0f ? -1.0f : 1.0f;
    zrmesh::Matrix3 n;
    n.setColumn(0, c1.crossProduct(c2) * sign);
    n.setColumn(1, c2.crossProduct(c0) * sign);
    n.setColumn(2, c0.crossProduct(c1) * sign);
    return n;
}

bool isZero(const Vector3& v)
{
    return std::fabs(v.x) < 0.000001f && std::fabs(v.y) < 0.000001f && std::fabs(v.z) < 0.000001f;
}

} // namespace

struct SupportNormal::PlacedMesh {
    zrmesh::Matrix3 normalMatrix;
    std::vector<Vector3> vertices;
    std::unique_ptr<FacePickGrid> grid;
};

SupportNormal::SupportNormal(const ModelInfo& models) : m_models(models), m_placed(models.meshes.size()) {}

// Defined here, where PlacedMesh is complete, because destroying the unique_ptr elements needs the
// full type.
SupportNormal::~SupportNormal() = default;

void SupportNormal::generatePathNormal(std::vector<SupportPath>& paths, const ModelInfo& models,
                                       const SupportParam& param)
{
    if (models.empty()) return;
    SupportNormal normals(models);
    normals.updatePaths(paths, param.layerHeight);
}

void SupportNormal::prepareMesh(size_t j)
{
    if (m_placed[j]) return;
    const MeshInfoAABB& info = m_models.meshes[j];
    auto placed = std::make_unique<PlacedMesh>();
    placed->normalMatrix = normalMatrix(info.matrix);
    if (info.mesh) {
        placed->vertices.reserve(info.mesh->m_vertices.size());
        for (const Vector3& v : info.mesh->m_vertices) placed->vertices.push_back(info.matrix * v);
        placed->grid = std::make_unique<FacePickGrid>(*info.mesh, placed->vertices);
    }
    // The slot is filled even for a null mesh; its grid then stays null and updatePaths takes the
    // fallback.
    m_placed[j] = std::move(placed);
}

void SupportNormal::updatePaths(std::vector<SupportPath>& paths, float layerHeight)
{
    const float distance = 10.0f * layerHeight;
    const size_t meshCount = m_models.meshes.size();
    // Erased paths are marked and compacted once at the end.
    std::vector<bool> erased(paths.size(), false);
    bool anyErased = false;

    for (size_t k = paths.size(); k-- > 0;) {
        SupportPath& path = paths[k];
        assert(path.id >= 0);
        // With asserts off, an id of -1 converts to a huge size_t and takes this branch too.
        if (size_t(path.id) >= meshCount) {
            // Contour models have no faces to pick; a point still needs a
            // downward tip or the post is dropped later.
            if (isZero(path.normal)) path.normal = Vector3::negativeUnitZ;
            continue;
        }
        const std::shared_ptr<zrmesh::Mesh>& mesh = m_models.meshes[path.id].mesh;
        bool holes = mesh && mesh->hasHoleFace();
        // A mesh with hole faces is picked again even when the normal is known, since the pick
        // decides whether the top sits on a hole.
        if (!holes && !isZero(path.normal)) continue;
        if (path.points.empty()) {
            path.normal = Vector3::negativeUnitZ;
            continue;
        }

        SupportPoint& top = path.points.front();
        Vector3 query(float(unitsToMM(top.point.X)), float(unitsToMM(top.point.Y)), float(top.layer) * layerHeight);
        prepareMesh(path.id);
        const PlacedMesh& placed = *m_placed[path.id];
        FacePick hit;
        if (placed.grid && placed.grid->pick(query, distance, hit)) {
            top.point.X = mmToUnits(hit.position.x);
            top.point.Y = mmToUnits(hit.position.y);
            path.normal = (placed.normalMatrix * hit.normal).normalisedCopy();
            if (mesh->isHoleFace(hit.face)) {
                erased[k] = true;
                anyErased = true;
            }
        } else {
            path.normal = Vector3::negativeUnitZ;
        }
    }

    if (!anyErased) return;
    size_t kept = 0;
    for (size_t k = 0; k < paths.size(); ++k)
        if (!erased[k]) {
            // Order is kept: with path 1 of 4 erased, 2 moves to 1, 3 to 2, and the list shrinks
            // to 3. The check avoids moving a path onto itself.
            if (kept != k) paths[kept] = std::move(paths[k]);
            ++kept;
        }
    paths.resize(kept);
}

// The outputs are written only on a hit, and the normal is the pick's own, without the normal
// matrix that updatePaths applies.
bool SupportNormal::pointPick(const Vector3& point, const zrmesh::Mesh& mesh, const std::vector<Vector3>& placed,
                              float distance, Vector3& position, Vector3& normal, int& face)
{
    FacePick hit;
    if (!FacePickGrid::pickLinear(mesh, placed, point, distance, hit)) return false;
    position = hit.position;
    normal = hit.normal;
    face = hit.face;
    return true;
}

} // namespace support
