/*
 * Swaps the meshes of a set of models together with their check results, so that one exchange
 * serves as both do and undo. After a swap the map holds the mesh that was replaced, so start and
 * cancel must alternate.
 */
#include "graph/ModelMeshUpdateCommand.h"

#include <utility>

namespace graph {

ModelMeshUpdateCommand::ModelMeshUpdateCommand(const ModelMeshMap& meshes) : Command(false, false), m_meshes(meshes) {}

void ModelMeshUpdateCommand::start()
{
    exchange();
}

void ModelMeshUpdateCommand::cancel()
{
    exchange();
}

void ModelMeshUpdateCommand::exchange()
{
    for (auto& [model, mesh] : m_meshes) {
        if (!model) {
            continue;
        }
        std::shared_ptr<zrmesh::Mesh> current = model->getModelMesh();
        if (current == mesh) {
            continue;
        }
        // On the first swap this creates a default result, since none is held yet for the incoming
        // mesh.
        CheckResult& held = m_checks[model];
        // Must be read before the mesh and its state are replaced below.
        CheckResult shown{model->meshCheckState(), model->errorEdges()};
        model->setModelMesh(mesh);
        model->setMeshCheckState(held.state);
        if (held.errorEdges.empty()) {
            model->clearErrorEdges();
        } else {
            model->setErrorEdges(held.errorEdges);
        }
        held = std::move(shown);
        // The total is built on the model's own volume, so that comes first.
        model->calcVolume();
        model->updateAllVolume();
        mesh = std::move(current);
    }
}

} // namespace graph
