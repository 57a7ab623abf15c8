#include <cmath>
#include <stdexcept>
#include <string>

#include "RepairLog.h"
#include "RepairMesh.h"
#include "Util.h"
#include "core/ParallelFor.h"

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

private:
    size_t m_count;
    std::vector<uint32_t> m_target;
};

// Open-addressing set of live faces keyed by their vertex set, so that a
// later face over the same three vertices, in either winding, is found.
class FaceSetTable {
public:
    explicit FaceSetTable(size_t faces)
    {
        size_t size = 16;
        while (size < faces * 2) {
            size <<= 1;
        }
        m_slots.assign(size, kFree);
        m_mask = size - 1;
    }

    // The earlier face over the same vertices, or -1 after storing this one.
    int64_t findOrInsert(const std::vector<Face>& faces, uint32_t face)
    {
        uint32_t key[3];
        sortedCorners(faces[face], key);
        uint64_t h = hash(key);
        uint32_t tag = static_cast<uint32_t>(h >> 32);
        for (size_t i = static_cast<size_t>(h) & m_mask;; i = (i + 1) & m_mask) {
            uint64_t slot = m_slots[i];
            if (slot == kFree) {
                m_slots[i] = (static_cast<uint64_t>(tag) << 32) | face;
                return -1;
            }
            if (static_cast<uint32_t>(slot >> 32) == tag) {
                uint32_t other = static_cast<uint32_t>(slot);
                uint32_t otherKey[3];
                sortedCorners(faces[other], otherKey);
                if (otherKey[0] == key[0] && otherKey[1] == key[1] && otherKey[2] == key[2]) {
                    return other;
                }
            }
        }
    }

private:
    static constexpr uint64_t kFree = ~0ull;

    static void sortedCorners(const Face& f, uint32_t out[3])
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

    static uint64_t hash(const uint32_t k[3])
    {
        uint64_t h = (static_cast<uint64_t>(k[0]) << 32 | k[1]) * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) ^ (static_cast<uint64_t>(k[2]) * 0xC2B2AE3D27D4EB4Full);
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 31);
    }

    std::vector<uint64_t> m_slots;
    size_t m_mask = 0;
};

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
    coords = positions;
    vertices.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        vertices[i].init(static_cast<uint32_t>(i));
    }
    faces.reserve(triangleCount);

    VertexMerges merges(vertexCount);
    int32_t deleted = 0;
    for (size_t t = 0; t < triangleCount; ++t) {
        uint32_t a = merges.find(indices[3 * t]);
        uint32_t b = merges.find(indices[3 * t + 1]);
        uint32_t c = merges.find(indices[3 * t + 2]);
        faces.emplace_back(static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c));
        Face& face = faces.back();
        face.calArea(coords);
        if (a == b || b == c || a == c) {
            face.flags |= kFaceDeleted;
            ++deleted;
            continue;
        }
        if (!repairDegenerate || std::fabs(face.area) >= 1e-6) {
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
               static_cast<int>(t), static_cast<double>(face.area), static_cast<double>(a1),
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
            face.flags |= kFaceDeleted;
        } else if (static_cast<double>(shortest) < 1e-6 && cosine < 0.96) {
            // All three corners close together: collapse onto the centroid.
            coords[a] = (p0 + p1 + p2) * 0.33333334f;
            merges.merge(b, a);
            merges.merge(c, a);
            face.vertexIds[1] = face.vertexIds[0];
            face.vertexIds[2] = face.vertexIds[0];
            face.flags |= kFaceDeleted;
            ++deleted;
        }
    }

    if (merges.any()) {
        for (Face& face : faces) {
            for (int32_t& v : face.vertexIds) {
                v = static_cast<int32_t>(merges.find(static_cast<uint32_t>(v)));
            }
        }
    }
    const std::vector<zrmesh::FaceFlags>& meshFlags = source->m_faceFlags;
    for (size_t t = 0; t < faces.size(); ++t) {
        Face& face = faces[t];
        if (t < meshFlags.size() && meshFlags[t].test(zrmesh::FaceBitBad)) {
            face.flags |= kFaceDeleted;
        } else if (!face.isDeleted() && face.hasRepeatedCorner()) {
            face.flags |= kFaceDeleted;
            ++deleted;
        }
    }

    ZR_LOG("init--------begin remove same face \n");
    size_t live = 0;
    for (const Face& face : faces) {
        live += face.isDeleted() ? 0 : 1;
    }
    {
        FaceSetTable seen(live);
        for (size_t t = 0; t < faces.size(); ++t) {
            if (!faces[t].isDeleted() && seen.findOrInsert(faces, static_cast<uint32_t>(t)) >= 0) {
                faces[t].flags |= kFaceDeleted;
                ++deleted;
            }
        }
    }

    parallelFor(faces.size(), 1 << 16, [this](size_t first, size_t last) {
        for (size_t t = first; t < last; ++t) {
            faces[t].calNormal(coords);
            faces[t].calPerimeter(coords);
        }
    });

    ZR_LOG("ModelRepairData::init --- delete degenerate face = %d\n", deleted);
    return deleted;
}

} // namespace zrrepair
