// Hollowing: the model is sliced at the hollowing step, every layer's outline
// is split into parts, and the shell builder turns them into the inner
// surface of a wall of the requested thickness.
#include <cmath>
#include <cstdio>

#include "HollowLayers.h"
#include "HollowMesh.h"
#include "ModelSliceData.h"
#include "ParallelFor.h"
#include "support/Polygon.h"
#include "support/Slicer.h"
#include "support/TriMesh.h"

namespace support {

namespace {

// Slicing and the wall layer count divide by the step, and a wall below one
// unit is no wall; both are refused with a line on standard output.
bool hollowRefused(const SimpleHollowParam& param)
{
    const double step = std::round(static_cast<double>(param.precision) * kUnitsPerMM);
    if (!(step >= 1.0 && step < 1e9)) {
        std::printf("hollow precision (%g) gives no slice step\n", static_cast<double>(param.precision));
        return true;
    }
    const double wall = std::round(static_cast<double>(param.shellThickness) * kUnitsPerMM);
    if (!(wall >= 1.0 && wall < 1e9)) {
        std::printf("hollow shell thickness (%g) gives no wall\n", static_cast<double>(param.shellThickness));
        return true;
    }
    return false;
}

// Layer g of the hollowing gets one poly per part of the model's outline.
void splitLayers(const SliceData& slices, HollowData& data, ProgressCallback callback, void* user, float a, float d)
{
    const size_t n = slices.layers.size();
    data.layers.assign(n, HollowLayer());
    parallelFor(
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

void ModelSliceData::makeInteriorShell(const ModelInfo& model,
                                       std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& out,
                                       const SimpleHollowParam& param, ProgressCallback callback, void* user,
                                       int firstPercent, int lastPercent)
{
    // Never hand back a stale shell.
    out.first.reset();
    out.second = zrmesh::Matrix4::identity;
    if (hollowRefused(param)) return;

    const float a = static_cast<float>(firstPercent);
    const float b = static_cast<float>(lastPercent);
    const float d = b - a;
    const float p = param.precision;

    HollowData data;
    sliceHollowLayers(model, p, data, callback, user, firstPercent, lastPercent);

    auto mesh = std::make_shared<zrmesh::Mesh>();
    HollowMesh builder;
    builder.setCallback(callback, user, 0.2f * d + a, b);
    builder.makeInteriorShell(data, *mesh, hollowParamFor(param));
    out.first = mesh;
}

} // namespace support
