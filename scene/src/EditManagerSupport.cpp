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

bool EditManagerImpl::addSupport(const SupportPtrs&, const SupportRaftPtrs&)
{
    return false;
}

} // namespace graph
