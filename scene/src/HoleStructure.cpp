/*
 * Builds, places, draws and picks the body of a hole. The parameters decide the mesh, while
 * position, normal and parameters decide the local matrix. Setters that change a value only mark
 * the matrix and the box as stale, and the getters rebuild them on demand; the setters also pass
 * the change on to the parent model and set the dirty flags. Drawing and picking both work on the
 * shared body under the full matrix.
 */
#include "graph/HoleStructure.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>

#include <zrmesh/Matrix3.h>
#include <zrmesh/Simple3DObject.h>

#include "Affine.h"
#include "GlMaterial.h"
#include "graph/ColorManager.h"
#include "graph/Model.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

constexpr int kSegments = 32;
// How far cylinders and prisms reach beyond the surface, and frustums at most.
constexpr float kBeyondSurface = 2.0f;

const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Cube and cylinder come as unit bodies that updateMatrix scales to size, while a frustum is built
// here at its real size and must not be scaled again.
std::shared_ptr<zrmesh::Mesh> holeMesh(const HoleParam& p)
{
    if (p.shape == HoleParam::CUBE) {
        return zrmesh::Simple3DObject::makeCube(1.0f);
    }
    if (p.shape != HoleParam::FRUSTUM) {
        return zrmesh::Simple3DObject::makeCylinder(0.5f, 1.0f, kSegments);
    }
    const float rs = p.size / 2.0f;
    const float rb = p.bottomSize / 2.0f;
    float e = kBeyondSurface;
    float rt = rs;
    // With depth 0 or equal radii there is no slope to follow, and the division below would fail
    // or have no meaning; the top then keeps radius rs and reaches the full 2 beyond.
    if (p.depth != 0.0f && rs != rb) {
        // Along the same cone beyond the surface, never past its apex.
        e = std::min(rs * p.depth / std::fabs(rb - rs), kBeyondSurface);
        // With size 4, bottomSize 6 and depth 4, e is 2 and the top radius is (2 - 3) * 6 / 4 + 3
        // = 1.5. With size 1 and bottomSize 5, e stops at 1, where the radius is 0; the max
        // catches rounding below that.
        rt = std::max(0.0f, (rs - rb) * (p.depth + e) / p.depth + rb);
    }
    return zrmesh::Simple3DObject::makeFrustum(rt, rb, p.depth + e, kSegments, false, false);
}

} // namespace

HoleStructure::HoleStructure()
{
    updateMesh();
}

HoleStructure::HoleStructure(const Vector3& position, const Vector3& normal, const HoleParam& param)
    : m_position(position), m_normal(normal)
{
    // The defaults' mesh first, so an equal record still has a body.
    updateMesh();
    setParam(param);
}

// The copy shares the body with the original. That holds up under later changes because updateMesh
// assigns a new body instead of editing the old one.
HoleStructure::HoleStructure(const HoleStructure& other)
    : Object(other),
      m_position(other.m_position),
      m_normal(other.m_normal),
      m_param(other.m_param),
      m_body(other.m_body),
      m_mesh(other.m_mesh),
      m_localMatrix(other.m_localMatrix),
      m_transformedMatrix(other.m_transformedMatrix)
{
}

// Returns whether anything changed; an equal record leaves mesh, caches and dirty flags untouched.
bool HoleStructure::setParam(const HoleParam& param)
{
    if (param == m_param) {
        return false;
    }
    m_param = param;
    updateMesh();
    needUpdate();
    needResave();
    return true;
}

void HoleStructure::setPosition(const Vector3& position)
{
    if (position == m_position) {
        return;
    }
    m_position = position;
    needUpdate();
    needResave();
}

void HoleStructure::setNormal(const Vector3& normal)
{
    if (normal == m_normal) {
        return;
    }
    m_normal = normal;
    needUpdate();
    needResave();
}

void HoleStructure::updateMesh()
{
    m_mesh = RenderMesh();
    m_body = holeMesh(m_param);
}

void HoleStructure::updateMatrix() const
{
    Matrix3 r;
    r.makeupMatrix(Vector3::unitZ, m_normal);
    // The body starts at the bottom of the hole and runs along the normal, which must have unit
    // length for depth to be a true distance. With the surface at z = 10, normal +z and depth 4, a
    // cylinder goes from 6 to 12, 2 beyond the surface.
    const Vector3 bottom = m_position - m_normal * m_param.depth;
    m_localMatrix = translationMatrix(bottom) * Matrix4(r);
    if (m_param.shape == HoleParam::CYLINDER || m_param.shape == HoleParam::CUBE) {
        m_localMatrix =
            m_localMatrix * scaleMatrix(Vector3(m_param.size, m_param.size, m_param.depth + kBeyondSurface));
    }
    m_localStale = false;
}

const Matrix4& HoleStructure::localMatrix() const
{
    if (m_localStale) {
        updateMatrix();
    }
    return m_localMatrix;
}

void HoleStructure::transform(const Matrix4& m)
{
    // Multiplied from the left, so the new move acts after the earlier ones. The local matrix
    // stays valid, as it does not depend on moves.
    m_transformedMatrix = m * m_transformedMatrix;
    // The box follows the full matrix, so a move makes it stale as well.
    m_boxStale = true;
    needResave();
}

const zrmesh::AABB& HoleStructure::getAABB() const
{
    if (m_boxStale) {
        m_boxStale = false;
        m_box = m_body ? PublicFunc::calcAABB(m_body->m_vertices, fullMatrix()) : zrmesh::AABB::invalid;
    }
    return m_box;
}

zrmesh::PlacedMesh HoleStructure::getMeshInfo() const
{
    return {m_body, fullMatrix()};
}

std::shared_ptr<HoleStructure> HoleStructure::duplicate(const std::shared_ptr<Model>& model) const
{
    auto copy = std::make_shared<HoleStructure>(*this);
    copy->setParentModel(model);
    return copy;
}

// In hole mode, outside the translucent pass, the colour shows the hole's own picked and hovered
// state. Otherwise it is the colour of the parent's extruder, and the parent's state shows only
// while the highlight covers everything or holes. The combined state is tested first, or the plain
// hover test would catch it.
Color HoleStructure::holeColor(ModelRenderMode mode) const
{
    const ColorManager* colors = Singleton<ColorManager>::instance();
    const Scene* scene = Singleton<Scene>::instance();
    if (mode != MODEL_RENDER_TRANSLUCENT && scene->getRenderMode() == RENDER_MODE_HOLE) {
        if (isPicked() && isHovered()) {
            return colors->pickedSupportHoverColor;
        }
        if (isHovered()) {
            return colors->supportHoverColor;
        }
        return isPicked() ? colors->pickedSupportColor : colors->supportColor;
    }
    const std::shared_ptr<Model> parent = parentModel();
    if (!parent) {
        return kWhite;
    }
    const ExtruderType slot = parent->extruder();
    const HighlightType highlight = scene->highlightType();
    if (highlight == HIGHLIGHT_ALL || highlight == HIGHLIGHT_HOLE) {
        if (parent->isPicked() && parent->isHovered()) {
            return colors->getPickedModelHoverColor(slot);
        }
        if (parent->isHovered()) {
            return colors->getModelHoverColor(slot);
        }
        if (parent->isPicked()) {
            return colors->getPickedModelColor(slot);
        }
    }
    return colors->getModelColor(slot);
}

void HoleStructure::beginRender(bool translucent)
{
    pushPartState(translucent);
}

// The early return must stay ahead of beginRender, which pushes the matrix and attributes that the
// two pops at the end take off again.
void HoleStructure::render(ModelRenderMode mode, const zrmesh::AABB& /*sceneBox*/, float upper, float lower)
{
    if (!isVisible() || !m_body) {
        return;
    }
    const Matrix4 full = fullMatrix();
    const Scene* scene = Singleton<Scene>::instance();
    const bool supportMode = scene->getRenderMode() == RENDER_MODE_SUPPORT;
    beginRender(mode == MODEL_RENDER_TRANSLUCENT);
    double gl[16];
    PublicFunc::toGLMatrix(full, gl);
    glMultMatrixd(gl);
    const Color colour = holeColor(mode);
    setFrontMaterial(colour);

    ModelShaderParam param;
    param.showOverhang = false;
    param.showCurrentHeight = mode != MODEL_RENDER_TRANSLUCENT && supportMode && scene->isVisualSliceShown();
    param.overhangSin = 0.0f;
    param.clipUpperValue = upper;
    param.clipLowerValue = lower;
    param.overhangColor = kWhite;
    // In preview and support mode the floor colour equals the hole's own, so touching the floor
    // does not stand out.
    param.colorOnFloor = (mode == MODEL_RENDER_PREVIEW || supportMode)
                             ? colour
                             : Singleton<ColorManager>::instance()->getTouchFloorSurfaceColor();
    param.modelTransform = full;
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    shaders->useModelShader(param);
    m_mesh.setMesh(m_body);
    m_mesh.render();
    shaders->unuseModelShader();
    glPopAttrib();
    glPopMatrix();
}

// Ignores picking, hovering and render mode: the hole is drawn opaque in the second extruder's
// colour with the floor clip shader.
void HoleStructure::renderForImage()
{
    if (!isVisible() || !m_body) {
        return;
    }
    const Matrix4 full = fullMatrix();
    pushPartState(false);
    setFrontMaterial(Singleton<ColorManager>::instance()->getModelColor(EXTRUDER_SECOND));
    double gl[16];
    PublicFunc::toGLMatrix(full, gl);
    glMultMatrixd(gl);
    FloorClipShaderParam param;
    param.modelTransform = full;
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    shaders->useFloorClipShader(param);
    m_mesh.setMesh(m_body);
    m_mesh.render();
    shaders->unuseFloorClipShader();
    glPopAttrib();
    glPopMatrix();
}

// The ray is taken into body coordinates by the inverse matrix, and point, normal and triangle are
// brought back by the full one. Without a hit, info is left as it was.
bool HoleStructure::pointPick(PickInfo& info, const zrmesh::Ray& ray)
{
    if (!m_body) {
        return false;
    }
    const Matrix4 full = fullMatrix();
    std::vector<PickResult> results;
    if (!PublicFunc::pointPick(m_body, PublicFunc::transformRay(ray, full.inverse()), results) ||
        results.empty()) {
        return false;
    }
    const PickResult& r = results.front();
    info.model.reset();
    info.distance = r.distance;
    info.point = full * r.point;
    // The matrix may scale depth and width differently, which would tilt a normal moved like a
    // point; hence the normal matrix, and a new normalising afterwards.
    Vector3 normal = PublicFunc::getNormalMatrix(full) * r.normal;
    normal.normalise();
    info.normal = normal;
    zrmesh::Triangle triangle = m_body->getTriangle(static_cast<int>(r.facet));
    triangle.transform(full);
    info.triangle = triangle;
    return true;
}

bool HoleStructure::rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                                  const Matrix4& modelView, const double* projection, const int* viewport)
{
    return m_body && PublicFunc::rectanglePick(m_body, modelView * fullMatrix(), projection, viewport, corner1,
                                               corner2);
}

// Only marks the caches; the work waits for localMatrix or getAABB. The parent is told too, if
// there is one.
void HoleStructure::needUpdate()
{
    m_boxStale = true;
    m_localStale = true;
    if (const std::shared_ptr<Model> parent = parentModel()) {
        parent->needUpdate();
    }
}

// Separate from needUpdate because transform has to mark the data as changed without making the
// local matrix stale.
void HoleStructure::needResave()
{
    setDirtyFlag();
    if (const std::shared_ptr<Model> parent = parentModel()) {
        parent->setDirtyFlag();
    }
}

} // namespace graph
