#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "support/AABB2i.h"
#include "support/IntPoint.h"

namespace support {

// Repairs the orientation of a set of rings from their nesting: rings at
// even depth end with positive area, rings at odd depth (holes) negative.
// The list keeps its order and length; rings of zero area stay as they are.
class PolyOrderFix {
public:
    void fixPointOrder(Paths& rings);

private:
    void sortByArea(Paths& rings);
    void getAabbs();
    void genPolyTree();
    void fixOrder();
    void fixOrder(int ring);
    void clear();

    // Every ring with its signed area, smallest absolute area first.
    std::vector<std::pair<Path*, double>> m_sorted;
    std::vector<AABB2i> m_boxes;
    // Smallest covering ring, -1 for a top ring.
    std::vector<int32_t> m_parents;
    std::vector<std::vector<int32_t>> m_children;
};

} // namespace support
