/*
 * Holds the settings and progress range that the graph stages share. Lengths are in units of
 * 0.0001 mm and areas in squares of that unit. Building a graph leaves the settings alone, so one
 * object can serve several graphs, as long as each starts empty.
 */
#pragma once

#include "SupportGraph.h"
#include "support/ProgressCallback.h"
#include "support/SliceData.h"
#include "support/SupportParam.h"

namespace support {

// Turns sliced layers into the graph of layer parts with their overlaps and
// overhangs.
class SupportCreateGraph {
public:
    void initVals(const SupportParam& param, int spanTolerance, int stepTolerance, int bottomLayer);
    void setProgressCallback(ProgressCallback callback, void* user, int start, int end);
    void createGraph(const SliceData& slices, support_part_graph_t& graph);

    void createLayerNodes(const SliceData& slices, support_part_graph_t& graph);
    void calcIntersectionAndOverhang(support_part_graph_t& graph);
    void removeThinBottomNodes(support_part_graph_t& graph);
    bool intersectAndDiffLower(Paths& remainder, AABB2i& box, const part_graph_node_t& lower, Paths& overlap);
    void addIntersection(part_graph_node_t& upper, part_graph_node_t& lower, const Paths& overlap);
    void addOverhangs(part_graph_node_t& node, const Paths& pieces);
    double getUpperArea(const part_graph_node_t& node, int depth) const;
    void recalcOverhangs(part_graph_node_t& node);

    int32_t spanTolerance = 250;
    int32_t stepTolerance = 50;
    int32_t expandDist = 0;
    // 0.05 mm; like the three minimum areas below, it keeps this default because initVals does not
    // set it.
    int32_t layerOffset = 500;
    int32_t overhangOpenDist = 0;
    // A square of 0.1 mm by 0.1 mm; smaller overlaps do not link two parts.
    int32_t minIntersectArea = 1000000;
    // A square of 0.05 mm by 0.05 mm, as is minRemainArea.
    int32_t minOverhangArea = 250000;
    int32_t minRemainArea = 250000;
    int32_t tipArea = 0;
    int32_t bottomLayer = 0;

private:
    void report(int percent) const;
    void simplify(Paths& paths) const;

    int m_progressStart = 0;
    int m_progressRange = 0;
    ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
};

} // namespace support
