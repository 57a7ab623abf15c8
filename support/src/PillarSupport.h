#pragma once

#include <cstdint>
#include <vector>

#include <clipper.hpp>

#include "PathNode.h"
#include "SupportPath.h"
#include "support/ProgressCallback.h"
#include "support/SupportParam.h"

namespace support {

class ModelSliceData;

// Turns single support points into vertical posts through the sliced
// layers: a tip along the surface normal, a drop until the post meets the
// model or reaches the base zone, and a base on the platform; optionally
// neighbouring posts fork into Y trees and are braced by cross links.
// Posts are independent and routed on worker threads; results and progress
// follow the order of the paths.
class PillarSupport {
public:
    explicit PillarSupport(ModelSliceData* store) : sliceData(store) {}

    int generatePaths(std::vector<PathNodePtr>& out, const std::vector<SupportPath>& paths,
                      const SupportParam& param, ProgressCallback callback, void* user, int start, int end);

    void makeSupportTop(std::vector<SupportPath>& paths, const SupportParam& param, int start, int end);
    void makeSupportPath(std::vector<SupportPath>& paths, const SupportParam& param, int start, int end);
    void makeSupportBase(std::vector<SupportPath>& paths, const SupportParam& param, int start, int end);
    void removeAttachedSupport(std::vector<SupportPath>& paths, const SupportParam& param, int start, int end);

    // A point within min(0.25 mm, tip radius) of p inside the model at the
    // layer, tried at 16 places around it.
    bool getPointInPolygon(const ClipperLib::IntPoint& p, int layer, const SupportParam& param,
                           ClipperLib::IntPoint& out) const;
    // True when the path stays outside the model at every layer between its
    // ends.
    bool checkPath(const SupportPath& path) const;

    int32_t topLayers = 1;
    int32_t baseLayers = 0;
    int32_t raftLayers = 0;
    ModelSliceData* sliceData = nullptr;
    ProgressCallback callback = nullptr;
    void* userData = nullptr;

private:
    void setLayerCounts(const SupportParam& param);
    void routePath(SupportPath& path, const SupportParam& param) const;
    void finishBase(SupportPath& path) const;
    bool standsInModel(const SupportPath& path, const SupportParam& param) const;
    void progress(int start, int end, float fraction) const;
};

} // namespace support
