/*
 * Sets each model's rotation to identity and drops it on its own onto z = 0, storing the old
 * rotation and the shift per model so that cancel() can restore both.
 */
#include "graph/RotationResetCommand.h"

#include "graph/PublicFunc.h"

namespace graph {

RotationResetCommand::RotationResetCommand(const std::vector<ModelPtr>& models)
    : Command(false, false), m_models(models)
{
}

RotationResetCommand::RotationResetCommand(const ModelPtr& model) : RotationResetCommand(std::vector<ModelPtr>{model})
{
}

void RotationResetCommand::start()
{
    m_rotations.assign(m_models.size(), zrmesh::Matrix3::identity);
    m_drops.assign(m_models.size(), 0.0f);
    for (size_t i = 0; i < m_models.size(); ++i) {
        const ModelPtr& model = m_models[i];
        m_rotations[i] = model->rotation();
        model->setRotation(zrmesh::Matrix3::identity, false);
        // Measured after the rotation is cleared, because that changes the lowest point: min.z =
        // -2 gives a shift of +2.
        m_drops[i] = -PublicFunc::getModelAABB({model}, true).min.z;
        model->translate(zrmesh::Vector3(0.0f, 0.0f, m_drops[i]), true);
    }
}

void RotationResetCommand::cancel()
{
    // The drops come off first, the reverse of the order in start().
    for (size_t i = 0; i < m_drops.size(); ++i) {
        m_models[i]->translate(zrmesh::Vector3(0.0f, 0.0f, -m_drops[i]), true);
    }
    for (size_t i = 0; i < m_rotations.size(); ++i) {
        m_models[i]->setRotation(m_rotations[i], false);
    }
}

} // namespace graph
