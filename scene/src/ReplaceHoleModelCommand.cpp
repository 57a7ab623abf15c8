#include "graph/ReplaceHoleModelCommand.h"

#include "graph/HoleSplitting.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

ReplaceHoleModelCommand::ReplaceHoleModelCommand(const ModelPtrs& newModels, const ModelPtrs& oldModels)
    : Command(true, true), m_newModels(newModels), m_oldModels(oldModels)
{
    m_holes.reserve(oldModels.size());
    for (const ModelPtr& model : oldModels) {
        m_holes.push_back(model->holes());
    }
}

// The edit-mode cache's model and hole bookkeeping joins these steps once
// the cache tracks them.
void ReplaceHoleModelCommand::start()
{
    Scene* scene = Singleton<Scene>::instance();
    for (size_t i = 0; i < m_oldModels.size(); ++i) {
        scene->removeModel(m_oldModels[i]);
        if (!m_holes[i].empty()) {
            m_oldModels[i]->clearHoles();
        }
    }
    for (const ModelPtr& model : m_newModels) {
        scene->addModel(model);
    }
}

void ReplaceHoleModelCommand::cancel()
{
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : m_newModels) {
        scene->removeModel(model);
    }
    for (size_t i = 0; i < m_oldModels.size(); ++i) {
        scene->addModel(m_oldModels[i]);
        for (const HoleStructurePtr& hole : m_holes[i]) {
            m_oldModels[i]->addHole(hole);
        }
    }
}

ReplaceHoleModelCommand* makeReplaceHoleModelCommand(const ModelPtrs& oldModels,
                                                     const std::vector<ModelPtrs>& newLists)
{
    const ModelPtrs newModels = splitHoleResults(newLists);
    if (newModels.empty()) {
        return nullptr;
    }
    return new ReplaceHoleModelCommand(newModels, oldModels);
}

} // namespace graph
