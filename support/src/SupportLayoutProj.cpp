/*
 * Runs the stages that turn slices into support paths over one shared graph. The builder fills the
 * graph, existing supports are worked into it, traction is analysed, and the last stage writes the
 * paths to out. The settings and the first filled layer are handed to the stages before any of
 * them runs.
 */
#include "SupportLayoutProj.h"

#include <algorithm>
#include <cmath>

namespace support {

namespace {

int roundToInt(double v) { return int(std::round(v)); }

} // namespace

// Divides the range among the stages. For 0 to 100 with old points the limits are 36, 38, 43 and
// 75; without them the graph stage ends at 35, the old-point stage gets an empty range, and
// traction again ends at 75.
void SupportLayoutProj::setProgressCallback(ProgressCallback callback, void* user, int start, int end,
                                            bool hasOldPoints)
{
    const double d = end - start;
    int e, p, c, g;
    if (hasOldPoints) {
        e = roundToInt(0.36 * d + start);
        p = roundToInt(0.02 * d + e);
        c = roundToInt(0.05 * d + p);
        g = roundToInt(0.32 * d + c);
    } else {
        c = roundToInt(0.35 * d + start);
        e = p = c;
        g = roundToInt(0.4 * d + c);
    }
    graphBuilder.setProgressCallback(callback, user, start, e);
    procOld.setProgressCallback(callback, user, p, c);
    traction.setProgressCallback(callback, user, c, g);
    addPoint.setProgressCallback(callback, user, g, end);
}

// Finds the first layer with any outline, so later stages can skip the empty ones beneath. With no
// outlines at all it returns 0.
int SupportLayoutProj::getBottomLayer(const SliceData& slices)
{
    for (size_t i = 0; i < slices.layers.size(); ++i)
        for (const ModelPaths& m : slices.layers[i].models)
            if (!m.paths.empty()) return int(i);
    return 0;
}

// Maps a model id to an end layer. Boxes and the models of layer 0 are paired by index, so both
// must be in the same order. The first meshModels entries get 0. With bottom support, a thickness
// of 1 mm, a box starting at 5 mm and 0.2 mm layers give 30; otherwise the end is the layer count.
std::map<int32_t, int32_t> SupportLayoutProj::getEndLayerMap(const SliceData& slices, const SupportParam& param,
                                                             const std::vector<zrmesh::AABB>& boxes,
                                                             size_t meshModels)
{
    std::map<int32_t, int32_t> ends;
    if (slices.layers.empty()) return ends;
    const std::vector<ModelPaths>& models = slices.layers[0].models;
    const int32_t layers = int32_t(slices.layers.size());
    for (size_t i = 0; i < boxes.size() && i < models.size(); ++i) {
        int32_t end = layers;
        if (i < meshModels) end = 0;
        else if (param.bottomSupport && param.layerHeight > 0.0f)
            end = std::max(0, int(std::round((param.bottomThickness + boxes[i].min.z) / param.layerHeight)));
        // emplace keeps the first entry if an id appears twice.
        ends.emplace(models[i].id, end);
    }
    return ends;
}

void SupportLayoutProj::initVals(const SliceData& slices, const SupportParam& param,
                                 const std::vector<zrmesh::AABB>& boxes, size_t meshModels)
{
    const int bottom = getBottomLayer(slices);
    const std::map<int32_t, int32_t> ends = getEndLayerMap(slices, param, boxes, meshModels);
    graphBuilder.initVals(param, spanTolerance, stepTolerance, bottom);
    traction.initVals(param, spanTolerance, stepTolerance, bottom);
    procOld.initVals(param, spanTolerance, stepTolerance);
    addPoint.initVals(param, spanTolerance, stepTolerance, bottom, ends);
}

void SupportLayoutProj::makeLayout(const SliceData& slices, const SupportParam& param,
                                   const std::vector<zrmesh::AABB>& boxes, std::vector<SupportPath>& out,
                                   const std::vector<SupportProcOld::OldPoint>& oldPoints, size_t meshModels)
{
    // No spacing means no layout: areas would never shrink and paths divide by it.
    if (!(param.space > 0.0f) || mmToUnits(param.space) <= 0) return;
    initVals(slices, param, boxes, meshModels);
    // Node creation appends to the layer lists, so leftovers would be mixed with the new parts.
    graph.layers.clear();
    graphBuilder.createGraph(slices, graph);
    std::vector<SupportProcOld::OldPoint> projected;
    procOld.preProcOldSupPoints(graph, oldPoints, projected);
    procOld.procOldSupPolys(graph, projected);
    traction.analyzeTraction(graph);
    addPoint.addSupportPoints(graph, out);
    // Cleared last, because the links between nodes point into the graph and the stages above
    // still use it.
    graph.layers.clear();
}

} // namespace support
