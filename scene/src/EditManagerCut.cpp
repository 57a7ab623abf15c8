// Cut plane operations and model replacement. Not built yet: every
// operation refuses and records nothing.
#include "EditManagerImpl.h"

namespace graph {

bool EditManagerImpl::replaceModel(const ModelPtrs&, const ModelPtrs&, bool)
{
    return false;
}

int EditManagerImpl::addCutPlane(float, float, float, float)
{
    return 0;
}

bool EditManagerImpl::addCutPlane(CutPlaneType)
{
    return false;
}

bool EditManagerImpl::removeCutPlane()
{
    return false;
}

bool EditManagerImpl::getCutPlaneInfo(float&, float&, float&, float&)
{
    return false;
}

bool EditManagerImpl::setCutPlaneDistance(float)
{
    return false;
}

int EditManagerImpl::cutModel(ModelPtrs&, ModelPtrs&, const ModelPtrs&, bool, ProcessCB, void*)
{
    return 1;
}

bool EditManagerImpl::beginDragCutPlane(float, float)
{
    return false;
}

bool EditManagerImpl::dragCutPlane(float, float)
{
    return false;
}

bool EditManagerImpl::endDragCutPlane()
{
    return false;
}

int EditManagerImpl::undoAllCutCommand()
{
    return 0;
}

} // namespace graph
