/*
 * Commands that centre models on the origin, set them on z = 0 or reset their translation. The
 * constructors measure the boxes or record the translations, so a command must be built while the
 * models stand where start will find them. The MoveCommand subclasses share one offset for the
 * whole list, which keeps its inner arrangement; the other two store a value for each model.
 */
#include "graph/PositionCommands.h"

#include "graph/PublicFunc.h"

namespace graph {
namespace {

zrmesh::AABB fullBox(const std::vector<ModelPtr>& models)
{
    return PublicFunc::getModelAABB(models, true);
}

// Leaves z alone, so it can be added to toPlatform's offset, which is zero in x and y.
zrmesh::Vector3 toCentre(const zrmesh::AABB& box)
{
    const zrmesh::Vector3 centre = box.getCenter();
    return zrmesh::Vector3(-centre.x, -centre.y, 0.0f);
}

// A box whose lowest point is at z = -2.5 gives a shift of +2.5.
zrmesh::Vector3 toPlatform(const zrmesh::AABB& box)
{
    return zrmesh::Vector3(0.0f, 0.0f, -box.min.z);
}

} // namespace

PositionCenterCommand::PositionCenterCommand(const std::vector<ModelPtr>& models_)
    : MoveCommand(models_, toCentre(fullBox(models_)))
{
}

PositionPlatformCommand::PositionPlatformCommand(const std::vector<ModelPtr>& models_)
    : MoveCommand(models_, toPlatform(fullBox(models_)))
{
}

// Measures with aabb(), where the list form goes through fullBox and so allAABB().
PositionPlatformCommand::PositionPlatformCommand(const ModelPtr& model)
    : MoveCommand({model}, toPlatform(model->aabb()))
{
}

PositionCenterAndPlatformCommand::PositionCenterAndPlatformCommand(const std::vector<ModelPtr>& models_)
    : MoveCommand(models_, toCentre(fullBox(models_)) + toPlatform(fullBox(models_)))
{
}

// Each model is measured alone and drops to the platform by itself; m_offsets[i] belongs to
// m_models[i].
PositionPlatformIndCommand::PositionPlatformIndCommand(const std::vector<ModelPtr>& models)
    : Command(false, false), m_models(models)
{
    m_offsets.reserve(models.size());
    for (const ModelPtr& model : models) {
        m_offsets.push_back(toPlatform(fullBox({model})));
    }
}

void PositionPlatformIndCommand::start()
{
    for (size_t i = 0; i < m_models.size(); ++i) {
        m_models[i]->translate(m_offsets[i], true);
    }
}

void PositionPlatformIndCommand::cancel()
{
    for (size_t i = 0; i < m_models.size(); ++i) {
        m_models[i]->translate(-m_offsets[i], true);
    }
}

PositionResetCommand::PositionResetCommand(const std::vector<ModelPtr>& models)
    : Command(false, false), m_models(models)
{
    m_translations.reserve(models.size());
    for (const ModelPtr& model : models) {
        m_translations.push_back(model->translation());
    }
}

void PositionResetCommand::start()
{
    for (const ModelPtr& model : m_models) {
        model->setTranslation(zrmesh::Vector3::zero, true);
    }
}

// Writes back the recorded translations instead of applying a difference, so no rounding builds up
// over repeated undo and redo.
void PositionResetCommand::cancel()
{
    for (size_t i = 0; i < m_models.size(); ++i) {
        m_models[i]->setTranslation(m_translations[i], true);
    }
}

} // namespace graph
