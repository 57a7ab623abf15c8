#include "MeshPickTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

#include <zrmesh/Math.h>

#include "zrmesh/Parallel.h"
#include "RawVector.h"

namespace graph {

using zrmesh::Mesh;
using zrmesh::Ray;
using zrmesh::Vector3;

void pickFace(const Mesh& mesh, const Ray& ray, uint32_t face, std::vector<PickResult>& out)
{
    const uint32_t* idx = &mesh.m_indices[3 * static_cast<size_t>(face)];
    const std::vector<Vector3>& v = mesh.m_vertices;
    std::pair<bool, float> hit = zrmesh::Math::intersects(ray, v[idx[0]], v[idx[1]], v[idx[2]]);
    if (!hit.first || !(hit.second > 0.0f)) {
        return;
    }
    PickResult r;
    r.distance = hit.second;
    r.facet = face;
    r.point = ray.origin + ray.direction * hit.second;
    r.normal = face < mesh.m_normals.size() ? mesh.m_normals[face] : Vector3::zero;
    out.push_back(r);
}

namespace {

// Most faces a leaf holds.
constexpr uint32_t kLeafFaces = 8;
// Bounds the traversal stack; Morton splits stay far below it.
constexpr int kMaxDepth = 160;
constexpr int kStackSize = 256;
// Subtrees this many levels from the root are built on their own threads.
constexpr int kParallelDepth = 3;
constexpr size_t kParallelFaces = 200000;

constexpr int kCodeBits = 10;
constexpr uint32_t kCodeMax = (1u << kCodeBits) - 1;

// Spreads the low 10 bits of x to every third bit.
uint32_t spreadBits(uint32_t x)
{
    x &= 0x3ffu;
    x = (x | x << 16) & 0x30000ffu;
    x = (x | x << 8) & 0x300f00fu;
    x = (x | x << 4) & 0x30c30c3u;
    x = (x | x << 2) & 0x9249249u;
    return x;
}

uint32_t quantise(float v, float lo, float scale)
{
    float q = (v - lo) * scale;
    // Also catches NaN from faces with non-finite corners.
    if (!(q > 0.0f)) {
        return 0;
    }
    return q >= float(kCodeMax) ? kCodeMax : static_cast<uint32_t>(q);
}

// Sorts keys by their upper 32 bits (the code; the lower half is the face,
// so the order is total). Least significant digit first, each pass counted
// and scattered per chunk so that it stays stable.
void radixSort(RawVector<uint64_t>& keys, size_t chunks)
{
    constexpr int kDigit = 10;
    constexpr size_t kBuckets = size_t(1) << kDigit;
    RawVector<uint64_t> scratch(keys.size());
    std::vector<size_t> offsets(chunks * kBuckets);
    for (int shift = 32; shift < 32 + 3 * kCodeBits; shift += kDigit) {
        std::fill(offsets.begin(), offsets.end(), 0);
        const RawVector<uint64_t>& in = keys;
        zrmesh::parallelChunks(keys.size(), chunks, [&](size_t chunk, size_t b, size_t e) {
            size_t* count = &offsets[chunk * kBuckets];
            for (size_t i = b; i < e; ++i) {
                ++count[(in[i] >> shift) & (kBuckets - 1)];
            }
        });
        // Bucket-major, chunk-minor: chunk k writes after chunks 0..k-1.
        size_t sum = 0;
        for (size_t bucket = 0; bucket < kBuckets; ++bucket) {
            for (size_t chunk = 0; chunk < chunks; ++chunk) {
                size_t n = offsets[chunk * kBuckets + bucket];
                offsets[chunk * kBuckets + bucket] = sum;
                sum += n;
            }
        }
        zrmesh::parallelChunks(keys.size(), chunks, [&](size_t chunk, size_t b, size_t e) {
            size_t* at = &offsets[chunk * kBuckets];
            for (size_t i = b; i < e; ++i) {
                scratch[at[(in[i] >> shift) & (kBuckets - 1)]++] = in[i];
            }
        });
        keys.swap(scratch);
    }
}

} // namespace

MeshPickTree::MeshPickTree(const Mesh& mesh)
{
    const size_t faces = mesh.faceCount();
    if (faces == 0) {
        return;
    }
    const std::vector<Vector3>& v = mesh.m_vertices;
    const std::vector<uint32_t>& ix = mesh.m_indices;
    const size_t chunks = faces >= kParallelFaces ? zrmesh::threadCount() : 1;
    auto centre = [&](size_t f) { return (v[ix[3 * f]] + v[ix[3 * f + 1]] + v[ix[3 * f + 2]]) * (1.0f / 3.0f); };

    // The box of the face centres, per chunk and then together.
    std::vector<Box> chunkBoxes(chunks);
    zrmesh::parallelChunks(faces, chunks, [&](size_t chunk, size_t b, size_t e) {
        Box box{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
        for (size_t f = b; f < e; ++f) {
            Vector3 c = centre(f);
            for (size_t k = 0; k < 3; ++k) {
                box.lo[k] = std::min(box.lo[k], c[k]);
                box.hi[k] = std::max(box.hi[k], c[k]);
            }
        }
        chunkBoxes[chunk] = box;
    });
    Box all = chunkBoxes[0];
    for (const Box& box : chunkBoxes) {
        for (size_t k = 0; k < 3; ++k) {
            all.lo[k] = std::min(all.lo[k], box.lo[k]);
            all.hi[k] = std::max(all.hi[k], box.hi[k]);
        }
    }
    float scale[3];
    float reach = 0.0f;
    for (size_t k = 0; k < 3; ++k) {
        float extent = all.hi[k] - all.lo[k];
        bool usable = extent > 0.0f && std::isfinite(extent);
        scale[k] = usable ? float(kCodeMax) / extent : 0.0f;
        if (std::isfinite(all.lo[k]) && std::isfinite(all.hi[k])) {
            reach = std::max({reach, extent, std::fabs(all.lo[k]), std::fabs(all.hi[k])});
        }
    }

    // Face numbers ordered along a Morton curve through their centres.
    RawVector<uint64_t> keys(faces);
    zrmesh::parallelChunks(faces, chunks, [&](size_t, size_t b, size_t e) {
        for (size_t f = b; f < e; ++f) {
            Vector3 c = centre(f);
            uint32_t code = spreadBits(quantise(c.x, all.lo[0], scale[0])) |
                            spreadBits(quantise(c.y, all.lo[1], scale[1])) << 1 |
                            spreadBits(quantise(c.z, all.lo[2], scale[2])) << 2;
            keys[f] = uint64_t(code) << 32 | f;
        }
    });
    radixSort(keys, chunks);
    m_faces.resize(faces);
    zrmesh::parallelChunks(faces, chunks, [&](size_t, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            m_faces[i] = static_cast<uint32_t>(keys[i]);
        }
    });

    // The leaves first: a range of n leaves takes 2 n - 1 nodes, so once they
    // are known the subtrees can be filled side by side.
    std::vector<uint32_t> starts;
    collectLeaves(keys, 0, static_cast<uint32_t>(faces), 0, starts);
    starts.push_back(static_cast<uint32_t>(faces));
    // Boxes are widened a little: a face that the triangle test hits must
    // never sit in a box that the slab test misses by rounding.
    const float pad = std::max(1e-5f * reach, 1e-6f);
    m_nodes.resize(2 * (starts.size() - 1) - 1);
    build(mesh, keys, starts, pad, 0, 0, static_cast<uint32_t>(starts.size() - 1), 0);
}

uint32_t MeshPickTree::split(const RawVector<uint64_t>& keys, uint32_t begin, uint32_t end, int depth)
{
    uint32_t first = static_cast<uint32_t>(keys[begin] >> 32);
    uint32_t last = static_cast<uint32_t>(keys[end - 1] >> 32);
    if (first == last || depth >= kMaxDepth) {
        return begin + (end - begin) / 2;
    }
    // Codes are sorted: split where the highest differing bit turns on.
    uint64_t bit = uint64_t(1) << (32 + 31 - __builtin_clz(first ^ last));
    auto it = std::partition_point(keys.begin() + begin, keys.begin() + end,
                                   [bit](uint64_t key) { return (key & bit) == 0; });
    return static_cast<uint32_t>(it - keys.begin());
}

void MeshPickTree::collectLeaves(const RawVector<uint64_t>& keys, uint32_t begin, uint32_t end, int depth,
                                 std::vector<uint32_t>& starts)
{
    if (end - begin <= kLeafFaces) {
        starts.push_back(begin);
        return;
    }
    uint32_t s = split(keys, begin, end, depth);
    const bool parallel = depth < kParallelDepth && end - begin >= kParallelFaces;
    std::vector<uint32_t> right;
    // Left first into the list itself, then the right half: beside it into
    // its own list when in parallel.
    zrmesh::parallelInvoke(
        parallel, [&] { collectLeaves(keys, begin, s, depth + 1, starts); },
        [&] { collectLeaves(keys, s, end, depth + 1, parallel ? right : starts); });
    starts.insert(starts.end(), right.begin(), right.end());
}

void MeshPickTree::build(const Mesh& mesh, const RawVector<uint64_t>& keys, const std::vector<uint32_t>& starts,
                         float pad, uint32_t index, uint32_t begin, uint32_t end, int depth)
{
    Node& n = m_nodes[index];
    if (end - begin == 1) {
        std::fill(n.lo, n.lo + 3, FLT_MAX);
        std::fill(n.hi, n.hi + 3, -FLT_MAX);
        for (uint32_t i = starts[begin]; i < starts[end]; ++i) {
            const uint32_t* idx = &mesh.m_indices[3 * static_cast<size_t>(m_faces[i])];
            for (int c = 0; c < 3; ++c) {
                const Vector3& p = mesh.m_vertices[idx[c]];
                for (size_t k = 0; k < 3; ++k) {
                    // Non-finite corners never give a hit, so they may stay out.
                    n.lo[k] = std::min(n.lo[k], p[k]);
                    n.hi[k] = std::max(n.hi[k], p[k]);
                }
            }
        }
        for (size_t k = 0; k < 3; ++k) {
            n.lo[k] -= pad;
            n.hi[k] += pad;
        }
        n.first = starts[begin];
        n.count = starts[end] - starts[begin];
        return;
    }

    // The same split as when the leaves were collected, so it falls on a
    // leaf boundary.
    uint32_t s = split(keys, starts[begin], starts[end], depth);
    uint32_t mid = static_cast<uint32_t>(std::lower_bound(starts.begin() + begin, starts.begin() + end, s) -
                                         starts.begin());
    const uint32_t left = index + 1;
    const uint32_t right = index + 2 * (mid - begin);
    zrmesh::parallelInvoke(
        depth < kParallelDepth && starts[end] - starts[begin] >= kParallelFaces,
        [&] { build(mesh, keys, starts, pad, left, begin, mid, depth + 1); },
        [&] { build(mesh, keys, starts, pad, right, mid, end, depth + 1); });

    const Node& a = m_nodes[left];
    const Node& b = m_nodes[right];
    for (size_t k = 0; k < 3; ++k) {
        n.lo[k] = std::min(a.lo[k], b.lo[k]);
        n.hi[k] = std::max(a.hi[k], b.hi[k]);
    }
    n.first = right;
    n.count = 0;
}

void MeshPickTree::collect(const Mesh& mesh, const Ray& ray, std::vector<PickResult>& out) const
{
    if (m_nodes.empty()) {
        return;
    }
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    float inv[3];
    for (int k = 0; k < 3; ++k) {
        inv[k] = d[k] != 0.0f ? 1.0f / d[k] : 0.0f;
    }
    auto hitsBox = [&](const Node& n) {
        float tmin = std::numeric_limits<float>::lowest();
        float tmax = std::numeric_limits<float>::max();
        for (int k = 0; k < 3; ++k) {
            if (d[k] == 0.0f) {
                if (o[k] < n.lo[k] || o[k] > n.hi[k]) {
                    return false;
                }
                continue;
            }
            float t1 = (n.lo[k] - o[k]) * inv[k];
            float t2 = (n.hi[k] - o[k]) * inv[k];
            if (t1 > t2) {
                std::swap(t1, t2);
            }
            // A NaN bound (0 x infinity) leaves the range as it was.
            tmin = std::max(tmin, t1);
            tmax = std::min(tmax, t2);
        }
        return tmax >= 0.0f && tmin <= tmax;
    };

    uint32_t stack[kStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        uint32_t index = stack[--top];
        const Node& n = m_nodes[index];
        if (!hitsBox(n)) {
            continue;
        }
        if (n.count > 0) {
            for (uint32_t i = n.first; i < n.first + n.count; ++i) {
                pickFace(mesh, ray, m_faces[i], out);
            }
        } else {
            stack[top++] = n.first;
            stack[top++] = index + 1;
        }
    }
}

void MeshPickTree::collectNearPlane(const float a[3], float d, float slack, std::vector<uint32_t>& out) const
{
    if (m_nodes.empty()) {
        return;
    }
    uint32_t stack[kStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const uint32_t index = stack[--top];
        const Node& n = m_nodes[index];
        // The plane's value over the box: its centre's, give or take the
        // reach of the half extents.
        float centre = d;
        float reach = slack;
        for (int k = 0; k < 3; ++k) {
            centre += a[k] * (n.lo[k] + n.hi[k]) * 0.5f;
            reach += std::fabs(a[k]) * (n.hi[k] - n.lo[k]) * 0.5f;
        }
        if (!(std::fabs(centre) <= reach)) {
            continue;
        }
        if (n.count > 0) {
            out.insert(out.end(), m_faces.begin() + n.first, m_faces.begin() + n.first + n.count);
        } else {
            stack[top++] = n.first;
            stack[top++] = index + 1;
        }
    }
}

namespace {

// What a pick can see of a mesh cheaply: storage, sizes, box and a sample
// of corners and indices. A change of any means the mesh was rebuilt.
struct Signature {
    const void* vertices = nullptr;
    size_t vertexCount = 0;
    const void* indices = nullptr;
    size_t indexCount = 0;
    uint64_t sample = 0;

    bool operator==(const Signature& o) const
    {
        return vertices == o.vertices && vertexCount == o.vertexCount && indices == o.indices &&
               indexCount == o.indexCount && sample == o.sample;
    }
};

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

Signature signatureOf(const Mesh& mesh)
{
    Signature s;
    s.vertices = mesh.m_vertices.data();
    s.vertexCount = mesh.m_vertices.size();
    s.indices = mesh.m_indices.data();
    s.indexCount = mesh.m_indices.size();
    uint64_t h = 0;
    const zrmesh::AABB& box = mesh.m_boundingBox;
    for (size_t k = 0; k < 3; ++k) {
        h = mix(h, floatBits(box.min[k]));
        h = mix(h, floatBits(box.max[k]));
    }
    // The ends of the arrays only: a few cache lines, where spread samples
    // would cost a memory stall each on every pick.
    constexpr size_t kEnds = 4;
    for (size_t i = 0; i < std::min(kEnds, s.vertexCount); ++i) {
        for (const Vector3* p : {&mesh.m_vertices[i], &mesh.m_vertices[s.vertexCount - 1 - i]}) {
            h = mix(h, floatBits(p->x));
            h = mix(h, floatBits(p->y));
            h = mix(h, floatBits(p->z));
        }
    }
    for (size_t i = 0; i < std::min(kEnds, s.indexCount); ++i) {
        h = mix(h, mesh.m_indices[i]);
        h = mix(h, mesh.m_indices[s.indexCount - 1 - i]);
    }
    s.sample = h;
    return s;
}

struct CacheEntry {
    std::weak_ptr<Mesh> mesh;
    Signature signature;
    std::shared_ptr<const MeshPickTree> tree;
};

// Picks run on the GUI thread and the task thread.
struct Cache {
    std::mutex mutex;
    std::unordered_map<const Mesh*, CacheEntry> entries;

    // Drops the trees of meshes that no longer exist.
    void sweep()
    {
        for (auto it = entries.begin(); it != entries.end();) {
            it = it->second.mesh.expired() ? entries.erase(it) : std::next(it);
        }
    }
};

Cache& cache()
{
    // Never destroyed: picks may still run while the process exits.
    static Cache* c = new Cache;
    return *c;
}

} // namespace

std::shared_ptr<const MeshPickTree> MeshPickTree::get(const std::shared_ptr<Mesh>& mesh)
{
    if (!mesh || mesh->faceCount() < kMinFaces) {
        return nullptr;
    }
    Signature signature = signatureOf(*mesh);
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.sweep();
        auto it = c.entries.find(mesh.get());
        if (it != c.entries.end() && it->second.mesh.lock() == mesh && it->second.signature == signature) {
            return it->second.tree;
        }
    }
    // Built outside the lock: a large mesh takes a while, and other meshes
    // may be picked meanwhile.
    std::shared_ptr<const MeshPickTree> tree;
    try {
        tree = std::make_shared<const MeshPickTree>(*mesh);
    } catch (const std::exception&) {
        // Out of memory or threads: the face-by-face search still works.
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    CacheEntry& entry = c.entries[mesh.get()];
    entry.mesh = mesh;
    entry.signature = signature;
    entry.tree = tree;
    return tree;
}

void MeshPickTree::invalidate(const Mesh* mesh)
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.entries.erase(mesh);
}

} // namespace graph
