/*
 * Merges neighbouring posts by ending a post at its fork layer and carrying it over two sloping
 * branches into posts on opposite sides. Each usable path becomes a node that refers back to it by
 * index, the nodes are sorted from the highest down, and each then looks for neighbours through a
 * grid. A fork changes the nodes it joins, lowering their fork layer and raising their level, so
 * later forks depend on earlier ones. The path list must keep its order until the final filter,
 * which may replace it.
 */
#include "SupportCombination.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "ModelSliceData.h"
#include "PostGrid.h"
#include "SupportUtils.h"
#include "TMesh.h"

namespace support {

using ClipperLib::IntPoint;

// The comparison is strict, as sorting requires; posts of equal height keep their input order
// through the stable sort.
bool nodeSortFunc(const CombinationNodePtr& a, const CombinationNodePtr& b) { return a->top > b->top; }

SupportCombination::SupportCombination(ModelSliceData* store, const SupportParam& p) : sliceData(store)
{
    setSupportParam(p);
}

void SupportCombination::setSupportParam(const SupportParam& p)
{
    param = p;
    // There are 10000 units to a millimetre: a space of 3 and a ratio of 1.5 give 45000.
    maxDist = float(std::llround(double(p.space) * double(p.combineRatio) * 10000.0));
    maxDistSquared = double(maxDist) * double(maxDist);
    slope = 1.0f;
}

void SupportCombination::progress(int start, int end, float fraction) const
{
    SupportUtils::updateProgress(callback, userData, start, end, fraction);
}

int SupportCombination::combinateSupports(std::vector<SupportPath>& list, std::vector<SupportPath>& branches,
                                          float maxAngle, ProgressCallback cb, void* user, int start, int end)
{
    // A fork takes one post and two neighbours, so fewer than three paths cannot form one.
    if (list.size() < 3) return 0;
    callback = cb;
    userData = user;
    paths = &list;
    const int c = SupportUtils::calcEndProcess(start, end, 0.05f);
    const int d = SupportUtils::calcEndProcess(start, end, 0.15f);
    // Converts degrees to radians. The cosine limits how far the two branches may bend away from a
    // straight line in plan; 30 degrees gives about 0.866.
    minCos = std::cos(maxAngle * 0.017453292f);

    std::vector<CombinationNodePtr> nodes;
    std::vector<CombinationPath> forks;
    convertCombinationNodes(nodes, list, start, c);
    sortCombinationNodes(nodes, c, d);
    makeFullCombination(nodes, list, forks, d, end);
    if (param.exteriorSupport) {
        filterInternalNodes(nodes, list, branches, forks);
    } else {
        // Only the SupportPath part is copied, so the links to source and target end here.
        for (const CombinationPath& f : forks) branches.push_back(f);
    }
    paths = nullptr;
    return 0;
}

void SupportCombination::convertCombinationNodes(std::vector<CombinationNodePtr>& nodes,
                                                 const std::vector<SupportPath>& list, int start, int end)
{
    const SupportStructureParam& s = param.structureParam;
    const float tip = SupportUtils::calcTipLength(s);
    const int tipLayers = SupportUtils::mmToLayerCount(std::min(2.0f * s.postSize, tip), param.layerHeight);
    const int postLayers = SupportUtils::mmToLayerCount(s.postSize, param.layerHeight);
    const int baseLayers = std::max(SupportUtils::mmToLayerCount(s.baseHeight, param.layerHeight), postLayers);
    for (size_t i = 0; i < list.size(); ++i) {
        const SupportPath& path = list[i];
        const size_t n = path.points.size();
        // A shorter path has no point 1 to serve as the axis. Skipping it means node and path
        // indices can differ, hence pathIndex.
        if (n >= 2) {
            auto node = std::make_shared<CombinationNode>();
            node->pos = path.points[1].point;
            node->top = std::max(0, path.points[1].layer - tipLayers);
            node->forkLayer = node->top;
            // Before the bases are built only a landing on the model sets
            // hasBottom.
            node->onModel = path.hasBottom && path.points.back().layer > 0;
            node->bottom = std::max(0, node->onModel ? path.points[n - 2].layer : baseLayers);
            node->height = node->top - node->bottom;
            node->pathIndex = int32_t(i);
            nodes.push_back(std::move(node));
        }
        progress(start, end, float(i + 1) / float(list.size()));
    }
    progress(start, end, 1.0f);
}

void SupportCombination::sortCombinationNodes(std::vector<CombinationNodePtr>& nodes, int start, int end)
{
    std::stable_sort(nodes.begin(), nodes.end(), nodeSortFunc);
    progress(start, end, 1.0f);
}

void SupportCombination::fork(CombinationNode& a, SupportPath& path, std::vector<CombinationPath>& out)
{
    ++a.level;
    // Below the fork the post no longer exists, so later branches may join it only at or above
    // this layer.
    a.bottom = a.forkLayer;
    if (a.onModel) {
        // The landing goes, since the branches now carry the post instead of the model surface.
        path.points.pop_back();
        // A post of tip and landing only would keep two points and be
        // extended by the base stage, which looks at the base layers only;
        // like every other fork it ends at its fork point.
        if (path.points.size() <= 2 && a.forkLayer < path.points.back().layer)
            path.points.emplace_back(path.points.back().point, a.forkLayer);
        else
            path.points.back().layer = a.forkLayer;
    } else {
        path.points.emplace_back(path.points.back().point, a.forkLayer);
    }
    path.hasBottom = false;
    for (const CombinationBranch& b : a.branches) {
        CombinationPath branch;
        branch.points.emplace_back(a.pos, a.forkLayer);
        branch.points.emplace_back(b.node->pos, a.forkLayer - b.drop);
        branch.normal = zrmesh::Vector3::zero;
        branch.hasTop = false;
        branch.hasBottom = false;
        branch.bottomOnModel = false;
        branch.id = path.id;
        branch.target = b.node;
        out.push_back(std::move(branch));
        CombinationNode& target = *b.node;
        // The target must not fork above a joint it carries: with its fork at 90 and a joint at 80
        // it moves down to 80. A target that has already forked stays unchanged, because its
        // bottom equals its fork layer and no joint is accepted below that.
        target.forkLayer = std::min(target.forkLayer, a.forkLayer - b.drop);
        target.level = std::max(target.level, a.level);
        // The load now reaches the platform through the target.
        if (a.onModel && !target.onModel) a.onModel = false;
    }
}

void SupportCombination::makeFullCombination(std::vector<CombinationNodePtr>& nodes, std::vector<SupportPath>& list,
                                             std::vector<CombinationPath>& out, int start, int end)
{
    std::vector<IntPoint> positions;
    positions.reserve(nodes.size());
    for (const CombinationNodePtr& n : nodes) positions.push_back(n->pos);
    // The grid answers with indices into positions, which match those of nodes only while nodes
    // keeps its order.
    const PostGrid grid(positions, double(maxDist));
    std::vector<int32_t> near;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CombinationNodePtr& a = nodes[i];
        // Limits chains of forks. A post off the model at level 3 may still fork; it becomes level
        // 4 and passes that on, so its targets fork no more.
        if (a->level > (a->onModel ? 1 : 3)) continue;
        // A post on the model forks only above its landing: lower down its
        // trunk would run on into what it stands on. It stays as built.
        if (a->onModel && a->forkLayer <= list[size_t(a->pathIndex)].points.back().layer) {
            progress(start, end, float(i + 1) / float(nodes.size()));
            continue;
        }
        // Posts beyond the grid's neighbours are beyond maxDist as well.
        grid.around(i, near);
        for (int32_t k : near) {
            const CombinationNodePtr& b = nodes[size_t(k)];
            // A post that does not stand on the model must not hand its load to one that does.
            if (b == a || (!a->onModel && b->onModel)) continue;
            makeCombination(a, b, list);
        }
        if (optimizeCombination(a)) {
            const size_t first = out.size();
            fork(*a, list[size_t(a->pathIndex)], out);
            // The shared pointer is filled in here because fork receives only a plain reference to
            // the node.
            for (size_t f = first; f < out.size(); ++f) out[f].source = a;
        }
        progress(start, end, float(i + 1) / float(nodes.size()));
    }
    progress(start, end, 1.0f);
}

// Three tests decide: the horizontal distance, the joint lying within the span of B, and a free
// line between the two. B itself is not changed until A really forks.
void SupportCombination::makeCombination(CombinationNodePtr a, const CombinationNodePtr& b,
                                         const std::vector<SupportPath>&)
{
    const double dx = double(a->pos.X - b->pos.X), dy = double(a->pos.Y - b->pos.Y);
    const double d2 = dx * dx + dy * dy;
    if (d2 > maxDistSquared) return;
    const double d = std::sqrt(d2);
    // Rounded up, unless within about 1e-6 of a whole number of layers.
    const int32_t drop = truncToInt32(double(slope) * (double(float(d)) / 10000.0) / double(param.layerHeight) +
                                      0.9999989867210388);
    // A run of 5.03 mm at layers of 0.05 mm needs 100.6 layers, so 101; from fork layer 300 the
    // joint is at 199.
    const int32_t joint = a->forkLayer - drop;
    if (joint < b->bottom || joint > b->top) return;
    if (drop > 0) {
        int id = 0;
        // Checks the centre line at one point per layer, from the joint up to just below the fork;
        // a single hit rejects the branch.
        for (int32_t i = joint; i < a->forkLayer; ++i) {
            const IntPoint p = SupportUtils::calcInterPoint(a->pos, a->forkLayer, b->pos, joint, i);
            if (sliceData->isPointInPolygon(p, i, true, id)) return;
        }
    }
    a->branches.push_back({b, drop, truncToInt32(d)});
}

bool SupportCombination::optimizeCombination(CombinationNodePtr node)
{
    assert(node);
    std::vector<CombinationBranch> candidates;
    // Taking the candidates out leaves the node without branches on every failing return, so
    // isNodeInternal later sees only branches that were built.
    candidates.swap(node->branches);
    if (candidates.size() < 2) return false;

    struct Pair {
        float cosine;
        size_t a, b;
    };
    std::vector<Pair> pairs;
    const float ax = float(node->pos.X), ay = float(node->pos.Y);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const CombinationNode& ca = *candidates[i].node;
        float vx = ax - float(ca.pos.X), vy = ay - float(ca.pos.Y);
        const float len = std::sqrt(vx * vx + vy * vy);
        if (len > 0.0f) {
            vx /= len;
            vy /= len;
        }
        // A neighbour at the position of A gives no direction and cannot be the first of a pair.
        if (std::fabs(vx) <= 0.001f && std::fabs(vy) <= 0.001f) continue;
        // Projects onto the direction from the first neighbour to A: c is where A lies and s how
        // far the first neighbour is behind it. A second neighbour must give the opposite sign.
        const float c = ax * vx + ay * vy;
        const float s = c - (float(ca.pos.X) * vx + float(ca.pos.Y) * vy);
        for (size_t j = 0; j < candidates.size(); ++j) {
            if (j == i) continue;
            const CombinationNode& cb = *candidates[j].node;
            // Only a neighbour beyond A as seen from the first one.
            if ((c - (float(cb.pos.X) * vx + float(cb.pos.Y) * vy)) * s >= 0.0f) continue;
            float wx = float(cb.pos.X) - ax, wy = float(cb.pos.Y) - ay;
            const float wl = std::sqrt(wx * wx + wy * wy);
            if (wl > 0.0f) {
                wx /= wl;
                wy /= wl;
            }
            // The value is 1 when both branches form a straight line through A and falls as they
            // bend.
            const float cosine = wx * vx + wy * vy;
            if (cosine < minCos) continue;
            pairs.push_back({cosine, i, j});
        }
    }
    if (pairs.empty()) return false;

    auto sumOf = [&](const Pair& p) { return float(candidates[p.a].distance + candidates[p.b].distance); };
    auto balanceOf = [&](const Pair& p, float sum) {
        return float(std::abs(candidates[p.a].distance - candidates[p.b].distance)) / sum;
    };
    size_t best = 0;
    float S = sumOf(pairs[0]), U = balanceOf(pairs[0], S), K = pairs[0].cosine;
    for (size_t k = 1; k < pairs.size(); ++k) {
        const float S2 = sumOf(pairs[k]), U2 = balanceOf(pairs[k], S2), K2 = pairs[k].cosine;
        // The shortest total run comes first. On equal sums, runs of 400 and 400 replace an
        // earlier 300 and 500, since both add up to 800 but the imbalance drops from 0.25 to 0.
        // The margin of 0.001 absorbs float noise.
        if (S2 < S - 0.001f || (std::fabs(S - S2) <= 0.001f && (U2 < U - 0.001f || K2 < K - 0.001f))) {
            best = k;
            S = S2;
            U = U2;
            K = K2;
        }
    }
    node->branches = {candidates[pairs[best].a], candidates[pairs[best].b]};
    return true;
}

// A post on the model without branches is internal; one with branches is internal only if all its
// targets are, which the recursion follows down the chain.
bool SupportCombination::isNodeInternal(const CombinationNodePtr& node) const
{
    if (!node->onModel) return false;
    for (const CombinationBranch& b : node->branches)
        if (!isNodeInternal(b.node)) return false;
    return true;
}

void SupportCombination::filterInternalNodes(std::vector<CombinationNodePtr>& nodes, std::vector<SupportPath>& list,
                                             std::vector<SupportPath>& branches,
                                             const std::vector<CombinationPath>& forks)
{
    std::vector<SupportPath> kept;
    kept.reserve(nodes.size());
    for (const CombinationNodePtr& n : nodes) {
        // The flag now means internal. Overwriting it during the loop is harmless to later nodes,
        // because asking again about a finished node gives the same answer.
        n->onModel = isNodeInternal(n);
        if (!n->onModel) kept.push_back(list[size_t(n->pathIndex)]);
    }
    // From here pathIndex no longer fits the list, which now holds the kept paths in node order.
    list.swap(kept);
    // A branch needs both of its posts, so it goes if either end was dropped.
    for (const CombinationPath& f : forks)
        if (!f.source->onModel && !f.target->onModel) branches.push_back(f);
}

} // namespace support
