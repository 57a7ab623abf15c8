/*
 * Draws one triangle mesh in the scene and answers questions about it: its box, its projected
 * rectangle, picks, volume and name. The geometry stays in mesh coordinates inside m_renderer, and
 * fullTransformedMatrix() carries it into the scene for drawing, boxes and picking. render()
 * brackets each draw between beginRender() and endRender(), and picks a shaded, outlined or error
 * view in between. Derived data is refreshed lazily: the box on the next aabb() after it goes
 * stale, the error edge list on the next draw. After vertices change, updateMesh() has to run so
 * that the mesh's own box, the display list and the scene box follow.
 */
#include "graph/MeshModel.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <GL/glew.h>

#include "MeshAppend.h"
#include "GlMaterial.h"
#include "graph/ColorManager.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Matrix4;
using zrmesh::Vector3;

MeshModel::MeshModel(const std::shared_ptr<zrmesh::Mesh>& mesh) : m_renderer(mesh)
{
    needUpdateAABB();
}

// The error edge display list is not carried over. If two models held the same list id, the first
// one destroyed would delete the list the other still draws.
MeshModel::MeshModel(const MeshModel& other)
    : Model(other),
      m_steepShown(other.m_steepShown),
      m_steepSin(other.m_steepSin),
      m_meshCheckState(other.m_meshCheckState),
      m_checkPending(other.m_checkPending),
      m_displayMode(other.m_displayMode),
      m_faults(other.m_faults),
      m_faultsOf(other.m_faultsOf),
      m_renderer(other.m_renderer)
{
}

// The counts are valid only for the mesh they were taken from, so they vanish once another mesh is
// swapped in, including the private copy made by updateMesh(). Testing counted first matters: an
// expired pointer and a missing mesh are both null and would otherwise compare equal.
const MeshFaults* MeshModel::meshFaults() const
{
    const std::shared_ptr<const zrmesh::Mesh> counted = m_faultsOf.lock();
    return counted && counted == getModelMesh() ? &m_faults : nullptr;
}

void MeshModel::setMeshFaults(const MeshFaults& faults)
{
    m_faults = faults;
    // Held weakly, so remembering the mesh neither keeps it alive nor raises the use count that
    // updateMesh() tests.
    m_faultsOf = getModelMesh();
}

void MeshModel::setRepairReport(const RepairReport& report)
{
    m_repairReport = report;
    m_repaired = true;
}

// Deleting the edge list is a GL call, so a model that has drawn error edges must be destroyed
// while its GL context is current.
MeshModel::~MeshModel()
{
    std::printf("~Model\n");
    deleteErrorEdgeList();
}

void MeshModel::render(ModelRenderMode mode, const zrmesh::AABB& /*sceneBox*/, float upper, float lower)
{
    if (!m_scene) {
        return;
    }
    beginRender(mode);
    const ColorManager* colors = Singleton<ColorManager>::instance();
    // A preview ignores the display mode. Elsewhere a mode other than normal takes precedence over
    // the check state, so error edges show only in normal mode or in a preview.
    if (mode != MODEL_RENDER_PREVIEW && m_displayMode != DISPLAY_NORMAL) {
        if (m_displayMode == DISPLAY_SHADER_OUTLINE) {
            renderShaderWithOutline(colors->getModelOutlineColor(), upper, lower);
        } else if (m_displayMode == DISPLAY_OUTLINE) {
            renderOutline();
        }
    } else if (m_meshCheckState == 1) {
        renderShaderWithOutline(colors->getModelErrorColor(), upper, lower);
        renderErrorEdge();
    } else {
        renderShaded(upper, lower);
    }
    endRender();
}

void MeshModel::beginRender(ModelRenderMode mode)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    if (mode == MODEL_RENDER_TRANSLUCENT) {
        // A translucent body still tests depth but does not write it, so that what is drawn later
        // behind it is not rejected and can still blend.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDepthMask(GL_TRUE);
    }
    transform(fullTransformedMatrix());
}

void MeshModel::endRender()
{
    glDepthMask(GL_TRUE);
    glPopMatrix();
    glPopAttrib();
}

// A non-null colour asks for a single flat tint, as the outline pass needs: overhang marking is
// switched off and the floor colour is set to the same tint, so neither shows up in the lines.
void MeshModel::renderShaded(float upper, float lower, const Color* colour)
{
    const ColorManager* colors = Singleton<ColorManager>::instance();
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    ModelShaderParam param;
    param.showOverhang = colour ? false : m_steepShown;
    param.showCurrentHeight =
        m_scene && m_scene->isVisualSliceShown() && m_scene->getRenderMode() == RENDER_MODE_SUPPORT;
    param.overhangSin = m_steepSin;
    param.clipUpperValue = upper;
    param.clipLowerValue = lower;
    param.overhangColor = colors->getSteepSurfaceColor();
    param.colorOnFloor = colour ? *colour : colors->getTouchFloorSurfaceColor();
    param.modelTransform = fullTransformedMatrix();
    shaders->useModelShader(param);
    if (colour) {
        setFrontMaterial(*colour);
    } else {
        prepareModelColor();
    }
    m_renderer.render();
    renderFontModel();
    shaders->unuseModelShader();
}

void MeshModel::renderShaderWithOutline(const Color& outline, float upper, float lower)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFF);
    // The second REPLACE marks pixels even where the body fails the depth test. Without it,
    // outlines would also appear across parts of the body hidden behind other objects.
    glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    renderShaded(upper, lower);

    // Only the parts of the wide lines outside the filled body pass.
    glStencilFunc(GL_NOTEQUAL, 1, 0xFFFF);
    // A drawn line pixel is marked as well, so overlapping edges colour it once. Of a 3 pixel line
    // centred on the silhouette, about half lies outside the body and remains visible.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(3.0f);
    renderShaded(upper, lower, &outline);
    glPopAttrib();
}

void MeshModel::renderErrorEdge()
{
    const Color& c = Singleton<ColorManager>::instance()->getModelErrorColor();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glColor4f(c.r, c.g, c.b, c.a);
    glLineWidth(2.0f);
    // The list is built here because a GL context is current while drawing. Points are taken in
    // pairs, one line for each two. The colour is set outside the list, so changing it needs no
    // rebuild.
    if (!m_errorEdges.empty() && !glIsList(m_errorEdgeList)) {
        m_errorEdgeList = glGenLists(1);
        glNewList(m_errorEdgeList, GL_COMPILE);
        glBegin(GL_LINES);
        for (const Vector3& p : m_errorEdges) {
            glVertex3fv(&p.x);
        }
        glEnd();
        glEndList();
    }
    if (m_errorEdgeList != 0 && glIsList(m_errorEdgeList)) {
        glCallList(m_errorEdgeList);
    }
    glPopAttrib();
}

// Works without the model shader, so the height limits given to render() do not clip this view.
void MeshModel::renderOutline()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_LIGHTING);
    glPolygonOffset(-2.5f, -2.5f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(3.0f);
    m_renderer.render();
    renderFontModel();
    glPopAttrib();
}

void MeshModel::renderForImage()
{
    if (!isVisible()) {
        return;
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    const Matrix4 full = fullTransformedMatrix();
    transform(full);
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    FloorClipShaderParam param;
    param.modelTransform = full;
    shaders->useFloorClipShader(param);
    setFrontMaterial(Singleton<ColorManager>::instance()->getModelColor(m_extruder));
    m_renderer.render();
    shaders->unuseFloorClipShader();
    glDepthMask(GL_TRUE);
    glPopMatrix();
    glPopAttrib();
}

void MeshModel::renderProjectionImage()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    transform(fullTransformedMatrix());
    glColor3f(1.0f, 1.0f, 1.0f);
    m_renderer.render();
    glPopMatrix();
    glPopAttrib();
}

// Only the mesh's vertices count, not supports or labels. Without a mesh the result is the invalid
// box.
const zrmesh::AABB& MeshModel::aabb() const
{
    if (m_boxStale) {
        const auto& mesh = getModelMesh();
        m_aabb = mesh ? PublicFunc::calcAABB(mesh->m_vertices, fullTransformedMatrix()) : zrmesh::AABB::invalid;
        m_boxStale = false;
    }
    return m_aabb;
}

zrmesh::Rect MeshModel::projectionRect(const Matrix4& modelView, const double* projection, const int* viewport,
                                       bool withSupports) const
{
    zrmesh::Rect rect =
        PublicFunc::calcProjectRect(getModelMesh(), modelView * fullTransformedMatrix(), projection, viewport);
    if (withSupports) {
        // Supports get the plain view matrix, without this model's own matrix that the mesh needs.
        for (const SupportPtr& s : m_supports) {
            rect.merge(s->getProjectionRect(modelView, projection, viewport));
        }
    }
    return rect;
}

// A mesh named "cube" gives "cube" for sequence 0 and "cube(2)" for sequence 2.
std::string MeshModel::name() const
{
    if (m_sequence == 0) {
        return pureName();
    }
    return pureName() + "(" + std::to_string(m_sequence) + ")";
}

std::string MeshModel::pureName() const
{
    return getModelMesh() ? getModelMesh()->m_name : std::string();
}

// The name is stored in the mesh, so models holding the same mesh are renamed together. Without a
// mesh the call has no effect.
void MeshModel::setName(const std::string& name)
{
    if (getModelMesh()) {
        getModelMesh()->m_name = name;
    }
}

std::shared_ptr<Model> MeshModel::duplicate() const
{
    try {
        auto copy = std::make_shared<MeshModel>(*this);
        duplicateSupports(copy);
        duplicateHoles(copy);
        duplicateRaft(copy);
        return copy;
    } catch (...) {
        std::printf("Fail To Duplicate Model, May Be Not Enough Memory!\n");
        throw;
    }
}

// The ray is taken into mesh coordinates for the search, and the hit is carried back to the scene.
// The first hit in list order within the height range wins, so the list must come nearest first
// for the nearest to be chosen. On failure info is left untouched.
bool MeshModel::pointPick(PickInfo& info, const zrmesh::Ray& ray, float upper, float lower)
{
    const auto& mesh = getModelMesh();
    Matrix4 full = fullTransformedMatrix();
    zrmesh::Ray local = PublicFunc::transformRay(ray, full.inverse());
    std::vector<PickResult> hits;
    if (!PublicFunc::pointPick(mesh, local, hits)) {
        return false;
    }
    for (const PickResult& hit : hits) {
        Vector3 p = full * hit.point;
        // Heights are compared in the scene, with a tolerance of 0.01. For limits 0 and 10, a hit
        // at -0.005 counts and one at 10.02 is passed over.
        if (p.z < lower - 0.01f || p.z > upper + 0.01f) {
            continue;
        }
        // Clears any support left from an earlier pick, since this hit is on the body.
        info.support.reset();
        info.distance = hit.distance;
        info.point = p;
        info.normal = PublicFunc::getNormalMatrix(full) * hit.normal;
        info.normal.normalise();
        info.triangle = mesh->getTriangle(static_cast<int>(hit.facet));
        info.triangle.transform(full);
        return true;
    }
    return false;
}

bool MeshModel::rectanglePick(const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                              const Matrix4& modelView, const double* projection, const int* viewport)
{
    return PublicFunc::rectanglePick(getModelMesh(), modelView * fullTransformedMatrix(), projection, viewport,
                                     corner1, corner2);
}

void MeshModel::calcVolume()
{
    // A signed volume turns negative when the faces wind inwards, hence the absolute value. The
    // model's matrix plays no part in it.
    m_volume = getModelMesh() ? std::fabs(getModelMesh()->calcVolume()) : 0.0f;
}

std::shared_ptr<zrmesh::Mesh> MeshModel::mergeFontModel()
{
    if (!getModelMesh() || m_labels.empty()) {
        return nullptr;
    }
    std::vector<std::shared_ptr<zrmesh::Mesh>> labels;
    labels.reserve(m_labels.size());
    for (const FontModelPtr& label : m_labels) {
        labels.push_back(label->mesh());
    }
    return mergeMeshes(getModelMesh(), fullTransformedMatrix(), labels);
}

// Builds a new mesh and leaves the inputs alone. Labels are in scene coordinates and full must be
// invertible, since they are brought into the body's coordinates by its inverse. Null labels are
// skipped.
std::shared_ptr<zrmesh::Mesh> MeshModel::mergeMeshes(const std::shared_ptr<zrmesh::Mesh>& body,
                                                     const Matrix4& full,
                                                     const std::vector<std::shared_ptr<zrmesh::Mesh>>& labels)
{
    if (!body || labels.empty()) {
        return nullptr;
    }
    size_t vertices = body->m_vertices.size();
    size_t indices = body->m_indices.size();
    for (const auto& label : labels) {
        if (label) {
            vertices += label->m_vertices.size();
            indices += label->m_indices.size();
        }
    }
    auto merged = std::make_shared<zrmesh::Mesh>(body->m_name);
    // Reserving the total first spares a reallocation per label, as the assignments below keep the
    // capacity. A body of 1000 vertices with two labels of 200 reserves 1400, and the first
    // label's index 0 becomes 1000.
    merged->m_vertices.reserve(vertices);
    merged->m_indices.reserve(indices);
    merged->m_vertices = body->m_vertices;
    merged->m_indices = body->m_indices;
    for (const auto& label : labels) {
        if (label) {
            appendSceneMesh(*merged, *label, full);
        }
    }
    // Must follow the last append, because the normals and the box have to cover the labels too.
    merged->generateNormal();
    merged->updateBoundingBox();
    return merged;
}

// In mesh coordinates, and only as fresh as the mesh's last box update.
Vector3 MeshModel::modelCenter() const
{
    return getModelMesh() ? getModelMesh()->m_boundingBox.getCenter() : Vector3::zero;
}

void MeshModel::showSteep(bool show)
{
    if (m_steepShown != show) {
        m_steepShown = show;
        needUpdate();
    }
}

void MeshModel::setDisplayMode(DisplayMode mode)
{
    if (m_displayMode != mode) {
        m_displayMode = mode;
        needUpdate();
    }
}

void MeshModel::deleteErrorEdgeList()
{
    if (m_errorEdgeList != 0 && glIsList(m_errorEdgeList)) {
        glDeleteLists(m_errorEdgeList, 1);
    }
    m_errorEdgeList = 0;
}

// The old list has to go first: renderErrorEdge() compiles a new one only when none exists, so it
// would keep drawing the old points.
void MeshModel::setErrorEdges(const std::vector<Vector3>& points)
{
    deleteErrorEdgeList();
    m_errorEdges = points;
}

void MeshModel::clearErrorEdges()
{
    deleteErrorEdgeList();
    m_errorEdges.clear();
}

void MeshModel::updateMesh()
{
    std::shared_ptr<zrmesh::Mesh> mesh = getModelMesh();
    if (mesh) {
        // Another holder (a collision check's snapshot, a duplicate, an undo
        // step) may be reading this mesh on another thread: rebuild a
        // private copy and swap it in instead of writing into the shared one.
        if (mesh.use_count() > 2) {
            auto own = std::make_shared<zrmesh::Mesh>(*mesh);
            own->updateBoundingBox();
            m_renderer.setMesh(own);
        } else {
            mesh->updateBoundingBox();
            m_renderer.generateDisplayList();
        }
    }
    needUpdateAABB();
}

void MeshModel::setModelMesh(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    // The same pointer counts as no change, so a mesh edited in place needs updateMesh() instead.
    if (mesh == getModelMesh()) {
        return;
    }
    m_renderer.setMesh(mesh);
    needUpdateAABB();
}

} // namespace graph
