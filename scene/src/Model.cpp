/*
 * Keeps a model's placement as a matrix beside separate translation, rotation and scale values,
 * and carries supports, holes and raft along with it. translate, rotate and scale each build a
 * world-space step, multiply it onto the left of m_matrix and hand the same step to partsFollow.
 * Boxes and volumes are not recomputed on the spot: edits raise stale flags, and allAABB rebuilds
 * the joint box at the next read. Raising a box flag also marks the model dirty and asks the
 * scene, if there is one, for a redraw.
 */
#include "graph/Model.h"

#include <cmath>

#include <GL/glew.h>

#include "Affine.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"

namespace graph {

using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector3;

// Supports, holes, raft, labels and the scene pointer are not in this list, so a copy starts with
// their default values.
Model::Model(const Model& other)
    : Object(other),
      m_boxStale(other.m_boxStale),
      m_allBoxStale(other.m_allBoxStale),
      m_totalVolumeStale(other.m_totalVolumeStale),
      m_sequence(other.m_sequence),
      m_volume(other.m_volume),
      m_totalVolume(other.m_totalVolume),
      m_aabb(other.m_aabb),
      m_allAABB(other.m_allAABB),
      m_initMatrix(other.m_initMatrix),
      m_matrix(other.m_matrix),
      m_rotation(other.m_rotation),
      m_translation(other.m_translation),
      m_scale(other.m_scale),
      m_extruder(other.m_extruder)
{
}

// Members go in reverse order: labels, raft, holes, then supports.
Model::~Model() = default;

void Model::clearDirtyFlag()
{
    Object::clearDirtyFlag();
    for (const SupportPtr& s : m_supports) {
        s->clearDirtyFlag();
    }
    if (m_raft) {
        m_raft->clearDirtyFlag();
    }
}

void Model::needUpdate()
{
    if (m_scene) {
        m_scene->needRerender(UPDATE_MODEL);
    }
}

void Model::needResave()
{
    // Only ever raises the scene's flag: clearing it would clear every other
    // model's unsaved edits too. A save, a new, opened or cleared project
    // makes the scene clean.
    if (m_scene && isDirty()) {
        m_scene->setDirty(true);
    }
}

const zrmesh::AABB& Model::allAABB() const
{
    // The joint box is a cache filled inside a const method. It covers the model, supports, labels
    // and raft, so a change to one of these must raise m_allBoxStale or readers keep getting the
    // old box.
    if (m_allBoxStale) {
        m_allAABB = aabb();
        for (const SupportPtr& s : m_supports) {
            m_allAABB.merge(s->getAABB());
        }
        for (const FontModelPtr& label : m_labels) {
            m_allAABB.merge(label->aabb());
        }
        if (m_raft) {
            m_allAABB.merge(m_raft->aabb());
        }
        m_allBoxStale = false;
    }
    return m_allAABB;
}

zrmesh::Rect Model::projectionRect(const Matrix4& /*modelView*/, const double* /*projection*/,
                                   const int* /*viewport*/, bool /*withSupports*/) const
{
    return zrmesh::Rect::invalid;
}

void Model::needUpdateAABB()
{
    // While the flag is already up, further calls return without another dirty mark or redraw
    // request. The joint box contains this one, so it goes stale too.
    if (!m_boxStale) {
        m_boxStale = true;
        setDirtyFlag();
        needUpdate();
        needUpdateAllAABB();
    }
}

void Model::needUpdateAllAABB()
{
    if (!m_allBoxStale) {
        setDirtyFlag();
        needUpdate();
        m_allBoxStale = true;
    }
}

void Model::setCollide(bool collide)
{
    // Asks for a redraw without setting the dirty flag, so a collision alone does not count as an
    // unsaved edit.
    if (m_collide != collide) {
        m_collide = collide;
        needUpdate();
    }
}

void Model::transform(const Matrix4& m) const
{
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    // This multiplies onto the current OpenGL matrix, so the caller chooses the matrix mode and
    // saves and restores the stack around it.
    glMultMatrixd(gl);
}

void Model::setInitMatrix(const Matrix4& m)
{
    m_initMatrix = m;
    needUpdateAABB();
    // Duplication and layouts move the scale in here.
    m_totalVolumeStale = true;
}

Vector3 Model::initPosition() const
{
    Vector3 position, scale;
    Matrix3 rotation;
    m_initMatrix.decomposition(position, scale, rotation);
    return position;
}

Vector3 Model::initScale() const
{
    Vector3 position, scale;
    Matrix3 rotation;
    m_initMatrix.decomposition(position, scale, rotation);
    return scale;
}

Vector3 Model::initRotation() const
{
    Matrix3 block;
    m_initMatrix.extract3x3Matrix(block);
    Vector3 axis;
    float angle = 0.0f;
    block.toAngleAxis(axis, angle);
    // The three numbers are a rotation vector: its direction is the axis and its length the angle.
    return axis * angle;
}

// The step must be the one just applied to m_matrix, in world space, so that the parts keep their
// place relative to the model. Labels are not moved here.
void Model::partsFollow(const Matrix4& m, bool supports, bool holesAndRaft)
{
    if (supports) {
        for (const SupportPtr& s : m_supports) {
            s->transform(m);
        }
    }
    if (holesAndRaft) {
        for (const HoleStructurePtr& h : m_holes) {
            h->transform(m);
        }
        if (m_raft) {
            m_raft->transform(m);
        }
    }
}

Vector3 Model::transformedCenter() const
{
    return fullTransformedMatrix() * modelCenter();
}

void Model::translate(const Vector3& offset, bool supportsFollow)
{
    // Moves below 1e-6 on all three axes are dropped, which spares the dirty flag and the redraw.
    if (std::fabs(offset.x) < 1e-6f && std::fabs(offset.y) < 1e-6f && std::fabs(offset.z) < 1e-6f) {
        return;
    }
    Matrix4 m = translationMatrix(offset);
    m_matrix = m * m_matrix;
    m_translation += offset;
    // A move shifts the box exactly; no recomputation needed.
    m_aabb.translate(offset);
    // Only the joint box goes stale, since the model's own box was shifted along with it. Calling
    // needUpdateAABB here would force a needless recomputation.
    needUpdateAllAABB();
    partsFollow(m, supportsFollow, true);
}

void Model::setTranslation(const Vector3& target, bool supportsFollow)
{
    // Moves by the difference: from 10 to a target of 15 the step is 5. m_translation sums the
    // offsets given to translate; rotate and scale leave it alone.
    translate(target - m_translation, supportsFollow);
}

void Model::rotate(const Vector3& axis, float angle, RotatePolicy policy, const Vector3& centre, bool modelOnly)
{
    Matrix3 r;
    r.fromAngleAxis(axis, angle);
    rotate(r, policy, centre, modelOnly);
}

void Model::rotate(const Matrix3& rotation, RotatePolicy policy, const Vector3& centre, bool modelOnly)
{
    // The centre has to be read before m_matrix changes, because transformedCenter depends on the
    // current placement. The volume stays valid, as a rotation does not alter it.
    Vector3 c = policy == ROTATE_MODEL_CENTER ? transformedCenter() : centre;
    Matrix4 m = aboutPoint(c, Matrix4(rotation));
    m_matrix = m * m_matrix;
    needUpdateAABB();
    m_rotation = rotation * m_rotation;
    if (!modelOnly) {
        partsFollow(m, true, true);
    }
}

void Model::setRotation(const Matrix3& target, bool modelOnly)
{
    // Solves delta * m_rotation = target, so the rotation accumulated in rotate ends up at the
    // target.
    Matrix3 delta = target * m_rotation.inverse(0.001f);
    rotate(delta, ROTATE_MODEL_CENTER, Vector3::zero, modelOnly);
    needUpdateAABB();
}

void Model::scale(const Vector3& factors, ScalePolicy policy, const Vector3& centre)
{
    // No caller passes policy 0; it scales about the model's centre like 1.
    bool aboutModel = policy == SCALE_MODEL_CENTER || policy == SCALE_NONE;
    Vector3 c = aboutModel ? transformedCenter() : centre;
    Matrix4 m = aboutPoint(c, scaleMatrix(factors));
    m_matrix = m * m_matrix;
    // Factors act along the world axes and multiply up: a scale of 2 followed by 1.5 is stored as
    // 3.
    m_scale = Vector3(m_scale.x * factors.x, m_scale.y * factors.y, m_scale.z * factors.z);
    partsFollow(m, true, true);
    needUpdateAABB();
    m_totalVolumeStale = true;
}

void Model::setScale(const Vector3& target, ScalePolicy policy, const Vector3& centre)
{
    // The current scale must be non-zero on each axis. Going from 2 to 3 gives a factor of 1.5.
    Vector3 factors(target.x / m_scale.x, target.y / m_scale.y, target.z / m_scale.z);
    scale(factors, policy, centre);
}

void Model::mirror(AxisType axis, const Vector3& centre)
{
    Vector3 factors = Vector3::unitScale;
    // An axis outside X to Z leaves the factors at 1, so the shape stays as it is. With centre x =
    // 10, a point at 12 lands at 8, and m_scale.x changes sign.
    if (axis >= AXIS_X && axis <= AXIS_Z) {
        factors[static_cast<size_t>(axis)] = -1.0f;
    }
    scale(factors, SCALE_GIVEN_POINT, centre);
}

void Model::setTransformedMatrix(const Matrix4& m)
{
    m_matrix = m;
    // Splits the matrix so that later relative edits, such as setTranslation and setScale, start
    // from matching values. Supports, holes and raft stay where they are.
    m.decomposition(m_translation, m_scale, m_rotation);
    needUpdateAABB();
    m_totalVolumeStale = true;
}

void Model::setExtruder(ExtruderType extruder)
{
    if (m_extruder != extruder) {
        m_extruder = extruder;
        setDirtyFlag();
        needUpdate();
    }
}

} // namespace graph
