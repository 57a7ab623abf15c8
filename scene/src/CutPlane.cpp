/*
 * Draws and picks a blended disc that shows where a cutting plane passes through a box. The
 * setters store their input, mark the transform stale if the placement changed, and ask the scene
 * for a redraw; transform() rebuilds the matrix only when drawing or picking next needs it. Until
 * setCutAABB() has built the disc mesh, nothing is drawn or hit.
 */
#include "graph/CutPlane.h"

#include <cmath>
#include <vector>

#include <GL/glew.h>

#include <zrmesh/Matrix3.h>
#include <zrmesh/Simple3DObject.h>

#include "Affine.h"
#include "graph/ColorManager.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

void glMultMatrix(const Matrix4& m)
{
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    glMultMatrixd(gl);
}

} // namespace

void CutPlane::requestRedraw()
{
    if (m_scene) {
        m_scene->needRerender(UPDATE_CUT_PLANE);
    }
}

void CutPlane::show()
{
    if (!m_visible) {
        m_visible = true;
        requestRedraw();
    }
}

void CutPlane::hide()
{
    if (m_visible) {
        m_visible = false;
        requestRedraw();
    }
}

void CutPlane::update(const zrmesh::Plane& plane)
{
    // The comparison is exact, so setting the same plane again costs neither a new transform nor a
    // redraw.
    if (plane.normal.x == m_plane.normal.x && plane.normal.y == m_plane.normal.y &&
        plane.normal.z == m_plane.normal.z && plane.d == m_plane.d) {
        return;
    }
    m_plane = plane;
    m_transformStale = true;
    requestRedraw();
}

void CutPlane::update(const Vector3& normal, float offset)
{
    update(zrmesh::Plane(normal, offset));
}

void CutPlane::setCutAABB(const zrmesh::AABB& box)
{
    // The half diagonal reaches every corner of the box from its centre, so the disc covers the
    // cut at any tilt, with 5 to spare. A half size of (30, 40, 0) gives a radius of 55.
    const float radius = box.getHalfSize().length() + 5.0f;
    // A box that only moves keeps its mesh; just the centre changes.
    if (!m_disc.mesh() || std::fabs(radius - m_radius) > 0.001f) {
        m_disc.setMesh(zrmesh::Simple3DObject::makeCylinder(radius, 0.2f, 64));
        m_radius = radius;
    }
    m_center = box.getCenter();
    m_transformStale = true;
    requestRedraw();
}

void CutPlane::setPicked(bool picked)
{
    if (m_picked != picked) {
        m_picked = picked;
        requestRedraw();
    }
}

void CutPlane::updateTransform()
{
    const Vector3 c = m_disc.mesh() ? m_disc.mesh()->m_boundingBox.getCenter() : Vector3::zero;
    const Vector3& n = m_plane.normal;
    zrmesh::Matrix3 r;
    r.makeupMatrix(Vector3::unitZ, n);
    const Matrix4 turn = aboutPoint(c, Matrix4(r));
    const float nn = n.dotProduct(n);
    // A zero normal names no plane: the disc stays at the centre.
    const float m = nn > 0.0f ? -(n.dotProduct(m_center) + m_plane.d) / nn : 0.0f;
    m_transform = translationMatrix(m_center + n * m) * turn;
    m_transformStale = false;
}

const Matrix4& CutPlane::transform()
{
    if (m_transformStale) {
        updateTransform();
    }
    return m_transform;
}

void CutPlane::render()
{
    if (!m_visible || !m_disc.mesh()) {
        return;
    }
    const Matrix4& placed = transform();
    const ColorManager* colours = Singleton<ColorManager>::instance();
    const Color& c = m_picked ? colours->cutPlanePickedColor : colours->cutPlaneColor;
    glPushMatrix();
    // Saves the material and blend state changed below, so that glPopAttrib() can restore it for
    // whatever is drawn next.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The zoom scales the view; undoing it along the disc's axis keeps the
    // disc as thin on screen as at the start.
    float zoom = m_scene ? m_scene->scaleFactor() : 1.0f;
    // Written as a negation so that NaN falls back to 1 too, as zero and negative zooms do.
    if (!(zoom > 0.0f)) {
        zoom = 1.0f;
    }
    // The scale stands rightmost, so it acts on the mesh's own Z axis before the disc is turned.
    // At zoom 4 the thickness of 0.2 becomes 0.05.
    glMultMatrix(placed * scaleMatrix(Vector3(1.0f, 1.0f, 1.0f / zoom)));
    m_disc.render();
    glPopAttrib();
    glPopMatrix();
}

bool CutPlane::pointPick(PickInfo& info, const zrmesh::Ray& ray)
{
    // A hidden plane must not take clicks meant for the models.
    if (!m_visible || !m_disc.mesh()) {
        return false;
    }
    const Matrix4& placed = transform();
    // The ray is brought into the mesh's space instead of moving the mesh; the hit point and
    // normal are taken back below. The thinning by zoom in render() is not applied here.
    const zrmesh::Ray local = PublicFunc::transformRay(ray, placed.inverse());
    std::vector<PickResult> hits;
    if (!PublicFunc::pointPick(m_disc.mesh(), local, hits) || hits.empty()) {
        return false;
    }
    const PickResult& hit = hits.front();
    info.distance = hit.distance;
    info.point = placed * hit.point;
    info.normal = PublicFunc::getNormalMatrix(placed) * hit.normal;
    info.normal.normalise();
    return true;
}

} // namespace graph
