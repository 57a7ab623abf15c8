#include <algorithm>
#include <cstdlib>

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
    const uint64_t dx = static_cast<uint64_t>(a.X) - static_cast<uint64_t>(b.X);
    const uint64_t dy = static_cast<uint64_t>(a.Y) - static_cast<uint64_t>(b.Y);
    return dx * dx + dy * dy <= 249999u;
}

// The segment cut from a facet; the list holds at most one per facet, in
// facet order.
int32_t findSegment(const std::vector<StlSlicer::Segment>& segments, int32_t facet)
{
    auto it = std::lower_bound(segments.begin(), segments.end(), facet,
                               [](const StlSlicer::Segment& s, int32_t f) { return s.facet < f; });
    if (it == segments.end() || it->facet != facet) return -1;
    return static_cast<int32_t>(it - segments.begin());
}

void appendPoint(Path& path, const IntPoint& p)
{
    if (path.empty() || !(path.back() == p)) path.push_back(p);
}

} // namespace

void StlSlicer::generatePolygons(const std::vector<TriFacet>& facets, const std::vector<Segment>& segments,
                                 Paths& out) const
{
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
            const TriFacet& facet = facets[segments[last].facet];
            bool advanced = false;
            bool closed = false;
            for (int slot = 0; slot < 3 && !advanced && !closed; ++slot) {
                const int32_t neighbour = facet.neighbours[slot];
                if (neighbour == TriFacet::kNoNeighbour) continue;
                const int32_t next = findSegment(segments, neighbour);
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

void StlSlicer::connectUnclosedPaths(const std::vector<Segment>& segments,
                                     std::vector<std::vector<int32_t>>& chains, Paths& out) const
{
    const size_t entry = out.size();
    const size_t n = chains.size();
    auto startOf = [&](size_t c) { return segments[chains[c].front()].start; };
    auto endOf = [&](size_t c) { return segments[chains[c].back()].end; };
    std::vector<bool> marked(n);
    std::deque<int32_t> sequence;

    for (int pass = 0; pass < 2; ++pass) {
        auto meets = [pass](const IntPoint& a, const IntPoint& b) { return pass == 0 ? a == b : near(a, b); };
        marked.assign(n, false);
        for (size_t i = 0; i < n; ++i) {
            if (chains[i].empty() || marked[i]) continue;
            marked[i] = true;
            sequence.assign(1, static_cast<int32_t>(i + 1));
            IntPoint head = startOf(i);
            IntPoint tail = endOf(i);
            if (meets(head, tail)) {
                makePolygon(segments, chains, sequence, out);
                continue;
            }
            for (size_t f = i + 1; f < n;) {
                if (chains[f].empty() || marked[f]) {
                    ++f;
                    continue;
                }
                const int32_t number = static_cast<int32_t>(f + 1);
                if (meets(head, endOf(f))) {
                    sequence.push_front(number);
                    head = startOf(f);
                } else if (meets(head, startOf(f))) {
                    sequence.push_front(-number);
                    head = endOf(f);
                } else if (meets(tail, startOf(f))) {
                    sequence.push_back(number);
                    tail = endOf(f);
                } else if (meets(tail, endOf(f))) {
                    sequence.push_back(-number);
                    tail = startOf(f);
                } else {
                    ++f;
                    continue;
                }
                marked[f] = true;
                if (meets(head, tail)) {
                    makePolygon(segments, chains, sequence, out);
                    break;
                }
                f = i + 1;
            }
        }
    }
    // Joined chains may run either way round: orient by nesting.
    if (out.size() > entry) PolyOrderFix().fixPointOrder(out);
}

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
