/*
 * Shifts a fixed list of models by one stored offset; cancel applies the negated offset, so it
 * undoes exactly one earlier start.
 */
#include "graph/MoveCommand.h"

namespace graph {

MoveCommand::MoveCommand(const std::vector<ModelPtr>& models_, const zrmesh::Vector3& offset_)
    : Command(false, false), models(models_), offset(offset_)
{
}

void MoveCommand::start()
{
    for (const ModelPtr& model : models) {
        model->translate(offset, true);
    }
}

void MoveCommand::cancel()
{
    for (const ModelPtr& model : models) {
        model->translate(-offset, true);
    }
}

} // namespace graph
