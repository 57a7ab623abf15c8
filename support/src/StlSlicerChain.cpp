/*
 * Joins the loose segments that a plane cuts from a mesh into closed outlines. chainSegments walks
 * from facet to facet through the neighbour slots and follows exactly equal points; loops that
 * close are stored at once and the other chains go to connectUnclosedPaths. There chains are
 * joined by their ends alone, first where the points are equal and then where they are near, and a
 * chain may be reversed. Chains that still do not close give no outline. Outlines are simplified
 * before they are stored, and point order is repaired after any late joins.
 */
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "support/PolyOrderFix.h"
#include "support/Polygon.h"
#include "support/StlSlicer.h"

namespace support {

using ClipperLib::IntPoint;

namespace {

// Less than 500 units (0.05 mm) apart; the squares compare unsigned, as the
// 64-bit products may wrap for points far apart.
bool near(const IntPoint& a, const IntPoint& b)
{
    // A negative difference wraps, yet its square modulo 2^64 is still right: -3 gives 9. Points
    // 300 and 400 units apart on the two axes give 250000 and are just too far.
    const uint64_t dx = static_cast<uint64_t>(a.X) - static_cast<uint64_t>(b.X);
    const uint64_t dy = static_cast<uint64_t>(a.Y) - static_cast<uint64_t>(b.Y);
    return dx * dx + dy * dy <= 249999u;
}

// Facet to segment, for the neighbour walk: open addressing over a table of
// at least twice the segment count. A facet with several segments maps to
// its first one.
class FacetIndex {
public:
    explicit FacetIndex(const std::vector<StlSlicer::Segment>& segments)
    {
        // At most half the slots fill up, so probing here and in find comes to a free slot and
        // ends. The size is a power of two so that the mask can replace a modulo: 20 segments give
        // 64 slots and a mask of 63.
        size_t size = 16;
        while (size < 2 * segments.size()) size *= 2;
        m_mask = size - 1;
        m_slots.assign(size, Slot{-1, -1});
        for (size_t k = 0; k < segments.size(); ++k) {
            size_t h = slotOf(segments[k].facet);
            while (m_slots[h].facet >= 0 && m_slots[h].facet != segments[k].facet) h = (h + 1) & m_mask;
            if (m_slots[h].facet < 0) m_slots[h] = Slot{segments[k].facet, static_cast<int32_t>(k)};
        }
    }

    int32_t find(int32_t facet) const
    {
        // Entries are never removed, so a free slot proves that the facet has no segment.
        for (size_t h = slotOf(facet);; h = (h + 1) & m_mask) {
            if (m_slots[h].facet == facet) return m_slots[h].segment;
            if (m_slots[h].facet < 0) return -1;
        }
    }

private:
    // A facet of -1 marks a free slot.
    struct Slot {
        int32_t facet;
        int32_t segment;
    };

    size_t slotOf(int32_t facet) const
    {
        // The multiplication spreads runs of consecutive facet numbers over the table. The upper
        // half of the product is used because its bits depend on more of the input than the lowest
        // ones do.
        const uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(facet)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & m_mask;
    }

    size_t m_mask = 0;
    std::vector<Slot> m_slots;
};

// Leaves out a point equal to the one before it, as a short segment can shrink to a single point
// in whole units. Only neighbours in the path are compared, so the first point may come back as
// the last.
void appendPoint(Path& path, const IntPoint& p)
{
    if (path.empty() || !(path.back() == p)) path.push_back(p);
}

struct PointHash {
    size_t operator()(const IntPoint& p) const
    {
        uint64_t h = static_cast<uint64_t>(p.X) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(p.Y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// The chains whose start or end meets a sequence's head or tail, found by
// the point (exact pass) or by cells of 500 units (near pass) instead of by
// rescanning every chain. Chains are taken in increasing index, so the
// smallest unmarked chain that meets gives the same joins as the scan.
class ChainEnds {
public:
    ChainEnds(const std::vector<IntPoint>& starts, const std::vector<IntPoint>& ends,
              const std::vector<std::vector<int32_t>>& chains, bool nearPass)
        : m_starts(starts), m_ends(ends), m_near(nearPass)
    {
        // Going up by index keeps each list sorted, which next needs for its early exit. A chain
        // whose two ends share a key is listed once. Emptied chains stay out, so the index has to
        // be built anew for each pass. The starts and ends are held by reference and must outlive
        // it.
        for (size_t c = 0; c < chains.size(); ++c) {
            if (chains[c].empty()) continue;
            m_byKey[key(starts[c])].push_back(static_cast<int32_t>(c));
            if (!(key(ends[c]) == key(starts[c]))) m_byKey[key(ends[c])].push_back(static_cast<int32_t>(c));
        }
    }

    bool meets(const IntPoint& a, const IntPoint& b) const { return m_near ? near(a, b) : a == b; }

    // The smallest unmarked chain whose start or end meets head or tail; -1
    // for none.
    int32_t next(const IntPoint& head, const IntPoint& tail, const std::vector<bool>& marked)
    {
        int32_t best = std::numeric_limits<int32_t>::max();
        for (const IntPoint& end : {head, tail}) {
            const IntPoint k = key(end);
            // Points less than 500 units apart lie at most one cell apart on each axis, so the
            // nine cells around the key hold every candidate. Cells also hold points that are too
            // far away, hence the meets test below.
            const int span = m_near ? 1 : 0;
            for (ClipperLib::cInt dx = -span; dx <= span; ++dx) {
                for (ClipperLib::cInt dy = -span; dy <= span; ++dy) {
                    auto it = m_byKey.find(IntPoint(k.X + dx, k.Y + dy));
                    if (it == m_byKey.end()) continue;
                    std::vector<int32_t>& list = it->second;
                    // Marks last for the whole pass: drop them from the list.
                    list.erase(std::remove_if(list.begin(), list.end(), [&](int32_t c) { return marked[c]; }),
                               list.end());
                    for (int32_t c : list) {
                        // The list is ascending, so nothing further on can beat best.
                        if (c >= best) break;
                        if (meets(head, m_ends[c]) || meets(head, m_starts[c]) || meets(tail, m_starts[c]) ||
                            meets(tail, m_ends[c]))
                            best = c;
                    }
                }
            }
        }
        return best == std::numeric_limits<int32_t>::max() ? -1 : best;
    }

private:
    IntPoint key(const IntPoint& p) const
    {
        if (!m_near) return p;
        // Rounds down on both sides of zero: 0 to 499 is cell 0, and -500 to -1 is cell -1. Plain
        // division would make cell 0 nearly twice as wide as the others.
        auto cell = [](ClipperLib::cInt v) { return v >= 0 ? v / 500 : -((-v + 499) / 500); };
        return IntPoint(cell(p.X), cell(p.Y));
    }

    const std::vector<IntPoint>& m_starts;
    const std::vector<IntPoint>& m_ends;
    bool m_near;
    // Chains in increasing index per point or cell.
    std::unordered_map<IntPoint, std::vector<int32_t>, PointHash> m_byKey;
};

} // namespace

void StlSlicer::generatePolygons(const std::vector<TriFacet>& facets, const std::vector<Segment>& segments,
                                 Paths& out) const
{
    std::vector<Neighbours> neighbours(segments.size());
    for (size_t k = 0; k < segments.size(); ++k) {
        const int32_t* slots = facets[segments[k].facet].neighbours;
        neighbours[k] = {slots[0], slots[1], slots[2]};
    }
    chainSegments(segments, neighbours, out);
}

// Entry k of neighbours must belong to segment k. A chain grows only at its tail, so one begun in
// the middle of an open run leaves the segments ahead of its start to other chains, which
// connectUnclosedPaths can join to it later.
void StlSlicer::chainSegments(const std::vector<Segment>& segments, const std::vector<Neighbours>& neighbours,
                              Paths& out) const
{
    const FacetIndex index(segments);
    std::vector<bool> used(segments.size(), false);
    std::vector<std::vector<int32_t>> open;
    std::vector<int32_t> chain;
    for (size_t d = 0; d < segments.size(); ++d) {
        if (used[d]) continue;
        chain.assign(1, static_cast<int32_t>(d));
        const int32_t first = static_cast<int32_t>(d);
        for (;;) {
            const int32_t last = chain.back();
            used[last] = true;
            const Neighbours& slots = neighbours[last];
            bool advanced = false;
            bool closed = false;
            for (int slot = 0; slot < 3 && !advanced && !closed; ++slot) {
                const int32_t neighbour = slots[slot];
                if (neighbour == TriFacet::kNoNeighbour) continue;
                const int32_t next = index.find(neighbour);
                // A neighbour may have no segment at this height, or one that starts elsewhere;
                // either way the next slot is tried.
                if (next < 0 || !(segments[next].start == segments[last].end)) continue;
                if (!used[next]) {
                    chain.push_back(next);
                    advanced = true;
                } else if (next == first) {
                    // A closing that gives no outline tries the next slot.
                    closed = makePolygon(segments, chain, out);
                }
            }
            if (closed) break;
            // Also reached when the way on leads into a segment that an earlier chain has taken.
            if (!advanced) {
                open.push_back(chain);
                break;
            }
        }
    }
    if (!open.empty()) connectUnclosedPaths(segments, open, out);
}

bool StlSlicer::makePolygon(const std::vector<Segment>& segments, const std::vector<int32_t>& chain,
                            Paths& out) const
{
    Path path;
    path.reserve(chain.size() + 1);
    path.push_back(segments[chain.front()].start);
    for (int32_t s : chain) appendPoint(path, segments[s].end);
    if (path.size() < 3) return false;
    Polygon::optimizePolygon(path, m_spanTolerance, m_stepTolerance, 179.9f);
    // Appended even when the simplification emptied it; the layer drops it.
    out.push_back(std::move(path));
    return true;
}

// Pass 0 accepts equal points and pass 1 near ones, so exact joins win over bridged gaps. Chains
// that went into a stored outline are emptied, which keeps them out of pass 1; marked only stops a
// chain from being taken twice within a pass. A sequence that fails to close in pass 0 leaves its
// chains untouched, and pass 1 starts again from the single chains.
void StlSlicer::connectUnclosedPaths(const std::vector<Segment>& segments,
                                     std::vector<std::vector<int32_t>>& chains, Paths& out) const
{
    const size_t entry = out.size();
    const size_t n = chains.size();
    std::vector<IntPoint> starts(n);
    std::vector<IntPoint> ends(n);
    for (size_t c = 0; c < n; ++c) {
        if (chains[c].empty()) continue;
        starts[c] = segments[chains[c].front()].start;
        ends[c] = segments[chains[c].back()].end;
    }
    std::vector<bool> marked(n);
    std::deque<int32_t> sequence;

    for (int pass = 0; pass < 2; ++pass) {
        ChainEnds index(starts, ends, chains, pass == 1);
        marked.assign(n, false);
        for (size_t i = 0; i < n; ++i) {
            if (chains[i].empty() || marked[i]) continue;
            marked[i] = true;
            // Sequences hold the chain index plus one, because the sign carries the direction and
            // 0 has none: 3 is chain 2 as stored, -3 is chain 2 reversed.
            sequence.assign(1, static_cast<int32_t>(i + 1));
            IntPoint head = starts[i];
            IntPoint tail = ends[i];
            // A single chain can close on itself, in pass 1 even across a small gap.
            if (index.meets(head, tail)) {
                makePolygon(segments, chains, sequence, out);
                continue;
            }
            // The first chain after i that meets, by rule priority; after a
            // join the search starts over.
            for (int32_t f; (f = index.next(head, tail, marked)) >= 0;) {
                const int32_t number = f + 1;
                // The order of the tests settles which join is made when several fit: head before
                // tail, and at each end the join that keeps the chain's direction first. If only
                // the start of chain 2 meets the head, -3 goes to the front and the end of chain 2
                // becomes the new head.
                if (index.meets(head, ends[f])) {
                    sequence.push_front(number);
                    head = starts[f];
                } else if (index.meets(head, starts[f])) {
                    sequence.push_front(-number);
                    head = ends[f];
                } else if (index.meets(tail, starts[f])) {
                    sequence.push_back(number);
                    tail = ends[f];
                } else {
                    // next returns only chains that pass one of the four tests, so here the tail
                    // meets the end of f.
                    sequence.push_back(-number);
                    tail = starts[f];
                }
                marked[f] = true;
                if (index.meets(head, tail)) {
                    makePolygon(segments, chains, sequence, out);
                    break;
                }
            }
        }
    }
    // Joined chains may run either way round: orient by nesting.
    if (out.size() > entry) PolyOrderFix().fixPointOrder(out);
}

// Writes a closed sequence as one outline. A reversed chain is walked from its last segment to its
// first, adding starts instead of ends. Below three points nothing is stored and the chains keep
// their segments; otherwise they are emptied so that they cannot be used again.
void StlSlicer::makePolygon(const std::vector<Segment>& segments, std::vector<std::vector<int32_t>>& chains,
                            const std::deque<int32_t>& sequence, Paths& out) const
{
    const int32_t head = sequence.front();
    const std::vector<int32_t>& firstChain = chains[std::abs(head) - 1];
    Path path;
    path.push_back(head > 0 ? segments[firstChain.front()].start : segments[firstChain.back()].end);
    for (int32_t number : sequence) {
        const std::vector<int32_t>& chain = chains[std::abs(number) - 1];
        if (number > 0) {
            for (int32_t s : chain) appendPoint(path, segments[s].end);
        } else {
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) appendPoint(path, segments[*it].start);
        }
    }
    if (path.size() < 3) return;
    Polygon::optimizePolygon(path, m_spanTolerance, m_stepTolerance, 179.9f);
    out.push_back(std::move(path));
    for (int32_t number : sequence) chains[std::abs(number) - 1].clear();
}

} // namespace support
