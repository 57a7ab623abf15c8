/*
 * Builds a graph whose nodes are the connected parts of each layer and whose links are the
 * overlaps between neighbouring layers. createGraph first splits the layers into nodes, then walks
 * down from the top to link each node to the layer below and store what stays uncovered as
 * overhangs, and finally drops tiny starting parts. Links are pointers into the nodes' lists, so
 * removing a node also means unlinking it above. initVals has to run first, because the distances
 * and the tip area start at zero.
 */
#include "SupportCreateGraph.h"

#include <cmath>

#include "MedialAxis.h"
#include "support/BoostGeo.h"
#include "support/Polygon.h"

namespace support {

// Converts millimetre settings to integer units of 0.0001 mm. A spacing of 2 mm is 20000 units and
// gives an expandDist of 15000. The opening distance is half the sideways step that a wall leaning
// by overhangAngle makes in one layer: 45 degrees at 0.2 mm gives about 1000. tipArea is the area
// of a circle with diameter tipSize, so 0.4 mm gives 12566400 square units.
void SupportCreateGraph::initVals(const SupportParam& param, int span, int step, int bottom)
{
    spanTolerance = span;
    stepTolerance = step;
    const int64_t spaceUnits = mmToUnits(param.space);
    const int64_t layerUnits = mmToUnits(param.layerHeight);
    const int64_t tipUnits = mmToUnits(param.structureParam.tipSize);
    expandDist = int32_t(float(spaceUnits) * 0.75f);
    overhangOpenDist = int32_t(std::tan(param.overhangAngle / 180.0f * 3.1415927f) * float(layerUnits) * 0.5f);
    tipArea = int32_t(0.7854 * double(tipUnits) * double(tipUnits));
    bottomLayer = bottom;
}

void SupportCreateGraph::setProgressCallback(ProgressCallback callback, void* user, int start, int end)
{
    m_callback = callback;
    m_user = user;
    m_progressStart = start;
    m_progressRange = end - start;
}

void SupportCreateGraph::report(int percent) const
{
    if (m_callback) m_callback(percent, m_user);
}

void SupportCreateGraph::simplify(Paths& paths) const
{
    Polygon::optimizePolygons(paths, spanTolerance, stepTolerance, 179.9f);
}

// The order matters: linking needs the nodes of both layers, and the cleanup reads the finished
// links and rewrites overhangs. The graph should arrive with no layers, since nodes are appended
// to whatever lists it holds.
void SupportCreateGraph::createGraph(const SliceData& slices, support_part_graph_t& graph)
{
    createLayerNodes(slices, graph);
    calcIntersectionAndOverhang(graph);
    removeThinBottomNodes(graph);
}

void SupportCreateGraph::createLayerNodes(const SliceData& slices, support_part_graph_t& graph)
{
    const int n = int(slices.layers.size());
    graph.layers.resize(size_t(n));
    // Layers below bottomLayer keep empty lists, so an index into graph.layers is still the slice
    // layer number.
    for (int L = std::max(0, bottomLayer); L < n; ++L) {
        std::list<part_graph_node_t>& list = graph.layers[size_t(L)];
        for (const ModelPaths& model : slices.layers[size_t(L)].models) {
            if (model.paths.empty()) continue;
            Paths opened;
            Polygon::offset2AndOptimize(model.paths, layerOffset, opened, spanTolerance, stepTolerance);
            std::vector<Paths> parts;
            Polygon::split(opened, parts);
            for (Paths& part : parts) {
                part_graph_node_t node;
                node.layer = L;
                node.modelIndex = model.id;
                node.aabb = Polygon::aabb(part);
                node.polys = std::move(part);
                list.push_back(std::move(node));
            }
        }
        // Node creation takes the first fifth of the progress range. With a range of 36 from 0 and
        // 100 layers from layer 0, finishing layer 49 gives 50 * 7.2 / 100 = 3.6, reported as 3.
        report(int(float(L + 1 - bottomLayer) * (0.2f * float(m_progressRange)) / float(n - bottomLayer) +
                   float(m_progressStart)));
    }
}

void SupportCreateGraph::calcIntersectionAndOverhang(support_part_graph_t& graph)
{
    // Layer 0 has nothing below it and so gets no overhangs here. When bottomLayer is above 0, its
    // own nodes meet an empty list below and become overhangs in full.
    const int s = std::max(1, bottomLayer);
    const int n = int(graph.layers.size());
    if (s >= n) return;
    for (int L = n - 1; L >= s; --L) {
        std::list<part_graph_node_t>& lowerList = graph.layers[size_t(L - 1)];
        for (part_graph_node_t& node : graph.layers[size_t(L)]) {
            // The remainder is a working copy that shrinks with each lower part that covers some
            // of it. What is left after the last one has no support from below.
            Paths remainder = node.polys;
            AABB2i box = node.aabb;
            for (part_graph_node_t& lower : lowerList) {
                if (remainder.empty()) break;
                Paths overlap;
                if (intersectAndDiffLower(remainder, box, lower, overlap)) addIntersection(node, lower, overlap);
            }
            // Runs after the loop over the lower parts because addOverhangs compares the pieces
            // with the links that loop has just stored.
            if (!remainder.empty()) addOverhangs(node, remainder);
        }
        report(int(float(n - L) * (0.8f * float(m_progressRange)) / float(n - s) + 0.2f * float(m_progressRange) +
                   float(m_progressStart)));
    }
}

// Returns true when the lower part covers a noticeable area, with that area in overlap and the
// uncovered rest in remainder. On false the remainder and its box are unchanged, so an overlap
// below minIntersectArea counts neither as a link nor as support.
bool SupportCreateGraph::intersectAndDiffLower(Paths& remainder, AABB2i& box, const part_graph_node_t& lower,
                                               Paths& overlap)
{
    overlap.clear();
    if (box.isEmpty() || !box.intersects(lower.aabb)) return false;
    Polygon::intersect(remainder, lower.polys, overlap);
    Polygon::removeTinyPolygon(overlap, minIntersectArea);
    if (overlap.empty()) return false;
    Paths rest;
    Polygon::difference(remainder, lower.polys, rest);
    Polygon::removeTinyPolygon(rest, minOverhangArea);
    if (!rest.empty()) Polygon::offset2AndOptimize(rest, overhangOpenDist, rest, spanTolerance, stepTolerance);
    remainder.swap(rest);
    // The box must follow the smaller remainder, or the quick rejection test would let through
    // lower parts that can no longer touch it.
    box = Polygon::aabb(remainder);
    return true;
}

// Stores one record per connected piece of the overlap, so the same two nodes can be joined by
// several records.
void SupportCreateGraph::addIntersection(part_graph_node_t& upper, part_graph_node_t& lower, const Paths& overlap)
{
    std::vector<Paths> parts;
    Polygon::split(overlap, parts);
    for (Paths& part : parts) {
        part_intersection_t record;
        record.lower = &lower;
        record.upper = &upper;
        // The grown copy is made while part still holds its outline; the move two lines down
        // empties it.
        Polygon::offset(part, expandDist, record.expandPolys);
        simplify(record.expandPolys);
        record.polys = std::move(part);
        upper.lowerIntersections.push_back(std::move(record));
        // The address is taken from the list element, since the local record dies with this pass.
        // The list keeps that element in place while others are added or erased.
        lower.upperIntersections.push_back(&upper.lowerIntersections.back());
    }
}

// Decides for each uncovered piece whether it is stored as an area or as lines. Supported overlaps
// closer than spanTolerance are grown by expandDist and cut away from a trial copy. With an
// expandDist of 1.5 mm, a rim 1 mm wide vanishes and becomes medial-axis lines, while one 3 mm
// wide leaves something over and stays an area. A piece touching no overlap is stored as an area
// too.
void SupportCreateGraph::addOverhangs(part_graph_node_t& node, const Paths& pieces)
{
    std::vector<Paths> parts;
    Polygon::split(pieces, parts);
    for (Paths& part : parts) {
        Paths t = part;
        for (const part_intersection_t& record : node.lowerIntersections) {
            if (t.empty() || record.polys.empty()) break;
            if (BoostGeo::getPolysPolysDist(t, record.polys) >= spanTolerance) continue;
            Paths cut;
            Polygon::difference(t, record.expandPolys, cut);
            Polygon::removeTinyPolygon(cut, minRemainArea);
            t.swap(cut);
            if (t.empty()) break;
        }
        part_overhang_t overhang;
        if (!t.empty()) {
            // The whole piece is stored, not the trimmed copy; the cuts serve the decision alone.
            overhang.polys = std::move(part);
        } else {
            MedialAxis axis;
            axis.construct(part, int(double(expandDist) * 0.5), overhang.paths);
        }
        node.overhangs.push_back(std::move(overhang));
    }
}

// Sums the areas of parts above the node. Depth 1 takes the layer directly above; each further
// depth moves two layers up before summing, so depths 2 and 3 read the third and fifth layers
// above. A part reached along two links is added twice.
double SupportCreateGraph::getUpperArea(const part_graph_node_t& node, int depth) const
{
    // Explicit stack: a deep column would otherwise recurse once per level.
    double sum = 0.0;
    std::vector<std::pair<const part_graph_node_t*, int>> stack{{&node, depth}};
    while (!stack.empty()) {
        const part_graph_node_t* n = stack.back().first;
        const int d = stack.back().second;
        stack.pop_back();
        for (const part_intersection_t* record : n->upperIntersections) {
            if (d <= 1) {
                sum += Polygon::area(record->upper->polys);
                continue;
            }
            for (const part_intersection_t* next : record->upper->upperIntersections)
                stack.emplace_back(next->upper, d - 1);
        }
    }
    return sum;
}

// Rebuilds the overhangs from the full outline minus the overlaps still linked, so the record of a
// removed part must be erased beforehand. With no links left, the whole outline becomes overhang.
void SupportCreateGraph::recalcOverhangs(part_graph_node_t& node)
{
    Paths v = node.polys;
    for (const part_intersection_t& record : node.lowerIntersections) {
        Paths rest;
        Polygon::difference(v, record.polys, rest);
        Polygon::removeTinyPolygon(rest, minOverhangArea);
        Polygon::offset2AndOptimize(rest, overhangOpenDist, v, spanTolerance, stepTolerance);
    }
    // addOverhangs appends, so the old entries have to go first.
    node.overhangs.clear();
    if (!v.empty()) addOverhangs(node, v);
}

// Removes parts that rest on nothing, are smaller than a support tip and widen quickly above.
// Working upwards lets a removal spread: a part that loses its last link is tested when its own
// layer comes up.
void SupportCreateGraph::removeThinBottomNodes(support_part_graph_t& graph)
{
    const int n = int(graph.layers.size());
    for (int L = std::max(0, bottomLayer); L < n; ++L) {
        std::list<part_graph_node_t>& list = graph.layers[size_t(L)];
        for (auto it = list.begin(); it != list.end();) {
            part_graph_node_t& node = *it;
            bool remove = false;
            if (node.lowerIntersections.empty()) {
                const float a = float(Polygon::area(node.polys));
                if (float(tipArea) > a) {
                    // With a tip area of 12566400, a part of 5000000 goes if the parts directly
                    // above exceed 15000000 in total. The other two tests look further up with
                    // limits of 9 and 27 times the area.
                    remove = getUpperArea(node, 1) > double(3.0f * a) || getUpperArea(node, 2) > double(9.0f * a) ||
                             getUpperArea(node, 3) > double(27.0f * a);
                }
            }
            if (!remove) {
                ++it;
                continue;
            }
            for (part_intersection_t* record : node.upperIntersections) {
                // The upper node is read before the erase below, which destroys the record that
                // names it.
                part_graph_node_t* upper = record->upper;
                for (auto r = upper->lowerIntersections.begin(); r != upper->lowerIntersections.end(); ++r)
                    if (&*r == record) {
                        upper->lowerIntersections.erase(r);
                        break;
                    }
                recalcOverhangs(*upper);
            }
            // The node has no links downwards, so no lower part holds a pointer to its records,
            // and those above were unlinked in the loop.
            it = list.erase(it);
        }
    }
}

} // namespace support
