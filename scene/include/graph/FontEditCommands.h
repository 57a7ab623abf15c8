#pragma once

#include <memory>

#include <zrmesh/Mesh.h>

#include "graph/Command.h"
#include "graph/DataCache.h"
#include "graph/FontModel.h"
#include "graph/MeshModel.h"
#include "graph/ModelMeshUpdateCommand.h"

namespace graph {

// Cuts a label into its model: the mesh exchange of ModelMeshUpdateCommand,
// and while the cut stands the label is one of the label mode's engraved
// labels (DataCache), so that it can be picked and changed.
class FontEngraveCommand : public ModelMeshUpdateCommand {
public:
    FontEngraveCommand(const MeshModelPtr& model, const FontModelPtr& label, const std::shared_ptr<zrmesh::Mesh>& cut);

    void start() override;
    void cancel() override;

private:
    MeshModelPtr m_model;
    FontModelPtr m_label;
};

// The labels a model carries in the label mode: its mesh with the labels
// cut in, the raised labels attached to it, and the labels cut in, each
// with the mesh it was cut into.
struct ModelLabels {
    std::shared_ptr<zrmesh::Mesh> mesh;
    FontModelPtrs raised;
    EngravedLabels engraved;
};

// One label of a model changed (its text, size or depth): the model goes
// from one set of labels to the other and back on undo. The mesh is
// exchanged only when it differs.
class FontUpdateCommand : public Command {
public:
    FontUpdateCommand(const MeshModelPtr& model, ModelLabels before, ModelLabels after);

    void start() override;
    void cancel() override;

private:
    void apply(const ModelLabels& from, const ModelLabels& to);

    MeshModelPtr m_model;
    ModelLabels m_before;
    ModelLabels m_after;
    std::unique_ptr<ModelMeshUpdateCommand> m_mesh;
};

} // namespace graph
