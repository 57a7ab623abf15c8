// Off-screen images of the models, the build-volume checks, the objects of
// the edit modes and the model names.
// GLEW must come before any Qt OpenGL header.
#include <GL/glew.h>

#include "graph/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>

#include <GL/glu.h>
#include <QImage>
#include <QOpenGLFramebufferObject>

#include <zrmesh/Math.h>
#include <zrmesh/Matrix3.h>

#include "Affine.h"
#include "graph/BaseFrame.h"
#include "graph/DrawingPin.h"
#include "graph/PublicFunc.h"
#include "graph/SlcModel.h"
#include "graph/SupportBatch.h"
#include "graph/SvgModel.h"

namespace graph {

using zrmesh::AABB;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Tolerances in scene units for the frame checks below, the first for x and y, the second for z.
// They absorb float rounding, so that a box exactly as large as the build volume still counts as
// inside.
const float kSideSlack = 0.0025f;
const float kHeightSlack = 0.005f;

// Off-screen target of one image: a framebuffer object where there are
// any, else the back buffer.
class ImageTarget {
public:
    // Leaves the framebuffer object bound, so the target must exist before beginImage() runs;
    // otherwise the clear and the drawing would go to the window. It stays bound until image()
    // releases it.
    ImageTarget(int width, int height) : m_width(width), m_height(height)
    {
        if (QOpenGLFramebufferObject::hasOpenGLFramebufferObjects()) {
            m_fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::Depth,
                                                               GL_TEXTURE_2D);
            m_fbo->bind();
        }
    }

    bool hasFbo() const { return m_fbo != nullptr; }

    // Call once, after the drawing. The alpha flag only picks the pixel format of the back-buffer
    // path; with a framebuffer object, toImage() decides the format and already returns the rows
    // top down, so no mirroring follows there.
    QImage image(bool alpha)
    {
        if (m_fbo) {
            QImage result = m_fbo->toImage();
            m_fbo->release();
            return result;
        }
        QImage result(m_width, m_height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // One row per call, because QImage pads its scan lines to 32 bits: 101 RGB pixels fill 303
        // bytes of a 304-byte line, and scanLine() finds each start.
        for (int row = 0; row < m_height; ++row) {
            glReadPixels(0, row, m_width, 1, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, result.scanLine(row));
        }
        // OpenGL rows run bottom up.
        return result.mirrored(false, true);
    }

private:
    int m_width;
    int m_height;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

// The matrix stacks are not covered by glPushAttrib, so both get a push of their own. Each call
// needs one popState().
void pushState()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

// Saves the state and clears the image to black, transparent with alpha.
void beginImage(const ImageTarget& target, int width, int height, bool lighting, bool alpha)
{
    pushState();
    if (!target.hasFbo()) {
        // GL_BACK names a buffer of the window and is an error while a framebuffer object is
        // bound.
        glDrawBuffer(GL_BACK);
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    if (lighting) {
        glEnable(GL_LIGHTING);
    } else {
        glDisable(GL_LIGHTING);
    }
    glEnable(GL_MULTISAMPLE);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, alpha ? 0.0f : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, width, height);
}

// Undoes pushState(). The attributes come last, since they also hold the matrix mode that was
// current before the two glMatrixMode calls.
void popState()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

void multiply(const Matrix4& m)
{
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    glMultMatrixd(gl);
}

} // namespace

// Moves the box centre to the origin, tilts the scene and pushes it back by the box diagonal. As
// no corner is further than half a diagonal from the centre, depths run from 0.5 to 1.5 diagonals:
// 25 to 75 for a diagonal of 50. Without models there is no box to aim at, hence the identity.
Matrix4 Scene::getHomeviewMatrixForImage(bool full) const
{
    if (m_models.empty()) {
        return Matrix4::identity;
    }
    const AABB box = getBoundingBox(full, false);
    const float diagonal = box.getSize().length();
    const Vector3 centre = box.getCenter();
    const float d = zrmesh::Math::deg2Rad;
    zrmesh::Matrix3 r;
    r.fromEulerAnglesXYZ(-63.0f * d, 0.0f, 30.0f * d);
    return translationMatrix(Vector3(0.0f, 0.0f, -diagonal)) * Matrix4(r) * translationMatrix(-centre);
}

// Draws the models twice over in effect: projectionRect() first measures their outline under the
// plain perspective, then the projection is corrected so that this outline is centred and fills
// the given share of the image. Supports count in the outline only when they are drawn. An empty
// scene gives just the cleared background.
QImage Scene::getModelImage(int width, int height, bool withSupports, bool withHoles, float scale, bool alpha)
{
    ImageTarget target(width, height);
    beginImage(target, width, height, true, alpha);

    if (!m_models.empty()) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 1.0, 1000.0);
        double p0[16];
        glGetDoublev(GL_PROJECTION_MATRIX, p0);
        const Matrix4 m = getHomeviewMatrixForImage(withSupports);

        // The models' outline in normalised device coordinates.
        const int unit[4] = {-1, -1, 2, 2};
        zrmesh::Rect rect = zrmesh::Rect::invalid;
        for (const ModelPtr& model : m_models) {
            rect.merge(model->projectionRect(m, p0, unit, withSupports));
        }
        const zrmesh::Vector2 size = rect.getSize();
        const zrmesh::Vector2 centre = rect.getCenter();
        // The device range is 2 wide and 2 high, and the tighter direction decides. An outline 0.5
        // by 0.8 at scale 0.9 gives 0.9 * min(2.5, 4) = 2.25, so its height becomes 1.8, or 90
        // percent of the image.
        const double s = scale * std::min(2.0 / size.y, 2.0 / size.x);
        // Vertices pass p0 first, then the shift, then the scaling. A translation applied after
        // the perspective matrix is multiplied by w, so the later divide turns it into exactly the
        // measured centre. Depth is left alone.
        glLoadIdentity();
        glScaled(s, s, 1.0);
        glTranslated(-centre.x, -centre.y, 0.0);
        glMultMatrixd(p0);

        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Called while the modelview is still the identity: OpenGL transforms light positions by
        // the current modelview, so any set here are relative to the eye, not to the turned scene.
        initLight();
        multiply(m);
        for (const ModelPtr& model : m_models) {
            model->renderForImage();
        }
        // Blended parts follow the opaque models, whose colours must already be in the buffer to
        // show through.
        if (withSupports) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            for (const ModelPtr& model : m_models) {
                model->renderSupportForImage();
            }
        }
        if (withHoles) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            for (const ModelPtr& model : m_models) {
                model->renderHoleForImage();
            }
        }
    }
    glFinish();
    popState();
    return target.image(alpha);
}

// Unlit parallel view along z, fitted to the model's box in x and y. A null model gives a black
// image.
QImage Scene::getModelProjectImage(const ModelPtr& model, int width, int height, float scale)
{
    ImageTarget target(width, height);
    beginImage(target, width, height, false, false);
    if (model) {
        const AABB& box = model->aabb();
        const Vector3 size = box.getSize();
        const Vector3 centre = box.getCenter();
        // A box of 50 by 100 at scale 1 gives min(0.04, 0.02) = 0.02, so the longer side spans the
        // full range of 2.
        const double s = scale * std::min(2.0 / size.x, 2.0 / size.y);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glScaled(s, s, 1.0);
        glTranslated(-centre.x, -centre.y, 0.0);
        // With these side limits glOrtho leaves x and y as they are, which is why the shift and
        // scale above can be in model units. It only maps depths from -1000 to 1000.
        glOrtho(-1.0, 1.0, -1.0, 1.0, -1000.0, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        model->renderProjectionImage();
    }
    glFinish();
    popState();
    return target.image(false);
}

// The frame is centred on the origin in x and y: with a width of 200, x may reach 100.0025 either
// way. Without a frame no point is inside.
bool Scene::isPointInFrame(const zrmesh::Vector2& point) const
{
    if (!m_baseFrame) {
        return false;
    }
    const Vector3 size = m_baseFrame->getFrameSize();
    return std::fabs(point.x) - size.x / 2.0f <= kSideSlack && std::fabs(point.y) - size.y / 2.0f <= kSideSlack;
}

// Needs a frame, unlike isPointInFrame(). Height is measured from z = 0 up to the frame's z size.
bool Scene::isAABBInFrame(const AABB& box) const
{
    assert(m_baseFrame);
    const Vector3 size = m_baseFrame->getFrameSize();
    const float hw = size.x / 2.0f;
    const float hd = size.y / 2.0f;
    return box.min.x + hw >= -kSideSlack && box.max.x - hw <= kSideSlack && box.min.y + hd >= -kSideSlack &&
           box.max.y - hd <= kSideSlack && box.min.z >= -kHeightSlack && box.max.z - size.z <= kHeightSlack;
}

bool Scene::isGcodeInFrame(const SvgModel* model) const
{
    return model && isAABBInFrame(model->getAABB());
}

// Both floating and sunken models fail: a lowest z of 0.004 passes, 0.01 and -0.01 do not. An
// empty list passes.
bool Scene::isModelOnPlatform(const std::vector<ModelPtr>& models) const
{
    return std::all_of(models.begin(), models.end(),
                       [](const ModelPtr& m) { return std::fabs(m->allAABB().min.z) <= kHeightSlack; });
}

// Clearing first keeps at most one support in the batch, the one getPreviewSupport() returns. Null
// just ends the preview.
void Scene::setPreviewSupport(const SupportPtr& support)
{
    m_supportBatch->clearSupport();
    if (support) {
        m_supportBatch->addSupport(support);
        support->setSupportBatch(m_supportBatch);
    }
}

SupportPtr Scene::getPreviewSupport() const
{
    const auto& supports = m_supportBatch->supports();
    return supports.empty() ? nullptr : supports.front();
}

void Scene::setPickedFacet(const zrmesh::Triangle& triangle, const std::shared_ptr<MeshModel>& model)
{
    m_pickedFacet.setTriangle(triangle);
    m_pickedFacet.setModel(model);
}

void Scene::updateDrawingPin(const Vector3& position, const Vector3& direction, const std::shared_ptr<Model>& model)
{
    m_drawingPin->update(position, direction, model);
}

void Scene::resetDrawingPin()
{
    m_drawingPin->setModel(nullptr);
}

bool Scene::isDrawingPinShown() const
{
    return m_drawingPin->isVisible();
}

// m_nameChecker maps each name to the highest sequence given out. A sequence of -1 asks for the
// next one: "cube" gets 0, then 1; after a "cube" arrives with 5, the next gets 6. A nameless
// model becomes "unnamed" and is always numbered afresh.
void Scene::setModelFileInfo(const ModelPtr& model, const std::string& name, int sequence)
{
    if (!model) {
        return;
    }
    std::string given = name;
    if (given.empty()) {
        given = "unnamed";
        sequence = -1;
    }
    if (auto mesh = PublicFunc::modelToMeshModel(model)) {
        mesh->setName(given);
    } else if (auto slc = PublicFunc::modelToSlcModel(model)) {
        slc->setName(given);
    }
    std::lock_guard<std::mutex> lock(m_nameLock);
    auto it = m_nameChecker.find(given);
    if (sequence == -1) {
        if (it != m_nameChecker.end()) {
            sequence = ++it->second;
        } else {
            m_nameChecker.emplace(given, 0);
            sequence = 0;
        }
    } else if (it != m_nameChecker.end()) {
        it->second = std::max(it->second, sequence);
    } else {
        m_nameChecker.emplace(given, sequence);
    }
    model->setSequence(sequence);
}

void Scene::clearFileNameChecker()
{
    std::lock_guard<std::mutex> lock(m_nameLock);
    m_nameChecker.clear();
}

void Scene::initFileNameChecker()
{
    // Iterates over a copy of the list. The lock must not be taken here, as setModelFileInfo()
    // takes the same non-recursive mutex for each model.
    const std::vector<ModelPtr> models = m_models;
    for (const ModelPtr& model : models) {
        setModelFileInfo(model, model->pureName(), model->sequence());
    }
}

} // namespace graph
