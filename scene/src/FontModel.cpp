/*
 * Turns a text into a mesh and draws it, laid out along a model or, without one, as a flat line
 * placed by a matrix. Changes only raise stale flags: new parameters affect glyphs, mesh and
 * matrix, a new position the matrix and sometimes the mesh. The mesh getter then rebuilds the
 * glyphs first and joins them second, and drawing and the bounding box both go through it.
 */
#include "graph/FontModel.h"

#include <cmath>

#include <GL/glew.h>

#include <zrmesh/Matrix3.h>

#include "Affine.h"
#include "graph/ColorManager.h"
#include "graph/MakeFontMesh.h"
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

const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Appends the glyph carried by m, its faces numbered after what is there.
void appendGlyph(zrmesh::Mesh& out, const zrmesh::Mesh& glyph, const Matrix4& m)
{
    // Taken before any vertex is added: with 100 vertices present, the glyph's index 3 becomes
    // 103.
    const uint32_t offset = static_cast<uint32_t>(out.m_vertices.size());
    for (const Vector3& v : glyph.m_vertices) {
        out.m_vertices.push_back(m * v);
    }
    for (const uint32_t i : glyph.m_indices) {
        out.m_indices.push_back(i + offset);
    }
}

Matrix4 rotation(const Vector3& axis, float angle)
{
    Matrix3 r;
    r.fromAngleAxis(axis, angle);
    return Matrix4(r);
}

} // namespace

FontModel::FontModel(Scene* scene) : m_scene(scene) {}

// The copy shares the combined mesh until either label rebuilds its own. Layouts, render mesh and
// matrix are not carried over: layouts are created on first use, the render mesh is set on each
// drawing, and the matrix is marked stale.
FontModel::FontModel(const FontModel& other)
    : Object(other),
      m_glyphsStale(other.m_glyphsStale),
      m_meshStale(other.m_meshStale),
      m_param(other.m_param),
      m_position(other.m_position),
      m_normal(other.m_normal),
      m_combined(other.m_combined),
      m_glyphs(other.m_glyphs),
      m_advances(other.m_advances),
      m_matrixStale(true),
      m_model(other.m_model),
      m_scene(other.m_scene)
{
}

void FontModel::initialize(const std::vector<std::shared_ptr<Model>>& models)
{
    for (const std::shared_ptr<Model>& m : models) {
        if (PublicFunc::isMeshModel(m)) {
            // The key is just the model's address and does not keep the model alive.
            m_layouts[m.get()] = LayoutFontModel();
        }
    }
}

bool FontModel::setParam(const FontModelParam& param)
{
    if (param == m_param) {
        return false;
    }
    m_param = param;
    if (!m_glyphsStale) {
        m_glyphsStale = true;
        notifyScene();
    }
    m_meshStale = true;
    // The matrix depends on the text size as well, so new parameters make it stale too.
    needUpdate();
    return true;
}

void FontModel::setPosition(const Vector3& point, const Vector3& normal, const std::shared_ptr<Model>& model)
{
    const std::shared_ptr<Model> previous = m_model.lock();
    if (point == m_position && normal == m_normal && model == previous) {
        return;
    }
    m_position = point;
    m_normal = normal;
    // On a model the layout follows point and normal, so the glyphs must be laid out again, also
    // when the label has just left one. A free label keeps its mesh and only its matrix changes.
    if (model || previous) {
        m_meshStale = true;
    }
    m_model = model;
    needUpdate();
}

void FontModel::needUpdate()
{
    m_matrixStale = true;
    notifyScene();
}

void FontModel::notifyScene()
{
    if (m_scene) {
        m_scene->needRerender(UPDATE_ERASER);
    }
}

Matrix4 FontModel::fullMatrix()
{
    if (m_matrixStale) {
        updateMatrix();
    }
    return m_matrix;
}

void FontModel::updateMatrix()
{
    m_matrixStale = false;
    if (validFontModel()) {
        // With the identity the vertices count as already in place.
        m_matrix = Matrix4::identity;
        return;
    }
    Matrix3 r;
    r.makeupMatrix(Vector3::unitZ, m_normal);
    // The rotation is applied first, then the shift. The origin is set back along the normal by
    // the text size: position z = 10, normal straight up and size 4 put it at z = 6.
    m_matrix = translationMatrix(m_position - m_normal * m_param.size) * Matrix4(r);
}

// Outside transforms are ignored; a label moves only through setPosition.
void FontModel::transform(const Matrix4& /*m*/) {}

void FontModel::updateGlyphs()
{
    MakeFontMesh().makeFontMesh(m_param.text, m_param.size, m_param.height, m_glyphs, m_advances);
    m_glyphsStale = false;
    // The joined mesh is made from the glyphs, so it has to follow them.
    m_meshStale = true;
}

void FontModel::updateRenderMesh()
{
    if (!m_meshStale) {
        return;
    }
    // A new mesh each time, so copies of the label and callers holding the old pointer keep theirs
    // unchanged.
    auto combined = std::make_shared<zrmesh::Mesh>();
    if (const std::shared_ptr<Model> onModel = model()) {
        std::vector<Matrix4> matrices;
        m_layouts[onModel.get()].getModelsLayout(onModel, m_position, m_normal, m_param.depth, m_param.size,
                                                 m_param.height, m_advances, matrices);
        // Stops at the shorter list, so a layout with fewer or more places than glyphs reads past
        // neither.
        for (size_t i = 0; i < matrices.size() && i < m_glyphs.size(); ++i) {
            appendGlyph(*combined, *m_glyphs[i], matrices[i]);
        }
    } else {
        // A flat line whose last character ends at x = 0, turned to face
        // along the label's z.
        float total = 0.0f;
        for (const float w : m_advances) {
            total += w;
        }
        const Matrix4 turn = rotation(Vector3::unitX, static_cast<float>(-M_PI / 2.0)) *
                             rotation(Vector3::unitY, static_cast<float>(-M_PI));
        // The advance is added before a glyph is placed: widths 3, 2 and 4 start from -9 and put
        // the glyphs at -6, -4 and 0.
        float x = -total;
        for (size_t i = 0; i < m_glyphs.size() && i < m_advances.size(); ++i) {
            x += m_advances[i];
            appendGlyph(*combined, *m_glyphs[i],
                        turn * translationMatrix(Vector3(x, -m_param.size, -m_param.height)));
        }
    }
    // Joining copies only positions and indices, so normals and box are made here.
    combined->generateNormal();
    combined->updateBoundingBox();
    m_combined = combined;
    m_renderMesh = RenderMesh();
    m_meshStale = false;
}

std::shared_ptr<zrmesh::Mesh> FontModel::mesh()
{
    if (m_glyphsStale) {
        // Must come before the joining step, which sees the new glyphs only through the flag set
        // here.
        updateGlyphs();
    }
    updateRenderMesh();
    return m_combined;
}

zrmesh::AABB FontModel::aabb()
{
    const std::shared_ptr<zrmesh::Mesh> body = mesh();
    if (!body || body->m_vertices.empty()) {
        // A label without vertices has no extent, and the invalid box says so.
        return zrmesh::AABB::invalid;
    }
    return PublicFunc::calcAABB(body->m_vertices, fullMatrix());
}

Color FontModel::renderColor() const
{
    const ColorManager* colors = Singleton<ColorManager>::instance();
    // Hover and pick colours show only in label mode; elsewhere the label takes the first
    // extruder's colour.
    if (m_scene && m_scene->getRenderMode() == RENDER_MODE_LABEL) {
        if (isHovered() && isPicked()) {
            return colors->pickedSupportHoverColor;
        }
        if (isHovered()) {
            return colors->supportHoverColor;
        }
        return isPicked() ? colors->pickedSupportColor : colors->supportColor;
    }
    return colors->getModelColor(EXTRUDER_FIRST);
}

void FontModel::render(float /*alpha*/)
{
    if (!isVisible()) {
        return;
    }
    // May rebuild the mesh, so the emptiness test has to use its result and not the stored
    // pointer.
    const std::shared_ptr<zrmesh::Mesh> body = mesh();
    if (!body || body->m_indices.empty()) {
        return;
    }
    glPushMatrix();
    glPushAttrib(0xfffff);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_LIGHTING);
    const Matrix4 placement = fullMatrix();
    double gl[16];
    PublicFunc::toGLMatrix(placement, gl);
    glMultMatrixd(gl);
    const Color c = renderColor();
    const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);

    ModelShaderParam param;
    param.showOverhang = false;
    param.showCurrentHeight = false;
    param.overhangSin = 0.0f;
    param.clipUpperValue = FLOAT_MAX;
    param.clipLowerValue = FLOAT_MIN;
    param.overhangColor = kWhite;
    param.colorOnFloor = kWhite;
    param.modelTransform = placement;
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    shaders->useModelShader(param);
    // Set on each drawing, because a rebuild leaves the render mesh empty.
    m_renderMesh.setMesh(body);
    m_renderMesh.render();
    shaders->unuseModelShader();
    glPopAttrib();
    glPopMatrix();
}

} // namespace graph
