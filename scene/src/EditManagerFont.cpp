// Text labels: the preview under the mouse; a press attaches a raised label
// or cuts an engraved one into the mesh with the boolean kit.
#include <algorithm>
#include <functional>

#include <zrmesh/MeshBoolean.h>
#include <zrmesh/OnTheSide.h>

#include "EditManagerImpl.h"
#include "graph/DataCache.h"
#include "graph/FontAddCommand.h"
#include "graph/FontEditCommands.h"
#include "graph/MeshModel.h"
#include "graph/ModelMeshUpdateCommand.h"
#include "graph/PublicFunc.h"
#include "graph/RenderMesh.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

namespace {

Scene* labelScene()
{
    return Singleton<Scene>::instance();
}

// Room for a large engraved mesh, made while the kit works: the first touch
// of fresh memory costs about as much as the boolean itself. The sizes are
// guesses from the operands; the mesh stays empty, its vectors only keep the
// room, so a wrong guess costs time and nothing else.
std::function<void()> meshRoom(const std::shared_ptr<zrmesh::Mesh>& mesh, size_t vertices, size_t faces)
{
    constexpr size_t kWorthIt = 100000;
    if (faces < kWorthIt) {
        return nullptr;
    }
    return [mesh, vertices, faces] {
        zrmesh::makeRoom(mesh->m_vertices, vertices);
        zrmesh::makeRoom(mesh->m_indices, 3 * faces);
        zrmesh::makeRoom(mesh->m_normals, faces);
    };
}

// The body minus the label, in the mesh's own coordinates, for a body that
// stands as the model does; null when the kit is missing or fails.
std::shared_ptr<zrmesh::Mesh> engrave(const std::shared_ptr<zrmesh::Mesh>& body, const zrmesh::Matrix4& model,
                                      FontModel& label)
{
    const std::shared_ptr<zrmesh::Mesh> glyphs = label.mesh();
    if (!body || !glyphs || glyphs->m_indices.empty() || !zrmesh::MeshBoolean::isValid()) {
        return nullptr;
    }
    auto result = std::make_shared<zrmesh::Mesh>(body->m_name);
    // The cut splits faces near the label into a few each.
    zrmesh::OnTheSide room(meshRoom(result, body->m_vertices.size() + 8 * glyphs->m_vertices.size(),
                                    body->faceCount() + 8 * glyphs->faceCount()));
    zrmesh::MeshBoolean kit;
    const zrmesh::Matrix4 toModel = model.inverse() * label.fullMatrix();
    if (!kit.addMesh(zrmesh::PlacedMesh(body, zrmesh::Matrix4::identity), zrmesh::BooleanChannelModel) ||
        !kit.addMesh(zrmesh::PlacedMesh(glyphs, toModel), zrmesh::BooleanChannelTool) ||
        !kit.doBoolean(zrmesh::BooleanDifference)) {
        return nullptr;
    }
    room.wait();
    if (!kit.getMesh(result)) {
        return nullptr;
    }
    // The kit hands the faces away from the label back as they were: only
    // the rest needs compiling for the view.
    RenderMesh::shareDisplayLists(result, *body);
    return result;
}

DataCache* labelCache()
{
    return Singleton<DataCache>::instance();
}

// What labels the model carries now.
ModelLabels labelsOf(const MeshModelPtr& model)
{
    return {model->getModelMesh(), model->fontModels(), labelCache()->engravedLabels(model)};
}

// The label of the stay whose spot holds the point of the model's surface:
// within its box, grown by the depth a label reaches in; the one whose box
// centre is nearest when boxes overlap. Null when none.
FontModelPtr labelAt(const MeshModelPtr& model, const zrmesh::Vector3& point)
{
    constexpr float kMargin = 0.5f;
    FontModelPtrs labels = model->fontModels();
    for (const EngravedLabel& e : labelCache()->engravedLabels(model)) {
        labels.push_back(e.label);
    }
    FontModelPtr best;
    float bestDistance = FLOAT_MAX;
    for (const FontModelPtr& label : labels) {
        const zrmesh::AABB box = label->aabb();
        if (!box.isValid()) {
            continue;
        }
        const bool inside = point.x >= box.min.x - kMargin && point.x <= box.max.x + kMargin &&
                            point.y >= box.min.y - kMargin && point.y <= box.max.y + kMargin &&
                            point.z >= box.min.z - kMargin && point.z <= box.max.z + kMargin;
        const float distance = (box.getCenter() - point).length();
        if (inside && distance < bestDistance) {
            best = label;
            bestDistance = distance;
        }
    }
    return best;
}

// Whether the label is one the stay holds now.
bool inStay(const FontModelPtr& label)
{
    const MeshModelPtr model = PublicFunc::modelToMeshModel(label->model());
    if (!model) {
        return false;
    }
    const FontModelPtrs& raised = model->fontModels();
    if (std::find(raised.begin(), raised.end(), label) != raised.end()) {
        return true;
    }
    const EngravedLabels engraved = labelCache()->engravedLabels(model);
    return std::any_of(engraved.begin(), engraved.end(), [&](const EngravedLabel& e) { return e.label == label; });
}

} // namespace

namespace {

// The status goes from the label held to the new one.
void moveStatus(std::weak_ptr<FontModel>& held, const FontModelPtr& label, RenderStatus status)
{
    const FontModelPtr previous = held.lock();
    if (previous == label) {
        return;
    }
    if (previous) {
        previous->unsetStatus(status);
    }
    held = label;
    if (label) {
        label->setStatus(status);
    }
    labelScene()->needRerender(UPDATE_ERASER);
}

} // namespace

void EditManagerImpl::pickLabel(const FontModelPtr& label)
{
    moveStatus(m_pickedLabel, label, RENDER_STATUS_PICKED);
}

void EditManagerImpl::hoverLabel(const FontModelPtr& label)
{
    moveStatus(m_hoveredLabel, label, RENDER_STATUS_HOVERED);
}

int EditManagerImpl::addFontModel(int x, int y, const FontModelParam& param, bool previewOnly)
{
    Scene* s = labelScene();
    FontModelPtr label = s->previewFontModel();
    s->setPreviewFontModel(nullptr);
    if (s->getRenderMode() != RENDER_MODE_LABEL || s->getModel().empty()) {
        return label ? 0 : -1;
    }
    if (!label) {
        label = std::make_shared<FontModel>(s);
        label->initialize(s->getModel());
    }
    label->setParam(param);

    const zrmesh::Vector2 at(static_cast<float>(x), static_cast<float>(y));
    PickInfo pick;
    MeshModelPtr onModel;
    if (s->pointPickModel(pick, at)) {
        onModel = PublicFunc::modelToMeshModel(pick.model);
    }
    // A spot that holds a label already: that label, not a second one on
    // top of it.
    if (const FontModelPtr there = onModel ? labelAt(onModel, pick.point) : nullptr) {
        if (previewOnly) {
            hoverLabel(there);
            return 0;
        }
        pickLabel(there);
        return 1;
    }
    hoverLabel(nullptr);
    if (onModel) {
        label->setPosition(pick.point, pick.normal, onModel);
    } else {
        label->setPosition(s->getPointOnXYPlane(at, 0.0f, false).point, zrmesh::Vector3::negativeUnitZ, nullptr);
    }

    if (previewOnly || !label->validFontModel()) {
        if (!previewOnly) {
            pickLabel(nullptr);
        }
        s->setPreviewFontModel(label);
        return 0;
    }
    if (param.engraved) {
        std::shared_ptr<zrmesh::Mesh> cut = engrave(onModel->getModelMesh(), onModel->fullTransformedMatrix(), *label);
        if (!cut) {
            return 3;
        }
        record(new FontEngraveCommand(onModel, label, cut));
    } else {
        record(new FontAddCommand(onModel, label));
    }
    pickLabel(label);
    return 0;
}

bool EditManagerImpl::validFontModel()
{
    const FontModelPtr& label = labelScene()->previewFontModel();
    return label && label->validFontModel();
}

FontModelPtr EditManagerImpl::pickedFontModel()
{
    const FontModelPtr label = m_pickedLabel.lock();
    if (!label || labelScene()->getRenderMode() != RENDER_MODE_LABEL || !inStay(label)) {
        return nullptr;
    }
    return label;
}

int EditManagerImpl::updatePickedFontModel(const FontModelParam& param)
{
    const FontModelPtr label = pickedFontModel();
    const MeshModelPtr model = label ? PublicFunc::modelToMeshModel(label->model()) : nullptr;
    if (!model || label->param() == param) {
        return -1;
    }
    const ModelLabels before = labelsOf(model);
    ModelLabels after = before;
    auto changed = std::make_shared<FontModel>(*label);
    changed->setParam(param);

    // The labels cut in after this one are cut again into what its new
    // form leaves, in their order.
    std::shared_ptr<zrmesh::Mesh> base = before.mesh;
    FontModelPtrs toCut;
    const auto raised = std::find(after.raised.begin(), after.raised.end(), label);
    if (raised != after.raised.end()) {
        after.raised.erase(raised);
    } else {
        const auto engraved = std::find_if(after.engraved.begin(), after.engraved.end(),
                                           [&](const EngravedLabel& e) { return e.label == label; });
        base = engraved->before;
        for (auto later = engraved + 1; later != after.engraved.end(); ++later) {
            toCut.push_back(later->label);
        }
        after.engraved.erase(engraved, after.engraved.end());
    }
    if (param.engraved) {
        toCut.insert(toCut.begin(), changed);
    } else {
        after.raised.push_back(changed);
    }
    std::shared_ptr<zrmesh::Mesh> mesh = base;
    for (const FontModelPtr& next : toCut) {
        // A label lies along the surface it is cut into.
        model->setModelMesh(mesh);
        std::shared_ptr<zrmesh::Mesh> cut = engrave(mesh, model->fullTransformedMatrix(), *next);
        if (!cut) {
            model->setModelMesh(before.mesh);
            return 3;
        }
        after.engraved.push_back({model, next, mesh});
        mesh = cut;
    }
    model->setModelMesh(before.mesh);
    after.mesh = mesh;
    record(new FontUpdateCommand(model, before, after));
    pickLabel(changed);
    return 0;
}

} // namespace graph
