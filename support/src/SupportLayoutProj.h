#pragma once

#include <map>
#include <utility>
#include <vector>

#include <zrmesh/AABB.h>

#include "SupportAddPoint.h"
#include "SupportCreateGraph.h"
#include "SupportProcOld.h"
#include "SupportTraction.h"
#include "support/SliceData.h"

namespace support {

// Support points worked out from the layer outlines of all models of a
// request: part graph, existing supports, traction, point placement.
// The first meshModels models (the meshes, whose points come from their
// faces) shape the graph like every model but get no points here.
class SupportLayoutProj {
public:
    void setProgressCallback(ProgressCallback callback, void* user, int start, int end, bool hasOldPoints);
    void makeLayout(const SliceData& slices, const SupportParam& param, const std::vector<zrmesh::AABB>& boxes,
                    std::vector<SupportPath>& out, const std::vector<SupportProcOld::OldPoint>& oldPoints,
                    size_t meshModels = 0);
    void initVals(const SliceData& slices, const SupportParam& param, const std::vector<zrmesh::AABB>& boxes,
                  size_t meshModels = 0);
    static int getBottomLayer(const SliceData& slices);
    static std::map<int32_t, int32_t> getEndLayerMap(const SliceData& slices, const SupportParam& param,
                                                     const std::vector<zrmesh::AABB>& boxes, size_t meshModels = 0);

    int32_t spanTolerance = 250;
    int32_t stepTolerance = 50;
    support_part_graph_t graph;
    SupportCreateGraph graphBuilder;
    SupportTraction traction;
    SupportProcOld procOld;
    SupportAddPoint addPoint;
};

} // namespace support
