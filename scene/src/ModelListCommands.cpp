/*
 * Puts lists of models into the scene or takes them out as undoable steps. Adding and duplicating
 * add on start and remove on cancel; deleting runs the same two helpers the other way round.
 */
#include "graph/ModelListCommands.h"

#include <cstdio>

#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {
namespace {

void addAll(const std::vector<ModelPtr>& models)
{
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : models) {
        scene->addModel(model);
    }
}

void removeAll(const std::vector<ModelPtr>& models)
{
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : models) {
        scene->removeModel(model);
    }
}

} // namespace

AddCommand::AddCommand(const std::vector<ModelPtr>& models) : Command(false, true), m_models(models) {}

AddCommand::~AddCommand()
{
    std::printf("Add Command\n");
}

void AddCommand::start()
{
    addAll(m_models);
}

void AddCommand::cancel()
{
    removeAll(m_models);
}

DeleteCommand::DeleteCommand(const std::vector<ModelPtr>& models) : Command(true, false), m_models(models) {}

DeleteCommand::~DeleteCommand()
{
    std::printf("~DeleteCommand\n");
}

void DeleteCommand::start()
{
    removeAll(m_models);
}

void DeleteCommand::cancel()
{
    // The models go back in the order of the command's list; nothing here records where they stood
    // in the scene.
    addAll(m_models);
}

DuplicateCommand::DuplicateCommand(const std::vector<ModelPtr>& copies) : Command(false, true), m_models(copies) {}

void DuplicateCommand::start()
{
    addAll(m_models);
}

void DuplicateCommand::cancel()
{
    removeAll(m_models);
}

} // namespace graph
