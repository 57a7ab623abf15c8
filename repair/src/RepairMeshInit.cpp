#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "BuildRows.h"
#include "RepairLog.h"
#include "RepairMesh.h"
#include "Util.h"
#include "core/CountUp.h"
#include "core/DefaultInitAllocator.h"
#include "core/Prefault.h"
#include "zrmesh/Parallel.h"

namespace zrrepair {

using zrmesh::Vector3;

namespace {

// The merges of coincident corners. Every merge is followed to its end, so a
// chain a -> b -> c leaves no vertex behind at a point that moved on, and a
// merge back onto an earlier vertex cannot form a cycle.
class VertexMerges {
public:
    explicit VertexMerges(size_t vertexCount) : m_count(vertexCount) {}

    uint32_t find(uint32_t v)
    {
        if (m_target.empty()) {
            return v;
        }
        while (m_target[v] != v) {
            m_target[v] = m_target[m_target[v]];
            v = m_target[v];
        }
        return v;
    }

    void merge(uint32_t from, uint32_t to)
    {
        if (m_target.empty()) {
            m_target.resize(m_count);
            for (size_t i = 0; i < m_count; ++i) {
                m_target[i] = static_cast<uint32_t>(i);
            }
        }
        uint32_t a = find(from);
        uint32_t b = find(to);
        if (a != b) {
            m_target[a] = b;
        }
    }

    bool any() const { return !m_target.empty(); }

    // Points every vertex straight at the end of its merges, so that
    // flatFind may then be called from several threads.
    void flatten()
    {
        for (size_t v = 0; v < m_target.size(); ++v) {
            m_target[v] = find(static_cast<uint32_t>(v));
        }
    }
    uint32_t flatFind(uint32_t v) const { return m_target.empty() ? v : m_target[v]; }

private:
    size_t m_count;
    std::vector<uint32_t> m_target;
};

void sortedCorners(const Face& f, uint32_t out[3])
{
    uint32_t a = static_cast<uint32_t>(f.vertexIds[0]);
    uint32_t b = static_cast<uint32_t>(f.vertexIds[1]);
    uint32_t c = static_cast<uint32_t>(f.vertexIds[2]);
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

// Deletes every live face over the same three vertices as an earlier live
// face, in either winding; returns how many. Faces are bucketed by their
// smallest vertex, so only faces of one bucket (a handful, and near each
// other in the list) are compared; buckets are filled and searched on
// every thread, each bucket in face order.
int32_t deleteDuplicateFaces(std::vector<Face>& faces, size_t vertexCount)
{
    const size_t faceCount = faces.size();
    auto forEachLive = [&](auto&& visit) {
        zrmesh::parallelRanges(faceCount, kRowSlice, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) {
                if (!faces[i].isDeleted()) {
                    uint32_t key[3];
                    sortedCorners(faces[i], key);
                    visit(i, key[0]);
                }
            }
        });
    };
    RawVector<uint32_t> start = rawVector<uint32_t>(vertexCount + 1);
    zrmesh::parallelRanges(vertexCount + 1, kRowSlice, [&](size_t first, size_t last) {
        std::fill(start.begin() + static_cast<std::ptrdiff_t>(first), start.begin() + static_cast<std::ptrdiff_t>(last),
                  0u);
    });
    withCounts([&](auto shared) { forEachLive([&](size_t, uint32_t v) { countUp(shared, start[v + 1]); }); });
    for (size_t v = 0; v < vertexCount; ++v) {
        start[v + 1] += start[v];
    }
    RawVector<uint32_t> bucket = rawVector<uint32_t>(start[vertexCount]);
    RawVector<uint32_t> fill = rawVector<uint32_t>(vertexCount);
    zrmesh::parallelRanges(vertexCount, kRowSlice, [&](size_t first, size_t last) {
        std::copy(start.begin() + static_cast<std::ptrdiff_t>(first), start.begin() + static_cast<std::ptrdiff_t>(last),
                  fill.begin() + static_cast<std::ptrdiff_t>(first));
    });
    withCounts([&](auto shared) {
        forEachLive([&](size_t i, uint32_t v) { bucket[countUp(shared, fill[v])] = static_cast<uint32_t>(i); });
    });
    RawVector<uint32_t>().swap(fill);
    std::atomic<int32_t> deleted{0};
    zrmesh::parallelRanges(vertexCount, kRowSlice, [&](size_t firstVertex, size_t lastVertex) {
        int32_t found = 0;
        std::vector<std::pair<uint64_t, uint32_t>> large;
        for (size_t v = firstVertex; v < lastVertex; ++v) {
            uint32_t* first = bucket.data() + start[v];
            const size_t n = start[v + 1] - start[v];
            if (n < 2) {
                continue;
            }
            std::sort(first, first + n);
            if (n <= 16) {
                for (size_t i = 1; i < n; ++i) {
                    uint32_t key[3];
                    sortedCorners(faces[first[i]], key);
                    for (size_t j = 0; j < i; ++j) {
                        uint32_t other[3];
                        sortedCorners(faces[first[j]], other);
                        if (other[1] == key[1] && other[2] == key[2]) {
                            faces[first[i]].flags |= kFaceDeleted;
                            ++found;
                            break;
                        }
                    }
                }
                continue;
            }
            // A pole vertex: sort its faces by the other two corners, face
            // order kept among equals, so the first of each run survives.
            large.clear();
            for (size_t i = 0; i < n; ++i) {
                uint32_t key[3];
                sortedCorners(faces[first[i]], key);
                large.emplace_back(static_cast<uint64_t>(key[1]) << 32 | key[2], first[i]);
            }
            std::sort(large.begin(), large.end());
            for (size_t i = 1; i < large.size(); ++i) {
                if (large[i].first == large[i - 1].first) {
                    faces[large[i].second].flags |= kFaceDeleted;
                    ++found;
                }
            }
        }
        deleted += found;
    });
    return deleted.load();
}

} // namespace

int32_t RepairMesh::init(const std::shared_ptr<zrmesh::Mesh>& source, bool repairDegenerate)
{
    clear();
    if (!source) {
        return 0;
    }
    const std::vector<Vector3>& positions = source->m_vertices;
    const std::vector<uint32_t>& indices = source->m_indices;
    const size_t vertexCount = positions.size();
    const size_t triangleCount = indices.size() / 3;
    for (size_t i = 0; i < triangleCount * 3; ++i) {
        if (indices[i] >= vertexCount) {
            throw std::out_of_range("triangle " + std::to_string(i / 3) + " names vertex " +
                                    std::to_string(indices[i]) + " of " + std::to_string(vertexCount));
        }
    }

    mesh = source;
    reserveGrowable(coords, vertexCount);
    coords.assign(positions.begin(), positions.end());
    // Areas of the triangles as read, on all threads; merges and moves are
    // rare, so only the faces they touch are measured again below.
    RawVector<float> areas = rawVector<float>(triangleCount);
    zrmesh::parallelRanges(triangleCount, kRowSlice, [&](size_t first, size_t last) {
        for (size_t t = first; t < last; ++t) {
            Face f(static_cast<int32_t>(indices[3 * t]), static_cast<int32_t>(indices[3 * t + 1]),
                   static_cast<int32_t>(indices[3 * t + 2]));
            areas[t] = f.calArea(coords);
        }
    });
    reserveGrowable(faces, triangleCount);

    VertexMerges merges(vertexCount);
    std::vector<uint8_t> moved;
    auto markMoved = [&](uint32_t v) {
        if (moved.empty()) {
            moved.assign(vertexCount, 0);
        }
        moved[v] = 1;
    };
    bool changed = false;
    int32_t deleted = 0;
    for (size_t t = 0; t < triangleCount; ++t) {
        faces.emplace_back(static_cast<int32_t>(indices[3 * t]), static_cast<int32_t>(indices[3 * t + 1]),
                           static_cast<int32_t>(indices[3 * t + 2]));
        Face& face = faces.back();
        float& area = areas[t];
        if (changed) {
            bool stale = false;
            for (int32_t& v : face.vertexIds) {
                uint32_t root = merges.find(static_cast<uint32_t>(v));
                stale = stale || root != static_cast<uint32_t>(v) || (!moved.empty() && moved[root]);
                v = static_cast<int32_t>(root);
            }
            if (stale) {
                area = face.calArea(coords);
            }
        }
        const uint32_t a = static_cast<uint32_t>(face.vertexIds[0]);
        const uint32_t b = static_cast<uint32_t>(face.vertexIds[1]);
        const uint32_t c = static_cast<uint32_t>(face.vertexIds[2]);
        if (a == b || b == c || a == c) {
            face.flags |= kFaceDeleted;
            ++deleted;
            continue;
        }
        if (!repairDegenerate || std::fabs(area) >= 1e-6) {
            continue;
        }

        const Vector3 p0 = coords[a];
        const Vector3 p1 = coords[b];
        const Vector3 p2 = coords[c];
        float a1 = (p1 - p0).length();
        float a2 = (p2 - p1).length();
        float a3 = (p0 - p2).length();
        double cosine = 0.0;
        float shortest = 0.0f;
        int edge = 0;
        if (a1 < a2 && a1 < a3) {
            cosine = Util::getCosofAngleAOB(p0, p2, p1);
            shortest = a1;
            edge = 1;
        } else if (a2 < a3 && a2 < a1) {
            cosine = Util::getCosofAngleAOB(p1, p0, p2);
            shortest = a2;
            edge = 2;
        } else if (a3 < a1 && a3 < a2) {
            cosine = Util::getCosofAngleAOB(p0, p1, p2);
            shortest = a3;
            edge = 3;
        }
        ZR_LOG("init--------remove face degenerate to line---idx=%d, area=%f a1 = %f, a2=%f  a3=%f -- minangle=%f\n",
               static_cast<int>(t), static_cast<double>(area), static_cast<double>(a1),
               static_cast<double>(a2), static_cast<double>(a3), cosine);

        if (cosine > 0.99999 && static_cast<double>(shortest) < 1e-6) {
            // Two corners coincide: merge them along the shortest edge; the
            // final pass deletes the face.
            if (edge == 1) {
                merges.merge(b, a);
            } else if (edge == 2) {
                merges.merge(c, b);
            } else {
                merges.merge(a, c);
            }
            changed = true;
        } else if (cosine > 0.99999) {
            // A needle: the middle corner M moves onto the long edge A-F.
            uint32_t tip;
            uint32_t mid;
            uint32_t far;
            if (edge == 1) {
                tip = c;
                mid = a3 > a2 ? b : a;
                far = mid == b ? a : b;
            } else if (edge == 2) {
                tip = a;
                mid = a3 > a1 ? b : c;
                far = mid == b ? c : b;
            } else {
                tip = b;
                mid = a2 > a1 ? a : c;
                far = mid == a ? c : a;
            }
            const Vector3 pa = coords[tip];
            const Vector3 pf = coords[far];
            float am = (coords[mid] - pa).length();
            float mf = (pf - coords[mid]).length();
            coords[mid] = pa + (pf - pa) * (am / (am + mf));
            markMoved(mid);
            changed = true;
            face.flags |= kFaceDeleted;
        } else if (static_cast<double>(shortest) < 1e-6 && cosine < 0.96) {
            // All three corners close together: collapse onto the centroid.
            coords[a] = (p0 + p1 + p2) * 0.33333334f;
            markMoved(a);
            changed = true;
            merges.merge(b, a);
            merges.merge(c, a);
            face.vertexIds[1] = face.vertexIds[0];
            face.vertexIds[2] = face.vertexIds[0];
            face.flags |= kFaceDeleted;
            ++deleted;
        }
    }

    if (merges.any()) {
        merges.flatten();
    }
    // Every corner at the end of its merges, and the faces flagged bad or
    // left with a repeated corner deleted, on every thread.
    const std::vector<zrmesh::FaceFlags>& meshFlags = source->m_faceFlags;
    std::atomic<int32_t> repeated{0};
    zrmesh::parallelRanges(faces.size(), kRowSlice, [&](size_t first, size_t last) {
        int32_t found = 0;
        for (size_t t = first; t < last; ++t) {
            Face& face = faces[t];
            if (merges.any()) {
                for (int32_t& v : face.vertexIds) {
                    v = static_cast<int32_t>(merges.flatFind(static_cast<uint32_t>(v)));
                }
            }
            if (t < meshFlags.size() && meshFlags[t].test(zrmesh::FaceBitBad)) {
                face.flags |= kFaceDeleted;
            } else if (!face.isDeleted() && face.hasRepeatedCorner()) {
                face.flags |= kFaceDeleted;
                ++found;
            }
        }
        repeated += found;
    });
    deleted += repeated.load();

    ZR_LOG("init--------begin remove same face \n");
    deleted += deleteDuplicateFaces(faces, vertexCount);

    // A face measured before a merge or move changed its corners keeps the
    // area it was measured with; its perimeter is that of its corners now.
    if (changed) {
        std::vector<std::vector<uint32_t>> older(zrmesh::threadCount());
        zrmesh::parallelChunks(faces.size(), older.size(), [&](size_t chunk, size_t first, size_t last) {
            std::vector<uint32_t>& mine = older[chunk];
            for (size_t t = first; t < last; ++t) {
                const float now = faces[t].calArea(coords);
                if (std::memcmp(&now, &areas[t], sizeof now) != 0) {
                    mine.push_back(static_cast<uint32_t>(t));
                }
            }
        });
        for (const std::vector<uint32_t>& part : older) {
            for (uint32_t t : part) {
                setMeasures(t, areas[t], faces[t].calPerimeter(coords));
            }
        }
    }
    RawVector<float>().swap(areas);

    ZR_LOG("ModelRepairData::init --- delete degenerate face = %d\n", deleted);
    return deleted;
}

} // namespace zrrepair
