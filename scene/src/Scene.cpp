/*
 * Holds what the 3D view shows: models, platform frame, light, camera and an optional preview
 * model. The view matrix is built from a rotation, a scale and a translation and cached until
 * marked dirty; the camera's own matrix is applied after it. setView() resets those three parts,
 * and resetScene() then places the camera, rebuilds the projection and centres the platform.
 * Conversions between window and scene coordinates use the projection stored by setFrustum(), so
 * that must have run first. Changes to the content are noted as a dirty flag or a pending update.
 */
#include "graph/Scene.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include <GL/glew.h>
#include <GL/glu.h>

#include <zrmesh/Math.h>
#include <zrmesh/Simple3DObject.h>

#include "Affine.h"
#include "graph/BaseFrame.h"
#include "graph/Camera.h"
#include "graph/CutPlane.h"
#include "graph/DataCache.h"
#include "graph/DrawingPin.h"
#include "graph/Light.h"
#include "graph/MeshModel.h"
#include "graph/ModelManipulation.h"
#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/Singleton.h"
#include "graph/SupportBatch.h"
#include "graph/SvgModel.h"

namespace graph {

using zrmesh::AABB;
using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

// Half the 45 degree field of view.
const float kHalfFovTan = std::tan(22.5f * zrmesh::Math::deg2Rad);

void printViewport(const int* vp)
{
    std::printf("Scene, viewport(%i, %i, %i, %i)\n", vp[0], vp[1], vp[2], vp[3]);
}

} // namespace

// The scene takes over the camera and deletes it later. Null is accepted; initialize() then
// creates one.
Scene::Scene(Camera* camera)
    : m_camera(camera),
      m_supportBatch(std::make_shared<SupportBatch>()),
      m_drawingPin(std::make_shared<DrawingPin>()),
      m_viewBox(this)
{
    m_nameChecker.max_load_factor(1.0f);
    // This call needs a current OpenGL context, so one must exist before a scene is built.
    glViewport(0, 0, 800, 600);
    printViewport(m_viewport);
    m_pickedFacet.hide();
    m_sphereMesh.setMesh(zrmesh::Simple3DObject::makeSphere(0.4f, 16, 16));
}

Scene::~Scene()
{
    // destroy() leaves the preview model alone, so the destructor frees it separately.
    destroy();
    delete m_previewModel;
}

void Scene::initialize(const Vector3& frameSize, const zrmesh::Vector2& secondSize,
                       const std::vector<PlatHole>& platHoles, const std::shared_ptr<zrmesh::Mesh>& pinMesh)
{
    // On a second call the existing frame keeps its size and holes, and the existing camera its
    // position; only the light settings and the pin mesh are applied again.
    if (!m_baseFrame) {
        m_baseFrame = new BaseFrame(frameSize, secondSize, this);
        m_baseFrame->setPlatHoles(platHoles);
    }
    if (!m_light) {
        m_light = new Light(nullptr);
    }
    m_light->setAmbient(0.5f, 0.5f, 0.5f, 1.0f);
    m_light->setDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
    m_light->setSpecular(0.25f, 0.25f, 0.25f, 1.0f);
    m_light->setPosition(1.0f, 1.0f, 1.0f);
    if (!m_camera) {
        m_camera = new Camera(Vector3::zero, Vector3::zero, Vector3::unitZ);
        m_camera->setPosition(Vector3(0.0f, -1000.0f, 0.0f));
        m_camera->setNear(1.0);
        m_camera->setFar(1000.0);
    }
    m_drawingPin->setMesh(pinMesh);
}

void Scene::destroy()
{
    // Each pointer is nulled after its delete, so destroy() can run twice and initialize() can
    // build the objects anew.
    delete m_camera;
    m_camera = nullptr;
    delete m_baseFrame;
    m_baseFrame = nullptr;
    delete m_light;
    m_light = nullptr;
    clearModel();
}

void Scene::setFrameSize(const Vector3& frameSize, const zrmesh::Vector2& secondSize)
{
    if (m_baseFrame) {
        m_baseFrame->setFrameSize(frameSize, secondSize);
    }
    // The home view is fitted to the frame size, so it has to be worked out again. resetScene()
    // asserts that a camera exists by then.
    setView(VIEW_HOME);
}

void Scene::setPlatHoles(const std::vector<PlatHole>& platHoles)
{
    if (m_baseFrame) {
        m_baseFrame->setPlatHoles(platHoles);
    }
}

void Scene::setViewPort(int x, int y, int width, int height)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    // The height is at least 1 because setFrustum() divides by it: 800 by 0 is stored as 800 by 1.
    // The projection keeps its former aspect until setFrustum() runs.
    m_viewport[3] = height > 0 ? height : 1;
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    printViewport(m_viewport);
}

void Scene::getViewport(int* viewport) const
{
    // The caller provides room for four ints: x, y, width and height.
    assert(viewport);
    std::copy(m_viewport, m_viewport + 4, viewport);
}

void Scene::setCamera(Camera* camera)
{
    // Ownership passes to the scene. The comparison keeps a repeated call with the current camera
    // from deleting it.
    if (camera != m_camera) {
        delete m_camera;
        m_camera = camera;
    }
}

void Scene::addFrame(BaseFrame* frame)
{
    if (frame != m_baseFrame) {
        delete m_baseFrame;
        m_baseFrame = frame;
    }
    // The scene owns the frame from here on. Its back pointer is set even if the same frame is
    // passed again.
    if (m_baseFrame) {
        m_baseFrame->setScene(this);
    }
}

void Scene::setLight(Light* light)
{
    if (light != m_light) {
        delete m_light;
        m_light = light;
    }
    if (m_light) {
        m_light->setScene(this);
    }
}

void Scene::setView(ViewMode view)
{
    Vector3 angles;
    float fill = 0.7f;
    switch (view) {
    case VIEW_HOME:
        angles = Vector3(27.0f, 0.0f, 30.0f);
        fill = 0.85f;
        break;
    case VIEW_TOP:
        angles = Vector3(90.0f, 0.0f, 0.0f);
        break;
    case VIEW_BOTTOM:
        angles = Vector3(-90.0f, 0.0f, 0.0f);
        break;
    case VIEW_BACK:
        angles = Vector3(0.0f, 0.0f, 180.0f);
        break;
    case VIEW_LEFT:
        angles = Vector3(0.0f, 0.0f, 90.0f);
        break;
    case VIEW_RIGHT:
        angles = Vector3(0.0f, 0.0f, -90.0f);
        break;
    default:
        break;
    }
    // Starting from identity makes the view independent of earlier turns and zooms. resetScene()
    // also measures the platform through this matrix, so the reset and the turn must come before
    // it.
    m_rotation = Matrix4::identity;
    m_scale = Matrix4::identity;
    m_translation = Vector3::zero;
    m_viewDirty = true;
    rotate(angles, Vector3::zero, ROTATE_SPACE_SCENE);
    resetScene(view, fill);
    updateCamera();
    m_viewDirty = true;
}

void Scene::resetScene(ViewMode view, float fill)
{
    assert(m_camera);
    if (!m_baseFrame) {
        return;
    }
    Vector3 size = m_baseFrame->getFrameSize();
    // The build volume is centred on x = 0 and y = 0 and stands on z = 0, so only x and y are
    // halved.
    AABB platform(Vector3(-size.x / 2.0f, -size.y / 2.0f, 0.0f), Vector3(size.x / 2.0f, size.y / 2.0f, size.z));
    AABB box = PublicFunc::transformBox(getViewMatrix(), platform);
    Vector3 centre = box.getCenter();

    // The camera looks along +Y with Z up, so Z is the screen's vertical.
    float hz = (box.max.z - box.min.z) / 2.0f;
    // Home frames the box's middle, every other view its nearest face.
    float dy = view == VIEW_HOME ? std::fabs(centre.y) : std::fabs(box.min.y);
    // fill is the share of the view's height that the platform takes up. With hz = 100 and fill =
    // 0.7 the half height is about 142.9, and dividing by the tangent 0.4142 puts the camera about
    // 344.9 in front of the framed depth.
    m_orthoHalfHeight = hz / fill;
    m_camera->setPosition(Vector3(0.0f, -(hz / fill / kHalfFovTan + dy), 0.0f));
    // Comes before the matrices are read: it refills m_projection and, in orthographic mode, moves
    // the camera through updateCamera().
    setFrustum();

    double camera[16];
    PublicFunc::toGLMatrix(m_camera->getViewMatrix(), camera);
    double wx = 0.0, wy = 0.0, wz = 0.0;
    // This yields the window depth of the box's centre. Unprojecting the viewport's middle pixel
    // at that same depth then shows how far the centre lies above or below mid-screen, which is
    // the basis for the vertical shift.
    gluProject(centre.x, centre.y, centre.z, camera, m_projection, m_viewport, &wx, &wy, &wz);
    double px = 0.0, py = 0.0, pz = 0.0;
    gluUnProject(m_viewport[2] / 2, m_viewport[3] / 2, wz, camera, m_projection, m_viewport, &px, &py, &pz);

    float z = static_cast<float>(pz) - centre.z;
    if (m_projectionMode == PROJECTION_PERSPECTIVE) {
        z /= 1.55f - kHalfFovTan;
    }
    setTranslate(Vector3(0.0f, 0.0f, z));
}

void Scene::setProjectionMode(ProjectionMode mode)
{
    if (mode == m_projectionMode) {
        return;
    }
    if (m_camera) {
        // updateCamera() overwrites the camera position in orthographic mode, so the perspective
        // distance is saved on the way out and put back on return.
        if (m_projectionMode == PROJECTION_PERSPECTIVE) {
            m_savedDistance = m_camera->position().y;
        }
        if (mode == PROJECTION_PERSPECTIVE) {
            m_camera->setPosition(Vector3(0.0f, m_savedDistance, 0.0f));
        }
    }
    m_projectionMode = mode;
    m_pendingUpdate = UPDATE_SCENE;
}

void Scene::setFrustum()
{
    assert(m_camera);
    const double aspect = static_cast<double>(m_viewport[2]) / static_cast<double>(m_viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Orthographic size does not depend on camera distance, so the half height comes from
    // resetScene() and the zoom. A half height of 100 at scale 2 and aspect 1.5 gives hh = 50 and
    // hw = 75.
    if (m_projectionMode == PROJECTION_ORTHOGRAPHIC) {
        double hh = m_orthoHalfHeight / scaleFactor();
        double hw = hh * aspect;
        glOrtho(-hw, hw, -hh, hh, m_camera->getNear(), m_camera->getFar());
    } else {
        gluPerspective(45.0, aspect, m_camera->getNear(), m_camera->getFar());
    }
    // Read back from OpenGL so that the project and unproject helpers work with exactly the matrix
    // used for drawing.
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection);
    glMatrixMode(GL_MODELVIEW);
    updateCamera();
}

void Scene::updateCamera()
{
    if (!m_camera || !m_baseFrame) {
        return;
    }
    AABB box = PublicFunc::transformBox(getViewMatrix(), m_baseFrame->getBoundingBox());
    float diagonal = box.getSize().length();
    // Moving the camera here changes only what the near and far planes cut off, not the size on
    // screen. A diagonal of 1500 puts it at y = -750.
    if (m_projectionMode == PROJECTION_ORTHOGRAPHIC) {
        m_camera->setPosition(Vector3(0.0f, -diagonal / 2.0f, 0.0f));
    }
    // The far plane grows with the zoomed platform but is never nearer than 1000.
    m_camera->setFar(std::max(1000.0, static_cast<double>(diagonal)));
}

const Matrix4& Scene::getViewMatrix() const
{
    // Points are rotated first, then scaled, then moved. Code that changes any of the three parts
    // must set m_viewDirty, or callers go on getting the old matrix. The returned reference is to
    // the cache itself, so its content changes with the next rebuild.
    if (m_viewDirty) {
        m_viewMatrix = translationMatrix(m_translation) * m_scale * m_rotation;
        m_viewDirty = false;
    }
    return m_viewMatrix;
}

Matrix4 Scene::getFullViewMatrix() const
{
    assert(m_camera);
    // The scene's matrix acts first and the camera's second; swapping them would turn the scene
    // about the wrong axes.
    return m_camera->getViewMatrix() * getViewMatrix();
}

const Matrix4& Scene::getCameraViewMatrix() const
{
    assert(m_camera);
    return m_camera->getViewMatrix();
}

void Scene::rotate(const Vector3& angles, const Vector3& centre, RotateSpace space)
{
    Vector3 c = centre;
    if (space == ROTATE_SPACE_VIEW) {
        // The centre is given in scaled coordinates, but the rotation acts before the scale, so
        // the scale is taken off first. At scale 2 about the origin, (10, 0, 0) becomes (5, 0, 0).
        c = m_scale.inverse() * centre;
    }
    Matrix3 r;
    r.fromEulerAnglesXYZ(angles.x * zrmesh::Math::deg2Rad, angles.y * zrmesh::Math::deg2Rad,
                         angles.z * zrmesh::Math::deg2Rad);
    Matrix4 q = aboutPoint(c, Matrix4(r));
    // Multiplied on the right, the new turn acts on scene coordinates before the rotation so far;
    // on the left, it acts after it, about the view's axes. The angles are in degrees.
    if (space == ROTATE_SPACE_SCENE) {
        m_rotation = m_rotation * q;
    } else if (space == ROTATE_SPACE_VIEW) {
        m_rotation = q * m_rotation;
    }
    m_viewDirty = true;
}

void Scene::translate(const Vector3& offset)
{
    m_translation += offset;
    m_viewDirty = true;
}

void Scene::setTranslate(const Vector3& translation)
{
    m_translation = translation;
    m_viewDirty = true;
}

void Scene::scale(float factor, const Vector3& p)
{
    // The translation is applied after the scale, so it is subtracted to keep p in place on
    // screen. With a translation of 10 and p at 30 along x, the fixed point is 20: it stays 20
    // under the scale and lands on 30 again.
    Vector3 c = p - m_translation;
    Matrix4 m = makeScaleMatrix(Vector3(factor, factor, factor), c) * m_scale;
    if (m_baseFrame && m_camera) {
        AABB box = PublicFunc::transformBox(m, m_baseFrame->getBoundingBox());
        // A zoom that would put the far side of the platform's box more than 100000 beyond the
        // camera is dropped whole, and the old scale stays.
        if (box.max.y - m_camera->position().y > 100000.0f) {
            return;
        }
    }
    m_scale = m;
    updateCamera();
    m_viewDirty = true;
}

void Scene::mouseScale(float factor, float x, float y)
{
    // The cursor has no depth of its own, so it borrows that of the world origin. The point found
    // has the scene's view matrix already in it, which is the form scale() expects.
    float depth = worldToViewport(Vector3::zero).z;
    Vector3 p = viewportToWorld(static_cast<int>(x), static_cast<int>(y), depth);
    scale(factor, p);
}

void Scene::setScale(float factor, const Vector3& centre)
{
    // This replaces the zoom instead of adding to it, and the floor keeps the matrix invertible
    // for rotate(): 0.05 becomes 0.2.
    factor = std::max(factor, 0.2f);
    m_scale = makeScaleMatrix(Vector3(factor, factor, factor), centre);
    updateCamera();
    m_viewDirty = true;
}

Matrix4 Scene::makeScaleMatrix(const Vector3& factors, const Vector3& centre)
{
    return aboutPoint(centre, scaleMatrix(factors));
}

float Scene::scaleFactor() const
{
    // One diagonal element is enough, because scale() and setScale() use the same factor on all
    // three axes.
    return m_scale[0][0];
}

namespace {

Vector3 project(const Vector3& p, const Matrix4& view, const double* projection, const int* viewport)
{
    double mv[16];
    PublicFunc::toGLMatrix(view, mv);
    double x = 0.0, y = 0.0, z = 0.0;
    // The result is in window coordinates: x and y in pixels, with y counted upwards as OpenGL
    // does, and z as the depth value that unproject() takes back.
    gluProject(p.x, p.y, p.z, mv, projection, viewport, &x, &y, &z);
    return Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

Vector3 unproject(int wx, int wy, float depth, const Matrix4& view, const double* projection, const int* viewport)
{
    double mv[16];
    PublicFunc::toGLMatrix(view, mv);
    double x = 0.0, y = 0.0, z = 0.0;
    gluUnProject(wx, wy, depth, mv, projection, viewport, &x, &y, &z);
    return Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

} // namespace

Vector3 Scene::sceneToViewport(const Vector3& point) const
{
    // Scene coordinates are those before the view matrix, so the user's turn, zoom and shift are
    // included here.
    return project(point, getFullViewMatrix(), m_projection, m_viewport);
}

Vector3 Scene::viewportToScene(int x, int y, float depth) const
{
    return unproject(x, y, depth, getFullViewMatrix(), m_projection, m_viewport);
}

Vector3 Scene::worldToViewport(const Vector3& point) const
{
    // World coordinates already have the scene's view matrix applied, so only the camera's matrix
    // is used. Mixing these with the scene variants gives wrong points once the view is turned or
    // zoomed.
    return project(point, getCameraViewMatrix(), m_projection, m_viewport);
}

Vector3 Scene::viewportToWorld(int x, int y, float depth) const
{
    return unproject(x, y, depth, getCameraViewMatrix(), m_projection, m_viewport);
}

void Scene::addModel(const ModelPtr& model)
{
    if (!model) {
        return;
    }
    if (PublicFunc::isMeshModel(model)) {
        auto mesh = std::static_pointer_cast<MeshModel>(model);
        // A new mesh takes on the scene's current display settings, so it looks like the models
        // already there.
        mesh->setDisplayMode(m_outlineShown ? DISPLAY_SHADER_OUTLINE : DISPLAY_NORMAL);
        mesh->showSteep(m_steepShown);
        // The angle is turned into the sine of its complement: a steep angle of 30 degrees gives
        // sin(60), about 0.866.
        mesh->setSteepSinValue(std::sin((90.0f - m_steepAngle) * zrmesh::Math::deg2Rad));
    }
    model->m_scene = this;
    m_models.push_back(model);
    m_dirty = true;
}

void Scene::detachModel(const ModelPtr& model)
{
    // Every kind drops its back pointer, so no model outside the scene can
    // reach it.
    model->m_scene = nullptr;
    if (auto mesh = PublicFunc::modelToMeshModel(model)) {
        mesh->setDisplayMode(DISPLAY_NORMAL);
        mesh->showSteep(false);
    }
    PickContainer* picks = Singleton<PickContainer>::instance();
    picks->removeModel(model);
    // The hover object is checked on its own, so that a model leaving the scene is not still
    // treated as being under the cursor. Erasing it from m_models is left to the caller.
    if (picks->hoverObject() == model) {
        picks->setHoverObject(nullptr);
    }
}

void Scene::removeModel(const ModelPtr& model)
{
    if (!model) {
        return;
    }
    auto it = std::find(m_models.begin(), m_models.end(), model);
    if (it == m_models.end()) {
        return;
    }
    // Held while it leaves, whoever else lets go of it.
    ModelPtr keep = *it;
    detachModel(keep);
    // The marked facet belongs to a model, so it is hidden with it. The facets of other models
    // stay marked.
    if (m_pickedFacet.model() && static_cast<Model*>(m_pickedFacet.model().get()) == keep.get()) {
        m_pickedFacet.hide();
    }
    m_models.erase(it);
    m_dirty = true;
}

void Scene::clearModel()
{
    // An already empty scene is left as it is and does not become dirty.
    if (m_models.empty()) {
        return;
    }
    for (const ModelPtr& model : m_models) {
        // detachModel() does not change m_models, so the loop's iterators stay valid; the list is
        // emptied afterwards in one go.
        detachModel(model);
    }
    m_models.clear();
    m_pickedFacet.hide();
    m_dirty = true;
}

AABB Scene::getBoundingBox(bool full, bool withoutCache) const
{
    // In preview mode only the preview model counts, even if models are loaded. Callers must be
    // ready for an invalid box when there is nothing to measure.
    if (m_renderMode == RENDER_MODE_PREVIEW) {
        return m_previewModel ? m_previewModel->getAABB() : AABB::invalid;
    }
    if (m_models.empty()) {
        return AABB::invalid;
    }
    AABB box = PublicFunc::getModelAABB(m_models, full);
    // Supports not yet attached to a model are missing from the models' boxes, so support mode
    // merges them in unless the caller opts out.
    if (!withoutCache && m_renderMode == RENDER_MODE_SUPPORT) {
        for (const SupportPtr& s : Singleton<DataCache>::instance()->unattachedSupports()) {
            box.merge(s->getAABB());
        }
    }
    return box;
}

void Scene::setDirty(bool dirty)
{
    m_dirty = dirty;
    // isDirty() also asks the models, so clearing the scene's flag alone would not be enough.
    // Setting it leaves the models' flags as they are.
    if (!dirty) {
        for (const ModelPtr& model : m_models) {
            model->clearDirtyFlag();
        }
    }
}

bool Scene::isDirty() const
{
    return m_dirty || std::any_of(m_models.begin(), m_models.end(),
                                  [](const ModelPtr& m) { return m->isDirty(); });
}

void Scene::setRenderMode(RenderMode mode, bool flag)
{
    // The flag is stored only together with a change of mode.
    if (mode == m_renderMode) {
        return;
    }
    m_renderMode = mode;
    m_renderModeFlag = flag;
    if (m_baseFrame) {
        if (mode == RENDER_MODE_PREVIEW) {
            m_baseFrame->disableBoundaryCheck();
        } else {
            m_baseFrame->enableBoundaryCheck();
        }
    }
    m_pendingUpdate = UPDATE_SCENE;
}

void Scene::needRerender(UpdateType update)
{
    // In model mode a support update is carried out as a model update. The latest request replaces
    // one still pending.
    if (update == UPDATE_SUPPORT && m_renderMode == RENDER_MODE_MODEL) {
        update = UPDATE_MODEL;
    }
    m_pendingUpdate = update;
}

void Scene::setHighlightType(HighlightType type)
{
    m_highlightType = type;
    m_pendingUpdate = UPDATE_SCENE;
}

void Scene::showVisualSlice(bool show)
{
    m_visualSliceShown = show;
    m_pendingUpdate = UPDATE_SCENE;
}

bool Scene::setSupportSphere(bool sphere)
{
    // The previous setting is returned so that a caller can put it back later.
    bool old = m_supportSphere;
    if (sphere != m_supportSphere) {
        m_supportSphere = sphere;
        m_pendingUpdate = UPDATE_SCENE;
    }
    return old;
}

void Scene::showPickedFacet(bool show)
{
    // Compared before the facet changes, so that a call without effect asks for no redraw.
    if (show != m_pickedFacet.isVisible()) {
        m_pendingUpdate = UPDATE_SCENE;
    }
    if (show) {
        m_pickedFacet.show();
    } else {
        m_pickedFacet.hide();
    }
}

void Scene::setModelManipulation(ModelManipulation* gizmo)
{
    if (gizmo) {
        gizmo->setScene(this);
        m_gizmo = gizmo;
        return;
    }
    // The gizmo is not owned: passing null clears its back pointer and forgets it without deleting
    // it.
    if (m_gizmo) {
        m_gizmo->setScene(nullptr);
    }
    m_gizmo = nullptr;
}

void Scene::setCutPlane(CutPlane* plane)
{
    // The outgoing plane loses its back pointer but is not deleted, since the scene does not own
    // it. Null just removes the current plane.
    if (m_cutPlane && m_cutPlane != plane) {
        m_cutPlane->setScene(nullptr);
    }
    if (plane) {
        plane->setScene(this);
    }
    m_cutPlane = plane;
}

void Scene::addGcodeModel(SvgModel* model)
{
    // The scene owns its preview: one left in place would never be freed.
    if (m_previewModel && m_previewModel != model) {
        delete m_previewModel;
    }
    m_previewModel = model;
}

bool Scene::clearGcodeModel()
{
    // Nulling the pointer matters because the destructor deletes it again.
    delete m_previewModel;
    m_previewModel = nullptr;
    return true;
}

} // namespace graph
