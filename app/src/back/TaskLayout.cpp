/*
 * Lays out the scene from the snapshot taken in setArgs, which fills no model list because
 * layoutModel gets its models through that snapshot.
 */
#include "back/TaskLayout.h"

#include "back/Singleton.h"

TaskLayout::TaskLayout() : TaskEdit(138, 16, 364, true, true) {}

void TaskLayout::setArgs(graph::LayoutType type, float space, float offset)
{
    m_type = type;
    m_space = space;
    m_offset = offset;
    takeSnapshot();
}

int TaskLayout::edit()
{
    return Singleton<GraphMgr>::instance()->layoutModel(m_space, m_type, m_offset, m_scene, &TaskBase::updateCall,
                                                        this);
}
