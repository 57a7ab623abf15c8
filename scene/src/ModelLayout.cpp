/*
 * Arranges model footprints on a platform centred on the origin and returns one displacement per
 * model. Models are sorted, then placed one at a time into a list of free rectangles; each
 * placement is cut out of that list, the leftover pieces are merged back and the useless ones
 * dropped. The default layout packs outward from a corner, the high-centre layout puts tall models
 * nearest the middle, and getOptimalPos finds room for a new group beside models already placed.
 * Footprints come from allAABB, so supports, labels and raft take up room as well.
 */
#include "graph/ModelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <zrmesh/AABB.h>

#include "graph/GraphTypes.h"
#include "graph/Model.h"
#include "graph/PublicFunc.h"

namespace graph {

namespace {

using zrmesh::AABB;
using zrmesh::Vector2;
using zrmesh::Vector3;

// Absorbs float rounding in the comparisons, so sides that differ by up to 0.001 count as equal.
constexpr float EPS = 0.001f;

bool near(float a, float b)
{
    return std::fabs(a - b) <= EPS;
}

Vector3 footprintOf(const std::shared_ptr<Model>& m)
{
    return m->allAABB().getSize();
}

// The squared diagonal orders models just as the diagonal would, without a square root.
float diagonal2(const std::shared_ptr<Model>& m)
{
    const Vector3 s = footprintOf(m);
    return s.x * s.x + s.y * s.y;
}

Rectangle moved(const Rectangle& r, float x, float y)
{
    return Rectangle(r.left + x, r.bottom + y, r.right + x, r.top + y);
}

Rectangle xyOf(const AABB& box)
{
    return Rectangle(box.min.x, box.min.y, box.max.x, box.max.y);
}

// The overlap must exceed the tolerance on both axes, so rectangles that merely share an edge do
// not count.
bool overlapsInside(const Rectangle& f, const Rectangle& n)
{
    return f.left - n.right < -EPS && f.right - n.left > EPS && f.bottom - n.top < -EPS && f.top - n.bottom > EPS;
}

// Outer holds inner, sides and size within the tolerance.
bool holds(const Rectangle& outer, const Rectangle& inner)
{
    return inner.left - outer.left >= -EPS && outer.right - inner.right >= -EPS &&
           inner.bottom - outer.bottom >= -EPS && outer.top - inner.top >= -EPS &&
           outer.width() - inner.width() >= -EPS && outer.height() - inner.height() >= -EPS;
}

// The item at a candidate keeps space (less the tolerance) to every placed
// footprint on at least one axis. Without this test a free rectangle wider
// than the item by less than two spaces put it against the neighbour on its
// far side.
bool keepsSpace(const Rectangle& item, const std::vector<Rectangle>& placed, float space)
{
    for (const Rectangle& p : placed) {
        // The larger of the gaps on the two axes, negative when the footprints overlap on both.
        // With a neighbour ending at x = 10 and the item starting at 15, the gap is at least 5,
        // enough for a space of 5 whatever happens in y.
        const float gap = std::max(std::max(p.left - item.right, item.left - p.right),
                                   std::max(p.bottom - item.top, item.bottom - p.top));
        if (gap < space - EPS) {
            return false;
        }
    }
    return true;
}

Vector3 displacement(const std::shared_ptr<Model>& m, const Vector2& target)
{
    const AABB& box = m->allAABB();
    const Vector3 c = box.getCenter();
    // Brings the box centre to the target in x and y and its bottom to z = 0: a box with min.z =
    // -3 is raised by 3.
    return Vector3(target.x - c.x, target.y - c.y, -box.min.z);
}

// One coordinate of a candidate in the free span [lo, hi]: the span's
// middle when it is centred on c, else as near c as the span allows, one
// space in from the side that faces c.
float towardCentre(float lo, float hi, float c, float half, float space)
{
    const float mid = (lo + hi) * 0.5f;
    if (near(mid, c)) {
        return mid;
    }
    // With c = 0, half = 10 and space = 5, the span 0 to 100 gives 0 + 5 + 10 = 15, while -50 to
    // 100 already leaves room around c and gives 0. The line after this block is the mirror case.
    if (mid - c > EPS) {
        return lo + space > c - half ? lo + space + half : c;
    }
    return c + half > hi - space ? hi - space - half : c;
}

// Long side over short side: 1 for a square, larger for a stretched shape.
float elongation(const Rectangle& r)
{
    const float u = r.width(), v = r.height();
    return std::max(u / v, v / u);
}

} // namespace

bool ModelSortSizeFunc(const std::shared_ptr<Model>& a, const std::shared_ptr<Model>& b)
{
    // The comparison must be strict, since the standard sort needs false for equal items. The
    // stable sort then keeps equal models in input order.
    return diagonal2(a) > diagonal2(b);
}

void sortModelsBySize(std::vector<std::shared_ptr<Model>>& models)
{
    std::stable_sort(models.begin(), models.end(), ModelSortSizeFunc);
}

// Picks one model at a time because being equal within a tolerance is not transitive: heights 10,
// 9.9993 and 9.9986 match pairwise in sequence, but the first and last do not. A standard sort may
// not be given such a comparison. Heights 10 and 9.9995 count as equal, so the one with the larger
// diagonal goes first.
void sortModelsByHeight(std::vector<std::shared_ptr<Model>>& models)
{
    // Each step takes, of the models within 0.001 of the tallest one left,
    // the one with the largest diagonal (the first of equals). When the
    // pairwise rule is consistent on the set, nothing left comes before it.
    std::vector<std::shared_ptr<Model>> left = models;
    for (size_t k = 0; k < models.size(); ++k) {
        float tallest = footprintOf(left[0]).z;
        for (const std::shared_ptr<Model>& m : left) {
            tallest = std::max(tallest, footprintOf(m).z);
        }
        size_t pick = left.size();
        for (size_t i = 0; i < left.size(); ++i) {
            if (tallest - footprintOf(left[i]).z <= EPS &&
                (pick == left.size() || diagonal2(left[i]) > diagonal2(left[pick]))) {
                pick = i;
            }
        }
        if (pick == left.size()) {
            pick = 0; // non-finite heights: keep the input order
        }
        models[k] = left[pick];
        left.erase(left.begin() + long(pick));
    }
}

ModelLayout::ModelLayout(float width, float depth, float height) : m_width(width), m_depth(depth), m_height(height) {}

ModelLayout::~ModelLayout() = default;

void ModelLayout::makeLayout(std::vector<zrmesh::Matrix4>& out, const std::vector<std::shared_ptr<Model>>& models,
                             LayoutType type, float space, float offset, zrmesh::ProgressCallback callback,
                             void* user)
{
    m_progress = callback;
    m_user = user;
    std::vector<Vector3> moves;
    if (type == LAYOUT_DEFAULT) {
        makeDefaultLayout(moves, models, space);
    } else if (type == LAYOUT_HIGH_CENTER) {
        makeHighCenterLayout(moves, models, space);
    } else if (type == LAYOUT_3D) {
        make3DLayout(out, models, space, offset);
        return;
    } else {
        // Any other type returns with out untouched.
        return;
    }
    // Only added entries start as identity. Matrices already in out keep their other cells and
    // have just the translation column overwritten.
    out.resize(moves.size(), zrmesh::Matrix4::identity);
    for (size_t i = 0; i < moves.size(); ++i) {
        out[i][0][3] = moves[i].x;
        out[i][1][3] = moves[i].y;
        out[i][2][3] = moves[i].z;
    }
}

// The used region starts at (0, 0) with the largest model and spans ux by uy. Each further model
// goes into a free gap if one fits; otherwise the region grows to the right or upward. Coordinates
// are shifted to the platform's centre only at the end.
void ModelLayout::makeDefaultLayout(std::vector<Vector3>& out, const std::vector<std::shared_ptr<Model>>& models,
                                    float space)
{
    out.clear();
    if (models.empty()) {
        return;
    }
    std::vector<std::shared_ptr<Model>> sorted = models;
    sortModelsBySize(sorted);
    std::vector<Rectangle> rects(sorted.size());
    const Vector3 first = footprintOf(sorted[0]);
    rects[0] = Rectangle(0.0f, 0.0f, first.x, first.y);
    float ux = first.x, uy = first.y;
    const Vector3 smallest = footprintOf(sorted.back());
    // Taken from the model with the smallest diagonal, as the size below which a gap inside the
    // region is not worth keeping.
    const float wmin = smallest.x + space, hmin = smallest.y + space;
    std::vector<Rectangle> free;
    for (size_t i = 1; i < sorted.size(); ++i) {
        const Vector3 fp = footprintOf(sorted[i]);
        const float sx = fp.x, sy = fp.y;
        // Only the right and top of a placed footprint are widened by the
        // space, so a free rectangle can end flush at another's left or
        // bottom side: such places are passed over.
        const int slot = insertRemainingRectangle(Rectangle(0.0f, 0.0f, sx, sy), free,
                                                  std::vector<Rectangle>(rects.begin(), rects.begin() + long(i)),
                                                  space);
        if (slot >= 0) {
            const Rectangle f = free[size_t(slot)];
            rects[i] = Rectangle(f.left, f.bottom, f.left + sx, f.bottom + sy);
            // The gaps come from cutting the footprint widened at its right
            // and top.
            std::vector<Rectangle> pieces;
            splitRemainingRectangle(free, pieces, Rectangle(f.left, f.bottom, f.left + sx + space, f.bottom + sy + space));
            updateRemainingRectangle(free, pieces, 0.0f);
            continue;
        }
        // Growth goes where the resulting side is shorter. For a region of 100 by 50, an item of
        // 40 by 30 and a space of 5, wr is 145 and ht is 85, so the item goes on top.
        const float wr = ux + space + sx;
        const float ht = uy + space + sy;
        bool onTop = ht < wr;
        // The choice is reversed only when the preferred direction leaves the platform and the
        // other one fits. If neither fits, the shorter side still decides.
        if (onTop && ht > m_depth && wr <= m_width) {
            onTop = false;
        } else if (!onTop && wr > m_width && ht <= m_depth) {
            onTop = true;
        }
        Rectangle opened;
        if (onTop) {
            rects[i] = Rectangle(0.0f, uy + space, sx, ht);
            // Growing leaves a gap beside the item or beside the old region, depending on which is
            // wider. In the example above the item takes 0 to 40 by 55 to 85, and 45 to 100 by 55
            // to 85 opens up beside it.
            if (ux > sx) {
                opened = Rectangle(sx + space, uy + space, ux, ht);
            } else {
                opened = Rectangle(ux + space, 0.0f, sx, uy);
                ux = sx;
            }
            uy = ht;
        } else {
            rects[i] = Rectangle(ux + space, 0.0f, wr, sy);
            if (uy > sy) {
                opened = Rectangle(ux + space, sy + space, wr, uy);
            } else {
                opened = Rectangle(0.0f, uy + space, ux, sy);
                uy = sy;
            }
            ux = wr;
        }
        // When the two widths or heights differ by no more than the space, the gap has no area and
        // is not recorded.
        if (opened.right > opened.left && opened.top > opened.bottom) {
            updateRemainingRectangle(free, {opened}, 0.0f);
        }
        dropUnusable(free, wmin, hmin, Rectangle(0.0f, 0.0f, ux, uy));
    }
    // A used region wider (deeper) than the platform starts at its edge.
    const float hx = std::min(ux, m_width) * 0.5f;
    // Half the used size moves the region's middle to the origin. A width of 145 on a platform of
    // 200 runs from -72.5 to 72.5, while a width of 300 starts at -100 and runs over on the right.
    const float hy = std::min(uy, m_depth) * 0.5f;
    // Keyed by model because the results are found in sorted order but must be returned in the
    // caller's order.
    std::unordered_map<const Model*, Vector2> targets;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const Rectangle& r = rects[i];
        targets[sorted[i].get()] = Vector2((r.left + r.right) * 0.5f - hx, (r.bottom + r.top) * 0.5f - hy);
    }
    convertPosition(out, models, targets);
}

// Works through the models from tall to short and puts each as near the region's centre as the
// free rectangles allow, so height falls off outward. The region is sized from the models, not the
// platform, so candidates may lie off the platform and are ranked with that in mind.
void ModelLayout::makeHighCenterLayout(std::vector<Vector3>& out, const std::vector<std::shared_ptr<Model>>& models,
                                       float space)
{
    out.clear();
    if (models.empty()) {
        return;
    }
    std::vector<std::shared_ptr<Model>> sorted = models;
    sortModelsByHeight(sorted);
    // A platform without depth (or width) weighs both axes alike.
    const float weight = near(m_depth, 0.0f) || near(m_width, 0.0f) ? 1.0f : m_depth / m_width;
    const Rectangle region = makeMaxRectangle(models, space);
    const float cx = (region.left + region.right) * 0.5f;
    const float cy = (region.bottom + region.top) * 0.5f;
    const Rectangle smallest = calcSmallestRectangle(models, space);
    std::vector<Rectangle> free{region};
    std::vector<Rectangle> placed;
    std::unordered_map<const Model*, Vector2> targets;
    for (const std::shared_ptr<Model>& m : sorted) {
        const Vector3 fp = footprintOf(m);
        const float hw = fp.x * 0.5f, hh = fp.y * 0.5f;
        const Rectangle r(-hw, -hh, hw, hh);
        bool found = false;
        bool bestOut = false;
        float bestP = FLOAT_MAX, bestW = FLOAT_MAX;
        Vector2 best;
        for (const Rectangle& q : getOptimalRectangle(free, r, space)) {
            const float x = towardCentre(q.left, q.right, cx, hw, space);
            const float y = towardCentre(q.bottom, q.top, cy, hh, space);
            // The free rectangle guarantees room for the item plus one space only, so the distance
            // to a neighbour on the far side has to be checked separately.
            if (!keepsSpace(moved(r, x, y), placed, space)) {
                continue;
            }
            const bool out = isOutOfFrame(Vector2(x, y), r);
            const float dp = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // The weight makes x distances relative to the platform's shape: at 200 wide and 100
            // deep it is 0.5, so 40 in x counts like 20 in y.
            const float dw = (weight * (x - cx)) * (weight * (x - cx)) + (y - cy) * (y - cy);
            if ((!out && (bestOut || dp < bestP)) || (out && dw < bestW)) {
                found = true;
                best = Vector2(x, y);
                bestP = dp;
                bestW = dw;
                bestOut = out;
            }
        }
        // Without an entry in targets the model gets a zero displacement from convertPosition and
        // stays where it is.
        if (!found) {
            std::printf("Fail to getOptimalRectangle\n");
            continue;
        }
        targets[m.get()] = best;
        const Rectangle at = moved(r, best.x, best.y);
        placed.push_back(at);
        std::vector<Rectangle> pieces;
        // The bare footprint is cut out here, without the space. Spacing comes from the larger
        // size asked for in getOptimalRectangle, the step inward in towardCentre and the
        // keepsSpace test.
        splitRemainingRectangle(free, pieces, at);
        updateRemainingRectangle(free, pieces, 0.0f);
        // The smallest rectangle already holds one space.
        dropUnusable(free, smallest.width() + space, smallest.height() + space, region);
    }
    convertPosition(out, models, targets);
}

// Treats toPlace as one block and returns a single displacement for the whole group. It looks for
// a gap between the placed models first, and otherwise compares a spot outside their joint box
// with one that juts out from its edge.
void ModelLayout::getOptimalPos(Vector3& out, const std::vector<std::shared_ptr<Model>>& placed,
                                const std::vector<std::shared_ptr<Model>>& toPlace, float space)
{
    const AABB group = PublicFunc::getModelAABB(toPlace, true);
    const Vector3 c = group.getCenter();
    // With nothing to avoid, the group is centred on the platform and set on z = 0.
    if (placed.empty()) {
        out = Vector3(-c.x, -c.y, -group.min.z);
        return;
    }
    const Rectangle item = xyOf(group);
    const float w = item.width(), h = item.height();
    const Rectangle bound = xyOf(PublicFunc::getModelAABB(placed, true));
    std::vector<Rectangle> footprints;
    // Starts with the whole joint box as free and cuts every placed footprint out of it, which
    // leaves the gaps between the models.
    std::vector<Rectangle> free{bound};
    for (const std::shared_ptr<Model>& m : placed) {
        footprints.push_back(xyOf(m->allAABB()));
        std::vector<Rectangle> pieces;
        splitRemainingRectangle(free, pieces, footprints.back());
        updateRemainingRectangle(free, pieces, 0.0f);
        dropUnusable(free, w + space, h + space, bound);
    }
    std::vector<Rectangle> valid, edge;
    getValidRectangle(valid, edge, free, item, bound, space);
    bool found = false;
    Vector2 target;
    if (!valid.empty()) {
        target = getOptimalPosition(valid, item, bound, space, footprints, &found);
    }
    if (!found) {
        // Beside the bound, on the side that faces the platform's centre.
        const float bx = (bound.left + bound.right) * 0.5f, by = (bound.bottom + bound.top) * 0.5f;
        // Both outward positions are worked out first; the test below then keeps one and centres
        // the other coordinate on the bound.
        target.x = bx <= 0.0f ? bound.right + space + w * 0.5f : bound.left - space - w * 0.5f;
        target.y = by <= 0.0f ? bound.top + space + h * 0.5f : bound.bottom - space - h * 0.5f;
        // Compares how much of the platform each direction would use. On a platform of 200 by 200,
        // a bound of 100 by 50 and a group of 40 by 40 give 0.7 against 0.45, so the group is
        // centred in x and goes above or below.
        if ((w + bound.width()) / m_width >= (h + bound.height()) / m_depth) {
            target.x = bx;
        } else {
            target.y = by;
        }
        bool edgeFound = false;
        const Vector2 atEdge = edge.empty() ? Vector2()
                                            : getOptimalPosition(edge, item, bound, space, footprints, &edgeFound);
        const Vector3 half = group.getHalfSize();
        // The edge spot wins only if the joint outline with the group becomes strictly closer to a
        // square; on a tie the spot outside the bound stays.
        if (edgeFound &&
            elongation(expendRectangle(bound, half, target)) > elongation(expendRectangle(bound, half, atEdge))) {
            target = atEdge;
        }
    }
    out = Vector3(target.x - c.x, target.y - c.y, -group.min.z);
}

// Returns the index of the lowest free rectangle that can hold the item in its lower left corner,
// or -1 when none can. Among equal bottoms the first in the list wins. The index is valid only
// until free changes.
int ModelLayout::insertRemainingRectangle(const Rectangle& rect, const std::vector<Rectangle>& free,
                                          const std::vector<Rectangle>& placed, float space) const
{
    int best = -1;
    for (size_t i = 0; i < free.size(); ++i) {
        const Rectangle& f = free[i];
        if (f.width() - rect.width() >= -EPS && f.height() - rect.height() >= -EPS &&
            (best < 0 || f.bottom < free[size_t(best)].bottom) &&
            keepsSpace(Rectangle(f.left, f.bottom, f.left + rect.width(), f.bottom + rect.height()), placed, space)) {
            best = int(i);
        }
    }
    return best;
}

// Asks for one space beyond the item's size, not two, so callers must still run keepsSpace on the
// final position. Copies are returned, so free may change afterwards.
std::vector<Rectangle> ModelLayout::getOptimalRectangle(const std::vector<Rectangle>& free, const Rectangle& rect,
                                                        float space) const
{
    std::vector<Rectangle> out;
    for (const Rectangle& f : free) {
        if (f.width() - (rect.width() + space) >= -EPS && f.height() - (rect.height() + space) >= -EPS) {
            out.push_back(f);
        }
    }
    return out;
}

// Replaces each free rectangle that the footprint cuts into by up to four full-length strips,
// which may overlap one another. Cutting 40 to 60 on both axes out of a 100 by 100 square gives a
// left and a right strip of 40 by 100 and a bottom and a top strip of 100 by 40. Strips are
// appended to pieces, and it is up to the caller to merge them into free.
void ModelLayout::splitRemainingRectangle(std::vector<Rectangle>& free, std::vector<Rectangle>& pieces,
                                          const Rectangle& p) const
{
    for (size_t i = 0; i < free.size();) {
        const Rectangle f = free[i];
        const bool apart = f.left - p.right >= -EPS || f.right - p.left <= EPS || f.bottom - p.top >= -EPS ||
                           f.top - p.bottom <= EPS;
        if (apart) {
            ++i;
            continue;
        }
        // The copy in f is needed because the erase shifts the elements. The index stays put, as
        // the next rectangle has moved into this slot.
        free.erase(free.begin() + long(i));
        if (p.left - f.left > EPS) {
            pieces.emplace_back(f.left, f.bottom, p.left, f.top);
        }
        if (p.right - f.right < -EPS) {
            pieces.emplace_back(p.right, f.bottom, f.right, f.top);
        }
        if (p.bottom - f.bottom > EPS) {
            pieces.emplace_back(f.left, f.bottom, f.right, p.bottom);
        }
        if (p.top - f.top < -EPS) {
            pieces.emplace_back(f.left, p.top, f.right, f.top);
        }
    }
}

// Adds each new piece unless an overlapping free rectangle can take it in. Pieces that overlap
// only partly are both kept, so the free list is a set of possible places and not a partition of
// the area.
void ModelLayout::updateRemainingRectangle(std::vector<Rectangle>& free, const std::vector<Rectangle>& fresh,
                                           float) const
{
    for (const Rectangle& n : fresh) {
        bool settled = false;
        for (Rectangle& f : free) {
            if (!overlapsInside(f, n)) {
                continue;
            }
            // Already covered, so the piece adds nothing.
            if (holds(f, n)) {
                settled = true;
            } else if (holds(n, f)) {
                f = n;
                // With equal left and right sides and a real overlap, the union is itself a
                // rectangle. A free 0 to 10 by 0 to 20 and a piece 0 to 10 by 15 to 40 become 0 to
                // 10 by 0 to 40. The next branch does the same sideways.
                settled = true;
            } else if (near(f.left, n.left) && near(f.right, n.right)) {
                if (n.bottom < f.bottom - EPS) {
                    f.bottom = n.bottom;
                    settled = true;
                }
                if (n.top > f.top + EPS) {
                    f.top = n.top;
                    settled = true;
                }
            } else if (near(f.bottom, n.bottom) && near(f.top, n.top)) {
                if (n.left < f.left - EPS) {
                    f.left = n.left;
                    settled = true;
                }
                if (n.right > f.right + EPS) {
                    f.right = n.right;
                    settled = true;
                }
            }
            if (settled) {
                break;
            }
        }
        if (!settled) {
            // Added at once, so later pieces of the same call are compared with this one too.
            free.push_back(n);
        }
    }
}

void ModelLayout::removeSmallRectangle(std::vector<Rectangle>& free, const Rectangle& smallest,
                                       const Rectangle& bound, float space) const
{
    dropUnusable(free, smallest.width() + space, smallest.height() + space, bound);
}

// Drops rectangles too narrow or too shallow for the given minimum, except where they touch the
// bound on that axis. With a minimum width of 15, a gap 8 wide in the middle goes, but one at the
// bound's left side stays. getOptimalPos relies on this, because a group may jut out from such an
// edge gap.
void ModelLayout::dropUnusable(std::vector<Rectangle>& free, float minWidth, float minHeight,
                               const Rectangle& bound) const
{
    free.erase(std::remove_if(free.begin(), free.end(),
                              [&](const Rectangle& f) {
                                  const bool narrow = f.width() - minWidth < -EPS && !near(f.left, bound.left) &&
                                                      !near(f.right, bound.right);
                                  const bool shallow = f.height() - minHeight < -EPS &&
                                                       !near(f.bottom, bound.bottom) && !near(f.top, bound.top);
                                  return narrow || shallow;
                              }),
               free.end());
}

// Sums the widths and depths, each with its space, and extends that far to both sides of the
// origin. Models 10 and 20 wide with a space of 5 give 15 + 25 = 40, so the region runs from -40
// to 40 in x.
Rectangle ModelLayout::makeMaxRectangle(const std::vector<std::shared_ptr<Model>>& models, float space) const
{
    float sx = 0.0f, sy = 0.0f;
    for (const std::shared_ptr<Model>& m : models) {
        const Vector3 fp = footprintOf(m);
        sx += fp.x + space;
        sy += fp.y + space;
    }
    return Rectangle(-sx, -sy, sx, sy);
}

// Width and depth are minimised separately and may come from different models: 30 by 10 and 20 by
// 40 give 20 by 10, plus the space. The list must not be empty, or both stay at FLOAT_MAX.
Rectangle ModelLayout::calcSmallestRectangle(const std::vector<std::shared_ptr<Model>>& models, float space) const
{
    float mx = FLOAT_MAX, my = FLOAT_MAX;
    for (const std::shared_ptr<Model>& m : models) {
        const Vector3 fp = footprintOf(m);
        mx = std::min(mx, fp.x);
        my = std::min(my, fp.y);
    }
    return Rectangle(0.0f, 0.0f, mx + space, my + space);
}

// The platform is centred on the origin, and rect is relative to position. A side exactly on the
// platform's edge still counts as inside.
bool ModelLayout::isOutOfFrame(const Vector2& position, const Rectangle& rect) const
{
    return rect.left + position.x < -m_width * 0.5f || rect.bottom + position.y < -m_depth * 0.5f ||
           rect.right + position.x > m_width * 0.5f || rect.top + position.y > m_depth * 0.5f;
}

// Results follow the order of models, whatever order they were placed in.
void ModelLayout::convertPosition(std::vector<Vector3>& out, const std::vector<std::shared_ptr<Model>>& models,
                                  const std::unordered_map<const Model*, Vector2>& targets) const
{
    out.assign(models.size(), Vector3::zero);
    for (size_t i = 0; i < models.size(); ++i) {
        const auto it = targets.find(models[i].get());
        if (it != targets.end()) {
            out[i] = displacement(models[i], it->second);
        }
    }
}

// Sorts free rectangles into those that hold the item plus one space, and those that are too small
// but touch the bound, where the item can stick out. Small ones enclosed by other models are left
// out of both lists.
void ModelLayout::getValidRectangle(std::vector<Rectangle>& valid, std::vector<Rectangle>& edge,
                                    const std::vector<Rectangle>& free, const Rectangle& item, const Rectangle& bound,
                                    float space) const
{
    valid.clear();
    edge.clear();
    for (const Rectangle& f : free) {
        if (f.width() - (item.width() + space) >= -EPS && f.height() - (item.height() + space) >= -EPS) {
            valid.push_back(f);
        } else if (near(f.left, bound.left) || near(f.bottom, bound.bottom) || near(f.right, bound.right) ||
                   near(f.top, bound.top)) {
            edge.push_back(f);
        }
    }
}

Vector2 ModelLayout::getOptimalPosition(const std::vector<Rectangle>& free, const Rectangle& item,
                                        const Rectangle& bound, float space, const std::vector<Rectangle>& placed,
                                        bool* found) const
{
    const float hw = item.width() * 0.5f, hh = item.height() * 0.5f;
    Vector2 best;
    float bestD = FLOAT_MAX;
    bool any = false;
    for (const Rectangle& f : free) {
        // A rectangle on the bound's left side is filled from its right, so any excess sticks out
        // of the bound and not into a neighbour. For a gap from 0 to 30, a space of 5 and hw = 20,
        // x is 5 and the item covers -15 to 25.
        const float x = near(f.left, bound.left) ? f.right - space - hw : f.left + space + hw;
        const float y = near(f.bottom, bound.bottom) ? f.top - space - hh : f.bottom + space + hh;
        if (!keepsSpace(Rectangle(x - hw, y - hh, x + hw, y + hh), placed, space)) {
            continue;
        }
        // Squared distance to the origin, the platform's centre; the nearest candidate wins.
        const float d = x * x + y * y;
        if (d < bestD) {
            any = true;
            best = Vector2(x, y);
            bestD = d;
        }
    }
    // The returned position alone cannot show that every candidate was rejected, so callers need
    // this flag.
    if (found) {
        *found = any;
    }
    return best;
}

// The smallest rectangle around rect and a box of the given half size at centre. It lets
// getOptimalPos compare outlines before anything is moved.
Rectangle ModelLayout::expendRectangle(const Rectangle& rect, const Vector3& halfSize, const Vector2& centre) const
{
    return Rectangle(std::min(rect.left, centre.x - halfSize.x), std::min(rect.bottom, centre.y - halfSize.y),
                     std::max(rect.right, centre.x + halfSize.x), std::max(rect.top, centre.y + halfSize.y));
}

} // namespace graph
