/*
 * Lays links wherever distance, height and the model allow, then scores the partners of crowded
 * posts and removes the weaker links. For each pair, makeLinks finds the open layer ranges, picks
 * alternating heights and builds one path node per slanted piece. The pair is recorded in the
 * linkInfos of both SupportNodes, and the thinning relies on the two records matching. A removed
 * link is marked by emptying its points, which every holder sees, until a final sweep drops it
 * from the out list. init has to run first, as it sets the distances, layer counts and slice data.
 */
#include "SupportLink.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <zrmesh/Math.h>

#include "ModelSliceData.h"
#include "PostGrid.h"
#include "SupportUtils.h"
#include "TMesh.h"
#include "support/IntPoint.h"

namespace support {

using ClipperLib::IntPoint;

namespace {

constexpr float kPi = 3.14159265f;

float unitsOf(double mm) { return float(std::llround(mm * 10000.0)); }

double distance(const IntPoint& a, const IntPoint& b)
{
    const double dx = double(a.X - b.X), dy = double(a.Y - b.Y);
    return std::sqrt(dx * dx + dy * dy);
}

// Direction from a post to a partner, with its length held in single
// precision.
struct Direction {
    int64_t x = 0, y = 0;
    float length = 0.0f;
};

Direction directionTo(const SupportNode& n, const SupportNode& partner)
{
    Direction d;
    d.x = int64_t(partner.pos.X - n.pos.X);
    d.y = int64_t(partner.pos.Y - n.pos.Y);
    d.length = float(std::sqrt(double(d.x) * double(d.x) + double(d.y) * double(d.y)));
    return d;
}

// A zero length gives cosine 1, so a partner at the same spot counts as lying in the same
// direction instead of dividing by zero.
float cosineOf(const Direction& u, const Direction& v)
{
    const float lengths = u.length * v.length;
    if (!(lengths > 0.0f)) return 1.0f;
    return float(double(u.x * v.x + u.y * v.y) / double(lengths));
}

void dropErased(SupportNode& n)
{
    auto& infos = n.linkInfos;
    infos.erase(std::remove_if(infos.begin(), infos.end(), [](const SupportLinkInfo& e) { return !e.other; }),
                infos.end());
}

} // namespace

void SupportLink::init(ModelSliceData* store, const SupportParam& param)
{
    const SupportStructureParam& s = param.structureParam;
    const float h = param.layerHeight;
    exteriorOnly = param.exteriorSupport;
    // With space 4 mm, ordinary links reach 6 mm, lone posts reach 14 mm and the ideal length is 2
    // mm. Pairs closer than 1.25 post diameters get no link.
    minLinkDist = unitsOf(double(s.postSize) * 1.25);
    maxLinkDist = unitsOf(1.5 * double(param.space));
    maxLoneLinkDist = unitsOf(3.5 * double(param.space));
    idealLinkDist = unitsOf(0.5 * double(param.space));
    // Scales the length error in the scores. It works out to one space, so a link 1.5 spaces long
    // scores 0 for length.
    linkDistRange = std::max(maxLinkDist - idealLinkDist, idealLinkDist);
    layerUnits = int32_t(std::llround(double(h) * 10000.0));
    clearLayers = truncToInt32(std::max(s.postSize, s.baseHeight) / h);
    postLayers = SupportUtils::mmToLayerCount(s.postSize, h);
    minRise = truncToInt32(3.0f * s.postSize / h);
    tallLayers = truncToInt32(s.postSize * 5.0f / h);
    raftLayers = SupportUtils::mmToLayerCount(param.raftHeight, h);
    linkAngle = 0.7853982f;
    sliceData = store;
}

bool SupportLink::eligible(const PathNode& post) const
{
    // A post needs its tip end and a foot to carry links.
    if (post.points.size() < 2) return false;
    return !(exteriorOnly && post.points.back().layer > raftLayers);
}

// Builds a node even for a post too short to link, with height 0, so that nodes and posts keep the
// same indices.
SupportNode* SupportLink::newSupportNode(const PathNodePtr& post) const
{
    auto* node = new SupportNode();
    const std::vector<SupportPoint>& pts = post->points;
    if (pts.size() < 2) {
        if (!pts.empty()) node->pos = pts[0].point;
        return node;
    }
    node->pos = pts[1].point;
    node->height = pts[1].layer;
    const SupportPoint& last = pts.back();
    // A foot above the raft shortens the usable height. With point 1 at layer 200, a foot at 50
    // and minRise 30, the height is 200 - 80 = 120 without a bottom tip, or 140 with one that
    // starts at layer 60.
    if (last.layer > raftLayers) node->height -= post->hasBottom ? pts[pts.size() - 2].layer : last.layer + minRise;
    return node;
}

void SupportLink::linkSupports(const std::vector<PathNodePtr>& posts, std::vector<PathNodePtr>& out)
{
    std::vector<SupportNodePtr> nodes;
    makeFullLinks(posts, out, nodes);
    reduceLinks(nodes, out);
    // Posts are appended after the reduction, because its final sweep drops nodes without points
    // and would take an empty post too.
    out.insert(out.end(), posts.begin(), posts.end());
}

void SupportLink::makeFullLinks(const std::vector<PathNodePtr>& posts, std::vector<PathNodePtr>& out,
                                std::vector<SupportNodePtr>& nodes)
{
    nodes.clear();
    std::vector<IntPoint> positions;
    std::vector<uint8_t> ok(posts.size());
    for (size_t i = 0; i < posts.size(); ++i) {
        nodes.emplace_back(newSupportNode(posts[i]));
        positions.push_back(nodes.back()->pos);
        ok[i] = eligible(*posts[i]);
    }
    // Partners lie within the lone reach, so within the cells around.
    const PostGrid grid(positions, double(maxLoneLinkDist));
    std::vector<int32_t> near;
    for (size_t j = 0; j < posts.size(); ++j) {
        if (!ok[j]) continue;
        grid.around(j, near);
        // The index test tries each pair once, from its lower index; a second try would record the
        // partners twice.
        for (int32_t m : near)
            if (size_t(m) > j && ok[size_t(m)])
                makeLinks(posts[j], posts[size_t(m)], out, *nodes[j], *nodes[size_t(m)], maxLinkDist);
    }
    // Posts still without a partner reach further; one that finds partners
    // here makes them partnered for the posts after it.
    for (size_t k = 0; k < posts.size(); ++k) {
        // A post with no entry yet cannot be linked to the partner it tries, so no index order is
        // needed here.
        if (!ok[k] || !nodes[k]->linkInfos.empty()) continue;
        grid.around(k, near);
        for (int32_t l : near)
            if (size_t(l) != k && ok[size_t(l)])
                makeLinks(posts[k], posts[size_t(l)], out, *nodes[k], *nodes[size_t(l)], maxLoneLinkDist);
    }
}

void SupportLink::makeLinks(PathNodePtr a, PathNodePtr b, std::vector<PathNodePtr>& out, SupportNode& na,
                            SupportNode& nb, float maxDist)
{
    const double d = distance(a->points[1].point, b->points[1].point);
    if (d < double(minLinkDist) || d > double(maxDist)) return;
    // At 45 degrees the rise equals the distance: posts 5 mm apart with 0.05 mm layers give 50000
    // / 500 = 100 layers. minRise makes links between close posts steeper.
    int rise = int(std::round(d * double(std::tan(linkAngle)) / double(layerUnits)));
    rise = std::max(rise, minRise);
    int lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
    if (!getZSection(a, b, rise, lo1, hi1, lo2, hi2)) return;
    std::vector<int> za, zb;
    // The post with the shorter range leads.
    if (hi1 - lo1 < hi2 - lo2)
        layoutNodeZ(lo1, hi1, lo2, hi2, rise, za, zb);
    else
        layoutNodeZ(lo2, hi2, lo1, hi1, rise, zb, za);
    if (!za.empty() && !zb.empty()) linkNodeZList(a, b, za, zb, out, na, nb);
}

// Finds the layers where links may end on each post, then cuts each range to what the other can
// reach with one rise. Ranges 20 to 200 and 100 to 150 with rise 30 become 70 to 180 and 100 to
// 150.
bool SupportLink::getZSection(PathNodePtr a, PathNodePtr b, int rise, int& lo1, int& hi1, int& lo2, int& hi2) const
{
    auto range = [this](const PathNode& post, int& lo, int& hi) {
        const std::vector<SupportPoint>& pts = post.points;
        const int last = pts.back().layer;
        // One post diameter above a foot tip; clear of a base or a fork.
        lo = post.hasBottom && last > raftLayers ? postLayers + pts[pts.size() - 2].layer : last + clearLayers;
        hi = pts[1].layer - postLayers;
    };
    range(*a, lo1, hi1);
    range(*b, lo2, hi2);
    // Fails when the ranges are more than one rise apart, or when neither spans more than a single
    // layer; one such range alone is let through.
    if (lo1 > hi2 + rise || (lo1 >= hi1 && lo2 >= hi2) || hi1 < lo2 - rise) return false;
    if (lo1 < lo2 - rise)
        lo1 = lo2 - rise;
    else if (lo2 < lo1 - rise)
        lo2 = lo1 - rise;
    if (hi1 > hi2 + rise)
        hi1 = hi2 + rise;
    else if (hi2 > hi1 + rise)
        hi2 = hi1 + rise;
    return true;
}

// Places link ends on the first range and derives the partner's ends from them, one rise a away.
// Ends on one post are two rises apart, so the partner's end falls midway between them.
void SupportLink::layoutNodeZ(int l1, int h1, int l2, int h2, int a, std::vector<int>& z1, std::vector<int>& z2)
{
    const int step = 2 * a;
    // From 100 to 250 with rise 30, the remainder 150 % 60 = 30 is split, giving ends at 115, 175
    // and 235.
    if (h1 - l1 > step) {
        // Centred in the range.
        for (int z = l1 + ((h1 - l1) % step) / 2; z <= h1; z += step) z1.push_back(z);
    } else {
        struct Candidate {
            bool exists = false;
            int layer = 0;
            int deviation = 0;
        };
        // Looks for a single end in a short range. A shift of -a covers ends one rise below the
        // partner's, +a those above. The target m is the mean of both range centres, and deviation
        // is how far it lies outside the overlap.
        auto window = [&](int shift) {
            Candidate c;
            const int lo = std::max(l1, l2 + shift), hi = std::min(h1, h2 + shift);
            if (lo > hi) return c;
            const int m = (h1 + l1 + (l2 + shift) + (h2 + shift)) / 4;
            c.exists = true;
            if (m < lo) {
                c.layer = lo;
                c.deviation = lo - m;
            } else {
                c.layer = std::min(m, hi);
                c.deviation = std::max(m - hi, 0);
            }
            return c;
        };
        // Ties go to up. For 100 to 150 against 70 to 180 with rise 30, both windows hold their
        // targets, 110 and 140, so 140 is taken and the partner gets 110 and 170.
        const Candidate down = window(-a), up = window(a);
        if (down.exists && (!up.exists || down.deviation < up.deviation))
            z1.push_back(down.layer);
        else if (up.exists)
            z1.push_back(up.layer);
        else
            z1.push_back((h1 + l1) / 2);
    }
    // The partner starts one rise below the first end, or above it where that falls under its
    // range; if neither fits, z2 stays empty and the pair gets no link.
    int start = z1[0] - a;
    if (start < l2) {
        start = z1[0] + a;
        if (start > h2) return;
    }
    for (int z = start; z <= h2 && z2.size() <= z1.size(); z += step) z2.push_back(z);
}

// Joins the alternating heights into a zigzag: za of 110 and 170 with zb of 140 gives a link from
// b at 140 down to a at 110, then one from a at 170 down to b at 140.
void SupportLink::linkNodeZList(PathNodePtr a, PathNodePtr b, const std::vector<int>& za, const std::vector<int>& zb,
                                std::vector<PathNodePtr>& out, SupportNode& na, SupportNode& nb)
{
    SupportLinkInfo ea, eb;
    ea.other = &nb;
    eb.other = &na;
    // The first post of each call holds the link's upper end.
    if (za[0] < zb[0]) {
        for (size_t i = 0;; ++i) {
            linkNodeZ(b, a, zb[i], za[i], out, eb, ea);
            if (i + 1 < za.size()) linkNodeZ(a, b, za[i + 1], zb[i], out, ea, eb);
            if (i + 1 >= za.size() || i + 1 >= zb.size()) break;
        }
    } else {
        for (size_t i = 0;; ++i) {
            linkNodeZ(a, b, za[i], zb[i], out, ea, eb);
            if (i + 1 < zb.size()) linkNodeZ(b, a, zb[i + 1], za[i], out, eb, ea);
            if (i + 1 >= zb.size() || i + 1 >= za.size()) break;
        }
    }
    // A pair whose links all hit the model leaves no record, so its posts can still count as lone
    // in makeFullLinks.
    if (!ea.links.empty()) na.linkInfos.push_back(std::move(ea));
    if (!eb.links.empty()) nb.linkInfos.push_back(std::move(eb));
}

void SupportLink::linkNodeZ(PathNodePtr p1, PathNodePtr p2, int z1, int z2, std::vector<PathNodePtr>& out,
                            SupportLinkInfo& e1, SupportLinkInfo& e2)
{
    const IntPoint a = getPoint(p1, z1), b = getPoint(p2, z2);
    // Just this piece is left out when it meets the model; the rest of the zigzag is still tried.
    if (isIntersectModel(a, z1, b, z2)) return;
    auto link = std::make_shared<PathNode>();
    link->points.emplace_back(a, z1);
    link->points.emplace_back(b, z2);
    link->normal = zrmesh::Vector3::negativeUnitZ;
    link->hasTop = false;
    link->hasBottom = false;
    link->bottomOnModel = false;
    link->id = p1->id;
    link->setSupportStructureType(STRUCTURE_LINK);
    link->addConnection(p1);
    link->addConnection(p2);
    p1->addConnection(link);
    p2->addConnection(link);
    out.push_back(link);
    e1.links.push_back(link);
    e2.links.push_back(std::move(link));
}

// Finds where the post's path crosses layer z. Points run from the tip down, so the first point at
// or below z closes the segment: between layers 100 and 40, z = 70 gives t = 0.5.
IntPoint SupportLink::getPoint(PathNodePtr post, int z)
{
    const std::vector<SupportPoint>& pts = post->points;
    if (pts.back().layer >= z) return pts.back().point;
    for (size_t k = 1; k < pts.size(); ++k) {
        if (pts[k].layer > z) continue;
        const SupportPoint& a = pts[k - 1];
        const SupportPoint& b = pts[k];
        // Avoids a zero divisor. Only the first pair can get here, as later ones start above z and
        // end at or below it.
        if (a.layer == b.layer) return b.point;
        const double t = double(z - a.layer) / double(b.layer - a.layer);
        return IntPoint(truncToInt64(double(a.point.X) + double(b.point.X - a.point.X) * t),
                        truncToInt64(double(a.point.Y) + double(b.point.Y - a.point.Y) * t));
    }
    return pts.back().point;
}

// Samples the link's axis once on every layer it crosses, both ends included, and stops at the
// first point inside the model.
bool SupportLink::isIntersectModel(IntPoint p1, int z1, IntPoint p2, int z2) const
{
    if (z1 > z2) {
        std::swap(p1, p2);
        std::swap(z1, z2);
    }
    const int span = z2 - z1;
    const IntPoint run = p2 - p1;
    int id = 0;
    for (int k = 0; k <= span; ++k) {
        const float f = span > 0 ? float(k) / float(span) : 0.0f;
        if (sliceData->isPointInPolygon(p1 + run * double(f), z1 + k, true, id)) return true;
    }
    return false;
}

// Overlaps go first so that they don't inflate the partner counts used for picking. Posts with
// over two partners then follow, fewest first, and counts are read again each round because a
// reduction also shortens the partners' lists.
void SupportLink::reduceLinks(std::vector<SupportNodePtr>& nodes, std::vector<PathNodePtr>& out)
{
    for (const SupportNodePtr& n : nodes) removeLappedLinks(*n);
    for (;;) {
        SupportNode* pick = nullptr;
        for (const SupportNodePtr& n : nodes)
            if (!n->processed && n->linkInfos.size() > 2 && (!pick || n->linkInfos.size() < pick->linkInfos.size()))
                pick = n.get();
        if (!pick) break;
        reduceNodeLinks(*pick);
        // A post may keep three partners, so without this mark it could be picked again without
        // end.
        pick->processed = true;
    }
    for (const SupportNodePtr& n : nodes) removeUnnecessaryLinks(*n);
    eraseRemovedDstNodes(out);
}

void SupportLink::removeLappedLinks(SupportNode& n)
{
    if (n.linkInfos.size() < 2) return;
    for (size_t i = 0; i < n.linkInfos.size(); ++i) {
        if (!n.linkInfos[i].other) continue;
        for (size_t j = i + 1; j < n.linkInfos.size(); ++j) {
            if (!n.linkInfos[j].other) continue;
            const Direction u = directionTo(n, *n.linkInfos[i].other);
            const Direction v = directionTo(n, *n.linkInfos[j].other);
            // The limit is an angle of about 5.7 degrees. With equal lengths the earlier entry
            // goes.
            if (!(cosineOf(u, v) > 0.995f)) continue;
            // Two partners in nearly one direction: the farther one goes.
            if (u.length < v.length) {
                eraseLink(n, int(j));
            } else {
                eraseLink(n, int(i));
                break;
            }
        }
    }
    dropErased(n);
}

// Keeps the best scoring pair and at most one more partner, so a post with five partners loses two
// or three.
void SupportLink::reduceNodeLinks(SupportNode& n)
{
    const int count = int(n.linkInfos.size());
    if (count <= 2) return;
    int bi = 0, bj = 1;
    int32_t best = calcLinkPairVal(n, 0, 1);
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            const int32_t v = calcLinkPairVal(n, i, j);
            if (v > best) {
                best = v;
                bi = i;
                bj = j;
            }
        }
    const int k = findHighValLink(n, bi, bj);
    for (int e = 0; e < count; ++e)
        if (e != bi && e != bj && e != k) eraseLink(n, e);
    dropErased(n);
}

// Scores two partners together: a wide angle, lengths near the ideal and many links raise it, and
// five full terms make 1000000. Opposite partners at ideal length with 4 links each give 1 + 1 + 1
// + 0.632 + 0.632, about 853000.
int32_t SupportLink::calcLinkPairVal(SupportNode& n, int i, int j) const
{
    const SupportLinkInfo& ei = n.linkInfos[size_t(i)];
    const SupportLinkInfo& ej = n.linkInfos[size_t(j)];
    const Direction u = directionTo(n, *ei.other), v = directionTo(n, *ej.other);
    const float alpha = zrmesh::Math::ACos(cosineOf(u, v));
    // Each such partner adds 11000000 with one link or 10000000 with two, so a pair of them still
    // fits in 32 bits.
    int32_t bonus = 0;
    // A tall, poorly braced partner outweighs everything else.
    for (const SupportNode* p : {ei.other, ej.other})
        if (p->linkInfos.size() <= 2 && p->height > tallLayers)
            bonus += 10000000 + (2 - int32_t(p->linkInfos.size())) * 1000000;
    const float score = std::pow(alpha / kPi, 0.75f) + (1.0f - std::fabs(idealLinkDist - u.length) / linkDistRange) +
                        (1.0f - std::fabs(idealLinkDist - v.length) / linkDistRange) +
                        std::sqrt(std::min(1.0f, 0.1f * float(ei.links.size()))) +
                        std::sqrt(std::min(1.0f, 0.1f * float(ej.links.size())));
    return truncToInt32(score * 1000000.0f / 5.0f) + bonus;
}

// Looks for a third partner whose only link is to this post, since erasing it would leave that
// partner unbraced. Returns -1 if there is none.
int32_t SupportLink::findHighValLink(SupportNode& n, int i, int j) const
{
    int32_t found = -1, best = 0;
    for (int k = 0; k < int(n.linkInfos.size()); ++k) {
        if (k == i || k == j || n.linkInfos[size_t(k)].other->linkInfos.size() > 1) continue;
        const int32_t v = calcLinkPair3Val(n, i, j, k);
        if (found < 0 || v > best) {
            found = k;
            best = v;
        }
    }
    return found;
}

// Favours a third direction at equal angles from the first two and far from both. If those are 90
// degrees apart, a partner of ideal length on the opposite side scores 1 + 1 + 0.75, about
// 275000000.
int32_t SupportLink::calcLinkPair3Val(SupportNode& n, int i, int j, int k) const
{
    const Direction u = directionTo(n, *n.linkInfos[size_t(i)].other);
    const Direction v = directionTo(n, *n.linkInfos[size_t(j)].other);
    const Direction w = directionTo(n, *n.linkInfos[size_t(k)].other);
    const float a1 = zrmesh::Math::ACos(cosineOf(u, w)), a2 = zrmesh::Math::ACos(cosineOf(v, w));
    const float value = (1.0f - std::fabs(a1 - a2) / kPi) +
                        (1.0f - std::fabs(idealLinkDist - w.length) / linkDistRange) + (a1 + a2) / (2.0f * kPi);
    return truncToInt32(value * 100000000.0f);
}

// Starts from short posts only; a tall one still loses entries here, because eraseLink edits both
// sides.
void SupportLink::removeUnnecessaryLinks(SupportNode& n)
{
    if (n.height >= tallLayers) return;
    for (size_t i = 0; i < n.linkInfos.size(); ++i) {
        const SupportNode* d = n.linkInfos[i].other;
        if (!d) continue;
        if (d->height < tallLayers) {
            eraseLink(n, int(i));
            continue;
        }
        if (d->linkInfos.size() < 2) continue;
        // A tall post keeps only its farthest short partner.
        const SupportNode* farthest = nullptr;
        double far = -1.0;
        for (const SupportLinkInfo& e : d->linkInfos) {
            if (!e.other || e.other->height >= tallLayers) continue;
            const double dist = distance(e.other->pos, d->pos);
            if (dist > far) {
                far = dist;
                farthest = e.other;
            }
        }
        if (farthest == &n) eraseLink(n, int(i));
    }
    dropErased(n);
}

// Removes one pair from both records. The partner's entry is taken out at once, while this post's
// own entry is only nulled, so a loop over n keeps its indices. The loop's owner must call
// dropErased afterwards, as the scoring methods read other without a null test.
void SupportLink::eraseLink(SupportNode& n, int index)
{
    SupportLinkInfo& entry = n.linkInfos[size_t(index)];
    if (SupportNode* d = entry.other) {
        auto& back = d->linkInfos;
        auto it = std::find_if(back.begin(), back.end(), [&](const SupportLinkInfo& e) { return e.other == &n; });
        if (it != back.end()) back.erase(it);
    }
    // A removed link keeps its place in its posts' connections, pointless.
    for (const PathNodePtr& link : entry.links) link->points.clear();
    entry.other = nullptr;
}

// Has to run after the last erase; the remaining nodes keep their order.
void SupportLink::eraseRemovedDstNodes(std::vector<PathNodePtr>& out)
{
    out.erase(std::remove_if(out.begin(), out.end(), [](const PathNodePtr& n) { return n->points.empty(); }),
              out.end());
}

// Links one new post to a group. The other posts start with empty records, so links they already
// carry play no part, and no post is added to out.
void SupportLink::linkSupports(const std::vector<PathNodePtr>& posts, const PathNodePtr& newPost,
                               std::vector<PathNodePtr>& out)
{
    // Link entries hold raw pointers to these nodes, so the list has to live until the partner is
    // chosen.
    std::vector<SupportNodePtr> nodes;
    for (const PathNodePtr& p : posts) nodes.emplace_back(newSupportNode(p));
    SupportNodePtr fresh(newSupportNode(newPost));
    if (newPost->points.size() < 2) return;
    for (size_t i = 0; i < posts.size(); ++i)
        if (eligible(*posts[i])) makeLinks(posts[i], newPost, out, *nodes[i], *fresh, maxLoneLinkDist);
    if (!fresh->linkInfos.empty()) {
        // The partner with the most links per distance stays.
        const IntPoint at = newPost->points[1].point;
        size_t keep = fresh->linkInfos.size();
        double best = double(FLT_MIN);
        for (size_t e = 0; e < fresh->linkInfos.size(); ++e) {
            const SupportLinkInfo& entry = fresh->linkInfos[e];
            // 4 links over 8 mm give 4 / 80000 = 0.00005 and 3 over 5 mm give 3 / 50000 = 0.00006,
            // so the nearer partner wins. The small addend keeps the divisor above zero.
            const double ratio = double(entry.links.size()) / (distance(entry.other->pos, at) + 0.000001);
            if (ratio > best) {
                best = ratio;
                keep = e;
            }
        }
        for (size_t e = 0; e < fresh->linkInfos.size(); ++e)
            if (e != keep)
                for (const PathNodePtr& link : fresh->linkInfos[e].links) link->points.clear();
    }
    eraseRemovedDstNodes(out);
}

} // namespace support
