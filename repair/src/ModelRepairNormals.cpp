#include <algorithm>

#include "BuildRows.h"
#include "ModelRepairImpl.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

using zrmesh::Vector3;

void ModelRepairImpl::markRegionSteps()
{
    // The rows came with the normals' test (buildCrossFaces); the region
    // flood stays inside its shell as well.
    const std::vector<Face>& faces = repairMesh.faces;
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t fi = first; fi < last; ++fi) {
            const int32_t shell = faces[fi].shellId;
            for (size_t k = 0; k < 3; ++k) {
                uint32_t& c = m_cross[3 * fi + k];
                if (c != kNoFace && c != kManyFaces && faces[c & kFaceBits].shellId != shell) {
                    c &= ~kRegionStep;
                }
            }
        }
    });
}

int32_t ModelRepairImpl::checkNormal()
{
    std::vector<Face>& faces = repairMesh.faces;
    antiNormals.clear();
    if (m_cross.size() != 3 * faces.size()) {
        buildCrossFaces();
    }
    markRegionSteps();
    std::vector<uint8_t> state = startFaceFlood();
    // A flood ends before the next begins, so the regions' faces lie one
    // region after the other in one list, which holds each face at most
    // once: made that large at once, it never grows by copying.
    RawVector<int32_t> regionFaces;
    regionFaces.reserve(faces.size());
    std::vector<size_t> regionStart;
    std::vector<uint32_t> stack;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (state[i] & (kStateVisited | kStateDeleted)) {
            continue;
        }
        regionStart.push_back(regionFaces.size());
        seachFaceByNormal(static_cast<uint32_t>(i), faces[i].shellId, regionFaces, state, stack);
    }
    const size_t regionCount = regionStart.size();
    regionStart.push_back(regionFaces.size());
    // Only the floods read the rows across edges: they go before the labels
    // come, which would otherwise add to the check's peak memory.
    RawVector<uint32_t>().swap(m_cross);
    // Each face is in one region once: a large region is labelled on every
    // thread, in as few bytes a face as the regions need.
    SmallIds labels(faces.size(), std::max<int64_t>(static_cast<int64_t>(regionCount), 1) - 1, 0);
    for (size_t r = 0; r < regionCount; ++r) {
        const size_t start = regionStart[r];
        zrmesh::parallelRanges(regionStart[r + 1] - start, kRowSlice, [&](size_t first, size_t last) {
            for (size_t k = start + first; k < start + last; ++k) {
                labels.set(static_cast<size_t>(regionFaces[k]), static_cast<int32_t>(r));
            }
        });
    }
    auto facesOf = [&](size_t r) {
        return IdSpan<int32_t>(regionFaces.data() + regionStart[r], regionFaces.data() + regionStart[r + 1]);
    };
    // Areas summed in face order, in double; worked out a block at a time on
    // every thread, then added on this one.
    std::vector<double> area(regionCount, 0.0);
    constexpr size_t kAreaBlock = 1 << 16;
    std::vector<float> blockArea(std::min(kAreaBlock, faces.size()));
    for (size_t block = 0; block < faces.size(); block += kAreaBlock) {
        const size_t end = std::min(faces.size(), block + kAreaBlock);
        zrmesh::parallelRanges(end - block, kRowSlice, [&](size_t first, size_t last) {
            for (size_t i = block + first; i < block + last; ++i) {
                if (state[i] & kStateVisited) {
                    blockArea[i - block] = repairMesh.faceArea(i);
                    faces[i].flags |= kFaceVisited;
                }
            }
        });
        for (size_t i = block; i < end; ++i) {
            if (state[i] & kStateVisited) {
                area[static_cast<size_t>(labels[i])] += blockArea[i - block];
            }
        }
    }
    std::vector<float> regionArea(regionCount);
    for (size_t r = 0; r < regionCount; ++r) {
        regionArea[r] = static_cast<float>(area[r]);
    }

    std::vector<size_t> order(regionCount);
    for (size_t r = 0; r < order.size(); ++r) {
        order[r] = r;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (regionArea[a] != regionArea[b]) {
            return regionArea[a] > regionArea[b];
        }
        return facesOf(a).size() > facesOf(b).size();
    });
    std::vector<int32_t> position(regionCount);
    for (size_t pos = 0; pos < order.size(); ++pos) {
        position[order[pos]] = static_cast<int32_t>(pos);
    }
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            if (state[i] & kStateVisited) {
                labels.set(i, position[static_cast<size_t>(labels[i])]);
            }
        }
    });

    int32_t reversedFaces = 0;
    std::vector<uint8_t> reversed(regionCount, 0);
    for (size_t i = 1; i < regionCount; ++i) {
        const IdSpan<int32_t> region = facesOf(order[i]);
        int64_t neighbour = getAdjFaceByNormal(region, labels, static_cast<int32_t>(i));
        if (neighbour < 0) {
            continue;
        }
        size_t a = static_cast<size_t>(labels[static_cast<size_t>(neighbour)]);
        if (a < i && !reversed[a]) {
            reversed[i] = 1;
            antiNormals.push_back(region.toVector());
            reversedFaces += static_cast<int32_t>(region.size());
        }
    }
    return reversedFaces;
}

void ModelRepairImpl::seachFaceByNormal(uint32_t seed, int32_t shellId, RawVector<int32_t>& region,
                                        std::vector<uint8_t>& state, std::vector<uint32_t>& stack)
{
    const std::vector<Face>& faces = repairMesh.faces;
    stack.clear();
    stack.push_back(seed);
    while (!stack.empty()) {
        uint32_t fi = stack.back();
        stack.pop_back();
        if (state[fi] & kStateVisited) {
            continue;
        }
        state[fi] |= kStateVisited;
        region.push_back(static_cast<int32_t>(fi));
        const uint32_t* across = &m_cross[3 * static_cast<size_t>(fi)];
        for (int k = 0; k < 3; ++k) {
            uint32_t c = across[k];
            if (c == kManyFaces) {
                const Face& f = faces[fi];
                const Vector3 normal = f.calNormal(repairMesh.coords);
                for (uint32_t gi : repairMesh.edgeFaceIds[static_cast<size_t>(f.edgeIds[k])]) {
                    const Face& g = faces[gi];
                    if (!(state[gi] & (kStateVisited | kStateDeleted)) && g.shellId == shellId &&
                        static_cast<double>(normal.dotProduct(g.calNormal(repairMesh.coords))) >= -0.7) {
                        stack.push_back(gi);
                    }
                }
            } else if (c != kNoFace && (c & kRegionStep) && !(state[c & kFaceBits] & kStateVisited)) {
                stack.push_back(c & kFaceBits);
            }
        }
    }
}

int64_t ModelRepairImpl::getAdjFaceByNormal(IdSpan<int32_t> regionFaces, const SmallIds& labels,
                                            int32_t label) const
{
    int64_t smallest = -1;
    for (int32_t fi : regionFaces) {
        int32_t shellId = repairMesh.faces[static_cast<size_t>(fi)].shellId;
        for (uint32_t gi : repairMesh.adjFaceIds[static_cast<size_t>(fi)]) {
            if (labels[gi] != label && repairMesh.faces[gi].shellId == shellId &&
                (smallest < 0 || gi < smallest)) {
                smallest = gi;
            }
        }
    }
    return smallest;
}

} // namespace zrrepair
