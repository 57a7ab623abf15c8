#pragma once

#include <map>
#include <vector>

#include "SupportAddPointOverhang.h"
#include "SupportGraph.h"
#include "support/ProgressCallback.h"

namespace support {

// Walks the part graph bottom-up: decides how many points each part needs,
// has them laid out under its overhangs and passes held regions upward.
class SupportAddPoint {
public:
    void initVals(const SupportParam& param, int spanTolerance, int stepTolerance, int bottomLayer,
                  const std::map<int32_t, int32_t>& endLayers);
    void setProgressCallback(ProgressCallback callback, void* user, int start, int end);
    void addSupportPoints(support_part_graph_t& graph, std::vector<SupportPath>& out);

    void updateBottomSupportPolys(support_part_graph_t& graph);
    void diffSupportedPolys(part_graph_node_t& node);
    void limitThinNodeSupportPolys(part_graph_node_t& node);
    float getMaxTractionValue(const part_graph_node_t& node, int layer) const;
    void updateSupportPolys(part_graph_node_t& node, const Paths& layoutPaths);
    // Points a part needs for the given traction area.
    int pointsNeeded(float traction) const;

    static constexpr int kMaxPoints = 1000000000;

    int32_t spanTolerance = 250;
    int32_t stepTolerance = 50;
    int32_t expandDist = 0;
    float maxPointArea = 0.0f;
    float thinAreaRatio = 15.0f;
    int32_t bottomLayer = 0;
    std::map<int32_t, int32_t> endLayers;
    int32_t maxEndLayer = 0;
    SupportAddPointOverhang overhang;

private:
    void simplify(Paths& paths) const;

    int m_progressStart = 0;
    int m_progressRange = 0;
    ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
};

} // namespace support
