#pragma once

#include <vector>

#include <zrmesh/Matrix4.h>

#include "graph/Command.h"
#include "graph/Model.h"
#include "graph/ModelLayout.h"
#include "graph/ModelMatrixPairs.h"

namespace graph {

// Applies an arrangement: per model a result matrix from the layout
// module. A voxel packing (type 3) gives each model's new full transform,
// which becomes its initial matrix; its supports, raft and holes follow by
// the carry matrix (new placement times the inverse of the old). Every
// other type gives pure moves, of which only the translation is used.
class ModelLayoutApply : public Command {
public:
    void start() override;
    void cancel() override;

    LayoutType layoutType() const { return m_type; }
    const ModelMatrixPairs& pairs() const { return m_pairs; }

protected:
    explicit ModelLayoutApply(LayoutType type);
    // Saves the models' matrices and, for type 3, their carry matrices.
    void capture();

    LayoutType m_type;
    ModelMatrixPairs m_pairs;
    std::vector<zrmesh::Matrix4> m_savedTransformed;
    std::vector<zrmesh::Matrix4> m_savedInit;
    std::vector<zrmesh::Matrix4> m_carry;
};

// Runs the layout itself, on the calling thread, for the platform size.
class ModelLayoutCommand : public ModelLayoutApply {
public:
    ModelLayoutCommand(const ModelPtrs& models, float width, float depth, float height, LayoutType type,
                       float spacing, float borderOffset);
};

// Takes an arrangement computed before (makeLayout on the task thread).
class ModelLayoutCommand2 : public ModelLayoutApply {
public:
    ModelLayoutCommand2(const ModelMatrixPairs& pairs, LayoutType type);
};

} // namespace graph
