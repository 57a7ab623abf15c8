#pragma once

#include <zrmesh/Matrix3.h>
#include <zrmesh/Ray.h>
#include <zrmesh/Vector2.h>
#include <zrmesh/Vector3.h>

class QImage;

namespace graph {

class Scene;

// The navigation cube in a corner of the view: a textured cube that turns
// with the scene, with its axes and their letters. Clicking a face selects
// that face's standard view. GUI thread only, with the view's context current.
class ViewBox {
public:
    explicit ViewBox(Scene* scene);
    ViewBox(const ViewBox&) = delete;
    ViewBox& operator=(const ViewBox&) = delete;
    ~ViewBox();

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
    bool isTextureReady() const { return m_textureReady; }
    // The view of the face under the cursor at the last pick; 0 for none.
    int hoveredView() const { return m_hoveredView; }

    // Two arrays of six face images, normal and highlighted, in face order.
    void updateTexture(QImage* normal, QImage* highlighted);
    // Sets up its own projection and matrices; nothing before the face
    // images arrive, without a scene or while hidden.
    void render();
    // The standard view of the face under the window point, 0 for none.
    // Works on the matrices of the last draw; a change of the face under
    // the cursor asks the scene for a redraw of the cube.
    int pointPick(const zrmesh::Vector2& point);

    // The face (0..5) a ray in the cube's own space meets first, -1 for
    // none; on a tie the face earlier in the table wins.
    static int pickFace(const zrmesh::Ray& ray);
    // The standard view a face stands for.
    static int faceView(int face);

    // Unit cube, six faces of four corners, counter-clockwise from outside.
    static const zrmesh::Vector3 vertices[6][4];
    // Texture coordinates (s, t) of the corners; t = 0 is the image's top.
    static const float coords[6][4][2];

private:
    void beginRender();
    void renderFace(int face, bool highlighted) const;
    void renderAxis() const;
    void renderAxisLabel(const zrmesh::Matrix3& turn) const;

    bool m_textureReady = false;
    bool m_visible = true;
    int m_x = 0;
    int m_y = 0;
    float m_size = 38.0f;
    int m_hoveredView = 0;
    Scene* m_scene;
    // Picks need a draw to have stored these.
    bool m_drawn = false;
    double m_projection[16];
    double m_modelview[16];
    unsigned int m_textures[6] = {0, 0, 0, 0, 0, 0};
    unsigned int m_highlightTextures[6] = {0, 0, 0, 0, 0, 0};
};

} // namespace graph
