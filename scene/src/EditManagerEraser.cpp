// The eraser: the brush in the scene and the erase through the boolean kit.
#include "EditManagerImpl.h"

#include "ManagerErrors.h"

#include <algorithm>

#include <zrmesh/HalfEdgeMesh.h>
#include <zrmesh/MeshBoolean.h>

#include "graph/BaseFrame.h"
#include "graph/CommandManager.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/ReplaceModelCommand.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

const char* const kSource = "EditManagerEraser.cpp";

Scene* scene()
{
    return Singleton<Scene>::instance();
}

const std::shared_ptr<Eraser>& brush()
{
    return scene()->eraser();
}

// The cylinder stands as high as its height; the cube and the sphere as
// their size.
float brushHeight(const EraserParam& param)
{
    return param.shape == 2 ? param.height : param.size;
}

Vector3 pointOnPlaneAt(int x, int y, float height, bool clamp)
{
    return scene()->getPointOnXYPlane(Vector2(static_cast<float>(x), static_cast<float>(y)), height, clamp).point;
}

// The scene point under a window point at the depth of a scene point.
Vector3 pointAtDepthOf(int x, int y, const Vector3& at)
{
    return scene()->viewportToScene(x, y, scene()->sceneToViewport(at).z);
}

// The kit's result of one mode, or null when it failed or gave nothing.
std::shared_ptr<zrmesh::Mesh> runBoolean(zrmesh::MeshBoolean& kit, zrmesh::BooleanMode mode)
{
    auto mesh = std::make_shared<zrmesh::Mesh>();
    if (!kit.doBoolean(mode) || !kit.getMesh(mesh)) {
        return nullptr;
    }
    return mesh;
}

} // namespace

void EditManagerImpl::beginDragEraser(int x, int y)
{
    if (!brush()) {
        return;
    }
    // The reference lies on the horizontal plane at the brush's own height, so the first step has
    // to count as following a horizontal one; the flag below says so.
    m_eraserDragReference = pointOnPlaneAt(x, y, brush()->position().z, true);
    m_eraserLastVertical = false;
    m_dragStarted = true;
}

// Moves the brush by the change since the last step and works only between beginDragEraser and
// endDragEraser. Each direction refreshes just its own part of the reference.
void EditManagerImpl::dragEraser(int x, int y, bool vertical)
{
    if (!m_dragStarted || !brush()) {
        return;
    }
    Vector3 b = brush()->position();
    // A switch between horizontal and vertical only takes the new
    // reference: the brush does not jump.
    if (vertical) {
        // The mouse point is taken at the brush's present depth, so the upward movement matches
        // what is seen at that distance.
        const Vector3 p = pointAtDepthOf(x, y, b);
        if (m_eraserLastVertical) {
            b.z += p.z - m_eraserDragReference.z;
        }
        m_eraserDragReference.z = p.z;
    } else {
        const Vector3 p = pointOnPlaneAt(x, y, b.z, true);
        if (!m_eraserLastVertical) {
            // With a reference x of 3, a point at x = 5 and the brush at x = 10, the brush goes to
            // 12 and keeps its offset from the mouse.
            b.x += p.x - m_eraserDragReference.x;
            b.y += p.y - m_eraserDragReference.y;
        }
        m_eraserDragReference.x = p.x;
        m_eraserDragReference.y = p.y;
    }
    brush()->setPosition(b);
    m_eraserLastVertical = vertical;
}

void EditManagerImpl::endDragEraser()
{
    m_eraserLastVertical = false;
    m_dragStarted = false;
}

// Puts the brush right at the mouse point, unlike a drag, which keeps the offset. Without a brush
// or without models it changes nothing and returns -1.
int EditManagerImpl::setEraser(int x, int y, bool vertical)
{
    // A copy of the pointer, not a reference to the scene's: it keeps the brush alive while the
    // scene's eraser is null.
    const std::shared_ptr<Eraser> held = brush();
    if (!held || scene()->getModel().empty()) {
        return -1;
    }
    scene()->setEraser(nullptr);
    Vector3 b = held->position();
    if (vertical) {
        b.z = pointAtDepthOf(x, y, b).z;
    } else {
        const Vector3 p = pointOnPlaneAt(x, y, b.z, false);
        b.x = p.x;
        b.y = p.y;
    }
    if (const BaseFrame* frame = scene()->getBaseFrame()) {
        const Vector3 size = frame->getFrameSize();
        // Keeps the brush near the frame. For a frame size of (100, 80, 60), x stays within -100
        // to 100, y within -80 to 80 and z within -30 to 90.
        b.x = std::max(-size.x, std::min(b.x, size.x));
        b.y = std::max(-size.y, std::min(b.y, size.y));
        b.z = std::max(-0.5f * size.z, std::min(b.z, 1.5f * size.z));
    }
    held->setPosition(b);
    scene()->setEraser(held);
    return 0;
}

std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4> EditManagerImpl::getEraserMeshInfo()
{
    if (!brush()) {
        // With a null mesh eraseModel skips all models and gives no replacements, provided the kit
        // is valid.
        return {nullptr, zrmesh::Matrix4::identity};
    }
    return brush()->getMeshInfo();
}

EraserParam EditManagerImpl::getEraserParam()
{
    if (brush()) {
        return brush()->param();
    }
    // Without a brush the caller still gets a usable set of values to start from.
    EraserParam param;
    param.eraseKind = 0;
    param.shape = 0;
    param.size = 1.0f;
    param.height = 1.0f;
    return param;
}

// Builds the erased models without touching the scene; eraserReplaceModel does the exchange.
// Results are appended pair by pair, so newModels and oldModels keep matching order. When it
// returns 3 part way through, pairs of earlier models are already in the lists.
int EditManagerImpl::eraseModel(const ModelPtrs& models, ModelPtrs& newModels, ModelPtrs& oldModels,
                                const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& brushMesh,
                                const EraserParam& param, ProcessCB callback, void* user)
{
    if (!zrmesh::MeshBoolean::isValid()) {
        return 3;
    }
    if (models.empty()) {
        return 0;
    }
    return runCatching(kSource, "Exception: %s\n", [&]() -> int {
        const zrmesh::BooleanMode mode = param.eraseKind != 0 ? zrmesh::BooleanDifference : zrmesh::BooleanTrim;
        const int count = static_cast<int>(models.size());
        for (int i = 0; i < count; ++i) {
            const std::shared_ptr<MeshModel> model = PublicFunc::modelToMeshModel(models[static_cast<size_t>(i)]);
            if (!model || !model->getModelMesh() || !brushMesh.first) {
                continue;
            }
            // A new kit for each model, so that no operand of the previous one takes part.
            zrmesh::MeshBoolean kit;
            if (!kit.addMesh(zrmesh::PlacedMesh(model->getModelMesh(), model->fullTransformedMatrix()),
                             zrmesh::BooleanChannelModel) ||
                !kit.addMesh(brushMesh, zrmesh::BooleanChannelTool)) {
                return 3;
            }
            // A brush that does not reach the model leaves it alone.
            const std::shared_ptr<zrmesh::Mesh> touched = runBoolean(kit, zrmesh::BooleanIntersection);
            if (!touched || touched->m_vertices.empty()) {
                continue;
            }
            // The same loaded operands serve the intersection test and the real erase; only the
            // mode changes.
            const std::shared_ptr<zrmesh::Mesh> result = runBoolean(kit, mode);
            if (!result) {
                return 3;
            }
            result->generateNormal();
            result->updateBoundingBox();
            // Faces were cut, so the surface is checked anew; the outcome sets the mesh check
            // state below, 2 for closed and consistently oriented, 1 otherwise.
            const bool closed = zrmesh::HalfEdgeMesh(result->m_vertices, result->m_indices).isClosedAndOriented();
            // The kit works in scene coordinates.
            auto erased = std::make_shared<MeshModel>(result);
            erased->setMeshCheckState(closed ? 2 : 1);
            erased->clearDirtyFlag();
            erased->calcVolume();
            // The result takes over the name and sequence of the model it replaces.
            scene()->setModelFileInfo(erased, model->pureName(), model->sequence());
            newModels.push_back(erased);
            oldModels.push_back(model);
            if (callback) {
                // Reports the share done before this model: four erased models give 0, 25, 50 and
                // 75. Skipped models report nothing.
                callback(i * 100 / count, user);
            }
        }
        return 0;
    });
}

void EditManagerImpl::showEraser(const EraserParam& param)
{
    if (const std::shared_ptr<Eraser>& held = brush()) {
        // Read before setParam, which replaces the values it depends on.
        const float oldHeight = brushHeight(held->param());
        held->setParam(param);
        // The bottom stays where it was.
        Vector3 p = held->position();
        // The position is the brush's centre, so half the change in height keeps the bottom still.
        // A brush 10 high at z = 5 that becomes 4 high goes to z = 2, and its bottom stays at 0.
        p.z -= (oldHeight - brushHeight(param)) / 2.0f;
        held->setPosition(p);
    } else {
        auto made = std::make_shared<Eraser>(scene());
        made->setParam(param);
        scene()->setEraser(made);
        // Has to follow setEraser, because it looks the brush up in the scene. Only a new brush is
        // placed this way; an existing one stays where the user left it.
        resetEraserPosition();
    }
    brush()->setVisible(true);
}

void EditManagerImpl::hideEraser()
{
    if (brush()) {
        // The brush stays in the scene with its shape and place, so showEraser finds it again.
        brush()->setVisible(false);
    }
}

void EditManagerImpl::resetEraserPosition()
{
    const std::shared_ptr<Eraser>& held = brush();
    if (!held) {
        return;
    }
    const ModelPtrs& models = scene()->getModel();
    // Half a size is added to the corner, so the brush stands just outside the box. A corner at
    // (20, 30) and a size of 4 put the centre at (22, 32), and half the height in z rests the
    // bottom on z = 0. With no models the corner is the origin.
    const Vector3 corner = models.empty() ? Vector3::zero : PublicFunc::getModelAABB(models, true).max;
    const EraserParam& param = held->param();
    // On the platform beside the models' far corner.
    held->setPosition(Vector3(corner.x + param.size / 2.0f, corner.y + param.size / 2.0f,
                              brushHeight(param) / 2.0f));
}

// Records the erase as one replacement of its own, already applied. Earlier
// undo steps stay: clearing the history here would drop them and what
// their commands keep alive.
bool EditManagerImpl::eraserReplaceModel(const ModelPtrs& newModels, const ModelPtrs& oldModels)
{
    // Checked before the scene is touched, so an erase that made nothing does not remove the old
    // models.
    if (newModels.empty()) {
        return false;
    }
    for (const ModelPtr& model : oldModels) {
        scene()->removeModel(model);
    }
    for (const ModelPtr& model : newModels) {
        scene()->addModel(model);
    }
    auto* command = new ReplaceModelCommand(newModels, oldModels, false, true, false);
    // The loops above have already exchanged the models, hence the false: the command is recorded
    // without being run.
    Singleton<CommandManager>::instance()->callCommand(command, false);
    refreshGizmo();
    return true;
}

} // namespace graph
