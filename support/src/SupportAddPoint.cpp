/*
 * Walks a part graph from the bottom up and gives each part the support points that its remaining
 * load calls for. initVals must run first, as it derives the distances, areas and layer limits
 * used everywhere else. Layer 0 counts as supported with a margin; a later part takes over
 * supported area from the parts below, removes it from its overhangs and tractions, gets points
 * for what is left and adds the area they cover. Each layer builds on the results of lower ones,
 * so the order cannot change.
 */
#include "SupportAddPoint.h"

#include <algorithm>
#include <cmath>

#include "support/BoostGeo.h"
#include "support/Polygon.h"

namespace support {

void SupportAddPoint::initVals(const SupportParam& param, int span, int step, int bottom,
                               const std::map<int32_t, int32_t>& ends)
{
    spanTolerance = span;
    stepTolerance = step;
    const int64_t spaceUnits = mmToUnits(param.space);
    const int64_t tipUnits = mmToUnits(param.structureParam.tipSize);
    expandDist = int32_t(float(spaceUnits) * 0.75f);
    // 0.7854 is pi / 4, which makes this the area of a disc with the tip size as diameter. A point
    // carries at most the square of the spacing or 65 such discs, whichever is less, so the ratio
    // below stays between 15 and about 65.
    const float tipDisc = 0.7854f * float(tipUnits) * float(tipUnits);
    maxPointArea = std::min(float(spaceUnits * spaceUnits), 65.0f * tipDisc);
    thinAreaRatio = tipDisc > 0.0f ? std::max(maxPointArea / tipDisc, 15.0f) : 15.0f;
    bottomLayer = bottom;
    endLayers = ends;
    maxEndLayer = 0;
    for (const auto& e : endLayers) maxEndLayer = std::max(maxEndLayer, e.second);
    overhang.initVals(param, span, step);
}

void SupportAddPoint::setProgressCallback(ProgressCallback callback, void* user, int start, int end)
{
    m_callback = callback;
    m_user = user;
    m_progressStart = start;
    m_progressRange = end - start;
}

void SupportAddPoint::simplify(Paths& paths) const
{
    Polygon::optimizePolygons(paths, spanTolerance, stepTolerance, 179.9f);
}

int SupportAddPoint::pointsNeeded(float traction) const
{
    // A tiny tip makes the point area tiny; the count must still fit an int.
    if (!(maxPointArea > 0.0f)) return kMaxPoints;
    // Adding a quarter moves the rounding limit down: a traction of 1.2 point areas gives 1 point,
    // 1.3 gives 2, and less than 0.25 gives none.
    const float k = std::round(traction / maxPointArea + 0.25f);
    return k < float(kMaxPoints) ? int(k) : kMaxPoints;
}

void SupportAddPoint::addSupportPoints(support_part_graph_t& graph, std::vector<SupportPath>& out)
{
    updateBottomSupportPolys(graph);
    const int s = std::max(1, bottomLayer);
    const int top = std::min(int(graph.layers.size()), maxEndLayer);
    if (top <= s) return;
    for (int L = s; L < top; ++L) {
        for (part_graph_node_t& node : graph.layers[size_t(L)]) {
            const auto end = endLayers.find(node.modelIndex);
            // A model without an entry in endLayers has an end of 0 and gets no points.
            if (L >= (end == endLayers.end() ? 0 : end->second)) continue;
            // The order matters: this call trims the tractions that are summed next and the
            // overhangs that receive points, while updateSupportPolys comes last so that the parts
            // above inherit the new points' area.
            diffSupportedPolys(node);
            const int k = pointsNeeded(getMaxTractionValue(node, L));
            Paths layoutPaths;
            const int c = overhang.addPoints(node.overhangs, k, layoutPaths, out);
            // The last c entries of out are taken as the new ones, so c has to match what
            // addPoints appended.
            for (size_t i = out.size() - size_t(c); i < out.size(); ++i) {
                out[i].id = node.modelIndex;
                for (SupportPoint& p : out[i].points) p.layer = L;
            }
            updateSupportPolys(node, layoutPaths);
        }
        if (m_callback) m_callback((L + 1 - s) * m_progressRange / (top - s) + m_progressStart, m_user);
    }
}

void SupportAddPoint::updateBottomSupportPolys(support_part_graph_t& graph)
{
    if (graph.layers.empty()) return;
    for (part_graph_node_t& node : graph.layers[0]) {
        Polygon::offset(node.polys, expandDist, node.supportedPolys);
        simplify(node.supportedPolys);
    }
}

void SupportAddPoint::diffSupportedPolys(part_graph_node_t& node)
{
    for (const part_intersection_t& record : node.lowerIntersections) {
        if (record.lower->supportedPolys.empty()) continue;
        Paths inherited, merged;
        // Support from below passes on only inside the record's expanded polygons, not across the
        // whole part.
        Polygon::intersect(record.lower->supportedPolys, record.expandPolys, inherited);
        Polygon::union_(node.supportedPolys, inherited, merged);
        node.supportedPolys.swap(merged);
    }
    limitThinNodeSupportPolys(node);
    if (node.supportedPolys.empty()) return;
    for (part_intersection_t* record : node.upperIntersections)
        for (auto& entry : record->tractions) {
            Paths rest;
            Polygon::difference(entry.second, node.supportedPolys, rest);
            entry.second.swap(rest);
        }
    std::vector<Paths> parts;
    Polygon::split(node.supportedPolys, parts);
    for (part_overhang_t& o : node.overhangs) {
        for (const Paths& part : parts) {
            if (o.paths.empty()) break;
            Paths rest;
            BoostGeo::diffLinestrsPolys(o.paths, part, rest);
            o.paths.swap(rest);
        }
        if (o.polys.empty()) continue;
        Paths rest;
        Polygon::difference(o.polys, node.supportedPolys, rest);
        Polygon::removeTinyPolygon(rest, int64_t(spanTolerance) * spanTolerance);
        o.polys.swap(rest);
    }
}

// Holds the supported area of a part to thinAreaRatio times the part's own area. Excess area
// divided by perimeter estimates the inset: a 1000 by 1000 square with a limit of 640000 moves in
// by 360000 / 4000 = 90 and keeps 672400, still too much, so the step is repeated up to five
// times.
void SupportAddPoint::limitThinNodeSupportPolys(part_graph_node_t& node)
{
    const float limit = float(double(thinAreaRatio) * Polygon::area(node.polys));
    for (int i = 0; i < 5; ++i) {
        if (node.supportedPolys.empty()) return;
        const float a = float(Polygon::area(node.supportedPolys));
        if (limit >= a) return;
        const float perimeter = float(Polygon::length(node.supportedPolys.front(), true));
        if (perimeter <= 0.0f) return;
        Paths shrunk;
        Polygon::offset(node.supportedPolys, -int((a - limit) / perimeter), shrunk);
        simplify(shrunk);
        node.supportedPolys.swap(shrunk);
    }
}

float SupportAddPoint::getMaxTractionValue(const part_graph_node_t& node, int) const
{
    // A part that starts in mid-air takes every point its layout offers.
    if (node.lowerIntersections.empty()) return 1e14f;
    // Areas are added up per key over all records above, and the largest sum decides; different
    // keys are not added together.
    std::map<int32_t, float> sums;
    for (const part_intersection_t* record : node.upperIntersections)
        for (const auto& entry : record->tractions) sums[entry.first] += float(Polygon::area(entry.second));
    float best = 0.0f;
    for (const auto& s : sums) best = std::max(best, s.second);
    return best;
}

void SupportAddPoint::updateSupportPolys(part_graph_node_t& node, const Paths& layoutPaths)
{
    if (layoutPaths.empty()) return;
    // Bands are grown by a tenth too much and their union is drawn back by the same amount. This
    // closes narrow gaps between them while the outer reach stays at expandDist: 7500 gives m =
    // 750 and fills gaps of up to about 1500.
    const int m = int(float(expandDist) * 0.1f);
    Paths bands;
    for (const Path& path : layoutPaths) {
        Paths band;
        Polygon::offset(path, false, expandDist + m, band);
        simplify(band);
        bands.insert(bands.end(), band.begin(), band.end());
    }
    Paths united, shrunk, merged;
    Polygon::union_(bands, united);
    Polygon::offset(united, -m, shrunk);
    simplify(shrunk);
    Polygon::union_(node.supportedPolys, shrunk, merged);
    node.supportedPolys.swap(merged);
}

} // namespace support
