#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <zrmesh/AABB.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>
#include <zrmesh/Vector3.h>

#include "support/ModelInfo.h"
#include "support/ProgressCallback.h"
#include "support/SimpleHollowParam.h"
#include "support/SupportData.h"
#include "support/SupportParam.h"
#include "support/SupportStructure.h"

namespace support {

// The support library's one entry. It holds no state: what outlives a call
// lives in the library's slice store and unit-mesh cache, shared by every
// generator, so calls must never overlap. Exceptions (out of memory above
// all) are not caught here.
class SupportGenerator {
public:
    SupportGenerator();
    ~SupportGenerator();

    // Slices the models into the slice store for the manual adds that follow;
    // they are sliced again only when the models (by identity), their
    // matrices or the layer height changed.
    // A layer height below 0.0001 mm prints a message and changes nothing.
    void prepareForSupport(const ModelInfo& models, const SupportParam& param, ProgressCallback callback, void* user);

    // Automatic supports: on 0 the result holds one list per chosen model
    // index, in that order. A type other than pillar, a layer height below
    // 0.0001 mm or a spacing of 0 or less prints a message and returns -1
    // with the result untouched. Contour (SLC) models get no supports yet.
    int generateSupport(std::vector<std::vector<SupportStructurePtr>>& result, const std::vector<int>& chosen,
                        const ModelInfo& models, const SupportParam& param,
                        const std::vector<SupportDataParamPair>& existing, ProgressCallback callback, void* user);

    // One post under a clicked point: the post first, then the links joining
    // it to existing supports; empty when none fits.
    std::vector<SupportStructurePtr> generateSinglePillarSupport_1(const ModelInfo& models,
                                                                   const std::vector<SupportData>& existing,
                                                                   const zrmesh::Vector3& point,
                                                                   const zrmesh::Vector3& normal,
                                                                   const SupportParam& param);

    // One post between two dragged points; null when none fits.
    SupportStructurePtr generateSinglePillarSupport_2(const ModelInfo& models, const zrmesh::Vector3& first,
                                                      const zrmesh::Vector3& firstNormal,
                                                      const zrmesh::Vector3& second,
                                                      const zrmesh::Vector3& secondNormal, bool hasTop,
                                                      bool hasBottom, const SupportParam& param);

    // Not built: a null pointer.
    SupportStructurePtr generateSingleTreeSupport(const ModelInfo& models, const zrmesh::Vector3& first,
                                                  const zrmesh::Vector3& second, bool hasTop, bool hasBottom,
                                                  const SupportParam& param);

    // Not built: an empty structure.
    SupportStructure generateSingleLineSupport(const ModelInfo& models, const zrmesh::AABB& box,
                                               const zrmesh::Vector3& point, bool flag, float value,
                                               const SupportParam& param);

    // Render pieces of one stored support; the type is ignored.
    std::vector<MeshTypeInfo> getSupportMeshInfo(SupportType type, const SupportData& data,
                                                 const SupportStructureParam& param, float raftHeight);

    // The inner shell of one model, with progress between the two percents.
    // It slices into a store of its own, never into the support layers; a
    // precision or wall below 0.0001 mm (or not a number) gives no mesh at
    // all, a model too thin for a cavity a mesh without any vertex.
    void makeInteriorShell(const ModelInfo& model, std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& out,
                           const SimpleHollowParam& param, ProgressCallback callback, void* user, int firstPercent,
                           int lastPercent);

    // Drops the slice store and the unit-mesh cache; costs only a re-slice.
    void clearup();
};

} // namespace support
