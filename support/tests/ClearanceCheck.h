#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ModelSliceData.h"
#include "SupportUtils.h"
#include "support/IntPoint.h"
#include "support/SupportStructure.h"

namespace fixtures {

// The layer of point i of a generated support: a tip reaches half a layer
// up into the model it holds, a foot half a layer down into what it
// stands on.
inline int supportLayer(const support::SupportData& data, size_t i, float layerHeight)
{
    float z = data.points[i].z;
    if (i == 0 && data.hasTop) z -= 0.5f * layerHeight;
    else if (i + 1 == data.points.size() && data.hasBottom && z > 0.0f) z += 0.5f * layerHeight;
    return int(std::lround(z / layerHeight));
}

// Every place where a segment of a post, branch or link lies inside the
// model outline of the store, at each layer it crosses, its ends
// included. Exempt are only the contacts: the layer of a tip's top point,
// and for a post that stands on the model its foot (the last segment,
// which reaches into what it stands on) and its landing layer.
inline std::vector<std::string> piercings(const std::vector<support::SupportStructurePtr>& supports,
                                          const support::ModelSliceData& store, float layerHeight)
{
    std::vector<std::string> found;
    int id = 0;
    for (size_t k = 0; k < supports.size(); ++k) {
        const support::SupportData& data = supports[k]->data;
        const std::vector<zrmesh::Vector3>& pts = data.points;
        if (pts.size() < 2) continue;
        const bool landed = data.hasBottom && data.bottomOnModel;
        std::vector<int> layers;
        std::vector<ClipperLib::IntPoint> xy;
        for (size_t i = 0; i < pts.size(); ++i) {
            layers.push_back(supportLayer(data, i, layerHeight));
            xy.push_back(support::mmToIntPoint(pts[i].x, pts[i].y));
        }
        for (size_t s = 0; s + 1 < pts.size(); ++s) {
            if (landed && pts.size() >= 3 && s + 2 == pts.size()) continue;
            const int hi = std::max(layers[s], layers[s + 1]), lo = std::min(layers[s], layers[s + 1]);
            for (int z = lo; z <= hi; ++z) {
                if (s == 0 && data.hasTop && z == layers[0]) continue;
                if (landed && z <= layers.back()) continue;
                const ClipperLib::IntPoint p =
                    support::SupportUtils::calcInterPoint(xy[s], layers[s], xy[s + 1], layers[s + 1], z);
                if (!store.isPointInPolygon(p, z, false, id)) continue;
                std::ostringstream text;
                text << (supports[k]->type == support::STRUCTURE_LINK ? "link" : data.hasTop ? "post" : "branch")
                     << " " << k << " segment " << s << " at (" << support::unitsToMM(p.X) << ", "
                     << support::unitsToMM(p.Y) << ") layer " << z;
                found.push_back(text.str());
            }
        }
    }
    return found;
}

} // namespace fixtures
