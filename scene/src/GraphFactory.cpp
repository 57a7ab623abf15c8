#include "graph/GraphFactory.h"

#include <cstdio>

#include "EditManagerImpl.h"
#include "MaterialManagerImpl.h"
#include "ModelManagerImpl.h"
#include "ProjectManagerImpl.h"
#include "SceneManagerImpl.h"

namespace graph {

namespace {

// A failed allocation or constructor has freed its memory already; the
// caller hears of it twice, by the text and by the exception.
template <class Impl>
Impl* create(const char* failure)
{
    try {
        return new Impl();
    } catch (...) {
        std::fputs(failure, stdout);
        throw;
    }
}

} // namespace

ModelManager* GraphFactory::createModelManager()
{
    return create<ModelManagerImpl>("Exception When New ModelManagerImpl!");
}

SceneManager* GraphFactory::createSceneManager()
{
    return create<SceneManagerImpl>("Exception When New SceneManager!");
}

EditManager* GraphFactory::createEditManager()
{
    return create<EditManagerImpl>("Exception When New EditManager!");
}

MaterialManager* GraphFactory::createMaterialManager()
{
    return create<MaterialManagerImpl>("Exception When New MaterialManager!");
}

ProjectManager* GraphFactory::createProjectManager()
{
    return create<ProjectManagerImpl>("Exception When New ProjectorManager!");
}

// Managers live until the process ends: their holders may still use them.
void GraphFactory::deleteModelManager(ModelManager*) {}
void GraphFactory::deleteSceneManager(SceneManager*) {}
void GraphFactory::deleteEditManager(EditManager*) {}
void GraphFactory::deleteMaterialManager(MaterialManager*) {}
void GraphFactory::deleteProjectManager(ProjectManager*) {}

} // namespace graph
