#pragma once

#include <cstdint>

namespace zrrepair {

// One entry of a vertex's list in the boundary-edge graph of the hole search.
struct EdgeNode {
    int32_t to;
    uint32_t edgeId;
    int32_t from;
    bool visited = false;
    int32_t weight;
    EdgeNode* next = nullptr;

    EdgeNode(int32_t fromSlot, int32_t toSlot, int32_t nodeWeight, uint32_t edge)
        : to(toSlot), edgeId(edge), from(fromSlot), weight(nodeWeight)
    {
    }
};

} // namespace zrrepair
