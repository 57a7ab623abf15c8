// Edge table, feature lines, links, loops and arcs of the bore search.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <unordered_map>

#include "zrmesh/Parallel.h"
#include "holes/HoleTools.h"
#include "zrmesh/MeshHole.h"

namespace zrmesh {

using holes::strictAt;

namespace {

// v must be one of the two ends; a vertex that is neither yields start.
int32_t otherEnd(const MeshHole::Line& line, int32_t v)
{
    return v == line.start ? line.end : line.start;
}

using holes::nextLine;

// Keeps the links whose flag is clear, in their order.
void keepUnflagged(std::vector<MeshHole::VertexLoop>& links, const std::vector<bool>& flagged)
{
    size_t kept = 0;
    for (size_t i = 0; i < links.size(); ++i) {
        if (!flagged[i]) {
            // Moving a vector onto itself could lose its content, so links already in place are
            // left alone.
            if (kept != i) {
                links[kept] = std::move(links[i]);
            }
            ++kept;
        }
    }
    links.resize(kept);
}

// Places records into buckets by key for keys [0, keyCount), each bucket
// in record order: counts, offsets, then each thread fills the buckets of
// its own key range, so the scattered writes stay close together.
template <typename T, typename KeyOf, typename Make>
void fillBuckets(size_t records, size_t keyCount, KeyOf keyOf, Make make, std::vector<uint32_t>& offsets,
                 std::vector<T>& items)
{
    // Counts go one slot up, so that the running sum turns slot k into the start of bucket k and
    // slot k + 1 into its end. Keys 2, 0, 2 out of three give 0, 1, 1, 3: bucket 1 is empty and
    // bucket 2 holds the items 1 and 2.
    offsets.assign(keyCount + 1, 0);
    for (size_t r = 0; r < records; ++r) {
        ++offsets[static_cast<size_t>(keyOf(r)) + 1];
    }
    for (size_t k = 0; k < keyCount; ++k) {
        offsets[k + 1] += offsets[k];
    }
    items.resize(records);
    const unsigned workers = holes::workersFor(records);
    // There are as many chunks as indices, so begin serves as the worker's number.
    parallelChunks(workers, workers, [&](size_t begin, size_t, size_t) {
        // The key ranges meet without gaps: 10 keys for 4 workers split into 0-1, 2-4, 5-6 and
        // 7-9.
        const size_t low = keyCount * begin / workers, high = keyCount * (begin + 1) / workers;
        // Each worker advances its own copy of the starts, because offsets itself is part of the
        // result.
        std::vector<uint32_t> fill(offsets.begin() + static_cast<std::ptrdiff_t>(low),
                                   offsets.begin() + static_cast<std::ptrdiff_t>(high));
        // Every worker reads through all the records and takes those of its range. That keeps
        // record order inside a bucket and needs no locks, as no two workers write the same
        // bucket.
        for (size_t r = 0; r < records; ++r) {
            size_t key = static_cast<size_t>(keyOf(r));
            if (key >= low && key < high) {
                items[fill[key - low]++] = make(r);
            }
        }
    });
}

// Sorts every bucket on its own, the buckets shared out among the workers.
template <typename T, typename Less>
void sortBuckets(std::vector<T>& items, const std::vector<uint32_t>& offsets, Less less)
{
    // offsets has one entry more than there are buckets, so it must not be empty.
    size_t keys = offsets.size() - 1;
    parallelChunks(keys, holes::workersFor(items.size()), [&](size_t, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            if (offsets[k + 1] - offsets[k] > 1) {
                std::sort(items.begin() + offsets[k], items.begin() + offsets[k + 1], less);
            }
        }
    });
}

} // namespace

// Files each directed edge under its start vertex, with its end and its face. Face 4 = (7,2,9)
// supplies the edges 12 to 14: 7 to 2, 2 to 9 and 9 to 7.
void MeshHole::EdgeFaceTable::build(const std::vector<uint32_t>& idx, int32_t faceCount, int32_t vertexCount)
{
    const size_t edges = static_cast<size_t>(faceCount) * 3;
    auto next = [](size_t e) { return e % 3 == 2 ? e - 2 : e + 1; };
    fillBuckets(
        edges, static_cast<size_t>(vertexCount), [&](size_t e) { return idx[e]; },
        [&](size_t e) { return Entry{static_cast<int32_t>(idx[next(e)]), static_cast<int32_t>(e / 3)}; }, m_offsets,
        m_entries);
    // Within an end vertex the later face comes last: it is the one kept.
    sortBuckets(m_entries, m_offsets, [](const Entry& x, const Entry& y) {
        return x.end != y.end ? x.end < y.end : x.face < y.face;
    });
}

int32_t MeshHole::EdgeFaceTable::find(int32_t a, int32_t b) const
{
    // Covers vertices out of range and also a table that has not been built, whose offsets are
    // empty.
    if (a < 0 || static_cast<size_t>(a) + 1 >= m_offsets.size()) {
        return -1;
    }
    auto first = m_entries.begin() + m_offsets[static_cast<size_t>(a)];
    auto last = m_entries.begin() + m_offsets[static_cast<size_t>(a) + 1];
    // upper_bound lands just past the last entry for b, so the entry before it is the highest
    // face. With the ends 2, 5, 5, a search for 5 gives the second 5; a search for 4 stops behind
    // the 2, whose end differs, and gives -1.
    auto it = std::upper_bound(first, last, b, [](int32_t key, const Entry& e) { return key < e.end; });
    if (it == first || (it - 1)->end != b) {
        return -1;
    }
    return (it - 1)->face;
}

// For callers that count on the edge being there: a miss throws instead of handing on -1 as a face
// index.
int32_t MeshHole::EdgeFaceTable::at(int32_t a, int32_t b) const
{
    int32_t face = find(a, b);
    if (face < 0) {
        throw MissingKey("hole search: edge not found");
    }
    return face;
}

// Each face corner at a starts one directed edge, so this is also the number of face corners
// meeting there.
int32_t MeshHole::EdgeFaceTable::outDegree(int32_t a) const
{
    if (a < 0 || static_cast<size_t>(a) + 1 >= m_offsets.size()) {
        return 0;
    }
    return static_cast<int32_t>(m_offsets[static_cast<size_t>(a) + 1] - m_offsets[static_cast<size_t>(a)]);
}

// Puts the records of an undirected edge side by side, so that records 2k and 2k + 1 are its two
// faces. Later steps rely on this pairing, so they must not run after a false return; the edge
// table is not rebuilt then either.
bool MeshHole::calcLines()
{
    const size_t edges = static_cast<size_t>(faceCount) * 3;
    auto edgeStart = [&](size_t e) {
        size_t next = e % 3 == 2 ? e - 2 : e + 1;
        return std::min(indices[e], indices[next]);
    };
    // A bucket per smaller vertex, sorted by the larger one: the same order
    // as sorting all records by (start, end), for a fraction of the cost.
    std::vector<uint32_t> offsets;
    lines.clear();
    fillBuckets(
        edges, static_cast<size_t>(vertexCount), edgeStart,
        [&](size_t e) {
            size_t next = e % 3 == 2 ? e - 2 : e + 1;
            int32_t from = static_cast<int32_t>(indices[e]);
            int32_t to = static_cast<int32_t>(indices[next]);
            // Both faces store the edge with the smaller vertex first, which makes the records
            // comparable; the last field keeps the direction in which the face runs it.
            return Line{std::min(from, to), std::max(from, to), static_cast<int32_t>(e / 3), from >= to};
        },
        offsets, lines);
    sortBuckets(lines, offsets, [](const Line& x, const Line& y) {
        return std::tie(x.end, x.face, x.reversed) < std::tie(y.end, y.face, y.reversed);
    });

    const size_t n = lines.size();
    if (n >= 2) {
        for (size_t k = 0; k < n / 2; ++k) {
            const Line& x = lines[2 * k];
            const Line& y = lines[2 * k + 1];
            // A pair with differing ends means that some edge does not have its faces in twos.
            if (x.start != y.start || x.end != y.end) {
                return false;
            }
        }
    }
    edgeFaceMap.build(indices, faceCount, vertexCount);
    return true;
}

// Enters the feature edges under both of their end vertices. Needs the pairs made by calcLines and
// a normal for each face.
void MeshHole::calcPtToLineMap()
{
    const size_t pairs = lines.size() / 2;
    // Bytes rather than vector<bool>, whose packed bits would have threads writing to the same
    // byte.
    std::vector<uint8_t> feature(pairs, 0);
    parallelChunks(pairs, holes::workersFor(pairs), [&](size_t, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const Vector3& n = faceNormals[static_cast<size_t>(lines[2 * k].face)];
            const Vector3& m = faceNormals[static_cast<size_t>(lines[2 * k + 1].face)];
            // An edge counts when its normals are between about 26 and 154 degrees apart. Nearly
            // flat joints drop out, and so do faces folded back on each other, because the sign is
            // ignored.
            feature[k] = std::fabs(static_cast<double>(n.dotProduct(m))) < 0.9 ? 1 : 0;
        }
    });
    for (size_t k = 0; k < pairs; ++k) {
        if (!feature[k]) {
            continue;
        }
        // The even record number 2k stands for the whole edge from here on.
        int32_t i = static_cast<int32_t>(2 * k);
        ptToLineMap[lines[2 * k].start].push_back(i);
        ptToLineMap[lines[2 * k].end].push_back(i);
    }
    // findLinks takes vertices out of ptToLineMap as it goes; the copy keeps the complete feature
    // graph.
    fullPtToLineMap = ptToLineMap;
}

// Takes the feature graph apart in a fixed order: links at junctions, then open chains, then
// closed loops. Each step removes its vertices from ptToLineMap, so the next can count on a
// simpler graph.
void MeshHole::findLinks()
{
    std::vector<VertexLoop> links;
    findLinks_impl(links);
    for (const VertexLoop& link : links) {
        for (int32_t v : link) {
            // Whatever hangs on a junction has been walked by now. What remains has at most two
            // lines per vertex: open chains and closed rings.
            ptToLineMap.erase(v);
        }
    }
    size_t previous = static_cast<size_t>(-1);
    // A join lowers the number of links and may open the way to another, so passes go on until the
    // count holds still. The start value makes sure of a first pass.
    while (links.size() != previous) {
        previous = links.size();
        connectLinks(links, 0.5f);
    }
    // Open chains must go before findLoops, which expects closed rings.
    omitLeft1DegreeLink();
    findLoops();
    for (const VertexLoop& loop : loops) {
        VertexLoop closed(loop);
        // The first vertex is repeated at the end, so that arcs can run over the closing edge. The
        // entries of loops stay without the repeat.
        closed.push_back(loop.front());
        links.push_back(std::move(closed));
    }
    for (const VertexLoop& link : links) {
        if (link.size() > 10) {
            splitArcs(link, arcs, 10);
        }
    }
}

// Walks from each junction along each of its lines to the next vertex that does not have exactly
// two. A path 5-7-8-9 between the junctions 5 and 9 is found as 5,7,8,9 and as 9,8,7,5, which is
// why duplicates are removed at the end.
void MeshHole::findLinks_impl(std::vector<VertexLoop>& links)
{
    std::vector<int32_t> junctions;
    for (const auto& entry : ptToLineMap) {
        if (entry.second.size() > 2) {
            junctions.push_back(entry.first);
        }
    }
    for (int32_t v : junctions) {
        const std::vector<int32_t>& starts = strictAt(ptToLineMap, v);
        for (int32_t first : starts) {
            VertexLoop link{v};
            int32_t e = v;
            int32_t c = first;
            for (;;) {
                int32_t f = otherEnd(lines[static_cast<size_t>(c)], e);
                link.push_back(f);
                const std::vector<int32_t>& list = strictAt(ptToLineMap, f);
                // A free end or a junction closes the link. Coming back to the starting junction
                // counts as well and gives a link with equal ends.
                if (list.size() == 1 || list.size() >= 3) {
                    break;
                }
                c = nextLine(c, list);
                e = f;
            }
            links.push_back(std::move(link));
        }
    }
    removeDuplicateLinks(links);
}

// True just when b is a read backwards; two links in the same direction do not match. Comparing
// sizes first keeps the reverse iterator inside b.
bool MeshHole::isSameLink(const VertexLoop& a, const VertexLoop& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.rbegin());
}

namespace {

// Key of a link by its ends in order and its length, so 5 to 9 and 9 to 5 are different keys.
struct LinkEnds {
    int32_t first;
    int32_t last;
    size_t size;
    bool operator==(const LinkEnds& o) const { return first == o.first && last == o.last && size == o.size; }
};

struct LinkEndsHash {
    size_t operator()(const LinkEnds& k) const
    {
        uint64_t h = static_cast<uint32_t>(k.first);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.last);
        h = h * 0x9E3779B97F4A7C15ull ^ k.size;
        // Folds the high bits into the low ones, so that they still count where the low bits pick
        // the bucket.
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

} // namespace

void MeshHole::removeDuplicateLinks(std::vector<VertexLoop>& links)
{
    // Only a link with the other's ends swapped and its length can be its
    // reverse, so each link is compared with those alone, in index order.
    std::unordered_map<LinkEnds, std::vector<size_t>, LinkEndsHash> byEnds;
    for (size_t i = 0; i < links.size(); ++i) {
        byEnds[LinkEnds{links[i].front(), links[i].back(), links[i].size()}].push_back(i);
    }
    std::vector<bool> drop(links.size(), false);
    for (size_t i = 0; i < links.size(); ++i) {
        auto it = byEnds.find(LinkEnds{links[i].back(), links[i].front(), links[i].size()});
        if (it == byEnds.end()) {
            continue;
        }
        const std::vector<size_t>& candidates = it->second;
        // Indices were added in ascending order, so this starts behind i itself. The earlier link
        // of a pair stays, and a link with equal ends, which finds its own key, is not matched
        // with itself.
        for (auto j = std::upper_bound(candidates.begin(), candidates.end(), i); j != candidates.end(); ++j) {
            if (isSameLink(links[i], links[*j])) {
                drop[*j] = true;
                break;
            }
        }
    }
    // Marking rather than erasing by index: a link found as the reverse of
    // two others goes once.
    keepUnflagged(links, drop);
}

namespace {

void replaceFirst(std::map<int32_t, std::vector<int32_t>>& endMap, int32_t vertex, int32_t from, int32_t to)
{
    auto it = endMap.find(vertex);
    // The vertex may have been taken out of the map by an earlier join, so a missing entry is no
    // error.
    if (it == endMap.end()) {
        return;
    }
    auto pos = std::find(it->second.begin(), it->second.end(), from);
    if (pos != it->second.end()) {
        *pos = to;
    }
}

// Removes one occurrence, not all: a closed link stands twice in the list of its vertex.
void eraseFirst(std::vector<int32_t>& list, int32_t value)
{
    auto pos = std::find(list.begin(), list.end(), value);
    if (pos != list.end()) {
        list.erase(pos);
    }
}

// Two links meeting at a vertex. The score is minus the cosine between their directions away from
// it: 1 for straight on, 0 for a right angle, -1 for doubling back.
struct JoinCandidate {
    int32_t g;
    int32_t h;
    float score;
};

} // namespace

// Joins links that meet at an end and run on without a sharp bend. The limit 0.5 asks for at least
// 120 degrees between the directions leaving the vertex, that is, a bend of at most 60. Link
// numbers stay valid throughout, as absorbed links are flagged and removed at the end.
void MeshHole::connectLinks(std::vector<VertexLoop>& links, float limit)
{
    std::map<int32_t, std::vector<int32_t>> endMap;
    for (size_t i = 0; i < links.size(); ++i) {
        endMap[links[i].front()].push_back(static_cast<int32_t>(i));
        endMap[links[i].back()].push_back(static_cast<int32_t>(i));
    }
    std::vector<bool> used(links.size(), false);

    for (auto it = endMap.begin(); it != endMap.end();) {
        const int32_t o = it->first;
        // A copy, because the joins below edit the list held in the map.
        const std::vector<int32_t> list = it->second;
        if (list.size() < 2) {
            ++it;
            continue;
        }
        const Vector3& origin = vertices[static_cast<size_t>(o)];
        std::vector<Vector3> dirs(list.size());
        for (size_t p = 0; p < list.size(); ++p) {
            const VertexLoop& u = links[static_cast<size_t>(list[p])];
            // The neighbour of the shared vertex on this link, counted from whichever end lies
            // there. Links must have at least two vertices.
            int32_t w = u.front() == o ? u[1] : u[u.size() - 2];
            dirs[p] = vertices[static_cast<size_t>(w)] - origin;
            dirs[p].normalise();
        }
        std::vector<JoinCandidate> candidates;
        for (size_t p = 0; p < list.size(); ++p) {
            for (size_t q = p + 1; q < list.size(); ++q) {
                candidates.push_back(JoinCandidate{list[p], list[q], -dirs[p].dotProduct(dirs[q])});
            }
        }
        // Ascending order puts the straightest pair at the back, where it is taken from; on equal
        // scores the pair entered later goes first.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const JoinCandidate& x, const JoinCandidate& y) { return x.score < y.score; });

        bool erased = false;
        size_t previousCount = static_cast<size_t>(-1);
        while (!candidates.empty() && !erased) {
            // A round that removed no candidate would meet the same top again for ever, as happens
            // when the top names a used link. The unchanged count ends the loop.
            if (candidates.size() == previousCount) {
                break;
            }
            previousCount = candidates.size();
            const JoinCandidate top = candidates.back();
            // The rest score no higher than the top, so none of them can reach the limit either.
            if (limit > top.score) {
                break;
            }
            if (used[static_cast<size_t>(top.g)] || used[static_cast<size_t>(top.h)]) {
                continue;
            }
            const int32_t g = top.g;
            const int32_t h = top.h;
            if (g == h) {
                // A link closed at this vertex already runs through it: joined
                // with itself it would double and then be dropped as used.
                candidates.pop_back();
                continue;
            }
            VertexLoop& a = links[static_cast<size_t>(g)];
            const VertexLoop& b = links[static_cast<size_t>(h)];
            // Four cases bring the ends together, turning b round where needed and adding the
            // shared vertex once. From a = 1,2,3 and b = 5,4,3 comes 1,2,3,4,5, and the entry for
            // b at its far end, 5, now names a.
            if (a.back() == b.front()) {
                a.insert(a.end(), b.begin() + 1, b.end());
                replaceFirst(endMap, b.back(), h, g);
            } else if (a.back() == b.back()) {
                a.insert(a.end(), b.rbegin() + 1, b.rend());
                replaceFirst(endMap, b.front(), h, g);
            } else if (a.front() == b.front()) {
                VertexLoop joined(b.rbegin(), b.rend());
                joined.insert(joined.end(), a.begin() + 1, a.end());
                a.swap(joined);
                replaceFirst(endMap, b.back(), h, g);
            } else if (a.front() == b.back()) {
                VertexLoop joined(b);
                joined.insert(joined.end(), a.begin() + 1, a.end());
                a.swap(joined);
                replaceFirst(endMap, b.front(), h, g);
            }
            used[static_cast<size_t>(h)] = true;
            // When just these two were left, nothing remains to join here. Erasing moves the
            // iterator on, which is why the loop must not advance it again.
            if (it->second.size() == 2) {
                it = endMap.erase(it);
                erased = true;
            } else {
                eraseFirst(it->second, g);
                eraseFirst(it->second, h);
            }
            // Neither link may join a second time at this vertex. At a crossing of four links this
            // leaves the other straight pair, which can still be joined.
            candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                            [&](const JoinCandidate& c) {
                                                return c.g == g || c.h == g || c.g == h || c.h == h;
                                            }),
                             candidates.end());
        }
        if (!erased) {
            ++it;
        }
    }
    keepUnflagged(links, used);
}

// Removes chains with two free ends. The walk stops just at a vertex with a single line, so
// junctions must be gone from the map beforehand.
void MeshHole::omitLeft1DegreeLink()
{
    std::set<int32_t> ends;
    for (const auto& entry : ptToLineMap) {
        if (entry.second.size() == 1) {
            ends.insert(ends.end(), entry.first);
        }
    }
    std::vector<int32_t> walked;
    while (!ends.empty()) {
        int32_t v = *ends.rbegin();
        ends.erase(std::prev(ends.end()));
        walked.push_back(v);
        int32_t current = v;
        int32_t c = strictAt(ptToLineMap, v)[0];
        for (;;) {
            int32_t f = otherEnd(lines[static_cast<size_t>(c)], current);
            walked.push_back(f);
            const std::vector<int32_t>& list = strictAt(ptToLineMap, f);
            if (list.size() == 1) {
                // The far end is taken off the list too, or the same chain would be walked again
                // from there.
                ends.erase(f);
                break;
            }
            c = nextLine(c, list);
            current = f;
        }
    }
    // Erased after the walking is over, because the walks look their vertices up in the map.
    for (int32_t v : walked) {
        ptToLineMap.erase(v);
    }
}

// The map must hold nothing but closed rings here. The loop comes to an end through walkCycle
// taking the walked ring out of it.
void MeshHole::findLoops()
{
    auto other = [&](int32_t line, int32_t v) { return otherEnd(lines[static_cast<size_t>(line)], v); };
    while (!ptToLineMap.empty()) {
        auto first = ptToLineMap.begin();
        loops.push_back(holes::walkCycle(ptToLineMap, first, first->second.front(), other));
    }
}

// Cuts a chain at its sharp corners and keeps the smooth runs of more than minSize vertices. A
// negative minSize switches the length test off.
void MeshHole::splitArcs(const VertexLoop& chain, std::vector<VertexLoop>& arcList, int32_t minSize)
{
    const size_t n = chain.size();
    if (minSize >= 0 && static_cast<size_t>(minSize) >= n) {
        return;
    }
    // With fewer than three vertices there is no joint to judge, so the chain is passed on whole.
    if (n <= 2) {
        arcList.push_back(chain);
        return;
    }
    std::vector<Vector3> dirs(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        dirs[k] = vertices[static_cast<size_t>(chain[k + 1])] - vertices[static_cast<size_t>(chain[k])];
        dirs[k].normalise();
    }
    std::vector<bool> smooth(n, false);
    bool allSmooth = true;
    for (size_t j = 1; j + 1 < n; ++j) {
        // Joint j lies between the edges j - 1 and j and is smooth below a turn of about 26
        // degrees. The first and last vertices have no joint, even in a closed chain, and stay
        // false.
        smooth[j] = static_cast<double>(dirs[j - 1].dotProduct(dirs[j])) > 0.9;
        allSmooth = allSmooth && smooth[j];
    }
    if (allSmooth) {
        arcList.push_back(chain);
        return;
    }
    // j moves past a whole run inside the body, so the header has no increment.
    for (size_t j = 1; j + 1 < n;) {
        if (!smooth[j]) {
            ++j;
            continue;
        }
        size_t t = j;
        while (j + 1 < n && smooth[j]) {
            ++j;
        }
        size_t i = j - 1;
        // The run of smooth joints t .. i spans chain[t - 1] .. chain[i + 1].
        if (i - t + 3 > static_cast<size_t>(std::max(minSize, 0))) {
            // With smooth joints 1 to 9, the count 9 - 1 + 3 = 11 exceeds a minSize of 10, and
            // chain[0] to chain[10] are copied. A sharp joint at 10 ends this arc and can begin
            // the next, so both hold the corner.
            arcList.emplace_back(chain.begin() + static_cast<std::ptrdiff_t>(t - 1),
                                 chain.begin() + static_cast<std::ptrdiff_t>(i + 2));
        }
    }
}

} // namespace zrmesh
