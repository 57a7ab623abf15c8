#pragma once

#include "graph/Command.h"
#include "graph/DataCache.h"

namespace graph {

// Exchanges the meshes of mesh models. The map holds, per model, the mesh
// not in use right now (before start(): the mesh to put in), so undo and
// redo swap meshes without copying them.
class ModelMeshUpdateCommand : public Command {
public:
    explicit ModelMeshUpdateCommand(const ModelMeshMap& meshes);
    ~ModelMeshUpdateCommand() override = default;

    void start() override;
    void cancel() override;

    const ModelMeshMap& meshes() const { return m_meshes; }

private:
    void exchange();

    ModelMeshMap m_meshes;
};

} // namespace graph
