// Dental base generation. Not built yet: refuses and records nothing.
#include "EditManagerImpl.h"

namespace graph {

int EditManagerImpl::generateBase(const ModelPtrs&, ModelPtrs&, ModelPtrs&, std::vector<zrmesh::Vector3>&,
                                  std::vector<zrmesh::Vector3>&, std::vector<bool>&, const DentalBaseParam&, ProcessCB,
                                  void*)
{
    return 1;
}

} // namespace graph
