// The border of the arc bores' faces and the regions that close it (the
// floor of a blind bore). Nothing is added to the mesh: the hole is filled
// in the hole-face set.
#include <algorithm>
#include <tuple>

#include "holes/FaceGrowth.h"
#include "holes/HoleTools.h"
#include "zrmesh/MeshHole.h"

namespace zrmesh {

using holes::strictAt;

// Collects the edges that belong to only one face of the set by sorting all edge records and
// cancelling equal neighbours, which needs no map.
void MeshHole::findBorders(const FaceSet& faces)
{
    std::vector<Line> records;
    records.reserve(faces.size() * 3);
    for (int32_t f : faces) {
        int32_t v[3];
        holes::faceCorners(indices, f, v[0], v[1], v[2]);
        for (int k = 0; k < 3; ++k) {
            int32_t from = v[k];
            int32_t to = v[(k + 1) % 3];
            // Ends are stored low to high so that both faces of an edge sort side by side; the
            // flag remembers the face's own direction. Edge 9 to 4 of face 7 becomes {4, 9, 7,
            // true}.
            records.push_back(Line{std::min(from, to), std::max(from, to), f, from >= to});
        }
    }
    // Comparing face and flag as well leaves no ties between different records, so the order does
    // not depend on how the set is walked.
    std::sort(records.begin(), records.end(), [](const Line& x, const Line& y) {
        return std::tie(x.start, x.end, x.face, x.reversed) < std::tie(y.start, y.end, y.face, y.reversed);
    });
    const size_t n = records.size();
    std::vector<bool> keep(n, true);
    for (size_t i = 1; i < n;) {
        if (records[i - 1].start == records[i].start && records[i - 1].end == records[i].end) {
            keep[i - 1] = false;
            keep[i] = false;
            // Records cancel in pairs, so the step skips both. An edge with three records loses
            // two and remains in the border once.
            i += 2;
        } else {
            i += 1;
        }
    }
    borderLines.clear();
    for (size_t i = 0; i < n; ++i) {
        if (!keep[i]) {
            continue;
        }
        const Line& r = records[i];
        // Turns the line back to its face's winding. Later lookups rely on the set lying on the
        // forward side of a border line and the outside on the reverse.
        borderLines.push_back(r.reversed ? Line{r.end, r.start, r.face, false} : Line{r.start, r.end, r.face, false});
    }
}

// Enters each line under both of its ends, so the length of a vertex's list is its degree in the
// border. The stored numbers index borderLines, so findBorders has to run first.
void MeshHole::prepareMap()
{
    for (size_t k = 0; k < borderLines.size(); ++k) {
        const Line& line = borderLines[k];
        borderEdgeFaceMap[EdgeKey(line.start, line.end)] = line.face;
        borderPtToLineMap[line.start].push_back(static_cast<int32_t>(k));
        borderPtToLineMap[line.end].push_back(static_cast<int32_t>(k));
    }
}

// Expects v to be one end of the line; for another vertex it returns the start.
int32_t MeshHole::anotherV(int32_t v, int32_t line) const
{
    const Line& l = borderLines[static_cast<size_t>(line)];
    return v == l.start ? l.end : l.start;
}

// Lines are only appended, so indices already held in the point map stay valid. borderEdgeFaceMap
// is left to the caller.
void MeshHole::addLine(int32_t a, int32_t b, int32_t face)
{
    int32_t k = static_cast<int32_t>(borderLines.size());
    borderLines.push_back(Line{a, b, face, false});
    borderPtToLineMap[a].push_back(k);
    borderPtToLineMap[b].push_back(k);
}

// Takes the line to w out of v's list only, so callers repeat it with the ends swapped. The line
// stays in borderLines, and v keeps its map entry even when the list runs empty.
void MeshHole::eraseVLine(int32_t v, int32_t w)
{
    std::vector<int32_t>& list = strictAt(borderPtToLineMap, v);
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (anotherV(v, *it) == w) {
            list.erase(it);
            return;
        }
    }
}

// Where more than two border lines meet at a vertex, no loop can pass through it unambiguously.
// This takes the smaller fans of outside faces around it into linkHoleFaces until each vertex has
// two lines. It returns false when that stalls, and the point map is then left untrimmed.
bool MeshHole::remove2MoreDegreeV()
{
    auto toggle = [&](int32_t a, int32_t b, int32_t face) {
        // Here a to b is the neighbour's direction of an edge of the face just added. If that is
        // already a border line, the edge now has the set on both sides and vanishes; otherwise it
        // becomes a border line in the new face's direction, b to a.
        auto it = borderEdgeFaceMap.find(EdgeKey(a, b));
        if (it != borderEdgeFaceMap.end()) {
            borderEdgeFaceMap.erase(it);
            eraseVLine(a, b);
            eraseVLine(b, a);
        } else {
            borderEdgeFaceMap[EdgeKey(b, a)] = face;
            addLine(b, a, face);
        }
    };

    if (!borderPtToLineMap.empty()) {
        int32_t passStart = borderPtToLineMap.begin()->first;
        int idlePasses = 0;
        for (;;) {
            const size_t facesBefore = linkHoleFaces.size();
            for (auto it = borderPtToLineMap.find(passStart); it != borderPtToLineMap.end(); ++it) {
                const int32_t c = it->first;
                // A copy, because the toggles below change this very list.
                const std::vector<int32_t> list = it->second;
                if (list.size() < 3) {
                    continue;
                }
                std::set<int32_t> neighbours;
                std::vector<int32_t> incoming;
                for (int32_t line : list) {
                    neighbours.insert(anotherV(c, line));
                    if (borderLines[static_cast<size_t>(line)].end == c) {
                        incoming.push_back(borderLines[static_cast<size_t>(line)].start);
                    }
                }
                // The faces outside the set that turn around c from each
                // incoming border edge to the next border neighbour.
                std::vector<std::vector<int32_t>> fans;
                for (int32_t x : incoming) {
                    std::vector<int32_t> fan;
                    // Each face around c uses one outgoing edge of c, so a fan longer than their
                    // number is going round in circles.
                    const size_t limit = static_cast<size_t>(edgeFaceMap.outDegree(c)) + 1;
                    do {
                        int32_t f = edgeFaceMap.at(c, x);
                        fan.push_back(f);
                        x = getThirdV(f, c, x);
                        if (fan.size() > limit) {
                            // No way back to the border: the winding does not
                            // agree around c.
                            throw MissingKey("hole search: fan does not close");
                        }
                    } while (neighbours.count(x) == 0);
                    fans.push_back(std::move(fan));
                }
                if (fans.size() < 2) {
                    continue;
                }
                // With fans of 2, 5 and 1 faces the order becomes 1, 2, 5 and the fan of 5 is
                // dropped. Among equally large ones the last in order stays outside.
                std::vector<size_t> order(fans.size());
                for (size_t k = 0; k < order.size(); ++k) {
                    order[k] = k;
                }
                std::stable_sort(order.begin(), order.end(),
                                 [&](size_t x, size_t y) { return fans[x].size() < fans[y].size(); });
                order.pop_back(); // the largest fan stays outside
                for (size_t k : order) {
                    for (int32_t f : fans[k]) {
                        linkHoleFaces.insert(f);
                        int32_t v[3];
                        holes::faceCorners(indices, f, v[0], v[1], v[2]);
                        int corner = v[0] == c ? 0 : (v[1] == c ? 1 : 2);
                        int32_t after = v[(corner + 1) % 3];
                        int32_t before = v[(corner + 2) % 3];
                        borderEdgeFaceMap.erase(EdgeKey(after, c));
                        eraseVLine(after, c);
                        eraseVLine(c, after);
                        toggle(c, before, f);
                        toggle(before, after, f);
                    }
                }
            }

            auto high = std::find_if(borderPtToLineMap.begin(), borderPtToLineMap.end(),
                                     [](const PointLineMap::value_type& e) { return e.second.size() > 2; });
            if (high == borderPtToLineMap.end()) {
                break;
            }
            // The pass began at this vertex and still left it crowded, so starting there again
            // would not help.
            if (high->first == passStart) {
                return false;
            }
            // Every pass that resolves anything adds faces; two passes in a
            // row that add none cannot resolve anything more.
            idlePasses = linkHoleFaces.size() == facesBefore ? idlePasses + 1 : 0;
            if (idlePasses >= 2) {
                return false;
            }
            passStart = high->first;
        }
    }
    // No list is longer than 2 by now, so this drops vertices left with none or one line, which
    // cannot be part of a loop.
    for (auto it = borderPtToLineMap.begin(); it != borderPtToLineMap.end();) {
        it = it->second.size() != 2 ? borderPtToLineMap.erase(it) : std::next(it);
    }
    return true;
}

void MeshHole::findBorderLoop()
{
    auto other = [&](int32_t line, int32_t v) { return anotherV(v, line); };
    // The loop ends only because walkCycle takes the vertices it visits out of the map.
    while (!borderPtToLineMap.empty()) {
        auto first = borderPtToLineMap.begin();
        const std::vector<int32_t>& list = first->second;
        // Leave along the border's own direction.
        const int32_t a = first->first;
        // Of the two lines at a, one that starts there is taken, so the loop keeps the winding of
        // the faces in the set. fillHole_impl depends on this to tell inside from outside.
        int32_t line = (borderLines[static_cast<size_t>(list[0])].start == a || list.size() < 2) ? list[0] : list[1];
        borderLoops.push_back(holes::walkCycle(borderPtToLineMap, first, line, other));
    }
}

// Floods outwards from each border loop over the faces outside the set, and keeps the flooded
// region only if it runs out of faces by itself.
void MeshHole::fillHole_impl()
{
    holes::WorkerScratch& s = scratch().worker(0);
    const holes::LargeArray<holes::FaceInfo>& info = holes::faceInfo(*this);
    for (const VertexLoop& loop : borderLoops) {
        const size_t n = loop.size();
        std::vector<int32_t> inner, outer;
        for (size_t j = 0; j < n; ++j) {
            int32_t prev = loop[(j + n - 1) % n];
            int32_t cur = loop[j];
            // The loop follows the set's winding, so the forward edge finds the face inside the
            // set and the reverse edge the one across the border.
            inner.push_back(edgeFaceMap.at(prev, cur));
            outer.push_back(edgeFaceMap.at(cur, prev));
        }
        for (std::vector<int32_t>* side : {&inner, &outer}) {
            std::sort(side->begin(), side->end());
            side->erase(std::unique(side->begin(), side->end()), side->end());
        }
        // A single face across all edges closes the loop alone, as when three border edges all
        // lead to one triangle.
        if (outer.size() == 1) {
            linkHoleFaces.insert(outer[0]);
            continue;
        }
        // The size of the first ring is the yardstick for telling a bore's floor from the rest of
        // the model.
        const Vector3 extent0 = holes::facesExtent(*this, outer);
        holes::FaceCollector region(s.faces);
        for (int32_t f : outer) {
            region.insert(f);
        }
        bool closed = false;
        // A wave that has run longer than there are faces goes round in a
        // ring of faces and would never end.
        const int ringLimit = faceCount < (1 << 29) ? 2 * faceCount + 8 : (1 << 30);
        holes::growRings(
            info, s.faces, inner, outer, region, [](int32_t, int32_t) { return true; },
            [&](const std::vector<int32_t>& next, int ring, bool) {
                // An empty wave means there is nowhere left to grow, and this is the only exit
                // that marks the region closed.
                if (next.empty()) {
                    closed = true;
                    return false;
                }
                // The first rings may grow freely. From ring 7 on, a wave larger than the first
                // ring along one coordinate axis has left the bore, so the flood stops and the
                // region is discarded.
                if (ring >= 7) {
                    Vector3 e = holes::facesExtent(*this, next);
                    if (e.x > extent0.x || e.y > extent0.y || e.z > extent0.z) {
                        return false;
                    }
                }
                return ring < ringLimit;
            });
        if (closed) {
            std::vector<int32_t> faces = region.sorted();
            linkHoleFaces.insert(faces.begin(), faces.end());
        }
    }
}

} // namespace zrmesh
