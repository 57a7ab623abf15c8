// Cut plane operations, the cut itself and model replacement.
#include "EditManagerImpl.h"

#include "Affine.h"
#include "ManagerErrors.h"

#include <vector>

#include <zrmesh/Math.h>

#include "graph/CommandManager.h"
#include "graph/MeshModel.h"
#include "graph/PickContainer.h"
#include "graph/PlaneCut.h"
#include "graph/PublicFunc.h"
#include "graph/ReplaceModelCommand.h"
#include "graph/ResetCutCommand.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Matrix4;
using zrmesh::Vector3;

namespace {

const char* const kSource = "EditManagerCut.cpp";

Scene* scene()
{
    return Singleton<Scene>::instance();
}

CommandManager* commands()
{
    return Singleton<CommandManager>::instance();
}

// The centre of the picked models' common box. Preset planes are laid through it, and plane drags
// use its depth.
Vector3 pickedCentre()
{
    return Singleton<PickContainer>::instance()->getModelAABB().getCenter();
}

// The scene point under a window point at the depth of the picked models'
// centre.
Vector3 pointAtPickedDepth(float x, float y)
{
    // A window point alone gives only a line of sight; the depth of the centre picks one point on
    // it. The casts drop fractions, so 10.9 becomes pixel 10.
    const float depth = scene()->sceneToViewport(pickedCentre()).z;
    return scene()->viewportToScene(static_cast<int>(x), static_cast<int>(y), depth);
}

// A null command gives false, since dynamic_cast of null is null. undoAllCutCommand relies on this
// to stop at the end of the history.
bool isCutReplacement(const Command* command)
{
    const auto* replace = dynamic_cast<const ReplaceModelCommand*>(command);
    return replace && replace->isCut();
}

} // namespace

bool EditManagerImpl::replaceModel(const ModelPtrs& newModels, const ModelPtrs& oldModels, bool cut)
{
    if (newModels.empty()) {
        return false;
    }
    record(new ReplaceModelCommand(newModels, oldModels, false, cut, false));
    refreshGizmo();
    return true;
}

// Builds the plane that holds the drawn line and the line of sight: both ends at depth 0, and the
// first end once more at depth 0.5 as the third point.
zrmesh::Plane EditManagerImpl::getCutPlane(float x1, float y1, float x2, float y2) const
{
    const Vector3 p1 = scene()->viewportToScene(static_cast<int>(x1), static_cast<int>(y1), 0.0f);
    const Vector3 p2 = scene()->viewportToScene(static_cast<int>(x2), static_cast<int>(y2), 0.0f);
    const Vector3 p3 = scene()->viewportToScene(static_cast<int>(x1), static_cast<int>(y1), 0.5f);
    Vector3 n = zrmesh::Math::calculateFaceNormal(p1, p2, p3);
    const float length = n.length();
    // Points that span no face give a normal of zero length; it is kept as it is rather than
    // divided by zero.
    if (length > 0.0f) {
        n = n / length;
    }
    // The non-negative side of a drawn plane is toward +x, whichever way
    // the line was drawn.
    if (n.x < 0.0f) {
        n = -n;
    }
    // The offset is taken after the flip, so it matches the final normal. With normal (1, 0, 0)
    // and p1 at x = 5, d is -5 and the plane equation gives 0 at p1.
    return zrmesh::Plane(n, -n.dotProduct(p1));
}

// Shared last step of the drawn and the preset planes. The scene receives a pointer to the member
// m_cutPlane, not a copy, so later updates of the member need no new hand-over, and removeCutPlane
// has to take the pointer back.
void EditManagerImpl::addCutPlane(const zrmesh::Plane& plane)
{
    m_cutPlane.update(plane);
    m_cutPlane.setCutAABB(Singleton<PickContainer>::instance()->getModelAABB());
    m_cutPlane.show();
    scene()->setCutPlane(&m_cutPlane);
}

int EditManagerImpl::addCutPlane(float x1, float y1, float x2, float y2)
{
    if (scene()->getRenderMode() != RENDER_MODE_MODEL) {
        return 0;
    }
    addCutPlane(getCutPlane(x1, y1, x2, y2));
    m_cutPlaneType = 0;
    return 0;
}

bool EditManagerImpl::addCutPlane(CutPlaneType type)
{
    Vector3 n;
    switch (type) {
    case CPT_AXIS_X:
        n = Vector3(1.0f, 0.0f, 0.0f);
        break;
    case CPT_AXIS_Y:
        n = Vector3(0.0f, 1.0f, 0.0f);
        break;
    case CPT_AXIS_Z:
        n = Vector3(0.0f, 0.0f, 1.0f);
        break;
    default:
        // Not a preset: the plane stays as it is.
        return false;
    }
    m_cutPlaneType = type;
    // The plane passes through the picked centre. For the Z preset and a centre at z = 10, d is
    // -10, which getCutPlaneInfo reports as distance 10.
    addCutPlane(zrmesh::Plane(n, -n.dotProduct(pickedCentre())));
    return true;
}

bool EditManagerImpl::removeCutPlane()
{
    m_cutPlane.hide();
    // The scene's pointer is cleared only when it is this manager's plane; another one set there
    // stays.
    if (scene()->cutPlane() == &m_cutPlane) {
        scene()->setCutPlane(nullptr);
    }
    return true;
}

bool EditManagerImpl::getCutPlaneInfo(float& a, float& b, float& c, float& distance)
{
    if (!m_cutPlane.isVisible()) {
        return false;
    }
    const zrmesh::Plane& plane = m_cutPlane.plane();
    a = plane.normal.x;
    b = plane.normal.y;
    c = plane.normal.z;
    // Callers see the offset along the normal, which is the negated d. setCutPlaneDistance negates
    // it again, so a value read here can be passed back unchanged.
    distance = -plane.d;
    return true;
}

bool EditManagerImpl::setCutPlaneDistance(float distance)
{
    if (!m_cutPlane.isVisible()) {
        return false;
    }
    m_cutPlane.update(m_cutPlane.plane().normal, -distance);
    return true;
}

bool EditManagerImpl::beginDragCutPlane(float x, float y)
{
    if (!m_cutPlane.isVisible()) {
        return false;
    }
    // The reference is the d that a parallel plane through the mouse point would have. It is
    // stored whether or not the plane is picked; the return value tells the caller which it was.
    m_cutDragReference = -m_cutPlane.plane().normal.dotProduct(pointAtPickedDepth(x, y));
    return m_cutPlane.isPicked();
}

bool EditManagerImpl::dragCutPlane(float x, float y)
{
    if (!m_cutPlane.isVisible()) {
        return false;
    }
    const zrmesh::Plane plane = m_cutPlane.plane();
    const float current = -plane.normal.dotProduct(pointAtPickedDepth(x, y));
    // The plane moves by the change since the last step, so it does not jump to the mouse. With a
    // +z normal, a reference of -10 and a mouse point now at z = 12, current is -12, and a plane
    // with d = -15 goes to -17: up by 2.
    m_cutPlane.update(plane.normal, plane.d + (current - m_cutDragReference));
    m_cutDragReference = current;
    return true;
}

// Nothing is left to finish, because each drag step has already updated the plane.
bool EditManagerImpl::endDragCutPlane()
{
    return true;
}

int EditManagerImpl::cutModel(ModelPtrs& newModels, ModelPtrs& oldModels, const ModelPtrs& models, bool keepPosition,
                              ProcessCB callback, void* user)
{
    return cutModel(newModels, oldModels, models, m_cutPlane.plane(), m_cutPlaneType, keepPosition, callback, user);
}

void EditManagerImpl::getCutPlane(zrmesh::Plane& plane, int& type)
{
    plane = m_cutPlane.plane();
    type = m_cutPlaneType;
}

// Makes the halves but leaves the scene and the history alone; replaceModel records the exchange.
// A model that is skipped appears in neither output list. An exception during the work leaves the
// caller's lists as they were, because they are swapped in only at the end.
int EditManagerImpl::cutModel(ModelPtrs& newModels, ModelPtrs& oldModels, const ModelPtrs& models,
                              const zrmesh::Plane& plane, int planeType, bool keepPosition, ProcessCB callback,
                              void* user)
{
    if (models.empty()) {
        return 0;
    }
    return runCatching(kSource, "Unknown Error: %s\n", [&]() -> int {
        ModelPtrs made;
        ModelPtrs replaced;
        // A tenth of the diagonal of the models' box. For a diagonal of 50 the gap is 5: a normal
        // along x moves the halves by (5, 0, 0) and its opposite, one along z by (5, 5, 0) and its
        // opposite.
        const float gap = 0.1f * PublicFunc::getModelAABB(models, true).getSize().length();
        const Vector3& n = plane.normal;
        // The halves move apart in the horizontal plane only.
        const Vector3 apart(gap * (n.x + n.z), gap * (n.y + n.z), 0.0f);
        const bool trimBottom = planeType == CPT_AXIS_Z;
        // The models share the progress range evenly in whole percent: three models get 0 to 33,
        // 33 to 66 and 66 to 99. The empty check above keeps the divisor from being zero.
        const int share = 100 / static_cast<int>(models.size());
        for (size_t i = 0; i < models.size(); ++i) {
            const std::shared_ptr<MeshModel> model = PublicFunc::modelToMeshModel(models[i]);
            // Only mesh models are cut; anything else stays as it is.
            if (!model || !model->getModelMesh()) {
                continue;
            }
            PlaneCut cutter;
            const int start = static_cast<int>(i) * share;
            cutter.setCallBack(callback, user, start, start + share);
            const Matrix4 full = model->fullTransformedMatrix();
            // Through the inverse-transpose of the model's matrix, so that a
            // model scaled unevenly is cut where the plane lies in the scene.
            const zrmesh::Plane local = PublicFunc::transformPlane(plane, full);
            auto positive = std::make_shared<zrmesh::Mesh>();
            auto negative = std::make_shared<zrmesh::Mesh>();
            // The cut runs in the mesh's own coordinates, so the halves need the model's full
            // matrix to stand where the model stood.
            cutter.cutMesh(*model->getModelMesh(), local.getPointOnPlane(), local.normal, *positive, *negative);
            // Both sides must hold a valid mesh; otherwise the model counts as not cut and is not
            // replaced.
            if (!positive->isValid() || !negative->isValid()) {
                continue;
            }
            ModelPtrs halves;
            auto upper = std::make_shared<MeshModel>(positive);
            // Set before the box is read below: the drop to the platform is measured from where
            // the half stands in the scene. A lowest point at z = 12 gives a shift of -12.
            upper->setInitMatrix(full);
            if (!keepPosition && trimBottom) {
                // Stands on the platform.
                upper->setInitMatrix(translationMatrix(Vector3(0.0f, 0.0f, -upper->aabb().min.z)) * full);
            } else if (!keepPosition) {
                upper->setInitMatrix(translationMatrix(apart) * full);
            }
            halves.push_back(upper);
            // A horizontal preset cut trims the bottom: the part below goes.
            if (!trimBottom) {
                auto lower = std::make_shared<MeshModel>(negative);
                lower->setInitMatrix(keepPosition ? full : translationMatrix(-apart) * full);
                halves.push_back(lower);
            }
            for (const ModelPtr& half : halves) {
                // A new slot would mark the half changed: set it first.
                half->setExtruder(model->extruder());
                half->clearDirtyFlag();
                half->calcVolume();
                scene()->setModelFileInfo(half, model->pureName(), -1);
                made.push_back(half);
            }
            // Reached only once the halves exist, so each replaced model has one half in the new
            // list after a Z preset cut, or two otherwise.
            replaced.push_back(models[i]);
        }
        newModels.swap(made);
        oldModels.swap(replaced);
        return 0;
    });
}

// Takes back the latest run of cuts as one step and returns how many it took. If such a group is
// already next on the redo side, it is run again instead of building a new one, and 1 is returned.
int EditManagerImpl::undoAllCutCommand()
{
    CommandManager* manager = commands();
    if (auto* group = dynamic_cast<ResetCutCommand*>(manager->frontRedoCommand())) {
        // A group whose cuts are no longer at the front of the undo side
        // would undo commands it does not hold.
        if (!group->canStart()) {
            return 0;
        }
        manager->redo();
        refreshGizmo();
        return 1;
    }
    std::vector<Command*> cuts;
    // Room first: a command taken off the history must not be lost.
    cuts.reserve(static_cast<size_t>(manager->activeStack().undoCount()));
    // Stops at the first command that is not a cut. With a cut, a move and two more cuts in the
    // history, only the last two are taken.
    while (isCutReplacement(manager->frontUndoCommand())) {
        cuts.push_back(manager->popUndoCommand());
    }
    if (cuts.empty()) {
        return 0;
    }
    manager->callCommand(new ResetCutCommand(cuts), true);
    refreshGizmo();
    return static_cast<int>(cuts.size());
}

} // namespace graph
