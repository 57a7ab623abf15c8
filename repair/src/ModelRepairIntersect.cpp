#include <algorithm>
#include <utility>

#include "Intersect.h"
#include "ModelRepairImpl.h"
#include "RepairLog.h"
#include "core/CollectInOrder.h"
#include "zrmesh/Parallel.h"
#include "core/FaceGrid.h"

namespace zrrepair {

using zrmesh::Vector3;

namespace {

// One cutting pair (first < second), and whether it lies in one plane with
// the same facing.
struct CutPair {
    uint32_t first;
    uint32_t second;
    bool overlap;
};

constexpr size_t kChunkFaces = 4096;

} // namespace

void ModelRepairImpl::checkIntersectFaces()
{
    ZR_LOG("checkIntersectFaces-----start\n");
    intersectFaceList.clear();
    overlapFaces.clear();
    // Rebuilt from the faces as they are now: a partner the last repair
    // deleted must not keep a face reported.
    repairMesh.intersectFaceIds.clear();
    repairMesh.overlapFaceIds.clear();

    std::vector<Face>& faces = repairMesh.faces;
    const Coords& coords = repairMesh.coords;
    FaceGrid grid;
    const zrmesh::AABB fromFaces(Vector3(1.0f, 1.0f, 1.0f), Vector3(-1.0f, -1.0f, -1.0f));
    if (!faces.empty() && grid.Set(faces, coords, fromFaces)) {
        auto tested = [&](size_t i) {
            const Face& f = faces[i];
            if (f.isDeleted()) {
                return false;
            }
            const int32_t s = f.shellId;
            return s < 0 || static_cast<size_t>(s) >= shells.size() || shells[static_cast<size_t>(s)].faces.size() != 1;
        };
        // Each pair is tested once, from its lower face; the pairs of a
        // chunk come out in face order and collection order, and the chunks
        // are joined in order, so the lists are those of one pass in order.
        const size_t chunks = (faces.size() + kChunkFaces - 1) / kChunkFaces;
        std::vector<std::vector<CutPair>> found(chunks);
        zrmesh::parallelRanges(chunks, 1, [&](size_t firstChunk, size_t lastChunk) {
            const Intersect intersect;
            std::vector<uint32_t> candidates;
            for (size_t c = firstChunk; c < lastChunk; ++c) {
                const size_t end = std::min(faces.size(), (c + 1) * kChunkFaces);
                for (size_t i = c * kChunkFaces; i < end; ++i) {
                    Face& f = faces[i];
                    f.flags &= ~static_cast<uint32_t>(kFaceVisited | kFaceTested);
                    if (!tested(i)) {
                        continue;
                    }
                    grid.getFacesNear(i, static_cast<int64_t>(i), candidates);
                    f.flags |= kFaceTested;
                    const size_t before = found[c].size();
                    for (const uint32_t gi : candidates) {
                        const Face& g = faces[gi];
                        if (g.shellId != f.shellId) {
                            continue;
                        }
                        bool coplanar = false;
                        if (intersect.isFaceFaceIntersection(f, g, coords, coplanar)) {
                            const bool overlap = coplanar && f.normal.dotProduct(g.normal) > 0.0f;
                            found[c].push_back(CutPair{static_cast<uint32_t>(i), gi, overlap});
                        }
                    }
                    // The partners of a face in the grid's scan order.
                    if (found[c].size() - before > 1) {
                        std::sort(found[c].begin() + static_cast<std::ptrdiff_t>(before), found[c].end(),
                                  [&](const CutPair& a, const CutPair& b) {
                                      return grid.scanKey(i, a.second) < grid.scanKey(i, b.second);
                                  });
                    }
                }
            }
        });
        SparseIdLists<int32_t>& cuts = repairMesh.intersectFaceIds;
        SparseIdLists<int32_t>& laps = repairMesh.overlapFaceIds;
        for (const std::vector<CutPair>& chunk : found) {
            for (const CutPair& p : chunk) {
                if (p.overlap) {
                    laps.appendUnique(p.first, static_cast<int32_t>(p.second));
                    laps.appendUnique(p.second, static_cast<int32_t>(p.first));
                }
                cuts.appendUnique(p.first, static_cast<int32_t>(p.second));
                cuts.appendUnique(p.second, static_cast<int32_t>(p.first));
            }
        }
        if (!cuts.allEmpty()) {
            intersectFaceList = collectInOrder(faces.size(), [&](size_t i) { return tested(i) && !cuts[i].empty(); });
        }
        if (!laps.allEmpty()) {
            overlapFaces = collectInOrder(faces.size(), [&](size_t i) { return tested(i) && !laps[i].empty(); });
        }
    }
    ZR_LOG("checkIntersectFaces-----intersect=%d, overlap=%d\n", static_cast<int>(intersectFaceList.size()),
           static_cast<int>(overlapFaces.size()));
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
