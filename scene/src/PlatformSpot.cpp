/*
 * Finds room on a platform centred on the origin for models, working with the flat rectangles
 * their boxes cover in x and y. nearestFreeSpot builds candidate centres from the obstacle and
 * bound sides, sorts them by distance from the origin and takes the first that keeps the spacing.
 * placeOnPlatform first tries the whole group as one block, then falls back to placing the models
 * one by one, each placed one becoming an obstacle for the next. It returns moves and leaves the
 * models themselves where they are.
 */
#include "graph/PlatformSpot.h"

#include <algorithm>
#include <cmath>

#include <zrmesh/AABB.h>

#include "graph/Model.h"
#include "graph/PublicFunc.h"

namespace graph {

namespace {

using zrmesh::AABB;
using zrmesh::Vector2;
using zrmesh::Vector3;

// Slack for rounding: a candidate is built to sit exactly one space away or exactly on the bound,
// and a strict comparison could reject it for its last bits.
constexpr float EPS = 0.001f;

Rectangle footprint(const AABB& box)
{
    return Rectangle(box.min.x, box.min.y, box.max.x, box.max.y);
}

Rectangle centredAt(float width, float height, const Vector2& c)
{
    return Rectangle(c.x - width * 0.5f, c.y - height * 0.5f, c.x + width * 0.5f, c.y + height * 0.5f);
}

// A gap is negative where the two rectangles overlap on that axis. One axis with enough gap is
// sufficient, so with space 5 a gapX of 5 and a gapY of -3 pass, while gaps of 4 and 4 fail.
bool keepsSpace(const Rectangle& item, const std::vector<Rectangle>& obstacles, float space)
{
    for (const Rectangle& o : obstacles) {
        const float gapX = std::max(o.left - item.right, item.left - o.right);
        const float gapY = std::max(o.bottom - item.top, item.bottom - o.top);
        if (gapX < space - EPS && gapY < space - EPS) {
            return false;
        }
    }
    return true;
}

// The centres at which the item's side meets an obstacle's side one space
// away, the bound's sides, or the origin's axis: the nearest free centre is
// always among their crossings, since the free set's border runs along
// these lines and the point of a line nearest the origin is its crossing
// with an axis or one of its ends.
std::vector<float> candidateCoords(float half, bool bounded, float low, float high, const std::vector<float>& lows,
                                   const std::vector<float>& highs, float space)
{
    std::vector<float> coords{0.0f};
    if (bounded) {
        coords.push_back(low + half);
        coords.push_back(high - half);
    }
    for (size_t i = 0; i < lows.size(); ++i) {
        // For an obstacle reaching from 10 to 20, a space of 2 and a half size of 3, the centres
        // are 5 and 25: the item then ends at 8 or begins at 22.
        coords.push_back(lows[i] - space - half);
        coords.push_back(highs[i] + space + half);
    }
    std::vector<float> inside;
    for (float c : coords) {
        if (!bounded || (c - half >= low - EPS && c + half <= high + EPS)) {
            inside.push_back(c);
        }
    }
    // Nearest the axis first; of two equally near, the positive side.
    std::sort(inside.begin(), inside.end(), [](float a, float b) {
        return std::fabs(a) < std::fabs(b) || (std::fabs(a) == std::fabs(b) && a > b);
    });
    // unique drops only neighbouring duplicates, which the sort above has brought together. Fewer
    // coordinates matter because the caller crosses every x with every y.
    inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
    return inside;
}

} // namespace

// Returns false, with centre untouched, when the item is larger than the bound or no candidate
// keeps the space. A null bound means an unlimited area.
bool nearestFreeSpot(float width, float height, const std::vector<Rectangle>& obstacles, const Rectangle* bound,
                     float space, Vector2& centre)
{
    const float hw = width * 0.5f, hh = height * 0.5f;
    // Stands in for a missing bound so that b can be a reference; candidateCoords does not look at
    // its values when bounded is false.
    const Rectangle none;
    const Rectangle& b = bound ? *bound : none;
    if (bound && (b.width() - width < -EPS || b.height() - height < -EPS)) {
        return false;
    }
    std::vector<float> lefts, rights, bottoms, tops;
    for (const Rectangle& o : obstacles) {
        lefts.push_back(o.left);
        rights.push_back(o.right);
        bottoms.push_back(o.bottom);
        tops.push_back(o.top);
    }
    const std::vector<float> xs = candidateCoords(hw, bound != nullptr, b.left, b.right, lefts, rights, space);
    const std::vector<float> ys = candidateCoords(hh, bound != nullptr, b.bottom, b.top, bottoms, tops, space);
    std::vector<Vector2> candidates;
    candidates.reserve(xs.size() * ys.size());
    for (float x : xs) {
        for (float y : ys) {
            candidates.emplace_back(x, y);
        }
    }
    // Nearest first; equal distances keep the order of the coordinates.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Vector2& a, const Vector2& b) { return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y; });
    // The candidates are in order of distance, so the first that fits is the nearest and the
    // search can stop.
    for (const Vector2& c : candidates) {
        if (keepsSpace(centredAt(width, height, c), obstacles, space)) {
            centre = c;
            return true;
        }
    }
    return false;
}

// Returns one move per entry of toPlace, in the same order. noRoom may be null; otherwise the
// models that did not fit are appended to it, without clearing what it holds.
std::vector<Vector3> placeOnPlatform(float width, float depth, const std::vector<std::shared_ptr<Model>>& placed,
                                     const std::vector<std::shared_ptr<Model>>& toPlace, float space,
                                     bool keepHeight, std::vector<std::shared_ptr<Model>>* noRoom)
{
    std::vector<Vector3> moves(toPlace.size());
    if (toPlace.empty()) {
        return moves;
    }
    const Rectangle platform(-width * 0.5f, -depth * 0.5f, width * 0.5f, depth * 0.5f);
    std::vector<Rectangle> taken;
    for (const std::shared_ptr<Model>& m : placed) {
        taken.push_back(footprint(m->allAABB()));
    }

    // One common move keeps the models' positions relative to each other, so this is tried before
    // they are split up. On success noRoom is not touched.
    const AABB group = PublicFunc::getModelAABB(toPlace, true);
    const Rectangle block = footprint(group);
    Vector2 at;
    if (nearestFreeSpot(block.width(), block.height(), taken, &platform, space, at)) {
        const Vector3 c = group.getCenter();
        // Unless the height is kept, the lowest point of the group lands on z = 0: a group.min.z
        // of 3 gives a z move of -3.
        const Vector3 move(at.x - c.x, at.y - c.y, keepHeight ? 0.0f : -group.min.z);
        std::fill(moves.begin(), moves.end(), move);
        return moves;
    }

    // Sorts indices instead of the models, so that moves and outside still line up with toPlace.
    std::vector<size_t> order(toPlace.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ModelSortSizeFunc(toPlace[a], toPlace[b]); });
    std::vector<bool> outside(toPlace.size(), false);
    for (size_t i : order) {
        const AABB box = toPlace[i]->allAABB();
        const Rectangle item = footprint(box);
        if (!nearestFreeSpot(item.width(), item.height(), taken, &platform, space, at)) {
            // Beside the platform: its area is taken too.
            std::vector<Rectangle> around = taken;
            around.push_back(platform);
            // Without a bound, the centre one space beyond the outermost obstacle is among the
            // candidates, so a spot is found and the result is not tested.
            nearestFreeSpot(item.width(), item.height(), around, nullptr, space, at);
            outside[i] = true;
        }
        const Vector3 c = box.getCenter();
        moves[i] = Vector3(at.x - c.x, at.y - c.y, keepHeight ? 0.0f : -box.min.z);
        // Reserves the new position, not the old one, so later models keep their space from it.
        taken.push_back(centredAt(item.width(), item.height(), at));
    }
    // Goes by index, so the models are reported in the caller's order and not in the sorted one.
    if (noRoom) {
        for (size_t i = 0; i < toPlace.size(); ++i) {
            if (outside[i]) {
                noRoom->push_back(toPlace[i]);
            }
        }
    }
    return moves;
}

} // namespace graph
