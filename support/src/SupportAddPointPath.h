#pragma once

#include <vector>

#include "SupportPath.h"
#include "support/IntPoint.h"

namespace support {

// Points at an even spacing along one path, centred on it.
class SupportAddPointPath {
public:
    static int addPathPoints(const Path& path, int spacing, int tolerance, std::vector<SupportPath>& out);
    // Walks distance along path from point (at fractional vertex position);
    // false when the path ends first.
    static bool nextPoint(const Path& path, ClipperLib::IntPoint& point, double& position, double distance,
                          int tolerance);
};

} // namespace support
