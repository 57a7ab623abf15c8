// Text labels: the preview under the mouse; a press attaches a raised label
// or cuts an engraved one into the mesh with the boolean kit.
#include <functional>

#include <zrmesh/MeshBoolean.h>
#include <zrmesh/OnTheSide.h>

#include "EditManagerImpl.h"
#include "graph/FontAddCommand.h"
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
        // The flags the renderer sets up per face when it takes a mesh.
        zrmesh::makeRoom(mesh->m_faceFlags, faces);
    };
}

// The model's mesh minus the label, in the mesh's own coordinates; null
// when the kit is missing or fails.
std::shared_ptr<zrmesh::Mesh> engrave(const MeshModel& model, FontModel& label)
{
    const std::shared_ptr<zrmesh::Mesh>& body = model.getModelMesh();
    const std::shared_ptr<zrmesh::Mesh> glyphs = label.mesh();
    if (!body || !glyphs || glyphs->m_indices.empty() || !zrmesh::MeshBoolean::isValid()) {
        return nullptr;
    }
    auto result = std::make_shared<zrmesh::Mesh>(body->m_name);
    // The cut splits faces near the label into a few each.
    zrmesh::OnTheSide room(meshRoom(result, body->m_vertices.size() + 8 * glyphs->m_vertices.size(),
                                    body->faceCount() + 8 * glyphs->faceCount()));
    zrmesh::MeshBoolean kit;
    const zrmesh::Matrix4 toModel = model.fullTransformedMatrix().inverse() * label.fullMatrix();
    if (!kit.addMesh(zrmesh::PlacedMesh(body, zrmesh::Matrix4::identity), zrmesh::BooleanChannelModel) ||
        !kit.addMesh(zrmesh::PlacedMesh(glyphs, toModel), zrmesh::BooleanChannelTool) ||
        !kit.doBoolean(zrmesh::BooleanDifference)) {
        return nullptr;
    }
    room.wait();
    if (!kit.getMesh(result)) {
        return nullptr;
    }
    return result;
}

} // namespace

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
    if (onModel) {
        label->setPosition(pick.point, pick.normal, onModel);
    } else {
        label->setPosition(s->getPointOnXYPlane(at, 0.0f, false).point, zrmesh::Vector3::negativeUnitZ, nullptr);
    }

    if (previewOnly || !label->validFontModel()) {
        s->setPreviewFontModel(label);
        return 0;
    }
    if (param.engraved) {
        std::shared_ptr<zrmesh::Mesh> cut = engrave(*onModel, *label);
        if (!cut) {
            return 3;
        }
        // The kit hands the faces away from the label back as they were:
        // only the rest needs compiling for the view.
        RenderMesh::shareDisplayLists(cut, *onModel->getModelMesh());
        record(new ModelMeshUpdateCommand({{onModel, cut}}));
    } else {
        record(new FontAddCommand(onModel, label));
    }
    return 0;
}

bool EditManagerImpl::validFontModel()
{
    const FontModelPtr& label = labelScene()->previewFontModel();
    return label && label->validFontModel();
}

} // namespace graph
