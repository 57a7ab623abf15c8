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
        model->setModelMesh(mesh);
        model->calcVolume();
        model->updateAllVolume();
        mesh = std::move(current);
    }
}

} // namespace graph
