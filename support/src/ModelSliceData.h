#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

#include "support/AABB2i.h"
#include "support/IntPoint.h"
#include "support/ModelInfo.h"
#include "support/ProgressCallback.h"
#include "support/SimpleHollowParam.h"
#include "support/SliceData.h"
#include "support/SupportParam.h"

namespace support {

// One ring of a part with its box.
struct BoundedPath {
    AABB2i aabb;
    Path path;
};

// One part: the outer ring first, then its holes.
using PathPolygon = std::vector<BoundedPath>;

// One model's parts in one layer.
struct ModelPathPolygons {
    int32_t id = 0;
    // The outer rings' boxes together.
    AABB2i aabb;
    std::vector<PathPolygon> polygons;
};

// The sliced layers of the current models, kept between support calls and
// resliced only when the models, their placement or the layer height
// change, with the per-layer part lists the support stages test points
// against. The point tests may run on several threads at once; everything
// else runs on one thread, one request at a time.
class ModelSliceData {
public:
    bool dataChanged = false;
    // mm
    float layerHeight = 0.0f;
    // Growth (units) of the offset parts above the base layers.
    int64_t postOffset = 0;
    // Growth (units) of the offset parts in the base layers.
    int64_t baseOffset = 0;
    int32_t baseLayers = 1;
    SliceData sliceData;
    // Per layer, the outer rings of all models.
    std::vector<AABB2i> layerAabbs;
    // What was sliced; the meshes are compared by identity.
    ModelInfo modelInfo;
    std::vector<std::vector<ModelPathPolygons>> layerPolygons;
    std::vector<std::vector<ModelPathPolygons>> offsetPolygons;

    ModelSliceData() = default;
    ModelSliceData(const ModelSliceData&) = delete;
    ModelSliceData& operator=(const ModelSliceData&) = delete;

    void sliceModel(const ModelInfo& models, const SupportParam& param, ProgressCallback callback, void* user,
                    int start, int end);
    bool needReslice(const ModelInfo& models, const SupportParam& param) const;
    // Stores the growths and base layer count of the request; false when
    // they are the stored ones.
    bool needOptimize(const SupportParam& param);
    void optimizeData(const SupportParam& param, ProgressCallback callback, void* user, int start, int end);

    // Inside a model outline of the layer (offset false) or its grown
    // outline (offset true); modelId gets the model's id on a hit.
    bool isPointInPolygon(const ClipperLib::IntPoint& p, int layer, bool offset, int& modelId) const;
    // Inside a raw outline of the layer grown by grow mm. The grown parts
    // are made once per layer and growth.
    bool isPointInPolygon(const ClipperLib::IntPoint& p, int layer, float grow, int& modelId) const;
    // On the outer boundary counts as inside, on a hole's boundary as outside.
    static bool isPointInPolygon(const ClipperLib::IntPoint& p, const PathPolygon& part);

    static void updatePathPolygons(const Paths& paths, std::vector<PathPolygon>& out);
    static void updateAABB(const std::vector<PathPolygon>& parts, AABB2i& box);
    // Empty for a layer outside the store.
    AABB2i layerAABB(int layer, int64_t margin) const;

    void clearup();

    // The inner shell of one model, sliced into this store.
    void makeInteriorShell(const ModelInfo& model, std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& out,
                           const SimpleHollowParam& param, ProgressCallback callback, void* user, int firstPercent,
                           int lastPercent);

private:
    using GrownLayer = std::vector<ModelPathPolygons>;

    std::shared_ptr<const GrownLayer> grownLayer(int layer, int growth) const;

    mutable std::mutex m_grownLock;
    mutable std::map<std::pair<int, int>, std::shared_ptr<const GrownLayer>> m_grown;
};

} // namespace support
