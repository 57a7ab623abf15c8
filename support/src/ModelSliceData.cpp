/*
 * Keeps the sliced outlines of the current models and answers whether a point lies inside one of
 * them on a given layer. sliceModel fills sliceData and sets dataChanged; optimizeData then splits
 * each layer into plain and grown parts, which the point tests read. The calls have to come in
 * that order: after a reslice the part lists are empty, and each layer number counts as out of
 * range, until optimizeData has run. Outlines grown by a freely chosen amount are built on demand
 * and held in m_grown until the next clearup.
 */
#include "ModelSliceData.h"

#include <cmath>
#include <cstdio>

#include "zrmesh/Parallel.h"
#include "SupportUtils.h"
#include "support/Polygon.h"
#include "support/Slicer.h"
#include "support/TriMesh.h"

namespace support {

using ClipperLib::IntPoint;

namespace {

// Half away from zero; the first product in single precision.
int64_t growthUnits(float size, float share)
{
    const double v = std::round(static_cast<double>(size * share) * 10000.0);
    // Negated so that NaN, which fails both comparisons, gives 0 instead of reaching a cast with
    // an undefined result. A size of 1.0 with share 0.65 gives 6500.
    if (!(v > -1e15 && v < 1e15)) return 0;
    return static_cast<int64_t>(v);
}

int32_t truncated(float v)
{
    if (!(v > -2147483648.0f && v < 2147483647.0f)) return 0;
    return static_cast<int32_t>(v);
}

// Offsets travel to the polygon toolkit as 32-bit integers.
int toDelta(double units)
{
    if (!(units > -2147483647.0 && units < 2147483647.0)) return 0;
    return static_cast<int>(units);
}

// The first hit in stored order wins, so where models overlap the earlier one gives the id. On a
// miss modelId keeps the caller's value.
bool hitInModels(const std::vector<ModelPathPolygons>& models, const IntPoint& p, int& modelId)
{
    for (const ModelPathPolygons& model : models) {
        for (const PathPolygon& part : model.polygons) {
            if (ModelSliceData::isPointInPolygon(p, part)) {
                modelId = model.id;
                return true;
            }
        }
    }
    return false;
}

} // namespace

void ModelSliceData::sliceModel(const ModelInfo& models, const SupportParam& param, ProgressCallback callback,
                                void* user, int start, int end)
{
    if (!needReslice(models, param)) return;
    // Emptying modelInfo before the work means that a slicing cut short by an exception is not
    // taken for a finished one on the next call.
    clearup();
    std::vector<TriMesh> meshes;
    meshes.reserve(models.meshes.size());
    for (size_t j = 0; j < models.meshes.size(); ++j)
        meshes.emplace_back(std::make_pair(models.meshes[j].mesh, models.meshes[j].matrix), static_cast<int>(j));
    Slicer slicer(250, 50);
    slicer.setProgressCallback(callback, user, start, end);
    slicer.doSlice(meshes, models.slcModels, 0.0f, param.layerHeight, sliceData);
    modelInfo = models;
    layerHeight = param.layerHeight;
    dataChanged = true;
}

bool ModelSliceData::needReslice(const ModelInfo& models, const SupportParam& param) const
{
    // The loops below only look for the given entries among the stored ones, so this count test is
    // what notices a removed model.
    if (models.meshes.size() != modelInfo.meshes.size() || models.slcModels.size() != modelInfo.slcModels.size())
        return true;
    // The comparison is with the height last sliced, so a series of tiny changes cannot drift past
    // the tolerance unnoticed.
    if (std::fabs(layerHeight - param.layerHeight) > 0.001f) return true;
    // Any stored entry may answer for a given one; the boxes do not count.
    for (const MeshInfoAABB& given : models.meshes) {
        bool found = false;
        for (const MeshInfoAABB& stored : modelInfo.meshes)
            if (stored.mesh == given.mesh && stored.matrix == given.matrix) found = true;
        if (!found) return true;
    }
    for (const SlcInfo& given : models.slcModels) {
        bool found = false;
        for (const SlcInfo& stored : modelInfo.slcModels)
            if (stored.slc == given.slc && stored.matrix == given.matrix) found = true;
        if (!found) return true;
    }
    return false;
}

bool ModelSliceData::needOptimize(const SupportParam& param)
{
    const SupportStructureParam& s = param.structureParam;
    const int64_t post = growthUnits(s.postSize, 0.65f);
    const int64_t base = growthUnits(s.baseSize, 0.5f);
    // Adding half a layer before dividing rounds to the nearest count: a base of 1.0 with layers
    // of 0.05 gives 1.025 / 0.05 = 20.5, cut to 20. A zero layer height gives infinity or NaN,
    // which truncated turns into 0.
    const int32_t layers = truncated((0.5f * param.layerHeight + s.baseHeight) / param.layerHeight);
    if (post == postOffset && base == baseOffset && layers == baseLayers) return false;
    postOffset = post;
    baseOffset = base;
    baseLayers = layers;
    return true;
}

void ModelSliceData::optimizeData(const SupportParam& param, ProgressCallback callback, void* user, int start,
                                  int end)
{
    // needOptimize has to stand first: it stores the new growths as it compares, and a short
    // circuit on dataChanged would skip that.
    if (!needOptimize(param) && !dataChanged) {
        SupportUtils::updateProgress(callback, user, start, end, 1.0f);
        return;
    }
    dataChanged = false;
    const size_t n = sliceData.layers.size();
    layerPolygons.resize(n);
    offsetPolygons.resize(n);
    layerAabbs.resize(n);
    zrmesh::parallelFor(
        n,
        [&](size_t i) {
            const std::vector<ModelPaths>& entries = sliceData.layers[i].models;
            // The slots stay as they are, which means empty: a reslice clears the lists, and a
            // change of growth alone does not alter the layers.
            if (entries.empty()) return;
            // With baseLayers 20, layers 0 to 19 take baseOffset and layer 20 is the first with
            // postOffset. The signed comparison keeps a negative baseLayers from wrapping to a
            // huge count.
            const int growth = toDelta(static_cast<double>(static_cast<int64_t>(i) < baseLayers ? baseOffset
                                                                                                   : postOffset));
            std::vector<ModelPathPolygons>& plain = layerPolygons[i];
            std::vector<ModelPathPolygons>& grown = offsetPolygons[i];
            plain.assign(entries.size(), ModelPathPolygons());
            grown.assign(entries.size(), ModelPathPolygons());
            layerAabbs[i] = AABB2i();
            Paths offset;
            for (size_t j = 0; j < entries.size(); ++j) {
                plain[j].id = entries[j].id;
                updatePathPolygons(entries[j].paths, plain[j].polygons);
                if (!plain[j].polygons.empty()) updateAABB(plain[j].polygons, plain[j].aabb);
                layerAabbs[i].merge(plain[j].aabb);

                Polygon::offset(entries[j].paths, growth, offset);
                grown[j].id = entries[j].id;
                updatePathPolygons(offset, grown[j].polygons);
                if (!grown[j].polygons.empty()) updateAABB(grown[j].polygons, grown[j].aabb);
            }
        },
        [&](size_t i) {
            if (sliceData.layers[i].models.empty()) return;
            SupportUtils::updateProgress(callback, user, start, end,
                                         static_cast<float>(i + 1) / static_cast<float>(n));
        });
}

bool ModelSliceData::isPointInPolygon(const IntPoint& p, const PathPolygon& part)
{
    if (part.empty()) return false;
    // The box is the cheap rejection before the ring is walked. An island inside a hole counts
    // only as a part of its own, since a hit in a hole ends the test here.
    if (!part[0].aabb.contains(p) || !Polygon::isPointInPolygon(part[0].path, p)) return false;
    for (size_t h = 1; h < part.size(); ++h)
        if (part[h].aabb.contains(p) && Polygon::isPointInPolygon(part[h].path, p)) return false;
    return true;
}

bool ModelSliceData::isPointInPolygon(const IntPoint& p, int layer, bool offset, int& modelId) const
{
    const int total = static_cast<int>(layerPolygons.size());
    if (layer < 0 || layer >= total) {
        std::printf("[%s] %i line support out of range: layer (%i), total (%i)\n", "src/ModelSliceData", 144, layer,
                    total);
        return false;
    }
    return hitInModels((offset ? offsetPolygons : layerPolygons)[layer], p, modelId);
}

bool ModelSliceData::isPointInPolygon(const IntPoint& p, int layer, float grow, int& modelId) const
{
    const int total = static_cast<int>(layerPolygons.size());
    if (layer < 0 || layer >= total) {
        std::printf("[%s] %i line support outofrange: layer (%i), total (%i)\n", "src/ModelSliceData", 166, layer,
                    total);
        return false;
    }
    // The outlines come from sliceData, not from the list checked above, so its size is tested
    // too. An empty layer also stays out of the cache this way.
    if (static_cast<size_t>(layer) >= sliceData.layers.size() || sliceData.layers[layer].models.empty()) return false;
    // Rounding to whole units lets nearly equal growths share a cache entry: 0.25 and 0.250001
    // both give 2500.
    const int growth = toDelta(std::round(static_cast<double>(grow) * 10000.0));
    return hitInModels(*grownLayer(layer, growth), p, modelId);
}

std::shared_ptr<const ModelSliceData::GrownLayer> ModelSliceData::grownLayer(int layer, int growth) const
{
    const std::pair<int, int> key(layer, growth);
    {
        std::lock_guard<std::mutex> guard(m_grownLock);
        auto it = m_grown.find(key);
        if (it != m_grown.end()) return it->second;
    }
    // Built outside the lock; a thread that raced here keeps the first copy.
    auto made = std::make_shared<GrownLayer>();
    Paths offset;
    for (const ModelPaths& entry : sliceData.layers[layer].models) {
        Polygon::offset(entry.paths, growth, offset);
        // The model's own box stays unset, as hitInModels reads only the boxes of the rings.
        ModelPathPolygons model;
        model.id = entry.id;
        updatePathPolygons(offset, model.polygons);
        made->push_back(std::move(model));
    }
    std::lock_guard<std::mutex> guard(m_grownLock);
    // emplace leaves an existing entry as it is, so the stored copy is returned; made may already
    // be moved from.
    return m_grown.emplace(key, std::move(made)).first->second;
}

void ModelSliceData::updatePathPolygons(const Paths& paths, std::vector<PathPolygon>& out)
{
    // Returns with out untouched, so the caller has to pass a list that is already empty.
    if (paths.empty()) return;
    std::vector<Paths> parts;
    Polygon::split(paths, parts);
    out.resize(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        out[k].clear();
        for (Path& ring : parts[k]) {
            BoundedPath entry;
            // The box has to be taken before the ring's points are moved away.
            entry.aabb = Polygon::aabb(ring);
            entry.path = std::move(ring);
            out[k].push_back(std::move(entry));
        }
    }
}

void ModelSliceData::updateAABB(const std::vector<PathPolygon>& parts, AABB2i& box)
{
    if (parts.empty()) return;
    box = AABB2i();
    for (const PathPolygon& part : parts)
        if (!part.empty()) box.merge(part[0].aabb);
}

AABB2i ModelSliceData::layerAABB(int layer, int64_t margin) const
{
    if (layer < 0 || static_cast<size_t>(layer) >= layerAabbs.size()) return AABB2i();
    AABB2i box = layerAabbs[layer];
    box.expand(margin);
    return box;
}

void ModelSliceData::clearup()
{
    // Swapped out so that the memory is released, not just emptied.
    SliceData().layers.swap(sliceData.layers);
    std::vector<std::vector<ModelPathPolygons>>().swap(layerPolygons);
    std::vector<std::vector<ModelPathPolygons>>().swap(offsetPolygons);
    std::vector<AABB2i>().swap(layerAabbs);
    std::vector<MeshInfoAABB>().swap(modelInfo.meshes);
    std::vector<SlcInfo>().swap(modelInfo.slcModels);
    std::lock_guard<std::mutex> guard(m_grownLock);
    // A point test still using an entry keeps it alive through its shared pointer.
    m_grown.clear();
}

} // namespace support
