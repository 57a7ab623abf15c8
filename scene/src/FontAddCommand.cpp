/*
 * Puts a label on a model in start and takes it off in cancel; without a model both do nothing.
 */
#include "graph/FontAddCommand.h"

namespace graph {

FontAddCommand::FontAddCommand(const ModelPtr& model, const FontModelPtr& label)
    : Command(false, false), m_model(model), m_label(label)
{
}

void FontAddCommand::start()
{
    if (m_model) {
        m_model->addFontModel(m_label);
    }
}

void FontAddCommand::cancel()
{
    if (m_model) {
        m_model->removeFontModel(m_label);
    }
}

} // namespace graph
