// Orientation, levelling, layout and the gizmo choices. Not built yet:
// every operation refuses and records nothing.
#include "EditManagerImpl.h"

namespace graph {

bool EditManagerImpl::platformModel(ModelPtr&, zrmesh::Vector3&, zrmesh::Vector3&)
{
    return false;
}

bool EditManagerImpl::orientModel(float, float, bool& hasSupports)
{
    hasSupports = false;
    return false;
}

bool EditManagerImpl::orientModelByHole()
{
    return false;
}

bool EditManagerImpl::layoutModels(float, LayoutType, float)
{
    return false;
}

int EditManagerImpl::makeLayout(ModelMatrixPairs&, LayoutType, float, float, ProcessCB, void*)
{
    return -1;
}

void EditManagerImpl::layoutModels(const ModelMatrixPairs&, LayoutType)
{
}

int EditManagerImpl::levelModel(const ModelPtr&)
{
    return -1;
}

int EditManagerImpl::layoutModel(const ModelPtrs&)
{
    return -1;
}

void EditManagerImpl::setIsSnap(bool)
{
}

void EditManagerImpl::setEnableCircle(bool)
{
}

void EditManagerImpl::updateRotateCircle()
{
}

void EditManagerImpl::resetHoverObject()
{
}

bool EditManagerImpl::rotateModelByDrawingPin()
{
    return false;
}

} // namespace graph
