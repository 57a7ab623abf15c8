#include "SupportGeneratorImpl.h"

#include <cstdio>

#include "Singleton.h"
#include "SupportMesh.h"

namespace support {

namespace {

// Manual adds work on the layers a preparation left behind.
void reportNotPrepared() { std::printf("call beginSupport first!\n"); }

} // namespace

bool SupportGeneratorImpl::sliceStoreEmpty()
{
    // Nothing keeps sliced layers between calls yet.
    return true;
}

void SupportGeneratorImpl::prepareForSupport(const ModelInfo&, const SupportParam&, ProgressCallback, void*) {}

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
    return generatePillarSupport(result, chosen, models, param, existing, callback, user);
}

int SupportGeneratorImpl::generatePillarSupport(std::vector<std::vector<SupportStructurePtr>>& result,
                                                const std::vector<int>& chosen, const ModelInfo& models,
                                                const SupportParam&, const std::vector<SupportDataParamPair>&,
                                                ProgressCallback, void*)
{
    result.assign(chosen.size(), {});
    if (models.empty()) return 0;
    // The pipeline stages are not built yet: no supports.
    return 0;
}

std::vector<SupportStructurePtr> SupportGeneratorImpl::generateSinglePillarSupport_1(
    const ModelInfo&, const std::vector<SupportData>&, const zrmesh::Vector3& point, const zrmesh::Vector3&,
    const SupportParam&)
{
    if (point.z - 0.01f < -0.001f) return {};
    if (sliceStoreEmpty()) {
        reportNotPrepared();
        return {};
    }
    return {};
}

SupportStructurePtr SupportGeneratorImpl::generateSinglePillarSupport_2(const ModelInfo&, const zrmesh::Vector3&,
                                                                        const zrmesh::Vector3&,
                                                                        const zrmesh::Vector3&,
                                                                        const zrmesh::Vector3&, bool, bool,
                                                                        const SupportParam&)
{
    if (sliceStoreEmpty()) {
        reportNotPrepared();
        return nullptr;
    }
    return nullptr;
}

std::vector<MeshTypeInfo> SupportGeneratorImpl::getSupportMesh(SupportType, const SupportData& data,
                                                               const SupportStructureParam& param, float raftHeight)
{
    return getTreeMeshInfo(Singleton<SupportMesh>::instance(), data, param, zrmesh::Vector3::negativeUnitZ,
                           raftHeight);
}

void SupportGeneratorImpl::makeInteriorShell(const ModelInfo&,
                                             std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& out,
                                             const SimpleHollowParam&, ProgressCallback, void*, int, int)
{
    // No shell yet: never hand back a stale one.
    out.first.reset();
    out.second = zrmesh::Matrix4::identity;
}

void SupportGeneratorImpl::clearup()
{
    if (Singleton<SupportMesh>::s_instance) Singleton<SupportMesh>::s_instance->destory();
}

} // namespace support
