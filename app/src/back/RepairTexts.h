#pragma once

#include "graph/MeshFaults.h"
#include "graph/Model.h"

#include <QString>

// The words for what is wrong with a model's mesh and for what its repair
// did, from the counts the scene keeps on the model.
namespace RepairTexts {

// What is wrong with the model's mesh, one sentence for its tooltip and the
// model list; empty for a sound model and for models without a mesh.
QString problem(const graph::ModelPtr& model);

// What one repair did: what was mended ("2 holes filled, 12 faces
// flipped."), "No problem found." when its check found nothing, and what
// is still wrong afterwards.
QString summary(const graph::RepairReport& report);

// "Model repaired successfully." and below it a line per repaired mesh
// model: its name and its summary.
QString repairedMessage(const graph::ModelPtrs& models);

} // namespace RepairTexts
