/*
 * Mirrors models about the centre of their joint box, taken once at construction; undo repeats the
 * reflection, which is its own inverse.
 */
#include "graph/MirrorCommand.h"

#include "graph/PublicFunc.h"

namespace graph {

MirrorCommand::MirrorCommand(const std::vector<ModelPtr>& models, AxisType axis)
    : Command(false, false), m_models(models), m_axis(axis),
      m_centre(PublicFunc::getModelAABB(models, true).getCenter())
{
}

void MirrorCommand::start()
{
    for (const ModelPtr& model : m_models) {
        model->mirror(m_axis, m_centre);
    }
}

void MirrorCommand::cancel()
{
    start();
}

} // namespace graph
