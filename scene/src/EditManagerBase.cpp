// Dental base generation.
#include "EditManagerImpl.h"
#include "EditOperationGuard.h"
#include "graph/DentalBase.h"

namespace graph {

// Passes the caller's own lists on without copying them here. The generator runs as a lambda
// inside runGuarded, and whatever that returns is the result of this method, so the lambda's int
// is the success path.
int EditManagerImpl::generateBase(const ModelPtrs& models, ModelPtrs& oldModels, ModelPtrs& newModels,
                                  std::vector<zrmesh::Vector3>& centres, std::vector<zrmesh::Vector3>& directions,
                                  std::vector<bool>& openFlags, const DentalBaseParam& param, ProcessCB callback,
                                  void* user)
{
    return runGuarded("Unknown Error: %s\n", [&] {
        return graph::generateDentalBase(models, oldModels, newModels, centres, directions, openFlags, param,
                                         callback, user);
    });
}

} // namespace graph
