// Orientation, levelling, layout and the gizmo choices.
#include <algorithm>
#include <cmath>

#include "EditManagerImpl.h"
#include "EditOperationGuard.h"
#include "graph/BaseFrame.h"
#include "graph/DrawingPin.h"
#include "graph/LevelModelCommand.h"
#include "graph/MeshModel.h"
#include "graph/ModelLayoutCommand.h"
#include "graph/ModelOrientByHoleCommand.h"
#include "graph/ModelOrientationCommand.h"
#include "graph/MoveCommand.h"
#include "graph/PickContainer.h"
#include "graph/PlatformSpot.h"
#include "graph/PublicFunc.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

using zrmesh::Vector3;

Scene* scene()
{
    return Singleton<Scene>::instance();
}

// Width, depth and build height of the platform; false without a frame.
bool platformSize(Vector3& size)
{
    const BaseFrame* frame = scene()->getBaseFrame();
    if (!frame) {
        return false;
    }
    size = frame->getFrameSize();
    // The frame size supplies only x and y here. The build height is the z of the bounding box's
    // top, a coordinate and not the box's extent.
    size.z = frame->getBoundingBox().max.z;
    return true;
}

// The turn that makes n point straight down: arccos(-n.z) about
// n x (0, 0, -1), or about x when n is already vertical.
void faceDownRotation(const Vector3& n, Vector3& axis, float& angle)
{
    // Rounding can push a unit normal's z a hair past 1.
    angle = std::acos(std::clamp(-n.z, -1.0f, 1.0f));
    // The cross product written out: its z is zero, so the turn axis lies flat in the platform
    // plane. For n = (1, 0, 0) the angle is 90 degrees and the axis (0, 1, 0), which carries +x
    // onto -z.
    axis = Vector3(-n.y, n.x, 0.0f);
    // For a unit n the length is the sine of the angle, so near zero means n already points up or
    // down and the product gives no usable direction. With n = (0, 0, 1) the angle is 180 degrees
    // about x; with (0, 0, -1) it is 0 and the axis does not matter.
    if (axis.length() <= 0.001f) {
        axis = Vector3::unitX;
    } else {
        axis.normalise();
    }
}

} // namespace

// Point and normal come in the model's own coordinates, are taken to scene coordinates here, and
// give the command its turn and the anchor it works with. Returns false with nothing recorded when
// the model is not a mesh.
bool EditManagerImpl::platformModel(ModelPtr& model, zrmesh::Vector3& point, zrmesh::Vector3& normal)
{
    // A contour model has no faces to lay down.
    const MeshModelPtr meshModel = PublicFunc::modelToMeshModel(model);
    if (!meshModel) {
        return false;
    }
    const zrmesh::Matrix4 full = meshModel->fullTransformedMatrix();
    const Vector3 anchor = full * point;
    // Normals need their own matrix: under uneven scaling the point matrix would tilt them off the
    // face.
    Vector3 n = PublicFunc::getNormalMatrix(full) * normal;
    // The arccosine in faceDownRotation expects unit length, which scaling can disturb. A zero
    // vector is left alone to avoid dividing by zero.
    if (n.length() > 0.0f) {
        n.normalise();
    }
    Vector3 axis;
    float angle = 0.0f;
    faceDownRotation(n, axis, angle);
    record(new ModelOrientationCommand(meshModel, axis, angle, anchor));
    return true;
}

// Lays the facet under the mouse face down. A false result with hasSupports set means the model
// was refused for its supports; false without it means the pick failed or the model is not a mesh.
// Unlike platformModel, it applies no matrix to the picked point and normal.
bool EditManagerImpl::orientModel(float x, float y, bool& hasSupports)
{
    hasSupports = false;
    scene()->showPickedFacet(false);
    PickInfo pick;
    if (!scene()->pointPickModel(pick, zrmesh::Vector2(x, y))) {
        return false;
    }
    // A pick that succeeds without a model counts as handled: true, with nothing recorded.
    if (!pick.model) {
        return true;
    }
    // Tested before the mesh conversion, so a contour model that carries supports also reports
    // hasSupports.
    if (!pick.model->supports().empty()) {
        hasSupports = true;
        return false;
    }
    const MeshModelPtr meshModel = PublicFunc::modelToMeshModel(pick.model);
    if (!meshModel) {
        return false;
    }
    Vector3 axis;
    float angle = 0.0f;
    faceDownRotation(pick.normal, axis, angle);
    record(new ModelOrientationCommand(meshModel, axis, angle, pick.point));
    return true;
}

bool EditManagerImpl::orientModelByHole()
{
    if (scene()->getModel().empty()) {
        return false;
    }
    // Contour models have no bores to turn by.
    ModelPtrs meshModels;
    for (const ModelPtr& model : scene()->getModel()) {
        if (PublicFunc::isMeshModel(model)) {
            meshModels.push_back(model);
        }
    }
    if (meshModels.empty()) {
        return false;
    }
    // All the mesh models share one command, so the whole scene's turn is a single entry.
    record(new ModelOrientByHoleCommand(meshModels));
    return true;
}

// Arranges every model of the scene and records it at once. The makeLayout forms only compute the
// matrices and record nothing.
bool EditManagerImpl::layoutModels(float spacing, LayoutType type, float borderOffset)
{
    Vector3 size;
    if (scene()->getModel().empty() || !platformSize(size)) {
        return false;
    }
    record(new ModelLayoutCommand(scene()->getModel(), size.x, size.y, size.z, type, spacing, borderOffset));
    refreshGizmo();
    return true;
}

int EditManagerImpl::makeLayout(ModelMatrixPairs& out, LayoutType type, float spacing, float borderOffset,
                                ProcessCB callback, void* user)
{
    const ModelPtrs models = scene()->getModel();
    // Tested before the platform, so an empty scene gives 0 even without a frame. In that case out
    // keeps what it held.
    if (models.empty()) {
        return 0;
    }
    Vector3 size;
    if (!platformSize(size)) {
        return -1;
    }
    return makeLayout(out, models, size, type, spacing, borderOffset, callback, user);
}

// Works from its arguments alone and does not read the scene, so the caller chooses the models and
// the build size.
int EditManagerImpl::makeLayout(ModelMatrixPairs& out, const ModelPtrs& models, const zrmesh::Vector3& buildSize,
                                LayoutType type, float spacing, float borderOffset, ProcessCB callback, void* user)
{
    if (models.empty()) {
        return 0;
    }
    return runGuarded("Unknown Error: %s\n", [&] {
        std::vector<zrmesh::Matrix4> matrices;
        ModelLayout(buildSize.x, buildSize.y, buildSize.z)
            .makeLayout(matrices, models, type, spacing, borderOffset, callback, user);
        // Models and matrices are matched by index, so a different count, say 4 matrices for 5
        // models, would leave a model without its own matrix. The result is then -1.
        if (matrices.size() != models.size()) {
            return -1;
        }
        ModelMatrixPairs pairs(models.size());
        for (size_t i = 0; i < models.size(); ++i) {
            pairs[i] = {models[i], matrices[i]};
        }
        // The pairs are built aside and swapped in last, so a mismatch or an exception leaves out
        // as it was.
        out.swap(pairs);
        return 0;
    });
}

// Records matrices that were computed beforehand, such as the pairs from makeLayout. An empty list
// adds no command.
void EditManagerImpl::layoutModels(const ModelMatrixPairs& pairs, LayoutType type)
{
    if (pairs.empty()) {
        return;
    }
    record(new ModelLayoutCommand2(pairs, type));
    refreshGizmo();
}

// Turns the mesh's stored plane face down. Returns 0 once the command is recorded, and -1 when
// there is no mesh or no plane normal to turn by.
int EditManagerImpl::levelModel(const ModelPtr& model)
{
    const MeshModelPtr meshModel = PublicFunc::modelToMeshModel(model);
    if (!meshModel || !meshModel->getModelMesh()) {
        return -1;
    }
    // The plane found at loading, in the mesh's own coordinates.
    const Vector3 n = meshModel->getModelMesh()->m_maxPlane.normal;
    // An all-zero normal has no direction, so no turn can be derived from it.
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
        return -1;
    }
    Vector3 axis;
    float angle = 0.0f;
    faceDownRotation(n, axis, angle);
    record(new LevelModelCommand(model, axis, angle));
    return 0;
}

// Finds places for the given models around the rest of the scene. Returns -1 when the list is
// empty, there is no frame or nothing would move, and 0 once a command is recorded.
int EditManagerImpl::layoutModel(const ModelPtrs& models, ModelPtrs* noRoom)
{
    Vector3 size;
    if (models.empty() || !platformSize(size)) {
        return -1;
    }
    // Scene models outside the list stay where they are and are passed on as already placed.
    ModelPtrs placed;
    for (const ModelPtr& model : scene()->getModel()) {
        if (std::find(models.begin(), models.end(), model) == models.end()) {
            placed.push_back(model);
        }
    }
    const std::vector<Vector3> moves = placeOnPlatform(size.x, size.y, placed, models, kNewModelSpace, false, noRoom);
    const auto still = [](const Vector3& m) {
        return std::abs(m.x) <= 0.001f && std::abs(m.y) <= 0.001f && std::abs(m.z) <= 0.001f;
    };
    // Shifts of up to 0.001 on each axis count as standing still. The test also holds for an empty
    // list, so moves.front() below is reached only with at least one move.
    if (std::all_of(moves.begin(), moves.end(), still)) {
        return -1;
    }
    // One common shift fits a plain move: (10, 0, 0) for both of two models becomes a MoveCommand.
    // If the second gets (0, 10, 0) instead, each model needs its own matrix.
    if (std::all_of(moves.begin(), moves.end(), [&](const Vector3& m) { return m == moves.front(); })) {
        record(new MoveCommand(models, moves.front()));
    } else {
        ModelMatrixPairs pairs;
        for (size_t i = 0; i < models.size(); ++i) {
            zrmesh::Matrix4 shift = zrmesh::Matrix4::identity;
            // The translation sits in the fourth column, and moves[i] belongs to models[i].
            shift[0][3] = moves[i].x;
            shift[1][3] = moves[i].y;
            shift[2][3] = moves[i].z;
            pairs.emplace_back(models[i], shift);
        }
        record(new ModelLayoutCommand2(pairs, LAYOUT_DEFAULT));
    }
    refreshGizmo();
    return 0;
}

void EditManagerImpl::setIsSnap(bool snap)
{
    m_modelManipulation.setIsSnap(snap);
}

void EditManagerImpl::setEnableCircle(bool enable)
{
    m_modelManipulation.setEnableCircle(enable);
}

void EditManagerImpl::updateRotateCircle()
{
    m_modelManipulation.update();
}

void EditManagerImpl::resetHoverObject()
{
    Singleton<PickContainer>::instance()->setHoverObject(nullptr);
}

// Treats the pin's direction as the normal of the face to lay down. Refuses unless facet picking
// is on, the pin is shown and its model is a mesh without supports.
bool EditManagerImpl::rotateModelByDrawingPin()
{
    if (!scene()->isFacetPickEnabled() || !scene()->isDrawingPinShown()) {
        return false;
    }
    const std::shared_ptr<DrawingPin>& pin = scene()->drawingPin();
    const ModelPtr model = pin->model();
    if (!PublicFunc::isMeshModel(model) || !model->supports().empty()) {
        return false;
    }
    Vector3 d = pin->direction();
    if (d.length() > 0.0f) {
        d.normalise();
    }
    Vector3 axis;
    float angle = 0.0f;
    faceDownRotation(d, axis, angle);
    record(new ModelOrientationCommand(model, axis, angle, pin->position()));
    // Reset last, because the pin's direction and position feed the command above.
    scene()->resetDrawingPin();
    return true;
}

} // namespace graph
