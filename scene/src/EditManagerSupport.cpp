// Support generation, manual placement, picking and removal. Not built yet:
// every operation refuses and records nothing.
#include "EditManagerImpl.h"

namespace graph {

int EditManagerImpl::prepareForSupport(const SupportParam&, ProcessCB, void*)
{
    return 1;
}

int EditManagerImpl::generateSupport(SupportPtrs&, SupportRaftPtrs&, const ModelPtr&, const SupportParam&, ProcessCB,
                                     void*)
{
    return 1;
}

int EditManagerImpl::generateSupport(SupportPtrs&, SupportRaftPtrs&, const ModelPtrs&, const SupportParam&, ProcessCB,
                                     void*)
{
    return 1;
}

float EditManagerImpl::supportModelRaiseUp()
{
    return 0.0f;
}

void EditManagerImpl::enableSupportPreview()
{
}

void EditManagerImpl::disableSupportPreview()
{
}

void EditManagerImpl::resetPreviewedSupport()
{
}

bool EditManagerImpl::mouseMoveForSupport(int, int, const SupportParam&, bool, bool)
{
    return false;
}

bool EditManagerImpl::beginAddSupport(int, int)
{
    return false;
}

bool EditManagerImpl::dragPreviewSupport(int, int, const SupportParam&)
{
    return false;
}

bool EditManagerImpl::endAddSupport(int, int, const SupportParam&)
{
    return false;
}

bool EditManagerImpl::beginAddVerticalSupport(int, int)
{
    return false;
}

bool EditManagerImpl::dragPreviewVerticalSupport(int, int, const SupportParam&)
{
    return false;
}

bool EditManagerImpl::endAddVerticalSupport(int, int, const SupportParam&)
{
    return false;
}

bool EditManagerImpl::addSupport(const SupportPtrs&, const SupportRaftPtrs&)
{
    return false;
}

bool EditManagerImpl::addSupport(int, int, const SupportParam&, bool)
{
    return false;
}

bool EditManagerImpl::removeSupport(int, int)
{
    return false;
}

unsigned int EditManagerImpl::getPickedSupportCount()
{
    return 0;
}

bool EditManagerImpl::updatePickedSupport(const support::SupportStructureParam&)
{
    return false;
}

bool EditManagerImpl::getPickedSupportParam(unsigned int&, support::SupportStructureParam&)
{
    return false;
}

int EditManagerImpl::getCurrentSupportType()
{
    return 0;
}

bool EditManagerImpl::hasSupportPicked()
{
    return false;
}

bool EditManagerImpl::removePickedSupport()
{
    return false;
}

bool EditManagerImpl::removePickedModelSupport(bool)
{
    return false;
}

bool EditManagerImpl::removeModelSupport(const ModelPtrs&, bool)
{
    return false;
}

} // namespace graph
