#pragma once

#include <map>
#include <vector>

#include <zrmesh/Vector3.h>

#include "graph/Command.h"
#include "graph/DataCache.h"

namespace graph {

// Exchanges the meshes of mesh models. The map holds, per model, the mesh
// not in use right now (before start(): the mesh to put in), so undo and
// redo swap meshes without copying them. The check state and error edges
// describe a mesh, so they travel with it; a mesh put in for the first time
// is not yet checked.
class ModelMeshUpdateCommand : public Command {
public:
    explicit ModelMeshUpdateCommand(const ModelMeshMap& meshes);
    ~ModelMeshUpdateCommand() override = default;

    void start() override;
    void cancel() override;

    const ModelMeshMap& meshes() const { return m_meshes; }

private:
    void exchange();

    struct CheckResult {
        int state = 0;
        std::vector<zrmesh::Vector3> errorEdges;
    };

    ModelMeshMap m_meshes;
    // Per model, the check result of the mesh held in m_meshes.
    std::map<MeshModelPtr, CheckResult> m_checks;
};

} // namespace graph
