// The model's layers at the hollowing step, each outline split into parts.
#include "HollowLayers.h"

#include "zrmesh/Parallel.h"
#include "support/Polygon.h"
#include "support/Slicer.h"
#include "support/TriMesh.h"

namespace support {

namespace {

// Layer g of the hollowing gets one poly per part of the model's outline.
void splitLayers(const SliceData& slices, HollowData& data, ProgressCallback callback, void* user, float a, float d)
{
    const size_t n = slices.layers.size();
    data.layers.assign(n, HollowLayer());
    zrmesh::parallelFor(
        n,
        [&](size_t g) {
            const LayerData& layer = slices.layers[g];
            // The first entry is the model's mesh (its contour data when it
            // has no mesh).
            if (layer.models.empty()) return;
            std::vector<Paths> parts;
            Polygon::split(layer.models[0].paths, parts);
            std::vector<HollowPoly>& polys = data.layers[g].polys;
            polys.resize(parts.size());
            for (size_t k = 0; k < parts.size(); ++k) {
                polys[k].box = Polygon::aabb(parts[k]);
                polys[k].outline = std::move(parts[k]);
            }
        },
        [&](size_t g) {
            if (!callback) return;
            const float f = static_cast<float>(g + 1) / static_cast<float>(n);
            callback(static_cast<int>((f * 0.05f + 0.15f) * d + a), user);
        });
}

} // namespace

void sliceHollowLayers(const ModelInfo& model, float precision, HollowData& data, ProgressCallback callback,
                       void* user, int firstPercent, int lastPercent)
{
    const float a = static_cast<float>(firstPercent);
    const float d = static_cast<float>(lastPercent) - a;
    // Layers of its own, never a store's support layers, released as soon as
    // the parts are taken out.
    SliceData slices;
    {
        std::vector<TriMesh> meshes;
        meshes.reserve(model.meshes.size());
        for (size_t j = 0; j < model.meshes.size(); ++j)
            meshes.emplace_back(std::make_pair(model.meshes[j].mesh, model.meshes[j].matrix), static_cast<int>(j));
        Slicer slicer(clampInt32(hollowUnits(precision)), clampInt32(hollowUnits(precision * 0.25f)));
        slicer.setProgressCallback(callback, user, firstPercent, static_cast<int>(0.15f * d + a));
        slicer.doSlice(meshes, model.slcModels, 0.0f, precision, slices);
    }
    splitLayers(slices, data, callback, user, a, d);
}

} // namespace support
