#pragma once

#include <zrmesh/Vector2.h>

class QImage;

namespace graph {

class Scene;

// The navigation cube in a corner of the view.
class ViewBox {
public:
    explicit ViewBox(Scene* scene) : m_scene(scene) {}
    ViewBox(const ViewBox&) = delete;
    ViewBox& operator=(const ViewBox&) = delete;

    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    // Pixels from the viewport centre to the cube's centre.
    void setPosition(int x, int y)
    {
        m_x = x;
        m_y = y;
    }
    int x() const { return m_x; }
    int y() const { return m_y; }
    // Half the edge length, in pixels.
    void setSize(float size) { m_size = size; }
    float size() const { return m_size; }
    Scene* scene() const { return m_scene; }

    // Two arrays of six face images, normal and highlighted, in face order.
    void updateTexture(QImage* normal, QImage* highlighted)
    {
        (void)normal;
        (void)highlighted;
    }
    // Sets up its own projection and matrices.
    void render() {}
    // The standard view of the face under the window point, 0 for none.
    int pointPick(const zrmesh::Vector2& point)
    {
        (void)point;
        return 0;
    }

private:
    bool m_visible = true;
    int m_x = 0;
    int m_y = 0;
    float m_size = 38.0f;
    Scene* m_scene;
};

} // namespace graph
