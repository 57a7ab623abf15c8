/*
 * Gives a set of models one extruder type and can take it back: construction notes the type each
 * model has, start sets the new one and cancel restores the noted ones. The reset commands only
 * choose the type.
 */
#include "graph/ExtruderCommand.h"

namespace graph {

ExtruderCommand::ExtruderCommand(const std::vector<ModelPtr>& models, ExtruderType type)
    : Command(false, false), m_models(models), m_type(type)
{
    // Entry i belongs to model i; cancel relies on that.
    m_before.reserve(models.size());
    for (const ModelPtr& model : models) {
        m_before.push_back(model->extruder());
    }
}

void ExtruderCommand::start()
{
    for (const ModelPtr& model : m_models) {
        model->setExtruder(m_type);
    }
}

void ExtruderCommand::cancel()
{
    for (size_t i = 0; i < m_models.size(); ++i) {
        m_models[i]->setExtruder(m_before[i]);
    }
}

ExtruderResetCommand::ExtruderResetCommand(const std::vector<ModelPtr>& models) : ExtruderCommand(models, EXTRUDER_NONE)
{
}

ModelExtruderResetCommand::ModelExtruderResetCommand(const std::vector<ModelPtr>& models, ExtruderType type)
    : ExtruderCommand(models, type)
{
}

} // namespace graph
