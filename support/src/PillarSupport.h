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
// layers: a tip along the surface normal (cut short where it meets the
// model), a drop until the post meets the model or reaches the base zone,
// and a base on the platform; optionally neighbouring posts fork into Y
// trees and are braced by cross links. No part of a post, branch or link
// passes through the model.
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
    // Appends the tip's lower end; false when the path gets no tip.
    bool makeTip(SupportPath& path, const SupportParam& param) const;
    // Lands a tip that meets the model on its way down where it meets it;
    // false when that is right under the contact.
    bool clearTip(SupportPath& path) const;
    // The highest layer from lowest up to just under top where the line
    // from top to end lies inside the model; -1 when it stays clear.
    int tipBlock(const SupportPoint& top, const SupportPoint& end, int lowest) const;
    // Moves the tip's lower end to the layer, straight above or below it,
    // for a landing at the given layer, unless the tip would then cut into
    // the model: then the foot takes the room.
    void moveTipEnd(SupportPath& path, int layer, int landing) const;
    void routePath(SupportPath& path, const SupportParam& param) const;
    void finishBase(SupportPath& path) const;
    bool standsInModel(const SupportPath& path, const SupportParam& param) const;
    void progress(int start, int end, float fraction) const;
};

} // namespace support
