#pragma once

#include <utility>
#include <vector>

#include "SupportGraph.h"
#include "SupportPath.h"
#include "support/ProgressCallback.h"
#include "support/SupportParam.h"

namespace support {

// Brings the supports already on the models into the part graph: the region
// around each tip counts as held, rims in the cone below it are dropped.
class SupportProcOld {
public:
    using OldPoint = std::pair<SupportPoint, float>;

    void initVals(const SupportParam& param, int spanTolerance, int stepTolerance);
    void setProgressCallback(ProgressCallback callback, void* user, int start, int end);
    void preProcOldSupPoints(const support_part_graph_t& graph, const std::vector<OldPoint>& points,
                             std::vector<OldPoint>& projected) const;
    void procOldSupPolys(support_part_graph_t& graph, const std::vector<OldPoint>& projected);
    Path makeSupPolys(const SupportPoint& centre, float tipSize) const;
    void excludeOvercloseOverhang(part_graph_node_t& node, const Paths& polys) const;

    int32_t spanTolerance = 250;
    int32_t stepTolerance = 50;
    int32_t radiusFactor = 0;
    int32_t radiusMargin = 0;
    int32_t layerUnits = 0;

private:
    int m_progressStart = 0;
    int m_progressRange = 0;
    ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
};

} // namespace support
