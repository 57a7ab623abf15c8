/*
 * Turns models that have a bored hole so that the hole's axis points down, then sets them on the
 * platform. The constructor decides which models turn and works out the rotations; start applies
 * them and records the whole move, and cancel restores the saved matrices and carries the attached
 * parts back. The vectors run parallel to m_models, one entry per model.
 */
#include "graph/ModelOrientByHoleCommand.h"

#include <zrmesh/Matrix3.h>

#include "CarryModelParts.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"

namespace graph {

using zrmesh::Matrix4;
using zrmesh::Vector3;

ModelOrientByHoleCommand::ModelOrientByHoleCommand(const ModelPtrs& models)
    : Command(false, false), m_models(models)
{
    for (const ModelPtr& model : m_models) {
        m_savedMatrices.push_back(model->transformedMatrix());
        m_moves.push_back(Matrix4::identity);
        Matrix4 turn = Matrix4::identity;
        const MeshModelPtr meshModel = PublicFunc::modelToMeshModel(model);
        const auto mesh = meshModel ? meshModel->getModelMesh() : nullptr;
        // Models with supports are left out, and findHoles must run before hasHoleFace is asked.
        const bool bored = mesh && model->supports().empty() && mesh->findHoles() && mesh->hasHoleFace();
        m_turns.push_back(bored);
        if (bored) {
            // The whole placement counts: a copy carries its turn in the
            // initial matrix.
            const Matrix4 full = model->fullTransformedMatrix();
            // Subtracting the transformed origin removes the translation, leaving a pure
            // direction.
            Vector3 axis = full * mesh->m_holeAxis - full * Vector3::zero;
            // A zero axis keeps the identity turn; the model is then still dropped onto the
            // platform.
            if (axis.length() > 0.0f) {
                axis.normalise();
                zrmesh::Matrix3 r;
                r.makeupMatrix(axis, Vector3::negativeUnitZ);
                turn = Matrix4(r);
            }
        }
        m_rotations.push_back(turn);
    }
}

void ModelOrientByHoleCommand::start()
{
    for (size_t i = 0; i < m_models.size(); ++i) {
        if (!m_turns[i]) {
            continue;
        }
        const ModelPtr& model = m_models[i];
        zrmesh::Matrix3 r;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                r[row][col] = m_rotations[i][row][col];
            }
        }
        const Matrix4 before = model->transformedMatrix();
        model->rotate(r, ROTATE_GIVEN_POINT, model->allAABB().getCenter(), false);
        // The box is read again after the turn: a lowest point of -3 lifts the model by 3.
        model->translate(Vector3(0.0f, 0.0f, -model->allAABB().min.z), true);
        // Equals after times the inverse of before, so applying it to the old placement gives the
        // new one.
        m_moves[i] = model->transformedMatrix() * before.inverse();
    }
}

void ModelOrientByHoleCommand::cancel()
{
    for (size_t i = 0; i < m_models.size(); ++i) {
        m_models[i]->setTransformedMatrix(m_savedMatrices[i]);
        // Identity marks a model that was not moved. Resetting it keeps a second cancel from
        // carrying the parts again.
        if (!(m_moves[i] == Matrix4::identity)) {
            carryModelParts(m_models[i], m_moves[i].inverse());
            m_moves[i] = Matrix4::identity;
        }
    }
}

} // namespace graph
