/*
 * Keeps the eraser brush of the scene: a cube, sphere or cylinder built from the parameters,
 * placed at a position, drawn and picked. Work is put off by three stale flags, for the shape, the
 * render mesh and the matrix; the setters raise them and ask for a redraw, and the next reader
 * rebuilds what it needs. The plain shape can be fetched before any drawing, while picking uses
 * the mesh handed over by the last render that rebuilt it.
 */
#include "graph/Eraser.h"

#include <cmath>
#include <vector>

#include <GL/glew.h>

#include <zrmesh/Simple3DObject.h>

#include "Affine.h"
#include "graph/ColorManager.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

void shiftZ(zrmesh::Mesh& mesh, float dz)
{
    for (Vector3& v : mesh.m_vertices) {
        v.z += dz;
    }
    // The vertices were moved directly, so the box has to be brought up to date by hand.
    mesh.updateBoundingBox();
}

} // namespace

// Sizes within 0.001 count as equal, and setParam then keeps the stored value. Small steps are
// compared with that stored value, so they add up until one gets through.
bool EraserParam::operator==(const EraserParam& other) const
{
    return eraseKind == other.eraseKind && shape == other.shape && std::fabs(size - other.size) <= 0.001f &&
           std::fabs(height - other.height) <= 0.001f;
}

Eraser::Eraser(Scene* scene) : m_scene(scene) {}

Eraser::~Eraser() = default;

void Eraser::requestRedraw()
{
    if (m_scene) {
        m_scene->needRerender(UPDATE_ERASER);
    }
}

bool Eraser::setParam(const EraserParam& param)
{
    if (param == m_param) {
        return false;
    }
    m_param = param;
    m_shapeStale = true;
    // Only a flag going from clear to set asks for a redraw; further changes before the rebuild
    // are covered by that request.
    if (!m_meshStale) {
        m_meshStale = true;
        requestRedraw();
    }
    needUpdate();
    return true;
}

void Eraser::setPosition(const Vector3& position)
{
    m_position = position;
    needUpdate();
}

void Eraser::needUpdate()
{
    if (!m_matrixStale) {
        m_matrixStale = true;
        requestRedraw();
    }
}

const Matrix4& Eraser::matrix()
{
    if (m_matrixStale) {
        m_matrix = translationMatrix(m_position);
        m_matrixStale = false;
    }
    return m_matrix;
}

zrmesh::PlacedMesh Eraser::getMeshInfo()
{
    // The shape of the parameters set last, drawn or not yet.
    const std::shared_ptr<zrmesh::Mesh>& mesh = shape();
    return zrmesh::PlacedMesh(mesh, matrix());
}

const std::shared_ptr<zrmesh::Mesh>& Eraser::shape()
{
    if (!m_shapeStale) {
        return m_shape;
    }
    std::shared_ptr<zrmesh::Mesh> mesh;
    // The size is a full width, so a size of 10 gives a sphere or cylinder a radius of 5. The cube
    // is lowered by 5 as well, the cylinder by half of its separate height.
    const float half = m_param.size / 2.0f;
    switch (m_param.shape) {
    case 0:
        mesh = zrmesh::Simple3DObject::makeCube(m_param.size);
        shiftZ(*mesh, -half);
        break;
    case 1:
        mesh = zrmesh::Simple3DObject::makeSphere(half, 32, 32);
        mesh->updateBoundingBox();
        break;
    case 2:
        mesh = zrmesh::Simple3DObject::makeCylinder(half, m_param.height, 32);
        shiftZ(*mesh, -m_param.height / 2.0f);
        break;
    default:
        break;
    }
    // An unknown shape number keeps the previous mesh, and clearing the flag stops further tries
    // until the parameters change.
    if (mesh) {
        m_shape = mesh;
    }
    m_shapeStale = false;
    return m_shape;
}

void Eraser::updateMesh()
{
    if (const std::shared_ptr<zrmesh::Mesh>& mesh = shape()) {
        m_mesh.setMesh(mesh);
    }
    m_meshStale = false;
}

Color Eraser::renderColor() const
{
    const ColorManager* colours = Singleton<ColorManager>::instance();
    // Both states together must be tested first, or the hover colour would hide that the brush is
    // picked.
    if (isPicked() && isHovered()) {
        return colours->pickedSupportHoverColor;
    }
    if (isHovered()) {
        return colours->supportHoverColor;
    }
    if (isPicked()) {
        return colours->pickedSupportColor;
    }
    return colours->supportColor;
}

void Eraser::render(float /*unused*/)
{
    if (!m_brushVisible) {
        return;
    }
    if (m_meshStale) {
        updateMesh();
    }
    if (!m_mesh.mesh()) {
        return;
    }
    const Matrix4& placed = matrix();
    // The matrix and attribute pushes are undone at the end, so every exit has to come before this
    // point.
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_LIGHTING);
    double gl[16];
    PublicFunc::toGLMatrix(placed, gl);
    glMultMatrixd(gl);
    const Color c = renderColor();
    const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT, GL_AMBIENT, colour);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, colour);
    glMaterialfv(GL_FRONT, GL_SPECULAR, colour);
    glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
    ModelShaderParam param;
    // The shader is shared with the models, so the overhang and height colouring is switched off
    // for the brush.
    param.showOverhang = false;
    param.showCurrentHeight = false;
    param.overhangSin = 0.0f;
    param.clipUpperValue = FLOAT_MAX;
    param.clipLowerValue = FLOAT_MIN;
    param.overhangColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    param.colorOnFloor = c;
    param.modelTransform = placed;
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    shaders->useModelShader(param);
    m_mesh.render();
    shaders->unuseModelShader();
    glPopAttrib();
    glPopMatrix();
}

bool Eraser::pointPick(PickInfo& info, const zrmesh::Ray& ray)
{
    // Nothing can be picked before the first drawing, because the render mesh is filled only
    // there.
    if (!m_brushVisible || !m_mesh.mesh()) {
        return false;
    }
    const Matrix4& placed = matrix();
    // The ray is taken into the brush's own space and the hit brought back. The matrix only
    // translates, so the distance found there also holds in the scene.
    const zrmesh::Ray local = PublicFunc::transformRay(ray, placed.inverse());
    std::vector<PickResult> hits;
    if (!PublicFunc::pointPick(m_mesh.mesh(), local, hits) || hits.empty()) {
        return false;
    }
    const PickResult& hit = hits.front();
    // The brush is no model; a reused pick must not keep the one from an earlier hit.
    info.model.reset();
    info.distance = hit.distance;
    info.point = placed * hit.point;
    info.normal = PublicFunc::getNormalMatrix(placed) * hit.normal;
    info.normal.normalise();
    info.triangle = m_mesh.mesh()->getTriangle(static_cast<int>(hit.facet));
    info.triangle.transform(placed);
    return true;
}

} // namespace graph
