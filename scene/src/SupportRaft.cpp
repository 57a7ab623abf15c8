/*
 * Builds, places, draws and picks the plate beneath a model. The mesh is kept in its own
 * coordinates and m_matrix carries it into the scene; drawing, picking and the bounding box each
 * apply that matrix. The owner is held weakly, so the code locks it before use and does without it
 * when it is gone. Changes to the mesh or the matrix mark the box stale, and aabb() recomputes it
 * when next asked.
 */
#include <GL/glew.h>

#include "graph/SupportRaft.h"

#include <vector>

#include <zrmesh/Simple3DObject.h>

#include "Affine.h"
#include "GlMaterial.h"
#include "SupportStateColor.h"
#include "graph/ColorManager.h"
#include "graph/Model.h"
#include "graph/ModelProject.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/ShaderManager.h"
#include "graph/Singleton.h"

namespace graph {

// The copy shares the mesh with the original and has no owner yet, since m_model is left out;
// duplicate sets it.
SupportRaft::SupportRaft(const SupportRaft& other)
    : Object(other),
      m_height(other.m_height),
      m_offset(other.m_offset),
      m_raftType(other.m_raftType),
      m_matrix(other.m_matrix),
      m_mesh(other.m_mesh),
      m_aabb(other.m_aabb)
{
}

// The new transform is multiplied on the left, so it acts in scene coordinates after those already
// applied.
void SupportRaft::transform(const zrmesh::Matrix4& m)
{
    m_matrix = m * m_matrix;
    m_boxStale = true;
    needResave();
}

void SupportRaft::needResave()
{
    setDirtyFlag();
    if (auto owner = m_model.lock()) {
        owner->setDirtyFlag();
    }
}

void SupportRaft::setMesh(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    m_mesh = mesh;
    m_boxStale = true;
}

const zrmesh::AABB& SupportRaft::aabb() const
{
    if (m_boxStale) {
        if (m_mesh) {
            m_aabb = PublicFunc::calcAABB(m_mesh->m_vertices, m_matrix);
        }
        m_boxStale = false;
    }
    return m_aabb;
}

std::shared_ptr<SupportRaft> SupportRaft::duplicate(const std::shared_ptr<Model>& model) const
{
    auto copy = std::make_shared<SupportRaft>(*this);
    copy->setModel(model);
    return copy;
}

// The fields are stored first because the two builders read the owner, offset and height from
// them. If the owner is gone, the builders return early and the former mesh stays.
void SupportRaft::makeRaft(SupportRaftType type, const std::shared_ptr<Model>& model, float offset, float height)
{
    m_raftType = type;
    m_model = model;
    m_offset = offset;
    m_height = height;
    if (type == RAFT_PROJECTION) {
        makeProjectionRaft();
    } else if (type == RAFT_RECTANGLE) {
        makeRectangleRaft();
    } else if (type == RAFT_NONE) {
        m_mesh.reset();
    }
    m_boxStale = true;
}

void SupportRaft::makeRectangleRaft()
{
    const std::shared_ptr<Model> owner = m_model.lock();
    if (!owner) {
        return;
    }
    m_mesh = zrmesh::Simple3DObject::makeCube(1.0f);
    const zrmesh::AABB& box = owner->aabb();
    const zrmesh::Vector3 c = box.getCenter();
    const zrmesh::Vector3 s = box.getSize();
    // The cube of size 1 is stretched first, then moved to the model's centre in x and y. The
    // offset counts on both sides: a 20 by 10 box with offset 2 and height 1 gives a scale of 24,
    // 14 and 1.
    m_matrix = translationMatrix(zrmesh::Vector3(c.x, c.y, 0.0f)) *
               scaleMatrix(zrmesh::Vector3(s.x + 2.0f * m_offset, s.y + 2.0f * m_offset, m_height));
}

void SupportRaft::makeProjectionRaft()
{
    const std::shared_ptr<Model> owner = m_model.lock();
    if (!owner) {
        return;
    }
    ModelProject project;
    std::shared_ptr<zrmesh::Mesh> plate;
    project.projectModel(plate, owner, m_offset, m_height);
    m_mesh = plate;
    const zrmesh::Vector3 c = owner->aabb().getCenter();
    // Offset and height were already given to projectModel, so the matrix holds a move in x and y
    // and no scaling.
    m_matrix = translationMatrix(zrmesh::Vector3(c.x, c.y, 0.0f));
}

Color SupportRaft::raftColor() const
{
    return supportStateColor(*Singleton<ColorManager>::instance(), isPicked(), isHovered());
}

void SupportRaft::beginRender(bool translucent)
{
    pushPartState(translucent);
}

void SupportRaft::render(ModelRenderMode mode, const Color& color, const zrmesh::AABB& /*sceneBox*/, float upper,
                         float lower)
{
    const std::shared_ptr<Model> owner = m_model.lock();
    if (!owner || !m_mesh) {
        return;
    }
    const Scene* scene = owner->scene() ? owner->scene() : Singleton<Scene>::instance();
    const bool supportMode = scene->getRenderMode() == RENDER_MODE_SUPPORT;
    if (supportMode) {
        // The platform's up direction in eye space (camera x scene view), as a unit vector.
        zrmesh::Vector3 v = PublicFunc::getNormalMatrix(scene->getFullViewMatrix()) * zrmesh::Vector3(0, 0, 1);
        v.normalise();
        // For unit vectors the length of the cross product is the sine of the angle between them,
        // so 0.99 is about 82 degrees. A side view gives v = (0, 1, 0) and length 0, and the raft
        // is hidden; a view straight from above gives (0, 0, 1) and length 1, and it is drawn.
        if (v.y > 0.0f && v.crossProduct(zrmesh::Vector3(0, 1, 0)).length() < 0.99f) {
            return;
        }
    }
    // Returns belong before this call, as the two pops at the end balance the state pushed here.
    beginRender(mode == MODEL_RENDER_TRANSLUCENT);
    double gl[16];
    PublicFunc::toGLMatrix(m_matrix, gl);
    glMultMatrixd(gl);
    setFrontMaterial(color);

    ModelShaderParam param;
    param.showOverhang = false;
    param.showCurrentHeight = mode != MODEL_RENDER_TRANSLUCENT && supportMode && scene->isVisualSliceShown();
    param.overhangSin = 0.0f;
    param.clipUpperValue = upper;
    param.clipLowerValue = lower;
    param.overhangColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    // In preview and support mode the floor colour equals the raft's own, so the face resting on
    // the platform does not stand out.
    param.colorOnFloor = (mode == MODEL_RENDER_PREVIEW || supportMode)
                             ? color
                             : Singleton<ColorManager>::instance()->getTouchFloorSurfaceColor();
    param.modelTransform = m_matrix;
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    shaders->useModelShader(param);
    m_renderMesh.setMesh(m_mesh);
    m_renderMesh.render();
    shaders->unuseModelShader();
    glPopAttrib();
    glPopMatrix();
}

bool SupportRaft::pointPick(PickInfo& info, const zrmesh::Ray& ray)
{
    if (!m_mesh) {
        return false;
    }
    info.distance = FLOAT_MAX;
    zrmesh::Matrix4 inverse = m_matrix.inverse();
    std::vector<PickResult> hits;
    // The ray is taken into mesh coordinates, which spares transforming each vertex; the hit is
    // carried back by m_matrix below.
    if (!PublicFunc::pointPick(m_mesh, PublicFunc::transformRay(ray, inverse), hits)) {
        return false;
    }
    const PickResult& hit = hits.front();
    info.model.reset();
    info.point = m_matrix * hit.point;
    // A rectangular raft is scaled unevenly, so its normals need the normal matrix to stay
    // perpendicular. That can change their length, hence the normalising, which is skipped for a
    // zero vector.
    info.normal = PublicFunc::getNormalMatrix(m_matrix) * hit.normal;
    if (info.normal.length() > 0.0f) {
        info.normal.normalise();
    }
    info.triangle = m_mesh->getTriangle(static_cast<int>(hit.facet));
    info.triangle.transform(m_matrix);
    return true;
}

} // namespace graph
