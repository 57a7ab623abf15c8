/*
 * Forwards support requests to a SupportGeneratorImpl built for that one call. The worker holds no
 * data, so what has to outlast a call, namely the sliced layers and the cached meshes, sits in
 * process-wide singletons. Two SupportGenerator objects therefore work on the same slice store.
 * The usual course is to slice with prepareForSupport, generate, fetch the render pieces, and then
 * call clearup.
 */
#include "support/SupportGenerator.h"

#include "SupportGeneratorImpl.h"

namespace support {

SupportGenerator::SupportGenerator() = default;
SupportGenerator::~SupportGenerator() = default;

// Returns nothing, so a refused layer height shows up just as a printed message. The store then
// keeps whatever layers an earlier call left there.
void SupportGenerator::prepareForSupport(const ModelInfo& models, const SupportParam& param,
                                         ProgressCallback callback, void* user)
{
    SupportGeneratorImpl().prepareForSupport(models, param, callback, user);
}

// Gives -1 when the support type, layer height or spacing is refused, and in those cases result is
// left as the caller passed it. Otherwise the value comes from the pillar generator.
int SupportGenerator::generateSupport(std::vector<std::vector<SupportStructurePtr>>& result,
                                      const std::vector<int>& chosen, const ModelInfo& models,
                                      const SupportParam& param, const std::vector<SupportDataParamPair>& existing,
                                      ProgressCallback callback, void* user)
{
    return SupportGeneratorImpl().generateSupport(result, chosen, models, param, existing, callback, user);
}

std::vector<SupportStructurePtr> SupportGenerator::generateSinglePillarSupport_1(
    const ModelInfo& models, const std::vector<SupportData>& existing, const zrmesh::Vector3& point,
    const zrmesh::Vector3& normal, const SupportParam& param)
{
    return SupportGeneratorImpl().generateSinglePillarSupport_1(models, existing, point, normal, param);
}

SupportStructurePtr SupportGenerator::generateSinglePillarSupport_2(const ModelInfo& models,
                                                                    const zrmesh::Vector3& first,
                                                                    const zrmesh::Vector3& firstNormal,
                                                                    const zrmesh::Vector3& second,
                                                                    const zrmesh::Vector3& secondNormal, bool hasTop,
                                                                    bool hasBottom, const SupportParam& param)
{
    return SupportGeneratorImpl().generateSinglePillarSupport_2(models, first, firstNormal, second, secondNormal,
                                                                hasTop, hasBottom, param);
}

SupportStructurePtr SupportGenerator::generateSingleTreeSupport(const ModelInfo&, const zrmesh::Vector3&,
                                                                const zrmesh::Vector3&, bool, bool,
                                                                const SupportParam&)
{
    return nullptr;
}

SupportStructure SupportGenerator::generateSingleLineSupport(const ModelInfo&, const zrmesh::AABB&,
                                                             const zrmesh::Vector3&, bool, float,
                                                             const SupportParam&)
{
    return SupportStructure();
}

// The type has no influence: every support is built from the same tip, post and foot pieces. Data
// with fewer than two points yields an empty list.
std::vector<MeshTypeInfo> SupportGenerator::getSupportMeshInfo(SupportType type, const SupportData& data,
                                                               const SupportStructureParam& param, float raftHeight)
{
    return SupportGeneratorImpl().getSupportMesh(type, data, param, raftHeight);
}

// Works on a slice store of its own, so it can run between prepareForSupport and generateSupport
// without replacing the layers. A refused precision leaves a null mesh in out, which the caller
// has to test for.
void SupportGenerator::makeInteriorShell(const ModelInfo& model,
                                         std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& out,
                                         const SimpleHollowParam& param, ProgressCallback callback, void* user,
                                         int firstPercent, int lastPercent)
{
    SupportGeneratorImpl().makeInteriorShell(model, out, param, callback, user, firstPercent, lastPercent);
}

// Acts on the shared store and mesh cache, so it affects every SupportGenerator in the process and
// not just this one.
void SupportGenerator::clearup() { SupportGeneratorImpl().clearup(); }

} // namespace support
