/*
 * Multiplies the current OpenGL matrix by the translation and then the x, y and z rotations, in
 * degrees, so a vertex is turned about z first and shifted last.
 */
#include "graph/PlacedShape.h"

#include <GL/glew.h>

namespace graph {

void PlacedShape::applyPlacement() const
{
    glTranslatef(m_translation.x, m_translation.y, m_translation.z);
    glRotatef(m_rotation.x, 1.0f, 0.0f, 0.0f);
    glRotatef(m_rotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(m_rotation.z, 0.0f, 0.0f, 1.0f);
}

} // namespace graph
