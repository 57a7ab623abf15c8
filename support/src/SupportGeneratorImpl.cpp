/*
 * Checks the settings of a request and passes it on to slicing, pillar generation, mesh building
 * or hollowing. Support requests share one slice store held by a singleton, while hollowing uses a
 * local one. Bad settings are caught here, before any stage divides by them, and are reported with
 * a printed line.
 */
#include "SupportGeneratorImpl.h"

#include <cmath>
#include <cstdio>

#include "ModelSliceData.h"
#include "Singleton.h"
#include "SupportMesh.h"

namespace support {

// Returns true for a bad step. A height of 0.2 mm is 2000 units and passes; 0.00004 mm rounds to 0
// and is refused. Zero, negative and NaN values fail the first comparison, and the upper limit
// keeps the step within a 32-bit integer.
bool SupportGeneratorImpl::stepRefused(const char* what, float mm)
{
    // Slicing and the later stages divide by the step in units and in mm.
    const double units = std::round(static_cast<double>(mm) * 10000.0);
    if (units >= 1.0 && std::isfinite(units) && units < 1e9) return false;
    std::printf("%s (%g) gives no slice step\n", what, static_cast<double>(mm));
    return true;
}

bool SupportGeneratorImpl::sliceStoreEmpty()
{
    return Singleton<ModelSliceData>::instance()->sliceData.layers.empty();
}

void SupportGeneratorImpl::prepareForSupport(const ModelInfo& models, const SupportParam& param,
                                             ProgressCallback callback, void* user)
{
    if (stepRefused("layer height", param.layerHeight)) return;
    ModelSliceData* store = Singleton<ModelSliceData>::instance();
    // Slicing fills the store and reports up to 98 percent; optimizeData then works on that same
    // store for the rest.
    store->sliceModel(models, param, callback, user, 0, 98);
    store->optimizeData(param, callback, user, 99, 100);
}

// All three checks come before any work, so -1 means result was not touched. The spacing test is
// written as a negation so that NaN is refused as well.
int SupportGeneratorImpl::generateSupport(std::vector<std::vector<SupportStructurePtr>>& result,
                                          const std::vector<int>& chosen, const ModelInfo& models,
                                          const SupportParam& param,
                                          const std::vector<SupportDataParamPair>& existing,
                                          ProgressCallback callback, void* user)
{
    if (param.type != SUPPORT_TYPE_PILLAR) {
        std::printf("support type (%i) not supported\n", static_cast<int>(param.type));
        return -1;
    }
    if (stepRefused("layer height", param.layerHeight)) return -1;
    // Without a spacing no chosen point covers any other.
    if (!(param.space > 0.0f)) {
        std::printf("support spacing (%g) is not above 0\n", static_cast<double>(param.space));
        return -1;
    }
    return generatePillarSupport(result, chosen, models, param, existing, callback, user);
}

std::vector<MeshTypeInfo> SupportGeneratorImpl::getSupportMesh(SupportType, const SupportData& data,
                                                               const SupportStructureParam& param, float raftHeight)
{
    // Negative Z is the way from the tip towards the post, used to shift the cone away from a ball
    // tip.
    return getTreeMeshInfo(Singleton<SupportMesh>::instance(), data, param, zrmesh::Vector3::negativeUnitZ,
                           raftHeight);
}

void SupportGeneratorImpl::makeInteriorShell(const ModelInfo& model,
                                             std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& out,
                                             const SimpleHollowParam& param, ProgressCallback callback, void* user,
                                             int firstPercent, int lastPercent)
{
    if (stepRefused("hollow precision", param.precision)) {
        // Clears the output so that a mesh from an earlier call is not taken for the new shell.
        out.first.reset();
        out.second = zrmesh::Matrix4::identity;
        return;
    }
    // Hollowing slices with its own step and tolerances into a store of its
    // own, freed on return: its layers never reach a support request, even
    // when a caller forgets to clear up.
    ModelSliceData hollowStore;
    hollowStore.makeInteriorShell(model, out, param, callback, user, firstPercent, lastPercent);
}

void SupportGeneratorImpl::clearup()
{
    // The pointers are tested directly, since either singleton may not exist yet.
    if (Singleton<ModelSliceData>::s_instance) Singleton<ModelSliceData>::s_instance->clearup();
    if (Singleton<SupportMesh>::s_instance) Singleton<SupportMesh>::s_instance->destory();
}

} // namespace support
