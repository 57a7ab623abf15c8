#include "graph/LayoutFontModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <support/BoostGeo.h>
#include <support/Polygon.h>
#include <support/SliceData.h>
#include <support/Slicer.h>
#include <zrmesh/Matrix3.h>

#include "Affine.h"
#include "MeshPickTree.h"
#include "zrmesh/Parallel.h"
#include "graph/LayoutFontModelRing.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"

namespace graph {

using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Only a ring within this distance of the picked point (1 mm) carries text.
constexpr double kMaxRingDistance = 10000.0;
// Faces this close to the plane (units) are kept: the slicer rounds the
// plane on its own.
constexpr int32_t kPlaneSlack = 10;
constexpr size_t kChunk = 1 << 16;

// The same rounding as the slicer's meshes, so a face is kept exactly when
// the slicer would see it near the plane.
int32_t toUnits(float mm)
{
    const double v = std::round(static_cast<double>(mm) * 10000.0);
    if (!(v > -2147483648.0)) {
        return v != v ? 0 : std::numeric_limits<int32_t>::min();
    }
    if (!(v < 2147483647.0)) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(v);
}

// Aligned z of a vertex, computed as the slicer's meshes do.
inline int32_t alignedZ(const Matrix4& m, const Vector3& v)
{
    const float(&a)[4][4] = m.m;
    const float w = a[3][0] * v.x + a[3][1] * v.y + a[3][2] * v.z + a[3][3];
    return toUnits((a[2][0] * v.x + a[2][1] * v.y + a[2][2] * v.z + a[2][3]) / w);
}

// Whether the face's aligned z range reaches the plane (units, with slack).
inline bool nearPlane(const zrmesh::Mesh& mesh, const Matrix4& m, size_t face, int64_t plane)
{
    const uint32_t* ix = &mesh.m_indices[3 * face];
    const size_t count = mesh.m_vertices.size();
    if (ix[0] >= count || ix[1] >= count || ix[2] >= count) {
        return false;
    }
    const int64_t z0 = alignedZ(m, mesh.m_vertices[ix[0]]);
    const int64_t z1 = alignedZ(m, mesh.m_vertices[ix[1]]);
    const int64_t z2 = alignedZ(m, mesh.m_vertices[ix[2]]);
    return std::min({z0, z1, z2}) <= plane + kPlaneSlack && std::max({z0, z1, z2}) >= plane - kPlaneSlack;
}

// The faces of the mesh under m that reach the plane z = height, in mesh
// order. Large meshes are searched through their pick tree, which the pick
// that found the point has built already; the rest face by face.
std::vector<uint32_t> facesNearPlane(const std::shared_ptr<zrmesh::Mesh>& mesh, const Matrix4& m, float height)
{
    const int64_t plane = toUnits(height);
    const size_t faces = mesh->m_indices.size() / 3;
    std::vector<uint32_t> kept;
    const std::shared_ptr<const MeshPickTree> tree = m.isAffine() ? MeshPickTree::get(mesh) : nullptr;
    if (tree) {
        // The tree's boxes are in mesh coordinates: the plane goes there.
        const float a[3] = {m[2][0], m[2][1], m[2][2]};
        const float slack = 0.01f + 1e-5f * (std::fabs(height) + std::fabs(m[2][3]));
        std::vector<uint32_t> candidates;
        tree->collectNearPlane(a, m[2][3] - height, slack, candidates);
        // In mesh order, as the whole mesh would be cut; read in that order
        // the faces come from memory front to back.
        std::sort(candidates.begin(), candidates.end());
        for (const uint32_t f : candidates) {
            if (nearPlane(*mesh, m, f, plane)) {
                kept.push_back(f);
            }
        }
        return kept;
    }
    const size_t chunks = std::max<size_t>(1, std::min<size_t>(zrmesh::threadCount(), faces / kChunk));
    std::vector<std::vector<uint32_t>> found(chunks);
    zrmesh::parallelChunks(faces, chunks, [&](size_t chunk, size_t begin, size_t end) {
        for (size_t f = begin; f < end; ++f) {
            if (nearPlane(*mesh, m, f, plane)) {
                found[chunk].push_back(static_cast<uint32_t>(f));
            }
        }
    });
    for (const auto& list : found) {
        kept.insert(kept.end(), list.begin(), list.end());
    }
    return kept;
}

// The faces of the mesh under m that reach the plane z = height, as a mesh
// of their own (shared vertices kept, so the slicer links them as before).
std::shared_ptr<zrmesh::Mesh> facesAtHeight(const std::shared_ptr<zrmesh::Mesh>& mesh, const Matrix4& m,
                                            float height)
{
    const std::vector<uint32_t> faces = facesNearPlane(mesh, m, height);
    const std::vector<uint32_t>& indices = mesh->m_indices;
    std::vector<uint32_t> corners;
    corners.reserve(3 * faces.size());
    for (const uint32_t f : faces) {
        corners.insert(corners.end(), {indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]});
    }
    std::vector<uint32_t> used = corners;
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    auto cut = std::make_shared<zrmesh::Mesh>();
    cut->m_vertices.reserve(used.size());
    for (const uint32_t v : used) {
        cut->m_vertices.push_back(mesh->m_vertices[v]);
    }
    cut->m_indices.reserve(corners.size());
    for (const uint32_t v : corners) {
        cut->m_indices.push_back(static_cast<uint32_t>(std::lower_bound(used.begin(), used.end(), v) - used.begin()));
    }
    return cut;
}

} // namespace

void LayoutFontModel::clear()
{
    m_box = zrmesh::AABB::invalid;
    m_meshes.clear();
    m_slcModels.clear();
    m_alignments.clear();
}

void LayoutFontModel::convertModel(const std::shared_ptr<Model>& model, const Vector3& normal, const Vector3& point)
{
    clear();
    if (!model) {
        return;
    }
    m_box = model->aabb();
    const std::shared_ptr<MeshModel> meshModel = PublicFunc::modelToMeshModel(model);
    if (!meshModel || !meshModel->getModelMesh()) {
        return;
    }
    Matrix4 align;
    if (std::fabs(normal.dotProduct(Vector3::unitZ)) > 0.001f) {
        // Turned about the picked point, which keeps its coordinates.
        Matrix3 r;
        r.makeupMatrix(normal, Vector3::negativeUnitY);
        align = aboutPoint(point, Matrix4(r));
    }
    const Matrix4 placed = align * model->fullTransformedMatrix();
    // Every mouse move places again: only the faces at the point's height
    // are prepared, not the whole mesh.
    m_meshes.emplace_back(std::make_pair(facesAtHeight(meshModel->getModelMesh(), placed, point.z), placed), -1);
    m_alignments.push_back(align);
}

void LayoutFontModel::getIntersectRings(const Vector3& point, std::vector<support::Path>& rings) const
{
    const float h = m_box.max.z - m_box.min.z;
    if (m_meshes.empty() && m_slcModels.empty()) {
        return;
    }
    support::SliceData data;
    support::Slicer(250, 50).doSlice(m_meshes, m_slcModels, point.z - h / 2.0f, h, data);
    // Only the cut at the point's height: a taller turned model has further
    // cuts above it, whose rings would lift the text off the surface.
    if (data.layers.empty()) {
        return;
    }
    for (const support::ModelPaths& paths : data.layers.front().models) {
        std::vector<support::Paths> groups;
        support::Polygon::split(paths.paths, groups);
        for (const support::Paths& group : groups) {
            if (!group.empty()) {
                rings.push_back(group.front());
            }
        }
    }
}

int LayoutFontModel::getModelsLayout(const std::shared_ptr<Model>& model, const Vector3& point, const Vector3& normal,
                                     float depth, float size, float height, const std::vector<float>& advances,
                                     std::vector<Matrix4>& matrices)
{
    convertModel(model, normal, point);
    if ((m_meshes.empty() && m_slcModels.empty()) || advances.empty()) {
        clear();
        return 0;
    }
    std::vector<support::Path> rings;
    getIntersectRings(point, rings);
    const Matrix4 back = m_alignments.front().inverse();
    // Nothing of the model is kept between placements.
    clear();

    const ClipperLib::IntPoint p = support::mmToIntPoint(point.x, point.y);
    const double firstAdvance = static_cast<double>(advances.front()) * support::kUnitsPerMM;
    double best = kMaxRingDistance;
    const support::Path* chosen = nullptr;
    for (const support::Path& ring : rings) {
        if (ring.empty() || support::Polygon::length(ring, true) < firstAdvance) {
            continue;
        }
        const double d = support::BoostGeo::getRingPointDist(ring, p);
        if (d < best) {
            best = d;
            chosen = &ring;
        }
    }
    if (!chosen) {
        return 0;
    }
    std::vector<Vector3> centres;
    std::vector<Vector3> normals;
    LayoutFontModelRing().getModelsLayout(*chosen, point, advances, centres, normals);
    if (centres.empty()) {
        return 0;
    }
    matrices.resize(centres.size());
    Matrix3 standUp;
    standUp.fromAngleAxis(Vector3::unitX, static_cast<float>(M_PI / 2.0));
    for (size_t j = 0; j < centres.size(); ++j) {
        const Vector3& n = normals[j];
        // Rz turns -y onto the normal.
        float phi = std::acos(std::max(-1.0f, std::min(1.0f, -n.y)));
        if (n.x < 0.0f) {
            phi = -phi;
        }
        Matrix3 turn;
        turn.fromAngleAxis(Vector3::unitZ, phi);
        const float w = advances[j];
        matrices[j] = back * translationMatrix(centres[j] + n * (height / 2.0f - depth)) * Matrix4(turn) *
                      Matrix4(standUp) * translationMatrix(Vector3(-w / 2.0f, -size / 2.0f, -height / 2.0f));
    }
    return static_cast<int>(centres.size());
}

} // namespace graph
