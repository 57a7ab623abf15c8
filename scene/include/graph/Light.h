/*
 * Holds the light's values for others to read: setters overwrite the arrays in place and tell
 * nobody, so a redraw is up to the caller.
 */
#pragma once

namespace graph {

class Scene;

// The scene's one light: colours as RGBA, a position.
class Light {
public:
    explicit Light(Scene* scene = nullptr) : m_scene(scene) {}

    void setScene(Scene* scene) { m_scene = scene; }
    Scene* scene() const { return m_scene; }

    void setAmbient(float r, float g, float b, float a) { set(m_ambient, r, g, b, a); }
    void setDiffuse(float r, float g, float b, float a) { set(m_diffuse, r, g, b, a); }
    void setSpecular(float r, float g, float b, float a) { set(m_specular, r, g, b, a); }
    void setPosition(float x, float y, float z)
    {
        m_position[0] = x;
        m_position[1] = y;
        m_position[2] = z;
    }
    // Points into the light itself: later setter calls show through it, and it dangles once the
    // light is gone.
    const float* ambient() const { return m_ambient; }
    const float* diffuse() const { return m_diffuse; }
    const float* specular() const { return m_specular; }
    const float* position() const { return m_position; }

private:
    static void set(float* c, float r, float g, float b, float a)
    {
        c[0] = r;
        c[1] = g;
        c[2] = b;
        c[3] = a;
    }

    float m_ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Three floats without a w; code needing a homogeneous position must supply the fourth itself.
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    // Not owned and null by default; it is only stored and handed back here, so the forward
    // declaration suffices.
    Scene* m_scene;
};

} // namespace graph
