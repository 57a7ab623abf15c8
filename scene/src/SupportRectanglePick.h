#pragma once

#include <vector>

#include "graph/PickInfo.h"
#include "graph/Support.h"

namespace graph {

// Appends what a rectangle pick of the support caught: one record of the
// support alone when it lies inside whole, otherwise its own records.
inline bool appendSupportRectanglePick(const SupportPtr& support, std::vector<PickInfo>& infos,
                                       const zrmesh::Vector2& corner1, const zrmesh::Vector2& corner2,
                                       const zrmesh::Matrix4& modelView, const double* projection,
                                       const int* viewport)
{
    std::vector<PickInfo> scratch;
    bool whole = false;
    if (!support->rectanglePick(scratch, whole, corner1, corner2, modelView, projection, viewport)) {
        return false;
    }
    if (whole) {
        PickInfo one;
        one.support = support;
        infos.push_back(one);
    } else {
        infos.insert(infos.end(), scratch.begin(), scratch.end());
    }
    return true;
}

} // namespace graph
