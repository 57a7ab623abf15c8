/*
 * Holds one support as a path of points with parameters and the mesh pieces generated from them,
 * and draws, measures and picks those pieces. setData takes over a finished structure, while
 * updateData rebuilds the path for new parameters and has the generator make new pieces. Both end
 * in changed(), which marks the cached box stale and tells the parent model and the batch. Each
 * piece is placed by m_matrix times its own matrix. GLEW comes first because it must precede other
 * OpenGL headers.
 */
#include <GL/glew.h>

#include "graph/Support.h"

#include <cmath>

#include <support/SupportGenerator.h>
#include <zrmesh/Math.h>

#include "GlMaterial.h"
#include "SupportStateColor.h"
#include "graph/ColorManager.h"
#include "graph/Model.h"
#include "graph/PublicFunc.h"
#include "graph/RenderMesh.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"
#include "graph/SupportBatch.h"

namespace graph {

using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Heights and lengths that differ by no more than this count as equal.
const float kEps = 0.001f;

float tanDeg(float degrees)
{
    return std::tan(degrees * zrmesh::Math::deg2Rad);
}

// Unit direction from a to b; left as it is when a and b coincide.
Vector3 direction(const Vector3& a, const Vector3& b)
{
    Vector3 d = b - a;
    d.normalise();
    return d;
}

// Multiplies onto the current matrix without saving it, so callers push first.
void multiplyGl(const Matrix4& m)
{
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    glMultMatrixd(gl);
}

// Pieces share the generator's meshes: compile each once, then call its lists.
void drawMesh(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    if (mesh->m_displayLists.empty()) {
        RenderMesh(mesh).render();
        return;
    }
    RenderMesh::drawNames(*mesh);
}

} // namespace

Support::Support(const support::SupportStructure& structure, support::SupportType type,
                 const support::SupportStructureParam& param)
{
    setData(structure, type, param);
}

Support::Support(const support::SupportStructure& structure, const support::SupportParam& param)
    : Support(structure, param.type, param.structureParam)
{
}

// The connections still point to the supports joined to the original; remapConnections redirects
// them once those have copies. The batch is not taken over here.
Support::Support(const Support& other)
    : Object(other),
      m_aabb(other.m_aabb),
      m_parent(other.m_parent),
      m_data(other.m_data),
      m_type(other.m_type),
      m_param(other.m_param),
      m_parts(other.m_parts),
      m_matrix(other.m_matrix),
      m_structureType(other.m_structureType),
      m_connections(other.m_connections),
      m_tipDrop(other.m_tipDrop),
      m_referenceTipAngle(other.m_referenceTipAngle)
{
}

// Every change of shape or place has to end here, or the model and the batch keep drawing and
// measuring the old state.
void Support::changed()
{
    setDirtyFlag();
    needUpdate();
    m_boxStale = true;
    if (auto model = m_parent.lock()) {
        model->needUpdateAllAABB();
    }
}

void Support::setData(const support::SupportStructure& structure, support::SupportType type,
                      const support::SupportStructureParam& param)
{
    m_type = type;
    m_data = structure.data;
    m_param = param;
    // The height of the tip and the angle it was made with are kept as a fixed reference.
    // updateData scales from these and does not overwrite them, so repeated changes of angle do
    // not add up errors.
    if (m_data.hasTop && m_data.points.size() >= 2) {
        m_tipDrop = m_data.points[0].z - m_data.points[1].z;
        m_referenceTipAngle = param.tipAngle;
    }
    convertMeshInfo(structure.meshes);
    changed();
}

void Support::setData(const support::SupportStructure& structure, const support::SupportParam& param)
{
    setData(structure, param.type, param.structureParam);
}

// Keeps the first and last points of the path and recomputes what lies between them. A support
// without points only takes the parameters.
void Support::updateData(const support::SupportStructureParam& param, float raftHeight)
{
    m_param = param;
    const std::vector<Vector3>& old = m_data.points;
    if (old.empty()) {
        return;
    }

    float tip = 0.0f;
    if (m_tipDrop > kEps) {
        const float t = tanDeg(m_param.tipAngle);
        // Keeps the tip's width while its angle changes. A drop of 2 made at 45 degrees becomes 2
        // * 1 / 1.73, about 1.15, at 60 degrees. A tangent of zero would divide by zero and gives
        // no tip.
        tip = std::fabs(t) > 0.0f ? m_tipDrop * tanDeg(m_referenceTipAngle) / t : 0.0f;
    } else {
        tip = PublicFunc::calcTipLength(m_param);
    }
    // A negative length is used by its size, and the tip then takes the post's width.
    if (tip < -kEps) {
        tip = -tip;
        m_param.tipSize = m_param.postSize;
    }
    const float base = m_param.baseHeight < -kEps ? 0.0f : m_param.baseHeight;

    const Vector3 top = old.front();
    const Vector3 bottom = old.back();
    std::vector<Vector3> path{top};
    Vector3 d(0.0f, 0.0f, -1.0f);
    if (m_data.hasTop) {
        if (old.size() >= 2) {
            // The new tip follows the slant of the old one; straight down is only the fallback for
            // a single point.
            d = direction(top, old[1]);
        }
        path.push_back(top + d * tip);
    }

    if (m_data.hasBottom) {
        Vector3 u(0.0f, 0.0f, 1.0f);
        // A bottom above the platform rests on something else. It then ends in a tip like the
        // top's, directed along the post, instead of an upright base.
        const bool onPlatform = bottom.z <= kEps;
        if (!onPlatform) {
            // Climbs from the bottom to the nearest point at another height, so that neighbours on
            // the same level do not give a sideways direction. The decrement sits in the condition
            // because the unsigned index cannot go below zero.
            for (size_t k = old.size() - 1; k-- > 0;) {
                if (std::fabs(old[k].z - bottom.z) > kEps) {
                    u = direction(bottom, old[k]);
                    break;
                }
            }
        }
        const float b = onPlatform ? base : tip;
        if (b > kEps) {
            const Vector3 q = bottom + u * b;
            // With the top at 10, a tip of 2 and a base of 1 on the platform, the tip ends at 8
            // and the base at 1, so both points fit in order.
            if (q.z < path.back().z - kEps) {
                path.push_back(q);
            } else {
                // Tip and bottom overlap: they share the point between them.
                const float t = std::min(top.z - bottom.z, q.z - path.back().z) * tip / (b + tip);
                path.back() = top + d * t;
            }
        }
        path.push_back(bottom);
    } else if (path.back().z < 0.0f && d.z != 0.0f) {
        // Without a bottom piece a tip reaching below the platform is cut where it meets z = 0:
        // from a top at 1 going straight down, the factor is 1.
        path.back() = top + d * (-top.z / d.z);
    } else {
        path.push_back(bottom);
    }
    // old refers to this very list, so it may be replaced only after the last read through old.
    m_data.points = path;

    support::SupportGenerator generator;
    convertMeshInfo(generator.getSupportMeshInfo(m_type, m_data, m_param, raftHeight));
    changed();
}

void Support::convertMeshInfo(const std::vector<support::MeshTypeInfo>& pieces)
{
    m_parts.clear();
    m_parts.reserve(pieces.size());
    for (const support::MeshTypeInfo& p : pieces) {
        m_parts.push_back(SupportPart{p.type, p.mesh, p.matrix});
    }
    m_boxStale = true;
}

void Support::transform(const Matrix4& m)
{
    // The new matrix goes on the left, so it acts in scene space after the placement so far.
    m_matrix = m * m_matrix;
    changed();
}

// The box is computed on first use after a change, so a run of transforms costs one pass over the
// vertices.
const zrmesh::AABB& Support::getAABB()
{
    if (m_boxStale) {
        updateAABB();
        m_boxStale = false;
    }
    return m_aabb;
}

void Support::updateAABB()
{
    m_aabb = zrmesh::AABB::invalid;
    for (const SupportPart& p : m_parts) {
        if (p.mesh) {
            // Uses the placed vertices and not the corners of a box, which would grow loose under
            // rotation.
            m_aabb.merge(PublicFunc::calcAABB(p.mesh->m_vertices, m_matrix * p.matrix));
        }
    }
}

zrmesh::Rect Support::getProjectionRect(const Matrix4& modelView, const double* projection,
                                        const int* viewport) const
{
    zrmesh::Rect rect = zrmesh::Rect::invalid;
    const Matrix4 placed = modelView * m_matrix;
    for (const SupportPart& p : m_parts) {
        if (p.mesh) {
            rect.merge(PublicFunc::calcProjectRect(p.mesh, placed * p.matrix, projection, viewport));
        }
    }
    return rect;
}

// The support's own matrix is folded into each piece, so callers need not know it.
std::vector<support::MeshTypeInfo> Support::getNestMeshList() const
{
    std::vector<support::MeshTypeInfo> out;
    out.reserve(m_parts.size());
    for (const SupportPart& p : m_parts) {
        support::MeshTypeInfo info;
        info.type = p.kind;
        info.mesh = p.mesh;
        info.matrix = m_matrix * p.matrix;
        out.push_back(info);
    }
    return out;
}

void Support::getPartCount(int& tips, int& bottomTips, int& bodies) const
{
    tips = bottomTips = bodies = 0;
    for (const SupportPart& p : m_parts) {
        // A tip and a ball counted here are separate pieces, so a support with both adds two.
        // Kinds not named here count as bodies.
        if (p.kind == support::MESH_TOP_TIP || p.kind == support::MESH_TOP_BALL) {
            ++tips;
        } else if (p.kind == support::MESH_BOTTOM_TIP) {
            ++bottomTips;
        } else {
            ++bodies;
        }
    }
}

int Support::facetCount() const
{
    size_t faces = 0;
    for (const SupportPart& p : m_parts) {
        if (p.mesh) {
            faces += p.mesh->m_indices.size() / 3;
        }
    }
    return static_cast<int>(faces);
}

// A ball may be wider than the tip that carries it, so the larger of the two counts when the tip
// type has one.
float Support::getMaxTipSize() const
{
    return m_param.tipType != 0 ? std::max(m_param.tipSize, m_param.tipBallSize) : m_param.tipSize;
}

std::shared_ptr<Support> Support::duplicate(const std::shared_ptr<Model>& model,
                                            const std::shared_ptr<Support>& /*joined*/) const
{
    // The mesh pieces stay shared with the original, and only the parent is replaced. The joined
    // support plays no part for this class.
    auto copy = std::make_shared<Support>(*this);
    copy->setParentModel(model);
    return copy;
}

void Support::setParentModel(const std::shared_ptr<Model>& model, bool /*attach*/)
{
    m_parent = model;
}

void Support::addConnection(const std::shared_ptr<Support>& support, bool flag)
{
    m_connections.emplace_back(flag, support);
}

// Call this after all joined supports have been copied. If A is joined to B and C but only A and B
// were copied, A's copy keeps a link to B's copy and loses the one to C.
void Support::remapConnections(const std::unordered_map<const Support*, std::shared_ptr<Support>>& copies)
{
    std::vector<SupportConnection> kept;
    kept.reserve(m_connections.size());
    for (const SupportConnection& connection : m_connections) {
        // The joined support is locked before its address is looked up, so the address cannot
        // belong to one already gone.
        const std::shared_ptr<Support> joined = connection.second.lock();
        const auto found = joined ? copies.find(joined.get()) : copies.end();
        if (found != copies.end()) {
            kept.emplace_back(connection.first, found->second);
        }
    }
    m_connections.swap(kept);
}

// The model and the batch are both told, as either may hold drawing made from this support; a
// parent or batch that has gone is passed over.
void Support::needUpdate()
{
    if (auto model = m_parent.lock()) {
        model->needUpdate();
    }
    if (auto batch = m_batch.lock()) {
        batch->needUpdate();
    }
}

void Support::needResave()
{
    if (!isDirty()) {
        return;
    }
    if (auto model = m_parent.lock()) {
        model->setDirtyFlag();
    }
}

// In support mode the support's own state decides, and invalid data outranks picked and hovered.
// Otherwise the support follows its model: the model's pick and hover states count, and only while
// the highlight covers supports.
Color Support::getSupportColor(ModelRenderMode mode) const
{
    const ColorManager* colors = Singleton<ColorManager>::instance();
    // A support whose model is gone has no model colour to take.
    const std::shared_ptr<Model> model = m_parent.lock();
    // Without a model or a scene of its own, the shared scene still supplies the render mode.
    const Scene* scene = model && model->scene() ? model->scene() : Singleton<Scene>::instance();
    if (mode != MODEL_RENDER_TRANSLUCENT && scene->getRenderMode() == RENDER_MODE_SUPPORT) {
        if (m_data.invalid) {
            return colors->supportPreviewErrorColor;
        }
        return supportStateColor(*colors, isPicked(), isHovered());
    }
    if (!model) {
        return colors->supportColor;
    }
    const ExtruderType slot = model->extruder();
    const HighlightType highlight = scene->highlightType();
    if (highlight == HIGHLIGHT_ALL || highlight == HIGHLIGHT_SUPPORT) {
        if (model->isPicked() && model->isHovered()) {
            return colors->getPickedModelHoverColor(slot);
        }
        if (model->isHovered()) {
            return colors->getModelHoverColor(slot);
        }
        if (model->isPicked()) {
            return colors->getPickedModelColor(slot);
        }
    }
    return colors->getModelColor(slot);
}

void Support::beginRender(ModelRenderMode mode)
{
    pushPartState(mode == MODEL_RENDER_TRANSLUCENT);
}

void Support::render(ModelRenderMode mode, const zrmesh::AABB& /*sceneBox*/, float /*height*/)
{
    if (!isVisible()) {
        return;
    }
    // Saves the attributes and the matrix that the two pops at the end restore, so nothing may
    // return in between.
    beginRender(mode);
    multiplyGl(m_matrix);
    setFrontMaterial(getSupportColor(mode));
    for (const SupportPart& p : m_parts) {
        if (!p.mesh) {
            continue;
        }
        // Each piece starts again from the support's matrix, or its own matrix would carry over to
        // the next piece.
        glPushMatrix();
        multiplyGl(p.matrix);
        drawMesh(p.mesh);
        glPopMatrix();
    }
    glPopAttrib();
    glPopMatrix();
}

// Draws a mesh given by the caller at the support's top point in place of its pieces; a support
// without a top has no such point.
void Support::renderMesh(const RenderMesh& mesh)
{
    if (!isVisible() || m_data.points.empty() || !m_data.hasTop) {
        return;
    }
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_LIGHTING);
    multiplyGl(m_matrix);
    const Vector3& top = m_data.points.front();
    glTranslated(top.x, top.y, top.z);
    setFrontMaterial(getSupportColor(MODEL_RENDER_NORMAL));
    mesh.render();
    glPopAttrib();
    glPopMatrix();
}

bool Support::pointPick(PickInfo& info, const zrmesh::Ray& ray, const SupportPart& part) const
{
    if (!part.mesh) {
        return false;
    }
    const Matrix4 m = m_matrix * part.matrix;
    std::vector<PickResult> hits;
    // The ray is taken into the piece's own space, so the shared mesh need not be transformed for
    // each support.
    if (!PublicFunc::pointPick(part.mesh, PublicFunc::transformRay(ray, m.inverse()), hits) || hits.empty()) {
        return false;
    }
    const PickResult& hit = hits.front();
    info.model.reset();
    info.point = m * hit.point;
    // Uneven scaling would tilt a normal sent through the plain matrix, so it gets a matrix of its
    // own. The length may change on the way, hence the normalising, which a zero normal skips.
    info.normal = PublicFunc::getNormalMatrix(m) * hit.normal;
    if (info.normal.length() > 0.0f) {
        info.normal.normalise();
    }
    info.triangle = part.mesh->getTriangle(static_cast<int>(hit.facet));
    info.triangle.transform(m);
    return true;
}

bool Support::pointPick(PickInfo& info, bool& hit, const zrmesh::Ray& ray)
{
    hit = false;
    info.distance = FLOAT_MAX;
    PickInfo scratch;
    for (const SupportPart& p : m_parts) {
        if (!pointPick(scratch, ray, p)) {
            continue;
        }
        // Measured in scene space, because pieces have different matrices and distances in their
        // own spaces would not compare.
        scratch.distance = (scratch.point - ray.origin).length();
        if (scratch.distance < info.distance) {
            info = scratch;
            hit = true;
        }
    }
    return hit;
}

bool Support::rectanglePick(std::vector<PickInfo>& infos, bool& hit, const zrmesh::Vector2& corner1,
                            const zrmesh::Vector2& corner2, const Matrix4& modelView, const double* projection,
                            const int* viewport)
{
    hit = false;
    const Matrix4 placed = modelView * m_matrix;
    for (const SupportPart& p : m_parts) {
        if (p.mesh && PublicFunc::rectanglePick(p.mesh, placed * p.matrix, projection, viewport, corner1, corner2)) {
            hit = true;
            return true;
        }
    }
    // hit speaks for this support alone, while the result is also true when the list already held
    // entries on the way in. Nothing is added to the list here.
    return !infos.empty();
}

} // namespace graph
