#pragma once

#include <vector>

#include "SupportGraph.h"
#include "support/ProgressCallback.h"
#include "support/SupportParam.h"

namespace support {

// Passes the pull of the layers above down through every overlap, keeping
// near sources apart layer by layer and bucketing far ones.
class SupportTraction {
public:
    void initVals(const SupportParam& param, int spanTolerance, int stepTolerance, int bottomLayer);
    void setProgressCallback(ProgressCallback callback, void* user, int start, int end);
    void analyzeTraction(support_part_graph_t& graph);
    void addLowersTraction(part_graph_node_t& node, int32_t key, const Paths& polys);
    void addDistantTraction(part_graph_node_t& node, const Paths& polys);
    void mergeTractions(part_intersection_t& record, int32_t layer);

    int32_t minTractionArea = 1000000;
    int32_t bottomLayer = 0;
    int32_t windowLayers = 0;
    int32_t nearLayers = 0;
    std::vector<int32_t> mergeTable;

private:
    void heldPart(const part_graph_node_t& node, const Paths& polys, Paths& out) const;

    int m_progressStart = 0;
    int m_progressRange = 0;
    ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
};

} // namespace support
