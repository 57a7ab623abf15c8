#include <algorithm>
#include <utility>

#include "BuildRows.h"
#include "Intersect.h"
#include "ModelRepairImpl.h"
#include "RepairLog.h"
#include "core/CollectInOrder.h"
#include "zrmesh/Parallel.h"
#include "core/FaceGrid.h"

namespace zrrepair {

using zrmesh::Vector3;

namespace {

constexpr size_t kChunkFaces = 4096;

} // namespace

bool ModelRepairImpl::isTested(size_t face) const
{
    const Face& f = repairMesh.faces[face];
    if (f.isDeleted()) {
        return false;
    }
    const int32_t s = f.shellId;
    return s < 0 || static_cast<size_t>(s) >= shells.size() || shells[static_cast<size_t>(s)].faces.size() != 1;
}

void ModelRepairImpl::checkIntersectFaces()
{
    // Run on its own it leaves the faces' marks as a check would not.
    m_memo = CheckMemo();
    intersectStep(nullptr, {});
    m_memo = CheckMemo();
}

void ModelRepairImpl::intersectStep(const CheckMemo* last, const SmallIds& oldShells)
{
    ZR_LOG("checkIntersectFaces-----start\n");
    intersectFaceList.clear();
    overlapFaces.clear();
    // Rebuilt from the faces as they are now: a partner the last repair
    // deleted must not keep a face reported.
    repairMesh.intersectFaceIds.clear();
    repairMesh.overlapFaceIds.clear();
    std::vector<CutPair> pairs;
    bool filed = false;
    if (!repairMesh.faces.empty()) {
        if (last && findPairsAgain(*last, oldShells, pairs)) {
            filed = true;
            m_reused = Reused::CutPairs;
        } else {
            filed = findAllPairs(pairs);
        }
    }
    takePairs(pairs);
    m_memo.pairsValid = filed;
    m_memo.pairs = std::move(pairs);
    ZR_LOG("checkIntersectFaces-----intersect=%d, overlap=%d\n", static_cast<int>(intersectFaceList.size()),
           static_cast<int>(overlapFaces.size()));
}

bool ModelRepairImpl::findAllPairs(std::vector<CutPair>& pairs)
{
    std::vector<Face>& faces = repairMesh.faces;
    const Coords& coords = repairMesh.coords;
    FaceGrid grid;
    const zrmesh::AABB fromFaces(Vector3(1.0f, 1.0f, 1.0f), Vector3(-1.0f, -1.0f, -1.0f));
    if (!grid.Set(faces, coords, fromFaces)) {
        return false;
    }
    // The faces' marks first, and what the pair test reads of every face
    // side by side: whether it is tested as a lower face, and its shell.
    const size_t n = faces.size();
    std::vector<uint8_t> tested(n);
    std::vector<int32_t> shellOf(n);
    zrmesh::parallelRanges(n, kRowSlice, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            Face& f = faces[i];
            f.flags &= ~static_cast<uint32_t>(kFaceVisited | kFaceTested);
            tested[i] = isTested(i) ? 1 : 0;
            if (tested[i]) {
                f.flags |= kFaceTested;
            }
            shellOf[i] = f.shellId;
        }
    });
    // Each pair is tested once, from its lower face, found cell by cell on
    // every thread; then put in the order of one pass over the faces, each
    // face's partners in the grid's scan order from it. Chunks of a few
    // thousand cells let a small mesh's pairs go to several threads too;
    // the sort below makes the order independent of the chunks.
    constexpr size_t kChunkCells = 1 << 11;
    const size_t cells = grid.cellCount();
    const size_t chunks = (cells + kChunkCells - 1) / kChunkCells;
    std::vector<std::vector<CutPair>> found(chunks);
    zrmesh::parallelRanges(chunks, 1, [&](size_t firstChunk, size_t lastChunk) {
        const Intersect intersect;
        FaceGrid::PairCache cache;
        for (size_t c = firstChunk; c < lastChunk; ++c) {
            const size_t firstCell = c * kChunkCells;
            const size_t lastCell = std::min(cells, (c + 1) * kChunkCells);
            grid.forEachPair(firstCell, lastCell, cache,
                             [&](uint32_t a, uint32_t b, const Vector3& na, const Vector3& nb, const FaceCorners& ca,
                                 const FaceCorners& cb) {
                if (!tested[a] || shellOf[b] != shellOf[a]) {
                    return;
                }
                bool coplanar = false;
                if (intersect.isFaceFaceIntersection(ca, na, cb, nb, coplanar)) {
                    const bool overlap = coplanar && na.dotProduct(nb) > 0.0f;
                    found[c].push_back(CutPair{a, b, overlap});
                }
            });
        }
    });
    using Keyed = std::pair<uint64_t, CutPair>;
    std::vector<Keyed> keyed;
    for (const std::vector<CutPair>& chunk : found) {
        for (const CutPair& p : chunk) {
            keyed.emplace_back(grid.scanKey(p.first, p.second), p);
        }
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        return x.second.first != y.second.first ? x.second.first < y.second.first : x.first < y.first;
    });
    pairs.reserve(pairs.size() + keyed.size());
    for (const Keyed& k : keyed) {
        pairs.push_back(k.second);
    }
    return true;
}

bool ModelRepairImpl::findPairsAgain(const CheckMemo& last, const SmallIds& oldShells,
                                     std::vector<CutPair>& pairs)
{
    std::vector<Face>& faces = repairMesh.faces;
    const Coords& coords = repairMesh.coords;
    const size_t n = faces.size();
    // A tested face is clean when the last check tested it as it is now; a
    // pair of clean faces of one shell then and now was found then, or
    // does not cut.
    enum : uint8_t { kUntested = 0, kClean = 1, kDirty = 2 };
    std::vector<uint8_t> mark(n);
    zrmesh::parallelRanges(n, kRowSlice, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            if (!isTested(i)) {
                mark[i] = kUntested;
            } else {
                const bool clean = i < oldShells.size() && oldShells[i] >= 0 &&
                                   memoStateOf(faces[i]) == faceStateOf(faces[i]);
                mark[i] = clean ? kClean : kDirty;
            }
        }
    });
    // Clean faces of one shell now that came from different shells were
    // never tested against each other: all but the largest of those groups
    // are tested again.
    std::vector<int32_t> from(shells.size(), -1);
    std::vector<uint8_t> joined(shells.size(), 0);
    bool anyJoined = false;
    for (size_t i = 0; i < n; ++i) {
        if (mark[i] != kClean) {
            continue;
        }
        const size_t s = static_cast<size_t>(faces[i].shellId);
        if (s >= shells.size()) {
            mark[i] = kDirty;
        } else if (from[s] < 0) {
            from[s] = oldShells[i];
        } else if (from[s] != oldShells[i]) {
            joined[s] = 1;
            anyJoined = true;
        }
    }
    if (anyJoined) {
        std::vector<std::pair<uint64_t, uint32_t>> groups;
        for (size_t i = 0; i < n; ++i) {
            if (mark[i] == kClean && joined[static_cast<size_t>(faces[i].shellId)]) {
                groups.emplace_back(static_cast<uint64_t>(faces[i].shellId) << 32 |
                                        static_cast<uint32_t>(oldShells[i]),
                                    static_cast<uint32_t>(i));
            }
        }
        std::sort(groups.begin(), groups.end());
        // Per joined shell, its largest group of one old shell stays clean.
        std::vector<uint64_t> keep(shells.size(), ~uint64_t(0));
        std::vector<size_t> best(shells.size(), 0);
        for (size_t a = 0; a < groups.size();) {
            size_t b = a;
            while (b < groups.size() && groups[b].first == groups[a].first) {
                ++b;
            }
            const size_t s = static_cast<size_t>(groups[a].first >> 32);
            if (b - a > best[s]) {
                best[s] = b - a;
                keep[s] = groups[a].first;
            }
            a = b;
        }
        for (const auto& g : groups) {
            if (g.first != keep[static_cast<size_t>(g.first >> 32)]) {
                mark[g.second] = kDirty;
            }
        }
    }
    std::vector<uint32_t> dirty;
    for (size_t i = 0; i < n; ++i) {
        if (mark[i] == kDirty) {
            dirty.push_back(static_cast<uint32_t>(i));
        }
    }
    // Past this share testing everything again costs no more.
    if (dirty.size() > n / 8) {
        return false;
    }
    FaceGrid grid;
    if (!grid.SetSubset(faces, coords, dirty)) {
        return false;
    }
    // The clean pairs that stand, then every pair with a changed face:
    // found from either face, tested once, from its lower face.
    const Intersect said;
    for (const CutPair& p : last.pairs) {
        if (p.second < n && mark[p.first] == kClean && mark[p.second] == kClean &&
            faces[p.first].shellId == faces[p.second].shellId) {
            pairs.push_back(p);
            said.logAsTested(faces[p.first], faces[p.second]);
        }
    }
    const size_t chunks = (n + kChunkFaces - 1) / kChunkFaces;
    std::vector<std::vector<CutPair>> found(chunks);
    zrmesh::parallelRanges(chunks, 1, [&](size_t firstChunk, size_t lastChunk) {
        const Intersect intersect;
        std::vector<uint32_t> candidates;
        for (size_t c = firstChunk; c < lastChunk; ++c) {
            const size_t end = std::min(n, (c + 1) * kChunkFaces);
            for (size_t i = c * kChunkFaces; i < end; ++i) {
                Face& f = faces[i];
                f.flags &= ~static_cast<uint32_t>(kFaceVisited | kFaceTested);
                if (mark[i] == kUntested) {
                    continue;
                }
                f.flags |= kFaceTested;
                if (dirty.empty()) {
                    continue;
                }
                grid.getFacesOverlapping(grid.faceBox(i), candidates);
                const Vector3 ni = f.calNormal(coords);
                for (const uint32_t d : candidates) {
                    if (d == i || (mark[i] == kDirty && d < i) || faces[d].shellId != f.shellId) {
                        continue;
                    }
                    const Vector3 nd = faces[d].calNormal(coords);
                    const bool iLow = i < d;
                    const uint32_t lo = iLow ? static_cast<uint32_t>(i) : d;
                    const uint32_t hi = iLow ? d : static_cast<uint32_t>(i);
                    const Vector3& nlo = iLow ? ni : nd;
                    const Vector3& nhi = iLow ? nd : ni;
                    bool coplanar = false;
                    if (intersect.isFaceFaceIntersection(faces[lo], nlo, faces[hi], nhi, coords, coplanar)) {
                        const bool overlap = coplanar && nlo.dotProduct(nhi) > 0.0f;
                        found[c].push_back(CutPair{lo, hi, overlap});
                    }
                }
            }
        }
    });
    for (const std::vector<CutPair>& chunk : found) {
        pairs.insert(pairs.end(), chunk.begin(), chunk.end());
    }
    // The order of a whole check: by lower face, then by the grid's scan
    // from it.
    std::sort(pairs.begin(), pairs.end(), [&](const CutPair& a, const CutPair& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return grid.scanKey(a.first, a.second) < grid.scanKey(a.first, b.second);
    });
    return true;
}

void ModelRepairImpl::takePairs(const std::vector<CutPair>& pairs)
{
    intersectFaceList.clear();
    overlapFaces.clear();
    SparseIdLists<int32_t>& cuts = repairMesh.intersectFaceIds;
    SparseIdLists<int32_t>& laps = repairMesh.overlapFaceIds;
    cuts.clear();
    laps.clear();
    for (const CutPair& p : pairs) {
        if (p.overlap) {
            laps.appendUnique(p.first, static_cast<int32_t>(p.second));
            laps.appendUnique(p.second, static_cast<int32_t>(p.first));
        }
        cuts.appendUnique(p.first, static_cast<int32_t>(p.second));
        cuts.appendUnique(p.second, static_cast<int32_t>(p.first));
    }
    const std::vector<Face>& faces = repairMesh.faces;
    if (!cuts.allEmpty()) {
        intersectFaceList = collectInOrder(faces.size(), [&](size_t i) { return isTested(i) && !cuts[i].empty(); });
    }
    if (!laps.allEmpty()) {
        overlapFaces = collectInOrder(faces.size(), [&](size_t i) { return isTested(i) && !laps[i].empty(); });
    }
}

void ModelRepairImpl::setIntersectFaces(std::vector<std::vector<zrmesh::intersectface_t>>& out) const
{
    out.clear();
    if (intersectFaceList.empty()) {
        return;
    }
    out.resize(shells.size());
    for (int32_t fi : intersectFaceList) {
        const Face& f = repairMesh.faces.at(static_cast<size_t>(fi));
        if (f.shellId < 0 || static_cast<size_t>(f.shellId) >= out.size()) {
            continue;
        }
        zrmesh::intersectface_t entry;
        entry.faceId = fi;
        entry.intersectFaces = repairMesh.intersectFaceIds[static_cast<size_t>(fi)].toVector();
        out[static_cast<size_t>(f.shellId)].push_back(std::move(entry));
    }
    ZR_LOG("--------setIntersectFaces-----------\n");
}

} // namespace zrrepair
