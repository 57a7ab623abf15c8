/*
 * Draws a small cube that turns with the scene's view and finds which of its faces lies under a
 * point. updateTexture must have run before render draws anything. render saves the projection and
 * the cube's modelview matrix, and pointPick later turns a screen point into a ray through those
 * same matrices, so picking always matches the last drawn frame. pointPick also stores the hovered
 * view, which the next render shows with the highlighted texture.
 */
#include "graph/ViewBox.h"

#include <GL/glew.h>

#include <QImage>

#include <zrmesh/Math.h>
#include <zrmesh/Matrix4.h>

#include "graph/GraphTypes.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"

namespace graph {

using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

// Corners run counter-clockwise seen from outside, because beginRender culls back faces. Changing
// the order within a row would hide that face. The rows follow the same face order as coords,
// kNormals and kViews, and the index of a row is the face number used throughout.
const Vector3 ViewBox::vertices[6][4] = {
    {Vector3(-1, -1, 1), Vector3(-1, 1, 1), Vector3(-1, 1, -1), Vector3(-1, -1, -1)},
    {Vector3(1, 1, 1), Vector3(1, -1, 1), Vector3(1, -1, -1), Vector3(1, 1, -1)},
    {Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(1, 1, 1), Vector3(-1, 1, 1)},
    {Vector3(-1, -1, -1), Vector3(-1, 1, -1), Vector3(1, 1, -1), Vector3(1, -1, -1)},
    {Vector3(-1, -1, 1), Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, -1, 1)},
    {Vector3(-1, 1, -1), Vector3(-1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, -1)},
};

// One pair for each corner in vertices. The first image row has v = 0, so on the four side faces
// the image's top edge lies at z = 1.
const float ViewBox::coords[6][4][2] = {
    {{1, 0}, {0, 0}, {0, 1}, {1, 1}},
    {{1, 0}, {0, 0}, {0, 1}, {1, 1}},
    {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
    {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
    {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
    {{1, 1}, {1, 0}, {0, 0}, {0, 1}},
};

namespace {

const Vector3 kNormals[6] = {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1),
                             Vector3(0, 0, -1), Vector3(0, -1, 0), Vector3(0, 1, 0)};
// pickFace's result is looked up here, and render compares the hovered view with the same entries.
const int kViews[6] = {VIEW_LEFT, VIEW_RIGHT, VIEW_TOP, VIEW_BOTTOM, VIEW_FRONT, VIEW_BACK};

const GLfloat kRed[3] = {1.0f, 0.0f, 0.0f};
const GLfloat kGreen[3] = {0.0f, 1.0f, 0.0f};
const GLfloat kBlue[3] = {0.0f, 0.0f, 1.0f};

// glTexImage2D reads three bytes a pixel in rows padded to four bytes.
QImage asRgb888(const QImage& image)
{
    QImage rgb = image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    // Row length rounded up to a multiple of four: a width of 5 needs 15 bytes and gives 16. An
    // image whose rows have another length is copied, since the copy gets rows of its own in that
    // layout.
    const int packed = (rgb.width() * 3 + 3) / 4 * 4;
    if (!rgb.isNull() && rgb.bytesPerLine() != packed) {
        rgb = rgb.copy();
    }
    return rgb;
}

void upload(unsigned int texture, const QImage& source)
{
    const QImage image = asRgb888(source);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Row length and skip values left by other code would make glTexImage2D read from the wrong
    // place in the image; they are set here and put back after the upload.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // A null image has size 0 by 0 and gives the texture no pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image.width(), image.height(), 0, GL_RGB, GL_UNSIGNED_BYTE,
                 image.isNull() ? nullptr : image.constBits());
    glPopClientAttrib();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void lines(const Vector3* points, int count, const GLfloat* colour)
{
    glColor3fv(colour);
    glBegin(GL_LINES);
    for (int i = 0; i < count; ++i) {
        glVertex3f(points[i].x, points[i].y, points[i].z);
    }
    glEnd();
}

void multiply(const Matrix3& turn)
{
    double gl[16];
    PublicFunc::toGLMatrix(Matrix4(turn), gl);
    glMultMatrixd(gl);
}

} // namespace

ViewBox::ViewBox(Scene* scene) : m_scene(scene)
{
    for (int i = 0; i < 16; ++i) {
        // Elements 0, 5, 10 and 15 are the diagonal, so both matrices start as identity.
        m_projection[i] = m_modelview[i] = i % 5 == 0 ? 1.0 : 0.0;
    }
}

// Deleting textures needs a current GL context that owns or shares them.
ViewBox::~ViewBox()
{
    if (m_textureReady) {
        glDeleteTextures(6, m_textures);
        glDeleteTextures(6, m_highlightTextures);
    }
}

int ViewBox::faceView(int face)
{
    // pickFace's -1 for a miss becomes 0, the value for no view.
    return face >= 0 && face < 6 ? kViews[face] : 0;
}

// Each argument points to six images in face order; a null one leaves that set of textures as it
// is. Needs a current GL context, and the first call creates the texture names.
void ViewBox::updateTexture(QImage* normal, QImage* highlighted)
{
    if (!m_textureReady) {
        glGenTextures(6, m_textures);
        glGenTextures(6, m_highlightTextures);
        m_textureReady = true;
    }
    for (int face = 0; face < 6; ++face) {
        if (normal) {
            upload(m_textures[face], normal[face]);
        }
        if (highlighted) {
            upload(m_highlightTextures[face], highlighted[face]);
        }
    }
}

void ViewBox::beginRender()
{
    // The attributes and the modelview matrix pushed in this method are popped at the end of
    // render, so the two methods must stay in balance.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glShadeModel(GL_FLAT);
    glDepthMask(GL_TRUE);

    // One unit is one pixel, the origin the viewport's centre.
    const int* viewport = m_scene->viewport();
    // The viewport entries are used as edges: from 0 to 800 the half width is 400, and x runs from
    // -400 to 400.
    const int halfWidth = (viewport[2] - viewport[0]) / 2;
    const int halfHeight = (viewport[3] - viewport[1]) / 2;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.1, 1000.0);
    // Kept for pointPick.
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat ambient[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat specular[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    // A fourth component of 0 makes this a light from a direction. It is set while the modelview
    // matrix is identity, so the light stays fixed to the screen and does not turn with the cube.
    const GLfloat position[4] = {-1.0f, 1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    // Moves the cube to the middle of the depth range 0.1 to 1000, so that no corner is clipped at
    // usual sizes.
    glTranslatef(static_cast<float>(m_x), static_cast<float>(m_y), -500.0f);
}

void ViewBox::render()
{
    if (!m_scene || !m_textureReady || !m_visible) {
        return;
    }
    beginRender();
    glPushMatrix();

    // Only the turn of the view: the zoom is taken out.
    Matrix3 turn;
    m_scene->getFullViewMatrix().extract3x3Matrix(turn);
    turn.orthonormalize();
    multiply(turn);

    glPushMatrix();
    // The corners lie at -1 and 1, so m_size is half the cube's edge in pixels.
    glScalef(m_size, m_size, m_size);
    const GLfloat material[4] = {0.95f, 0.95f, 0.95f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    glMaterialfv(GL_FRONT, GL_SPECULAR, material);
    for (int face = 0; face < 6; ++face) {
        renderFace(face, m_hoveredView == kViews[face]);
    }
    // Read while the scale is still applied: pickFace tests the ray against the unscaled corners
    // in vertices, so the ray must be carried back through the scale as well.
    glGetDoublev(GL_MODELVIEW_MATRIX, m_modelview);
    m_drawn = true;
    glPopMatrix();

    renderAxis();
    glPopMatrix();
    // Drawn after the turned matrix is popped; the letters get the turn for their place only and
    // so keep facing the viewer.
    renderAxisLabel(turn);
    glPopMatrix();
    glPopAttrib();
}

void ViewBox::renderFace(int face, bool highlighted) const
{
    glBindTexture(GL_TEXTURE_2D, highlighted ? m_highlightTextures[face] : m_textures[face]);
    glBegin(GL_QUADS);
    for (int corner = 0; corner < 4; ++corner) {
        const Vector3& n = kNormals[face];
        const Vector3& v = vertices[face][corner];
        glNormal3f(n.x, n.y, n.z);
        glTexCoord2fv(coords[face][corner]);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ViewBox::renderAxis() const
{
    // The cube's scale is popped by now, so lengths are in pixels. The three lines start at the
    // cube's lowest corner and run 5 pixels past its edges.
    const float s = m_size;
    const Vector3 origin(-s, -s, -s);
    glDisable(GL_LIGHTING);
    const Vector3 x[2] = {origin, Vector3(s + 5.0f, -s, -s)};
    const Vector3 y[2] = {origin, Vector3(-s, s + 5.0f, -s)};
    const Vector3 z[2] = {origin, Vector3(-s, -s, s + 5.0f)};
    lines(x, 2, kRed);
    lines(y, 2, kGreen);
    lines(z, 2, kBlue);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_LIGHTING);
}

void ViewBox::renderAxisLabel(const Matrix3& turn) const
{
    const float s = m_size;
    // Strokes in letter units, drawn upright on the screen.
    const Vector3 letterX[4] = {Vector3(-0.8f, 1, 0), Vector3(0.8f, -1, 0), Vector3(0.8f, 1, 0),
                                Vector3(-0.8f, -1, 0)};
    const Vector3 letterY[6] = {Vector3(-0.8f, 1, 0), Vector3(0, 0, 0), Vector3(0, 0, 0),
                                Vector3(0.8f, 1, 0),  Vector3(0, 0, 0), Vector3(0, -1, 0)};
    const Vector3 letterZ[6] = {Vector3(-0.8f, 1, 0), Vector3(0.8f, 1, 0),   Vector3(0.8f, 1, 0),
                                Vector3(-0.8f, -1, 0), Vector3(-0.8f, -1, 0), Vector3(0.8f, -1, 0)};
    // Each letter is centred 10 pixels beyond the end of its axis line. Scaled by 5, it is 10
    // pixels high and 8 wide.
    const struct {
        Vector3 at;
        const Vector3* strokes;
        int count;
        const GLfloat* colour;
    } labels[3] = {
        {Vector3(s + 15.0f, -s, -s), letterX, 4, kRed},
        {Vector3(-s, s + 15.0f, -s), letterY, 6, kGreen},
        {Vector3(-s, -s, s + 15.0f), letterZ, 6, kBlue},
    };
    for (const auto& label : labels) {
        const Vector3 at = turn * label.at;
        glPushMatrix();
        glTranslatef(at.x, at.y, at.z);
        glScalef(5.0f, 5.0f, 5.0f);
        lines(label.strokes, label.count, label.colour);
        glPopMatrix();
    }
}

int ViewBox::pickFace(const zrmesh::Ray& ray)
{
    int best = -1;
    float bestDistance = 0.0f;
    for (int face = 0; face < 6; ++face) {
        const Vector3* c = vertices[face];
        // A face is split along the diagonal from corner 0 to corner 2. A ray on that diagonal may
        // hit both halves, and then the nearer distance counts.
        const auto first = zrmesh::Math::intersects(ray, c[0], c[1], c[2]);
        const auto second = zrmesh::Math::intersects(ray, c[0], c[2], c[3]);
        if (!first.first && !second.first) {
            continue;
        }
        float distance = first.first ? first.second : second.second;
        if (first.first && second.first && second.second < distance) {
            distance = second.second;
        }
        // A later face only wins when strictly nearer: an edge goes to the
        // first of its two faces.
        if (best < 0 || distance < bestDistance) {
            best = face;
            bestDistance = distance;
        }
    }
    return best;
}

int ViewBox::pointPick(const zrmesh::Vector2& point)
{
    if (!m_scene) {
        return 0;
    }
    int view = 0;
    // A cube that is not on the screen takes no clicks.
    if (m_drawn && m_visible && m_textureReady) {
        const zrmesh::Ray ray = PublicFunc::getRay(point, m_scene->viewport(), m_projection, m_modelview);
        view = faceView(pickFace(ray));
    }
    // Asks for a redraw just when the hovered view changes, not for every mouse move. A cube that
    // cannot be picked gives view 0, which clears an old highlight.
    if (view != m_hoveredView) {
        m_scene->needRerender(UPDATE_VIEW_BOX);
        m_hoveredView = view;
    }
    return view;
}

} // namespace graph
