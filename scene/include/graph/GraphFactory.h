#pragma once

#include "graph/EditManager.h"
#include "graph/MaterialManager.h"
#include "graph/ModelManager.h"
#include "graph/ProjectManager.h"
#include "graph/SceneManager.h"

namespace graph {

// Makes the scene library's managers. A create operation never returns
// null: a failure prints what failed and passes the exception on. Managers
// share the process-wide scene, so two of one kind act on the same scene.
// They are never destroyed: handing one back to its delete operation leaves
// it as it is, usable by whoever still holds it.
class GraphFactory {
public:
    static ModelManager* createModelManager();
    static SceneManager* createSceneManager();
    static EditManager* createEditManager();
    static MaterialManager* createMaterialManager();
    static ProjectManager* createProjectManager();

    static void deleteModelManager(ModelManager* manager);
    static void deleteSceneManager(SceneManager* manager);
    static void deleteEditManager(EditManager* manager);
    static void deleteMaterialManager(MaterialManager* manager);
    static void deleteProjectManager(ProjectManager* manager);
};

} // namespace graph
