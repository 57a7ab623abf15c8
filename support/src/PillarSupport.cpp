/*
 * Builds support posts as lists of points that start at the contact and lead down. generatePaths
 * fixes the layer counts, copies the input and takes the copy through tip, drop, optional forking,
 * base and clean-up, then wraps the paths in nodes. The stages talk through the path itself: a
 * post that has landed on the model has hasBottom set and more than two points, so the later drop
 * and base stages pass it by. Workers share the slice data and each changes just its own path. The
 * stages read topLayers, baseLayers and raftLayers, so these must be set first.
 */
#include "PillarSupport.h"

#include <algorithm>
#include <cmath>

#include "ModelSliceData.h"
#include "zrmesh/Parallel.h"
#include "SupportCombination.h"
#include "SupportLink.h"
#include "SupportUtils.h"
#include "TMesh.h"

namespace support {

using ClipperLib::IntPoint;

namespace {

// The post's centre at layer j: interpolated between the points around it,
// or the first point's when no point lies below j.
IntPoint positionAt(const SupportPath& path, int j)
{
    // Needs at least one point. Layers fall along the list, so the first point below j closes the
    // segment that holds j.
    const std::vector<SupportPoint>& pts = path.points;
    for (size_t k = 1; k < pts.size(); ++k) {
        if (pts[k].layer >= j) continue;
        const SupportPoint& a = pts[k - 1];
        const SupportPoint& b = pts[k];
        // Both differences are negative on a falling segment, so t stays between 0 and 1: from
        // layer 100 to 90, layer 95 gives -5 / -10 = 0.5.
        const float t = float(j - a.layer) / float(b.layer - a.layer);
        const float x = float(a.point.X) + float(b.point.X - a.point.X) * t;
        const float y = float(a.point.Y) + float(b.point.Y - a.point.Y) * t;
        return IntPoint(truncToInt32(x), truncToInt32(y));
    }
    return IntPoint(pts[0].point.X, pts[0].point.Y);
}

// Erases the paths marked in erase, keeping the order of the others.
void eraseMarked(std::vector<SupportPath>& paths, const std::vector<uint8_t>& erase)
{
    size_t kept = 0;
    for (size_t i = 0; i < paths.size(); ++i)
        if (!erase[i]) {
            // A path already in its place is left alone, as moving an object onto itself may empty
            // it.
            if (kept != i) paths[kept] = std::move(paths[i]);
            ++kept;
        }
    paths.resize(kept);
}

} // namespace

void PillarSupport::progress(int start, int end, float fraction) const
{
    SupportUtils::updateProgress(callback, userData, start, end, fraction);
}

void PillarSupport::setLayerCounts(const SupportParam& param)
{
    const SupportStructureParam& s = param.structureParam;
    // At least half the post size in layers, even for a short tip. The same count later serves as
    // the height of the foot where a post lands on the model.
    topLayers = std::max(SupportUtils::mmToLayerCount(SupportUtils::calcTipLength(s), param.layerHeight),
                         SupportUtils::mmToLayerCount(s.postSize * 0.5f, param.layerHeight));
    raftLayers = SupportUtils::mmToLayerCount(param.raftHeight, param.layerHeight);
    // Counted from layer 0, raft included: 10 raft layers and 20 for the base give 30. The raft
    // count must therefore be known by now.
    baseLayers = SupportUtils::mmToLayerCount(s.baseHeight, param.layerHeight) + raftLayers;
}

int PillarSupport::generatePaths(std::vector<PathNodePtr>& out, const std::vector<SupportPath>& paths,
                                 const SupportParam& param, ProgressCallback cb, void* user, int start, int end)
{
    callback = cb;
    userData = user;
    const bool forks = param.yConnection;
    // Shares of the progress range. With forks the drop ends at 0.35, the joining at 0.8 and the
    // base at 0.85; without them m2 equals m3, so the skipped stage takes up no range.
    const int m1 = SupportUtils::calcEndProcess(start, end, 0.05f);
    const int m2 = SupportUtils::calcEndProcess(start, end, forks ? 0.35f : 0.7f);
    const int m3 = SupportUtils::calcEndProcess(start, end, forks ? 0.8f : 0.7f);
    const int m4 = SupportUtils::calcEndProcess(start, end, forks ? 0.85f : 0.8f);
    setLayerCounts(param);

    std::vector<SupportPath> list(paths);
    std::vector<SupportPath> branches;
    makeSupportTop(list, param, start, m1);
    makeSupportPath(list, param, m1, m2);
    // Runs between drop and base, so the posts are joined before they get a base. Branches come
    // back in a list of their own, which the base and clean-up stages do not touch.
    if (forks) SupportCombination(sliceData, param).combinateSupports(list, branches, 25.0f, cb, user, m2, m3);
    makeSupportBase(list, param, m3, m4);
    removeAttachedSupport(list, param, m4, end);

    std::vector<PathNodePtr> nodes;
    // A path needs two points to make a segment; shorter ones give no node.
    for (const SupportPath& path : list)
        if (path.points.size() >= 2) nodes.push_back(std::make_shared<PathNode>(path));
    if (param.linkPosts && list.size() >= 2) {
        std::vector<PathNodePtr> linked;
        SupportLink link;
        link.init(sliceData, param);
        link.linkSupports(nodes, linked);
        out.swap(linked);
    } else {
        // Swapping replaces what the caller had in out rather than adding to it.
        out.swap(nodes);
    }
    // Branches take part in no links.
    for (const SupportPath& branch : branches) out.push_back(std::make_shared<PathNode>(branch));
    progress(start, end, 1.0f);
    return 0;
}

bool PillarSupport::makeTip(SupportPath& path, const SupportParam& param) const
{
    const zrmesh::Vector3 n = path.normal;
    // No tip without a contact, for a contact within the raft, or for a surface that does not face
    // down. The negated test also turns away a normal that is not a number.
    if (path.points.empty() || path.points.front().layer <= raftLayers || !(n.z < -0.001f)) return false;
    const float tipLength = float(topLayers) * param.layerHeight;
    const float postSize = param.structureParam.postSize;
    float hx = n.x * tipLength, hy = n.y * tipLength, s = tipLength;
    // The tip never leans further sideways than one post diameter.
    if (hx * hx + hy * hy > postSize * postSize) {
        // Shortens the whole tip and keeps its direction. Normal (0.8, 0, -0.6), tip length 2 and
        // post size 1: 1.6 sideways is too far, so s = 1 / 0.8 = 1.25 and hx = 1.
        s = postSize / std::sqrt(n.x * n.x + n.y * n.y);
        hx = n.x * s;
        hy = n.y * s;
    }
    // Height of the shortened tip in whole layers, rounded to the nearest: 0.6 * 1.25 = 0.75 mm at
    // 0.05 mm a layer gives 15. At least 3 layers are kept, so the tip always has some height
    // unless layer 0 cuts it off.
    int d = int(-n.z * s / param.layerHeight + 0.5f);
    if (d <= 2) d = 3;
    const SupportPoint first = path.points.front();
    const IntPoint end(first.point.X + mmToUnits(double(hx)), first.point.Y + mmToUnits(double(hy)));
    path.points.emplace_back(end, std::max(0, path.points.back().layer - d));
    return clearTip(path);
}

int PillarSupport::tipBlock(const SupportPoint& top, const SupportPoint& end, int lowest) const
{
    int id = 0;
    // Above the sliced layers there is no model to meet.
    const int highest = std::min(top.layer - 1, int(sliceData->layerPolygons.size()) - 1);
    for (int b = highest; b >= lowest; --b)
        if (sliceData->isPointInPolygon(SupportUtils::calcInterPoint(top.point, top.layer, end.point, end.layer, b), b,
                                        false, id))
            return b;
    return -1;
}

bool PillarSupport::clearTip(SupportPath& path) const
{
    // Copies, since back() is overwritten below and appending may move the points in memory.
    const SupportPoint top = path.points[path.points.size() - 2];
    const SupportPoint end = path.points.back();
    // Down to the tip's lower end itself: the post goes on from the layer
    // below it.
    const int b = tipBlock(top, end, end.layer);
    if (b < 0) return true;
    // The tip meets the model right under the contact: no room for a
    // support at all.
    if (top.layer - b < 2) return false;
    // It lands there like a post that meets the model within a tip length:
    // the lower end moves to the middle, along the tip's line.
    const int middle = (top.layer + b) / 2;
    path.points.back() =
        SupportPoint(SupportUtils::calcInterPoint(top.point, top.layer, end.point, end.layer, middle), middle);
    path.points.emplace_back(SupportUtils::calcInterPoint(top.point, top.layer, end.point, end.layer, b), b);
    // Marks the post as landed, which keeps makeSupportPath from dropping it further.
    path.hasBottom = true;
    path.bottomOnModel = true;
    return true;
}

void PillarSupport::moveTipEnd(SupportPath& path, int layer, int landing) const
{
    SupportPoint& end = path.points.back();
    const SupportPoint moved(end.point, layer);
    // The test stops above the landing layer, where the model is expected and would count as a
    // block. When the new line is blocked the end stays where it was.
    if (tipBlock(path.points[path.points.size() - 2], moved, std::max(layer, landing + 1)) < 0) end.layer = layer;
}

void PillarSupport::makeSupportTop(std::vector<SupportPath>& paths, const SupportParam& param, int start, int end)
{
    if (paths.empty()) return;
    const size_t n = paths.size();
    // Bytes rather than vector<bool>, whose packed bits could not be written by several threads at
    // once. The erasing waits until all chunks are done, so indices stay valid meanwhile.
    std::vector<uint8_t> drop(n, 0);
    // A tip is a few layer queries: handed out in chunks, as one at a time
    // would cost more in hand-overs than in work.
    constexpr size_t kChunk = 64;
    zrmesh::parallelFor(
        (n + kChunk - 1) / kChunk,
        [&](size_t c) {
            // 130 paths make 3 chunks, the last of them with 2 paths.
            for (size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i)
                drop[i] = makeTip(paths[i], param) ? 0 : 1;
        },
        [&](size_t c) {
            for (size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i)
                progress(start, end, float(i + 1) / float(n));
        });
    eraseMarked(paths, drop);
    progress(start, end, 1.0f);
}

void PillarSupport::routePath(SupportPath& path, const SupportParam& param) const
{
    // A copy, because the appends below may move the points in memory.
    const SupportPoint last = path.points.back();
    const IntPoint p = last.point;
    bool run = false;
    int count = 0;
    IntPoint remembered;
    int id = 0;
    // Stops above the base zone, which finishBase scans from baseLayers down. A post that meets
    // nothing here keeps its two points and is finished there.
    for (int j = last.layer - 1; j > baseLayers; --j) {
        IntPoint landing;
        bool landed = false;
        IntPoint q;
        if (sliceData->isPointInPolygon(p, j, false, id)) {
            landing = p;
            landed = true;
        } else if (sliceData->isPointInPolygon(p, j, true, id) && getPointInPolygon(p, j, param, q)) {
            if (!run) {
                run = true;
                count = 1;
                // The spot found on the first layer of the run is kept, so a run from layer 80
                // lands at layer 75 on the spot found at 80.
                remembered = q;
            } else if (count >= 5) {
                // The sixth layer in a row along the wall.
                landing = remembered;
                landed = true;
            } else {
                ++count;
            }
        } else {
            // One layer without a wall starts the count afresh, so brushing past a few layers does
            // not land the post.
            run = false;
            count = 0;
        }
        if (!landed) continue;
        // Leaves a foot of topLayers above the landing. With 20 of them and the tip ending at 100,
        // landing at 60 adds a point at 80; landing at 90 has no room for that, so the tip's end
        // moves to 95.
        if (j + topLayers < last.layer) path.points.emplace_back(p, j + topLayers);
        else moveTipEnd(path, (last.layer + j) / 2, j);
        path.hasBottom = true;
        path.bottomOnModel = true;
        path.points.emplace_back(landing, j);
        return;
    }
}

void PillarSupport::makeSupportPath(std::vector<SupportPath>& paths, const SupportParam& param, int start, int end)
{
    if (paths.empty()) {
        progress(start, end, 1.0f);
        return;
    }
    // Settled before the workers start, because routePath sets hasBottom and the progress callback
    // would otherwise get a different answer.
    std::vector<uint8_t> routed(paths.size());
    // A tip that met the model has landed already.
    for (size_t i = 0; i < paths.size(); ++i)
        routed[i] = paths[i].points.size() >= 2 && paths[i].points.back().layer != 0 && !paths[i].hasBottom;
    zrmesh::parallelFor(
        paths.size(),
        [&](size_t i) {
            if (routed[i]) routePath(paths[i], param);
        },
        [&](size_t i) {
            if (routed[i]) progress(start, end, float(i + 1) / float(paths.size()));
        });
    progress(start, end, 1.0f);
}

void PillarSupport::finishBase(SupportPath& path) const
{
    SupportPoint& last = path.points.back();
    // Position and layer are copied, as last no longer refers to a valid point once an append
    // moves the list.
    const IntPoint p = last.point;
    const int lastLayer = last.layer;
    bool near = false;
    int id = 0;
    for (int j = std::min(lastLayer, baseLayers); j > raftLayers; --j) {
        if (sliceData->isPointInPolygon(p, j, false, id)) {
            if (topLayers + j < lastLayer) path.points.emplace_back(p, topLayers + j);
            else moveTipEnd(path, (lastLayer + topLayers + j) / 2, j);
            path.hasBottom = true;
            path.bottomOnModel = true;
            path.points.emplace_back(p, j);
            return;
        }
        if (!near) near = sliceData->isPointInPolygon(p, j, true, id);
    }
    // On the platform: a base unless the post passed close to the model.
    if (!near) {
        // A post coming from 200 with base 30 and raft 10 gets points at 30 and 10. When it passed
        // close to the model it gets just the one at the raft, and hasBottom stays as it was.
        path.points.emplace_back(p, std::min(baseLayers, lastLayer));
        path.hasBottom = true;
    }
    path.points.emplace_back(p, raftLayers);
}

void PillarSupport::makeSupportBase(std::vector<SupportPath>& paths, const SupportParam&, int start, int end)
{
    if (paths.empty()) return;
    zrmesh::parallelFor(
        paths.size(),
        [&](size_t i) {
            SupportPath& path = paths[i];
            // More than two points mean the post has landed already, and a post that ends at layer
            // 0 has nothing below it to fill.
            if (path.points.size() <= 2 && !path.points.empty() && path.points.back().layer != 0) finishBase(path);
        },
        [&](size_t i) { progress(start, end, float(i + 1) / float(paths.size())); });
    progress(start, end, 1.0f);
}

bool PillarSupport::standsInModel(const SupportPath& path, const SupportParam& param) const
{
    const int bottom = path.points.back().layer;
    const float grow = param.structureParam.postSize * 0.5f;
    int id = 0;
    // Tests every second layer strictly between the ends, and one clear layer is enough to keep
    // the post. From 20 to 14 these are 19, 17 and 15. A post with no layer in between is kept
    // too.
    for (int j = path.points.front().layer - 1; j > bottom;) {
        if (!sliceData->isPointInPolygon(positionAt(path, j), j, grow, id)) return false;
        j -= 2;
        if (!(j > bottom)) return true;
    }
    return false;
}

void PillarSupport::removeAttachedSupport(std::vector<SupportPath>& paths, const SupportParam& param, int start,
                                          int end)
{
    if (paths.empty()) return;
    const size_t n = paths.size();
    std::vector<uint8_t> erase(n, 0);
    // Visited from the last path to the first, as the erasing goes.
    zrmesh::parallelFor(
        n,
        [&](size_t i) {
            // Each worker writes the byte of its own path alone; the list shrinks after they have
            // finished.
            const SupportPath& path = paths[n - 1 - i];
            if (!path.points.empty()) erase[n - 1 - i] = standsInModel(path, param) ? 1 : 0;
        },
        [&](size_t i) { progress(start, end, float(i + 1) / float(n)); });
    eraseMarked(paths, erase);
    progress(start, end, 1.0f);
}

bool PillarSupport::getPointInPolygon(const IntPoint& p, int layer, const SupportParam& param, IntPoint& out) const
{
    const float radius = std::min(0.25f, param.structureParam.tipSize * 0.5f);
    const int64_t r = mmToUnits(double(radius));
    const float rf = float(r);
    // Offsets for points every 22.5 degrees on the circle: r = 100 gives h = 70, m = 92 and o =
    // 38, cut to whole units.
    const int64_t h = truncToInt64(std::sin(3.14159265f / 4.0f) * rf);
    const int64_t m = truncToInt64(std::cos(3.14159265f / 8.0f) * rf);
    const int64_t o = truncToInt64(std::sin(3.14159265f / 8.0f) * rf);
    const int64_t offsets[16][2] = {{r, 0},   {-r, 0},  {0, r},   {0, -r},  {h, h},   {-h, h},  {-h, -h}, {h, -h},
                                    {m, o},   {o, m},   {-o, m},  {-m, o},  {-m, -o}, {-o, -m}, {o, -m},  {m, -o}};
    int id = 0;
    // The first hit wins, so the axes come before the diagonals and those before the rest. Without
    // a hit out is left as it was.
    for (const auto& d : offsets) {
        const IntPoint c(p.X + d[0], p.Y + d[1]);
        if (sliceData->isPointInPolygon(c, layer, false, id)) {
            out = c;
            return true;
        }
    }
    return false;
}

bool PillarSupport::checkPath(const SupportPath& path) const
{
    const std::vector<SupportPoint>& pts = path.points;
    if (pts.empty()) return true;
    const size_t last = pts.size() - 1;
    size_t s = 0;
    int id = 0;
    // Neither end is tested, as a contact or a landing touches the model by design.
    for (int z = pts[0].layer - 1; z > pts[last].layer; --z) {
        // Moves on once z drops below the segment's lower point: with points at 100, 90 and 80,
        // layer 90 still belongs to the first segment and 89 to the second.
        if (!(z + 1 > pts[s + 1].layer)) ++s;
        if (s >= last) return true;
        const SupportPoint& a = pts[s];
        const SupportPoint& b = pts[s + 1];
        const float t = float(z - a.layer) / float(b.layer - a.layer);
        const IntPoint c(truncToInt64(float(a.point.X) + float(b.point.X - a.point.X) * t),
                         truncToInt64(float(a.point.Y) + float(b.point.Y - a.point.Y) * t));
        if (sliceData->isPointInPolygon(c, z, false, id)) return false;
    }
    return true;
}

} // namespace support
