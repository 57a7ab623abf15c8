#pragma once

#include <GL/glew.h>

#include "graph/Color.h"

namespace graph {

// The front material of the scene's bodies: ambient, diffuse and specular
// in the colour, shininess 128.
inline void setFrontMaterial(const Color& c)
{
    const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
    glMaterialfv(GL_FRONT, GL_SPECULAR, colour);
    glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
}

} // namespace graph
