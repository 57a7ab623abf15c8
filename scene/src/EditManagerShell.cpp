// Shell extraction and hole splitting.
#include "EditManagerImpl.h"
#include "EditOperationGuard.h"
#include "graph/HoleSplitting.h"
#include "graph/ReplaceHoleModelCommand.h"
#include "graph/ShellExtraction.h"

namespace graph {

// Passes the work to the free function inside the guard. The graph:: qualifier is needed: the bare
// name would find this member function first.
int EditManagerImpl::extractShellModel(const ModelPtrs& models, ModelPtrs& out, const support::SimpleHollowParam& param,
                                       ProcessCB callback, void* user)
{
    return runGuarded("Exception: %s\n",
                      [&] { return graph::extractShellModel(models, out, param, callback, user); });
}

int EditManagerImpl::splitModelHoles(const ModelPtrs& models, std::vector<ModelPtrs>& out, ProcessCB callback,
                                     void* user)
{
    return runGuarded("Exception: %s\n", [&] { return graph::splitModelHoles(models, out, callback, user); });
}

void EditManagerImpl::replaceSplitedHoleModels(const ModelPtrs& oldModels, std::vector<ModelPtrs>& newModels)
{
    // A null command means there is nothing to replace, so no entry is recorded. The caller gets
    // no sign of which case occurred.
    if (Command* command = graph::makeReplaceHoleModelCommand(oldModels, newModels)) {
        record(command);
    }
}

} // namespace graph
