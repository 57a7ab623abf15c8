#pragma once

#include <array>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "graph/Color.h"

class QOpenGLFramebufferObject;

namespace drawtest {

using Pixel = std::array<int, 4>;

// An off-screen framebuffer (colour, depth and stencil) bound for drawing,
// with the viewport on it. Needs the test context current.
class Target {
public:
    Target(int width, int height);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    void clear(const graph::Color& color);
    // RGBA 0..255; (0, 0) is the lower left corner.
    Pixel pixel(int x, int y) const;

private:
    int m_width;
    int m_height;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

// Light 0 with only its ambient part (1) and no light-model ambient, so a
// lit colour is the material's own; identity matrices.
void setAmbientOnlyLight();
// Ambient and diffuse material colour, no specular.
void setMaterial(const graph::Color& color);
// The scene library's shader programs, initialised once per process.
bool initShaders();

// Triangles that the drawing sends down the pipeline, counted by a
// primitives-generated query (reached through GLEW: glewInit first).
int drawnTriangles(const std::function<void()>& draw);

// Within tolerance/255 on each channel.
testing::AssertionResult pixelNear(const Pixel& actual, const graph::Color& expected, int tolerance = 2);
// b blended over a with b's alpha, alpha channel included.
graph::Color over(const graph::Color& a, const graph::Color& b);

} // namespace drawtest
