// Text labels. Not built yet: every operation refuses and records nothing.
#include "EditManagerImpl.h"

namespace graph {

int EditManagerImpl::addFontModel(int, int, const FontModelParam&, bool)
{
    return -1;
}

bool EditManagerImpl::validFontModel()
{
    return false;
}

} // namespace graph
