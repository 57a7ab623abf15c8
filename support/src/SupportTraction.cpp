/*
 * Carries the areas that need holding from the top layer down to bottomLayer. Each overlap record
 * maps a source layer to the area it still pulls on there; a node adds its own polygons, takes
 * over the entries of the records above it, removes what is already supported and hands the rest
 * to the records below. Sources beyond the window share one entry, and the entries of a record are
 * thinned out by mergeTractions once they have been passed on.
 */
#include "SupportTraction.h"

#include <algorithm>
#include <cmath>

#include "support/Polygon.h"

namespace support {

void SupportTraction::initVals(const SupportParam& param, int, int, int bottom)
{
    bottomLayer = bottom;
    // The spacing is clamped to 5 to 10 mm: 3 mm with 0.05 mm layers gives a window of 100 layers,
    // of which 33 count as near.
    windowLayers = param.layerHeight > 0.0f
                       ? int32_t(std::round(std::min(std::max(param.space, 5.0f), 10.0f) / param.layerHeight))
                       : 0;
    nearLayers = windowLayers / 3;
    const int n = std::max(0, windowLayers - nearLayers);
    mergeTable.assign(size_t(n), 0);
    const int group = int(std::ceil(float(n) / 5.0f));
    int runLength = 2;
    int groupStart = 0;
    // Buckets widen with distance, by one layer after each group. For n = 67 the group is 14, so
    // buckets start at 0, 2, 4 up to 12 in steps of two, then at 14, 17, 20 in steps of three.
    // Each entry holds the start of its bucket.
    for (int start = 0; start < n; start += runLength) {
        if (start - groupStart >= group) {
            groupStart = start;
            ++runLength;
        }
        for (int i = start; i < std::min(n, start + runLength); ++i) mergeTable[size_t(i)] = start;
    }
}

void SupportTraction::setProgressCallback(ProgressCallback callback, void* user, int start, int end)
{
    m_callback = callback;
    m_user = user;
    m_progressStart = start;
    m_progressRange = end - start;
}

void SupportTraction::analyzeTraction(support_part_graph_t& graph)
{
    const int n = int(graph.layers.size());
    if (bottomLayer >= n) return;
    // Top down, because a node reads records that the layer above must have filled already.
    for (int L = n - 1; L >= bottomLayer; --L) {
        for (part_graph_node_t& node : graph.layers[size_t(L)]) {
            addLowersTraction(node, L, node.polys);
            for (part_intersection_t* record : node.upperIntersections) {
                for (const auto& entry : record->tractions) {
                    // With a window of 100 at layer 20, source 119 keeps its own key while 120
                    // joins the distant entry.
                    if (entry.first - L < windowLayers) addLowersTraction(node, entry.first, entry.second);
                    else addDistantTraction(node, entry.second);
                }
                // Merged only after the loop above has read the record, so the layers below
                // receive the entries unmerged.
                mergeTractions(*record, L + 1);
            }
        }
        if (m_callback) m_callback((n - L) * m_progressRange / (n - bottomLayer) + m_progressStart, m_user);
    }
}

void SupportTraction::heldPart(const part_graph_node_t& node, const Paths& polys, Paths& out) const
{
    // Only the area outside supportedPolys passes on; supported ground stops the pull here.
    if (node.supportedPolys.empty()) out = polys;
    else Polygon::difference(polys, node.supportedPolys, out);
}

void SupportTraction::addLowersTraction(part_graph_node_t& node, int32_t key, const Paths& polys)
{
    Paths v;
    heldPart(node, polys, v);
    for (part_intersection_t& record : node.lowerIntersections) {
        Paths t;
        Polygon::intersect(record.expandPolys, v, t);
        Polygon::removeTinyPolygon(t, minTractionArea);
        if (t.empty()) continue;
        auto it = record.tractions.find(key);
        if (it == record.tractions.end()) {
            record.tractions.emplace(key, std::move(t));
        } else {
            Paths merged;
            // Several overlaps above can bring the same source layer, so their areas are united.
            Polygon::union_(it->second, t, merged);
            it->second.swap(merged);
        }
    }
}

void SupportTraction::addDistantTraction(part_graph_node_t& node, const Paths& polys)
{
    Paths v;
    heldPart(node, polys, v);
    const int32_t key = node.layer + windowLayers;
    for (part_intersection_t& record : node.lowerIntersections) {
        Paths t;
        Polygon::intersect(record.expandPolys, v, t);
        Polygon::removeTinyPolygon(t, minTractionArea);
        if (t.empty()) continue;
        auto it = record.tractions.find(key);
        // Distant sources share one key, and the larger area replaces the smaller instead of being
        // united with it.
        if (it == record.tractions.end()) record.tractions.emplace(key, std::move(t));
        else if (Polygon::area(t) > Polygon::area(it->second)) it->second.swap(t);
    }
}

void SupportTraction::mergeTractions(part_intersection_t& record, int32_t a)
{
    if (mergeTable.empty()) return;
    bool haveBucket = false;
    int32_t bucketKey = 0;
    double bucketArea = 0.0;
    std::map<int32_t, Paths>& tractions = record.tractions;
    for (auto it = tractions.begin(); it != tractions.end();) {
        const int32_t k = it->first;
        const int32_t d = k - a;
        if (d < nearLayers) {
            ++it;
            continue;
        }
        const size_t index = std::min(size_t(d - nearLayers), mergeTable.size() - 1);
        const int32_t b = nearLayers + a + mergeTable[index];
        if (b == k) {
            haveBucket = true;
            bucketKey = k;
            bucketArea = Polygon::area(it->second);
            ++it;
            continue;
        }
        // Keys ascend and a bucket start never exceeds k, so the first entry of a bucket without
        // one at its start is moved there. The insertion lies behind the iterator and is not
        // visited again. Later entries survive only if their area is larger.
        if (!haveBucket || bucketKey != b) {
            const double area = Polygon::area(it->second);
            auto target = tractions.find(b);
            if (target == tractions.end()) {
                tractions.emplace(b, it->second);
                bucketArea = area;
            } else {
                bucketArea = Polygon::area(target->second);
            }
            haveBucket = true;
            bucketKey = b;
            it = tractions.erase(it);
            continue;
        }
        const double area = Polygon::area(it->second);
        if (area > bucketArea) {
            tractions[b].swap(it->second);
            bucketArea = area;
        }
        it = tractions.erase(it);
    }
}

} // namespace support
