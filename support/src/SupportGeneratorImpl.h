#pragma once

#include <map>
#include <memory>

#include "support/SupportGenerator.h"

namespace support {

class PathNode;
class SupportMesh;
struct SupportPath;
struct SupportPoint;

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

    // The top point of each existing support with its tip size.
    static void convertSupportPoints(std::vector<std::pair<SupportPoint, float>>& out,
                                     const std::vector<SupportDataParamPair>& existing, float layerHeight);
    // Keeps, in order, the paths of the chosen models.
    static void filterSupportPath(std::vector<SupportPath>& paths, const std::vector<int>& chosen);
    static SupportStructurePtr convertNodeToStructrue(SupportMesh* cache, const PathNode& node,
                                                      const SupportParam& param);
    // Entry i becomes the old entry at the i-th chosen index.
    static void filterStructures(std::vector<std::vector<SupportStructurePtr>>& result,
                                 const std::vector<int>& chosen);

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

    // One post node per existing support, in order, with its position in
    // the list.
    static void convertSupportDataToPathNode(const std::vector<SupportData>& existing, float layerHeight,
                                             std::vector<std::shared_ptr<PathNode>>& out,
                                             std::map<std::shared_ptr<PathNode>, int>& positions);

    std::vector<MeshTypeInfo> getSupportMesh(SupportType type, const SupportData& data,
                                             const SupportStructureParam& param, float raftHeight);

    // The pieces of one support from its top point down: tip cone (and ball),
    // sheared post cylinders with caps at bends, and the foot. Empty for
    // fewer than two points, or when a ball tip merges them into one.
    static std::vector<MeshTypeInfo> getTreeMeshInfo(SupportMesh* meshCache, const SupportData& data,
                                                     const SupportStructureParam& param,
                                                     const zrmesh::Vector3& direction, float raftHeight);
    // Maps z in [0, 1] of a unit shape onto the segment from b (z = 0) to a
    // (z = 1), or a to b with reverse: sheared so that horizontal sections
    // stay horizontal, or rotated onto the segment's axis.
    static zrmesh::Matrix4 makeTransformMatrix(const zrmesh::Vector3& a, const zrmesh::Vector3& b, bool reverse,
                                               bool shear);

    void makeInteriorShell(const ModelInfo& model, std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& out,
                           const SimpleHollowParam& param, ProgressCallback callback, void* user, int firstPercent,
                           int lastPercent);

    void clearup();

private:
    // True while the slice store holds no layers.
    static bool sliceStoreEmpty();
    // A step below one unit (0.0001 mm), or none at all, prints why and is
    // refused.
    static bool stepRefused(const char* what, float mm);
};

} // namespace support
