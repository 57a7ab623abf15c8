#include "SceneManagerImpl.h"

#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

// The printability and collision checks arrive with the voxel collision
// test; until then every scene counts as printable and free of collisions.

PrintableType SceneManagerImpl::checkPrintable()
{
    return PRINTABLE_OK;
}

bool SceneManagerImpl::hasSupportRaft()
{
    for (const ModelPtr& model : scene()->getModel()) {
        if (model->supportRaft()) {
            return true;
        }
    }
    return false;
}

void SceneManagerImpl::collisionModelInfos(std::vector<CollisionInfo>& infos)
{
    const std::vector<ModelPtr>& models = scene()->getModel();
    infos.resize(models.size());
    for (size_t i = 0; i < models.size(); ++i) {
        infos[i].model = models[i];
        infos[i].box = models[i]->aabb();
        infos[i].matrix = models[i]->fullTransformedMatrix();
        infos[i].collide = false;
    }
}

void SceneManagerImpl::collisionCheck(std::vector<CollisionInfo>& infos)
{
    (void)infos;
}

bool SceneManagerImpl::setModelCollision(const std::map<ModelPtr, bool>& collisions)
{
    for (const auto& [model, collide] : collisions) {
        if (model) {
            model->setCollide(collide);
        }
    }
    return scene()->pendingUpdate() != UPDATE_NONE;
}

} // namespace graph
