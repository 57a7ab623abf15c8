#pragma once

namespace graph {

// RGBA, nominally 0 to 1; stored as given, never clamped.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

// One entry of the layer-height colour table: the layer value (the shader
// multiplies it by 10 to find its palette position) and the relative height
// (0 bottom, 1 top) at which it holds. Lists are ordered by height.
struct GradualLayer {
    float layer = 0.0f;
    float height = 0.0f;
};

} // namespace graph
