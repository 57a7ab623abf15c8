// Drain-hole editing. Not built yet: every operation refuses and records
// nothing.
#include "EditManagerImpl.h"

namespace graph {

int EditManagerImpl::addHole(int, int, const HoleParam&, bool)
{
    return -1;
}

int EditManagerImpl::removeHole(int, int)
{
    return -1;
}

int EditManagerImpl::removePickedHoles()
{
    return -1;
}

int EditManagerImpl::removeModelHoles(const ModelPtrs&, bool)
{
    return -1;
}

int EditManagerImpl::updatePickedHole(const HoleParam&)
{
    return -1;
}

int EditManagerImpl::getPickedHoleParam(HoleParam&)
{
    return -1;
}

bool EditManagerImpl::hasHoldPicked()
{
    return false;
}

void EditManagerImpl::resetPreviewHole()
{
}

int EditManagerImpl::getPickedModelHoleCount()
{
    return 0;
}

} // namespace graph
