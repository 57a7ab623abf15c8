// Automatic pillar supports: the stages in their order, from the sliced
// models to the structures with their render pieces.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ModelSliceData.h"
#include "PathNode.h"
#include "PillarSupport.h"
#include "Singleton.h"
#include "SupportGeneratorImpl.h"
#include "SupportMesh.h"
#include "SupportLayoutProj.h"
#include "SupportNormal.h"
#include "SupportPt.h"
#include "SupportUtils.h"
#include "TMesh.h"

namespace support {

namespace {

void report(ProgressCallback callback, void* user, int percent)
{
    if (callback) callback(percent, user);
}

// The layout puts a point in the lowest layer of a part as the part graph
// sees it, where thin tips and tiny islands have been opened away. Where
// the model goes on below the point, its tip would start inside it: the
// contact moves down to the model's real underside.
void lowerToUnderside(const ModelSliceData& store, std::vector<SupportPath>& paths, size_t first)
{
    for (size_t i = first; i < paths.size(); ++i) {
        if (paths[i].points.empty()) continue;
        SupportPoint& top = paths[i].points.front();
        int id = -1;
        while (top.layer > 0 && store.isPointInPolygon(top.point, top.layer - 1, false, id) && id == paths[i].id)
            --top.layer;
    }
}

} // namespace

int SupportGeneratorImpl::generatePillarSupport(std::vector<std::vector<SupportStructurePtr>>& result,
                                                const std::vector<int>& chosen, const ModelInfo& models,
                                                const SupportParam& param,
                                                const std::vector<SupportDataParamPair>& existing,
                                                ProgressCallback callback, void* user)
{
    result.assign(chosen.size(), {});
    if (models.empty()) return 0;
    ModelSliceData* store = Singleton<ModelSliceData>::instance();
    SupportMesh* cache = Singleton<SupportMesh>::instance();
    report(callback, user, 0);

    store->sliceModel(models, param, callback, user, 0, 8);
    store->optimizeData(param, callback, user, 9, 10);

    std::vector<zrmesh::AABB> boxes;
    for (const MeshInfoAABB& m : models.meshes) boxes.push_back(m.aabb);
    for (const SlcInfo& s : models.slcModels) boxes.push_back(s.aabb);
    std::vector<std::pair<SupportPoint, float>> oldPoints;
    convertSupportPoints(oldPoints, existing, param.layerHeight);

    // Meshes are sampled on their faces wherever they stand, so a mesh gets
    // the same points beside contour models as alone: from the layer
    // outlines its pointed and thin undersides have been opened away, and
    // the tips of points laid out there would meet the model right under
    // the contact. Contour models have no faces; they take their points
    // from the outlines, which the meshes shape too, and there the existing
    // supports are honoured.
    std::vector<SupportPath> paths;
    SupportPt(models.meshes, param, paths).generate(&chosen);
    if (!models.slcModels.empty()) {
        SupportLayoutProj layout;
        layout.setProgressCallback(callback, user, 11, 84, !oldPoints.empty());
        const size_t sampled = paths.size();
        layout.makeLayout(store->sliceData, param, boxes, paths, oldPoints, models.meshes.size());
        lowerToUnderside(*store, paths, sampled);
    }

    report(callback, user, 85);
    filterSupportPath(paths, chosen);
    report(callback, user, 86);
    SupportNormal::generatePathNormal(paths, models, param);
    report(callback, user, 87);
    std::vector<PathNodePtr> nodes;
    const ConnectionRelease release{&nodes};
    PillarSupport(store).generatePaths(nodes, paths, param, callback, user, 88, 99);

    if (paths.empty()) {
        // Finished, even with nothing to add: a bar left short looks hung.
        report(callback, user, 100);
        return 0;
    }

    const int raftLimit = int((0.5f * param.layerHeight + param.raftHeight) / param.layerHeight);
    result.resize(models.modelCount());
    std::unordered_map<const PathNode*, SupportStructurePtr> made;
    for (const PathNodePtr& node : nodes) {
        const size_t n = node->points.size();
        const size_t minimum = node->hasTop ? 3 : 2;
        const int bottom = n ? node->points.back().layer : 0;
        if (n < minimum && bottom > raftLimit) continue;
        // A post standing on the model is not wanted in exterior-only mode.
        if (n >= 3 && param.exteriorSupport && node->hasBottom && bottom > raftLimit) continue;
        if (node->id < 0 || size_t(node->id) >= result.size()) continue;
        SupportStructurePtr structure = convertNodeToStructrue(cache, *node, param);
        result[size_t(node->id)].push_back(structure);
        made.emplace(node.get(), structure);
    }
    for (const PathNodePtr& node : nodes) {
        auto it = made.find(node.get());
        if (it == made.end()) continue;
        for (const PathNodePtr& other : node->connections()) {
            auto joined = made.find(other.get());
            if (joined != made.end()) it->second->connections.push_back(joined->second);
        }
    }
    filterStructures(result, chosen);
    report(callback, user, 100);
    return 0;
}

void SupportGeneratorImpl::convertSupportPoints(std::vector<std::pair<SupportPoint, float>>& out,
                                                const std::vector<SupportDataParamPair>& existing,
                                                float layerHeight)
{
    out.clear();
    for (const SupportDataParamPair& pair : existing) {
        if (pair.data.points.empty()) continue;
        const zrmesh::Vector3& top = pair.data.points.front();
        SupportPoint p(mmToIntPoint(top.x, top.y), truncToInt32(top.z / layerHeight));
        out.emplace_back(p, pair.param.tipSize);
    }
}

void SupportGeneratorImpl::filterSupportPath(std::vector<SupportPath>& paths, const std::vector<int>& chosen)
{
    size_t kept = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (std::find(chosen.begin(), chosen.end(), paths[i].id) == chosen.end()) continue;
        if (kept != i) paths[kept] = std::move(paths[i]);
        ++kept;
    }
    paths.resize(kept);
}

SupportStructurePtr SupportGeneratorImpl::convertNodeToStructrue(SupportMesh* cache, const PathNode& node,
                                                                 const SupportParam& param)
{
    auto structure = std::make_shared<SupportStructure>();
    structure->type = node.supportStructureType();
    SupportData& data = structure->data;
    data.hasTop = node.hasTop;
    data.hasBottom = node.hasBottom;
    data.bottomOnModel = node.bottomOnModel;
    const float h = param.layerHeight;
    const size_t n = node.points.size();
    data.points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const SupportPoint& p = node.points[i];
        // A tip reaches half a layer into the model above it, a foot half a
        // layer into what it stands on.
        float offset = 0.0f;
        if (i == 0 && node.hasTop) offset = 0.5f * h;
        else if (i + 1 == n && node.hasBottom && p.layer > 0) offset = -0.5f * h;
        data.points.emplace_back(float(unitsToMM(p.point.X)), float(unitsToMM(p.point.Y)),
                                 std::max(0.0f, float(p.layer) * h + offset));
    }
    structure->meshes = getTreeMeshInfo(cache, data, param.structureParam, zrmesh::Vector3::negativeUnitZ,
                                        param.raftHeight);
    return structure;
}

void SupportGeneratorImpl::filterStructures(std::vector<std::vector<SupportStructurePtr>>& result,
                                            const std::vector<int>& chosen)
{
    std::vector<std::vector<SupportStructurePtr>> picked(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i] >= 0 && size_t(chosen[i]) < result.size()) picked[i] = result[size_t(chosen[i])];
    result.swap(picked);
}

} // namespace support
