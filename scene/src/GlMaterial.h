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

// Saves matrix and attributes and sets up a part's pass: depth test on;
// translucent without lighting or depth writes, blended by source alpha.
inline void pushPartState(bool translucent)
{
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    if (translucent) {
        glDisable(GL_LIGHTING);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDepthMask(GL_TRUE);
        glEnable(GL_LIGHTING);
    }
}

} // namespace graph
