#include "support/TriMesh.h"

#include <algorithm>
#include <cmath>

#include "zrmesh/Parallel.h"

namespace support {

namespace {

constexpr size_t kChunk = 1 << 16;

size_t chunkCount(size_t n) { return (n + kChunk - 1) / kChunk; }

// Millimetres to units, halves away from zero; values beyond the int32 range
// (or not numbers at all) are clamped instead of being undefined.
int32_t toUnits(float mm)
{
    double v = std::round(static_cast<double>(mm) * 10000.0);
    if (!(v > -2147483648.0)) return v != v ? 0 : std::numeric_limits<int32_t>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

} // namespace

TriMesh::TriMesh(const std::pair<std::shared_ptr<zrmesh::Mesh>, zrmesh::Matrix4>& placed, int meshId) : id(meshId)
{
    if (placed.first) convertVertices(*placed.first, placed.second);
    generateAABB();
    generateAdjacents();
}

void TriMesh::convertVertices(const zrmesh::Mesh& mesh, const zrmesh::Matrix4& matrix)
{
    const std::vector<zrmesh::Vector3>& source = mesh.m_vertices;
    vertices.resize(source.size());
    const float(&m)[4][4] = matrix.m;
    zrmesh::parallelFor(chunkCount(source.size()), [&](size_t c) {
        const size_t end = std::min(source.size(), (c + 1) * kChunk);
        for (size_t i = c * kChunk; i < end; ++i) {
            const float x = source[i].x;
            const float y = source[i].y;
            const float z = source[i].z;
            const float w = m[3][0] * x + m[3][1] * y + m[3][2] * z + m[3][3];
            const float px = (m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3]) / w;
            const float py = (m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3]) / w;
            const float pz = (m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3]) / w;
            vertices[i] = Point3i(toUnits(px), toUnits(py), toUnits(pz));
        }
    });

    const std::vector<uint32_t>& indices = mesh.m_indices;
    facets.resize(indices.size() / 3);
    zrmesh::parallelFor(chunkCount(facets.size()), [&](size_t c) {
        const size_t end = std::min(facets.size(), (c + 1) * kChunk);
        for (size_t f = c * kChunk; f < end; ++f) {
            for (int k = 0; k < 3; ++k) facets[f].indices[k] = static_cast<int32_t>(indices[3 * f + k]);
        }
    });
}

void TriMesh::generateAABB()
{
    std::vector<std::pair<Point3i, Point3i>> boxes(chunkCount(vertices.size()), {min, max});
    zrmesh::parallelFor(boxes.size(), [&](size_t c) {
        Point3i& lo = boxes[c].first;
        Point3i& hi = boxes[c].second;
        const size_t end = std::min(vertices.size(), (c + 1) * kChunk);
        for (size_t i = c * kChunk; i < end; ++i) {
            const Point3i& p = vertices[i];
            lo = Point3i(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Point3i(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    });
    for (const auto& box : boxes) {
        min = Point3i(std::min(min.x, box.first.x), std::min(min.y, box.first.y), std::min(min.z, box.first.z));
        max = Point3i(std::max(max.x, box.second.x), std::max(max.y, box.second.y), std::max(max.z, box.second.z));
    }
}

// Facets are linked as if their directed edges were visited in facet order
// (edges 2->0, 0->1, 1->2 of each facet), an edge a->b pairing with the
// earliest still waiting edge b->a of another facet and each facet filling
// its neighbour slots in the order its pairings happened. Instead of one
// global edge map the half-edges are bucketed by their smaller vertex (a
// parallel two-level counting sort that keeps the visiting order), so the
// edges of each vertex pair up on their own.
void TriMesh::generateAdjacents()
{
    const size_t halfEdges = facets.size() * 3;
    const size_t vertexCount = vertices.size();
    if (halfEdges == 0 || vertexCount == 0) return;
    // Half-edge numbers travel in 31 bits: beyond 700 million facets the
    // facets stay unlinked and the layers are joined from open chains.
    if (halfEdges > 0x7FFFFFFFu) return;

    auto from = [this](size_t t) { return static_cast<uint32_t>(facets[t / 3].indices[(t % 3 + 2) % 3]); };
    auto to = [this](size_t t) { return static_cast<uint32_t>(facets[t / 3].indices[t % 3]); };
    auto lowVertex = [&](size_t t) { return std::min(from(t), to(t)); };

    // Level one: half-edges into blocks of vertices, in visiting order.
    const size_t blockSize = 8192;
    const size_t blocks = (vertexCount + blockSize - 1) / blockSize;
    const size_t chunks = std::min<size_t>(facets.size(), 4 * zrmesh::threadCount());
    auto chunkBegin = [&](size_t c) { return facets.size() * c / chunks; };
    std::vector<size_t> cursor(chunks * blocks, 0);
    zrmesh::parallelFor(chunks, [&](size_t c) {
        size_t* counts = cursor.data() + c * blocks;
        for (size_t f = chunkBegin(c); f < chunkBegin(c + 1); ++f) {
            if (!isValidFacet(facets[f])) continue;
            for (size_t k = 0; k < 3; ++k) ++counts[lowVertex(3 * f + k) / blockSize];
        }
    });
    std::vector<size_t> blockStart(blocks + 1, 0);
    size_t total = 0;
    for (size_t b = 0; b < blocks; ++b) {
        blockStart[b] = total;
        for (size_t c = 0; c < chunks; ++c) {
            const size_t n = cursor[c * blocks + b];
            cursor[c * blocks + b] = total;
            total += n;
        }
    }
    blockStart[blocks] = total;
    // Filled in full below: left uninitialised rather than cleared on one
    // thread.
    std::unique_ptr<uint32_t[]> byBlock(new uint32_t[total]);
    zrmesh::parallelFor(chunks, [&](size_t c) {
        size_t* next = cursor.data() + c * blocks;
        for (size_t f = chunkBegin(c); f < chunkBegin(c + 1); ++f) {
            if (!isValidFacet(facets[f])) continue;
            for (size_t k = 0; k < 3; ++k) {
                const size_t t = 3 * f + k;
                byBlock[next[lowVertex(t) / blockSize]++] = static_cast<uint32_t>(t);
            }
        }
    });

    // Level two, per block: half-edges per vertex as (other vertex, visit,
    // direction), sorted, and paired edge by edge.
    std::unique_ptr<int32_t[]> partner(new int32_t[halfEdges]);
    zrmesh::parallelFor(chunkCount(halfEdges), [&](size_t c) {
        std::fill(partner.get() + c * kChunk, partner.get() + std::min(halfEdges, (c + 1) * kChunk), -1);
    });
    zrmesh::parallelFor(blocks, [&](size_t b) {
        const size_t first = blockStart[b];
        const size_t last = blockStart[b + 1];
        const size_t v0 = b * blockSize;
        const size_t span = std::min(blockSize, vertexCount - v0);
        std::vector<uint32_t> start(span + 1, 0);
        for (size_t e = first; e < last; ++e) ++start[lowVertex(byBlock[e]) - v0 + 1];
        for (size_t v = 0; v < span; ++v) start[v + 1] += start[v];
        std::vector<uint64_t> keys(last - first);
        {
            std::vector<uint32_t> fill(start.begin(), start.end() - 1);
            for (size_t e = first; e < last; ++e) {
                const uint32_t t = byBlock[e];
                const uint32_t a = from(t);
                const uint32_t c = to(t);
                const uint32_t low = std::min(a, c);
                // Direction bit: 0 when the edge leaves the lower vertex.
                keys[fill[low - v0]++] = (static_cast<uint64_t>(std::max(a, c)) << 32) |
                                         (static_cast<uint64_t>(t) << 1) | (a == low ? 0u : 1u);
            }
        }
        // Pairs a run of half-edges in visiting order: each takes the
        // earliest waiting reverse edge of another facet.
        std::vector<uint64_t> waiting;
        auto pairRun = [&](const uint64_t* begin, const uint64_t* end, uint64_t low) {
            waiting.clear();
            for (const uint64_t* h = begin; h != end; ++h) {
                const uint64_t other = *h >> 32;
                const uint32_t t = static_cast<uint32_t>(*h) >> 1;
                const uint32_t dir = static_cast<uint32_t>(*h) & 1u;
                // An edge from a vertex to itself is its own reverse.
                const bool loop = other == low;
                auto match = std::find_if(waiting.begin(), waiting.end(), [&](uint64_t w) {
                    return (w >> 32) == other && (loop || (static_cast<uint32_t>(w) & 1u) != dir) &&
                           (static_cast<uint32_t>(w) >> 1) / 3 != t / 3;
                });
                if (match == waiting.end()) {
                    waiting.push_back(*h);
                    continue;
                }
                const uint32_t wt = static_cast<uint32_t>(*match) >> 1;
                partner[t] = static_cast<int32_t>(wt);
                partner[wt] = static_cast<int32_t>(t);
                waiting.erase(match);
            }
        };
        for (size_t v = 0; v < span; ++v) {
            uint64_t* begin = keys.data() + start[v];
            uint64_t* end = keys.data() + start[v + 1];
            // A vertex's half-edges are in visiting order already; only a
            // crowded vertex is sorted by edge first, to keep the runs short.
            if (end - begin <= 32) {
                pairRun(begin, end, v0 + v);
                continue;
            }
            std::sort(begin, end);
            for (uint64_t* group = begin; group != end;) {
                uint64_t* groupEnd = group + 1;
                while (groupEnd != end && (*groupEnd >> 32) == (*group >> 32)) ++groupEnd;
                pairRun(group, groupEnd, v0 + v);
                group = groupEnd;
            }
        }
    });

    zrmesh::parallelFor(chunkCount(facets.size()), [&](size_t c) {
        const size_t end = std::min(facets.size(), (c + 1) * kChunk);
        for (size_t f = c * kChunk; f < end; ++f) {
            // A pairing happens when its later half-edge is visited.
            std::pair<uint32_t, int32_t> events[3];
            int count = 0;
            for (size_t k = 0; k < 3; ++k) {
                const size_t t = 3 * f + k;
                if (partner[t] < 0) continue;
                const uint32_t p = static_cast<uint32_t>(partner[t]);
                events[count++] = {std::max(static_cast<uint32_t>(t), p), static_cast<int32_t>(p / 3)};
            }
            // At most three: an insertion sort.
            for (int a = 1; a < count; ++a)
                for (int b = a; b > 0 && events[b].first < events[b - 1].first; --b)
                    std::swap(events[b], events[b - 1]);
            for (int k = 0; k < count; ++k) facets[f].neighbours[k] = events[k].second;
        }
    });
}

} // namespace support
