/*
 * Places a pin mesh in the scene and draws it in red. update() folds position and direction into
 * one stored matrix, and render() multiplies that onto the current OpenGL matrix. A pin moves only
 * through update(), and one whose model is null is not drawn.
 */
#include "graph/DrawingPin.h"

#include <GL/glew.h>

#include <zrmesh/Matrix3.h>

#include "GlMaterial.h"
#include "graph/PublicFunc.h"

namespace graph {

using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

void DrawingPin::update(const Vector3& position, const Vector3& direction, const std::shared_ptr<Model>& model)
{
    m_position = position;
    m_direction = direction;
    m_model = model;
    Vector3 n = direction;
    n.normalise();
    // A rotation even for a pin turned straight down: a mirror would turn
    // the mesh inside out.
    Matrix3 turn;
    turn.makeupMatrix(Vector3::unitZ, n);
    m_transform = Matrix4(turn);
    m_transform[0][3] = position.x;
    m_transform[1][3] = position.y;
    m_transform[2][3] = position.z;
}

void DrawingPin::render() const
{
    if (!m_model || !m_mesh.mesh()) {
        return;
    }
    // The matrix and the attributes are both saved, so the pin's placement, lighting and colour do
    // not leak into what is drawn next.
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    setFrontMaterial(Color(0.9f, 0.0f, 0.0f, 1.0f));
    double gl[16];
    PublicFunc::toGLMatrix(m_transform, gl);
    glMultMatrixd(gl);
    m_mesh.render();
    glPopAttrib();
    glPopMatrix();
}

} // namespace graph
