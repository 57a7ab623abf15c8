/*
 * Forwards the printability, raft and collision calls to free functions, handing over the shared
 * scene except in collisionCheck(), which gets only the caller's list; the graph:: prefix keeps
 * calls from resolving to the members themselves.
 */
#include "SceneManagerImpl.h"

#include "graph/Scene.h"
#include "graph/SceneCollision.h"

namespace graph {

PrintableType SceneManagerImpl::checkPrintable()
{
    return graph::checkPrintable(*scene());
}

bool SceneManagerImpl::hasSupportRaft()
{
    return graph::hasSupportRaft(*scene());
}

void SceneManagerImpl::collisionModelInfos(std::vector<CollisionInfo>& infos)
{
    graph::collisionModelInfos(*scene(), infos);
}

void SceneManagerImpl::collisionCheck(std::vector<CollisionInfo>& infos)
{
    graph::collisionCheck(infos);
}

bool SceneManagerImpl::setModelCollision(const std::map<ModelPtr, bool>& collisions)
{
    return graph::setModelCollision(*scene(), collisions);
}

} // namespace graph
