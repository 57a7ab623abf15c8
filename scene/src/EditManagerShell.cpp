// Shell extraction and hole splitting. Not built yet: every operation
// refuses and records nothing.
#include "EditManagerImpl.h"

namespace graph {

int EditManagerImpl::extractShellModel(const ModelPtrs&, ModelPtrs&, const support::SimpleHollowParam&, ProcessCB,
                                       void*)
{
    return 1;
}

int EditManagerImpl::splitModelHoles(const ModelPtrs&, std::vector<ModelPtrs>&, ProcessCB, void*)
{
    return 1;
}

void EditManagerImpl::replaceSplitedHoleModels(const ModelPtrs&, std::vector<ModelPtrs>&)
{
}

} // namespace graph
