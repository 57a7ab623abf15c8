#pragma once

#include "support/SupportGenerator.h"

namespace support {

// The generator's work; holds no data. The facade makes one on the stack
// per call and forwards to the method of the same name.
class SupportGeneratorImpl {
public:
    void prepareForSupport(const ModelInfo& models, const SupportParam& param, ProgressCallback callback, void* user);

    int generateSupport(std::vector<std::vector<SupportStructurePtr>>& result, const std::vector<int>& chosen,
                        const ModelInfo& models, const SupportParam& param,
                        const std::vector<SupportDataParamPair>& existing, ProgressCallback callback, void* user);

    int generatePillarSupport(std::vector<std::vector<SupportStructurePtr>>& result, const std::vector<int>& chosen,
                              const ModelInfo& models, const SupportParam& param,
                              const std::vector<SupportDataParamPair>& existing, ProgressCallback callback,
                              void* user);

    std::vector<SupportStructurePtr> generateSinglePillarSupport_1(const ModelInfo& models,
                                                                   const std::vector<SupportData>& existing,
                                                                   const zrmesh::Vector3& point,
                                                                   const zrmesh::Vector3& normal,
                                                                   const SupportParam& param);

    SupportStructurePtr generateSinglePillarSupport_2(const ModelInfo& models, const zrmesh::Vector3& first,
                                                      const zrmesh::Vector3& firstNormal,
                                                      const zrmesh::Vector3& second,
                                                      const zrmesh::Vector3& secondNormal, bool hasTop,
                                                      bool hasBottom, const SupportParam& param);

    std::vector<MeshTypeInfo> getSupportMesh(SupportType type, const SupportData& data,
                                             const SupportStructureParam& param, float raftHeight);

    void makeInteriorShell(const ModelInfo& model, std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& out,
                           const SimpleHollowParam& param, ProgressCallback callback, void* user, int firstPercent,
                           int lastPercent);

    void clearup();

private:
    // True while the slice store holds no layers.
    static bool sliceStoreEmpty();
};

} // namespace support
