// One frame of the scene and the display switches it fans out to its models.
#include "graph/Scene.h"

#include <cmath>

#include <GL/glew.h>

#include <zrmesh/Math.h>

#include "graph/BaseFrame.h"
#include "graph/Camera.h"
#include "graph/ColorManager.h"
#include "graph/CutPlane.h"
#include "graph/DataCache.h"
#include "graph/DrawingPin.h"
#include "graph/Eraser.h"
#include "graph/FontModel.h"
#include "graph/HoleStructure.h"
#include "graph/Light.h"
#include "graph/ModelManipulation.h"
#include "graph/PickContainer.h"
#include "graph/PublicFunc.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"
#include "graph/SupportBatch.h"
#include "graph/SvgModel.h"

namespace graph {

using zrmesh::AABB;

namespace {

// glMultMatrixd multiplies on the right of the current matrix, so of two calls in a row the second
// one is applied to the vertices first.
void multiply(const zrmesh::Matrix4& m)
{
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    glMultMatrixd(gl);
}

} // namespace

// Opens the frame: it saves the GL attributes and a matrix, which render pops again at its end,
// and leaves the modelview matrix ready for drawing in scene coordinates. The pushes here and the
// pops there must stay paired, or the GL stacks fill up frame by frame.
void Scene::beginRender()
{
    // The result is dropped; the read itself clears an error flag left by earlier GL calls.
    glGetError();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // View matrices that scale also change the length of normals, and lighting needs them at unit
    // length.
    glEnable(GL_NORMALIZE);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_MULTISAMPLE);
    // Flat shading gives a facet one colour, and this also holds for the colours that vertex
    // shaders write to gl_FrontColor.
    glShadeModel(GL_FLAT);
    glClearColor(0.926f, 0.926f, 0.926f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setFrustum();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Before the view, so the light stays put relative to the eye.
    initLight();
    multiply(m_camera->getViewMatrix());
    // Multiplied second, so a vertex passes through the scene's own view matrix first and the
    // camera's after it.
    multiply(getViewMatrix());
}

void Scene::initLight()
{
    if (!m_light) {
        return;
    }
    const float* p = m_light->position();
    // With w at 0 the light is directional: the position counts as a direction and its distance
    // has no effect.
    const GLfloat position[4] = {p[0], p[1], p[2], 0.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, m_light->ambient());
    glLightfv(GL_LIGHT0, GL_DIFFUSE, m_light->diffuse());
    glLightfv(GL_LIGHT0, GL_SPECULAR, m_light->specular());
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0);
    // The shaders read this as gl_LightModel.ambient, so a face turned away from the light still
    // gets 0.2 of its ambient colour besides the ambient part of light 0.
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
}

// Preview mode draws at most the preview model and the base frame. The other modes draw the models
// first, then the helpers that belong to the current mode. The drawing pin and the support batch
// are used without a null check, so they must exist before the first frame outside preview.
void Scene::render()
{
    beginRender();
    if (m_renderMode == RENDER_MODE_PREVIEW) {
        if (m_previewModel) {
            m_previewModel->render();
        }
        if (m_baseFrame) {
            m_baseFrame->render();
        }
    } else {
        // Measured once per frame, so the models all receive the same box.
        const AABB box = getBoundingBox(true, false);
        renderModel(MODEL_RENDER_NORMAL, box);
        for (const SupportPtr& s : Singleton<DataCache>::instance()->unattachedSupports()) {
            s->render(MODEL_RENDER_NORMAL, AABB::invalid, FLOAT_MAX);
        }
        renderPreviewSupport();
        if (m_renderMode == RENDER_MODE_HOLE && m_previewHole) {
            m_previewHole->render(MODEL_RENDER_PREVIEW, AABB::invalid, FLOAT_MAX, FLOAT_MIN);
        }
        if (m_renderMode == RENDER_MODE_LABEL && m_previewLabel) {
            m_previewLabel->render(1.0f);
        }
        if (m_renderMode == RENDER_MODE_LABEL) {
            // A label cut in shows only while picked or hovered: its glyphs
            // over the cut.
            for (const EngravedLabel& e : Singleton<DataCache>::instance()->engravedLabels()) {
                if (e.label->isPicked() || e.label->isHovered()) {
                    e.label->render(1.0f);
                }
            }
        }
        // The eraser needs a picked model as well as its own visibility flag; with an empty pick
        // it stays hidden.
        if (m_renderMode == RENDER_MODE_MODEL && m_eraser && m_eraser->isVisible() &&
            !Singleton<PickContainer>::instance()->getModel().empty()) {
            m_eraser->render(1.0f);
        }
        if (m_facetPick && m_pickedFacet.isVisible() && m_pickedFacet.model()) {
            m_pickedFacet.render();
        }
        m_drawingPin->render();
        if (m_renderMode == RENDER_MODE_MODEL && m_gizmo) {
            m_gizmo->render();
        }
        if (m_baseFrame) {
            m_baseFrame->render();
        }
        if (m_renderMode == RENDER_MODE_MODEL && m_cutPlane) {
            m_cutPlane->render();
        }
    }
    glPopMatrix();
    glPopAttrib();
    glFlush();
    // Drawn after the pops, so it starts from the caller's GL state and not from the one
    // beginRender set.
    m_viewBox.render();
    m_pendingUpdate = UPDATE_NONE;
}

void Scene::renderModel(ModelRenderMode mode, const AABB& box)
{
    const float upper = m_upperClip;
    const float lower = m_lowerClip;
    const bool editingParts = m_renderMode == RENDER_MODE_SUPPORT || m_renderMode == RENDER_MODE_HOLE;
    for (size_t i = 0; i < m_models.size(); ++i) {
        // Held while it draws, whatever it lets go of.
        ModelPtr model = m_models[i];
        model->render(mode, box, upper, lower);
        // In support and hole modes a set m_supportSphere replaces the normal supports with
        // renderSupportMesh, and the raft is not drawn either.
        if (editingParts && m_supportSphere) {
            model->renderSupportMesh(m_sphereMesh);
        } else {
            model->renderSupport(mode, box, upper, lower);
            model->renderSupportRaft(mode, box, upper, lower);
        }
        // Holes get the FLOAT_MAX and FLOAT_MIN limits instead of the scene's clip heights, so
        // moving the clip range does not change what is passed here.
        model->renderHole(mode, box, FLOAT_MAX, FLOAT_MIN);
    }
}

void Scene::renderPreviewSupport()
{
    if (m_renderMode != RENDER_MODE_SUPPORT || m_supportBatch->supports().empty()) {
        return;
    }
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    BatchShaderParam param;
    param.showOverhang = false;
    param.showCurrentHeight = false;
    param.overhangSin = 0.0f;
    param.clipUpperValue = FLOAT_MAX;
    param.clipLowerValue = FLOAT_MIN;
    param.shininess = 128.0f;
    param.overhangColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    param.colorOnFloor = Singleton<ColorManager>::instance()->getTouchFloorSurfaceColor();
    // Identity, so the shader takes the batch's vertices as scene coordinates already.
    param.modelTransform = zrmesh::Matrix4::identity;
    shaders->useBatchShader(param);
    m_supportBatch->render();
    shaders->unuseBatchShader();
}

// Switching the outline off sets DISPLAY_NORMAL and does not bring back an earlier mode. Models
// without a mesh model are skipped.
void Scene::showOutline(bool show)
{
    m_outlineShown = show;
    for (const ModelPtr& model : m_models) {
        if (auto mesh = PublicFunc::modelToMeshModel(model)) {
            mesh->setDisplayMode(show ? DISPLAY_SHADER_OUTLINE : DISPLAY_NORMAL);
        }
    }
}

void Scene::showSteep(bool show)
{
    m_steepShown = show;
    for (const ModelPtr& model : m_models) {
        if (auto mesh = PublicFunc::modelToMeshModel(model)) {
            mesh->showSteep(show);
        }
    }
}

void Scene::setSteepAngle(float degrees)
{
    m_steepAngle = degrees;
    // The factor turns degrees into radians. The sine is that of the complement: 30 degrees gives
    // sin(60) = 0.866, and 90 degrees gives 0, so a larger angle yields a smaller value.
    const float sine = std::sin((90.0f - degrees) * 0.017453292f);
    for (const ModelPtr& model : m_models) {
        if (auto mesh = PublicFunc::modelToMeshModel(model)) {
            mesh->setSteepSinValue(sine);
        }
    }
}

// Goes to each model directly, mesh or not, and the scene keeps no record of the setting.
void Scene::enableHighlight(bool enable)
{
    for (const ModelPtr& model : m_models) {
        model->enableHighlight(enable);
    }
}

} // namespace graph
