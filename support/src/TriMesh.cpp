#include "support/TriMesh.h"

#include <algorithm>
#include <cmath>

#include "ParallelFor.h"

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
    parallelFor(chunkCount(source.size()), [&](size_t c) {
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
    parallelFor(chunkCount(facets.size()), [&](size_t c) {
        const size_t end = std::min(facets.size(), (c + 1) * kChunk);
        for (size_t f = c * kChunk; f < end; ++f) {
            for (int k = 0; k < 3; ++k) facets[f].indices[k] = static_cast<int32_t>(indices[3 * f + k]);
        }
    });
}

void TriMesh::generateAABB()
{
    for (const Point3i& p : vertices) {
        min.x = std::min(min.x, p.x);
        min.y = std::min(min.y, p.y);
        min.z = std::min(min.z, p.z);
        max.x = std::max(max.x, p.x);
        max.y = std::max(max.y, p.y);
        max.z = std::max(max.z, p.z);
    }
}

// Facets are linked as if their directed edges were visited in facet order
// (edges 2->0, 0->1, 1->2 of each facet), an edge a->b pairing with the
// earliest still waiting edge b->a of another facet and each facet filling
// its neighbour slots in the order its pairings happened. Instead of one
// global edge map the half-edges are bucketed by their smaller vertex, so
// the buckets can be paired in parallel.
void TriMesh::generateAdjacents()
{
    const size_t halfEdges = facets.size() * 3;
    const size_t vertexCount = vertices.size();
    if (halfEdges == 0) return;

    auto from = [this](size_t t) { return facets[t / 3].indices[(t % 3 + 2) % 3]; };
    auto to = [this](size_t t) { return facets[t / 3].indices[t % 3]; };

    std::vector<uint32_t> start(vertexCount + 1, 0);
    for (size_t f = 0; f < facets.size(); ++f) {
        if (!isValidFacet(facets[f])) continue;
        for (size_t k = 0; k < 3; ++k) {
            size_t t = 3 * f + k;
            ++start[std::min(from(t), to(t)) + 1];
        }
    }
    for (size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
    std::vector<uint32_t> order(start[vertexCount]);
    {
        std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
        for (size_t f = 0; f < facets.size(); ++f) {
            if (!isValidFacet(facets[f])) continue;
            for (size_t k = 0; k < 3; ++k) {
                size_t t = 3 * f + k;
                order[cursor[std::min(from(t), to(t))]++] = static_cast<uint32_t>(t);
            }
        }
    }

    std::vector<int32_t> partner(halfEdges, -1);
    parallelFor(chunkCount(vertexCount), [&](size_t c) {
        const size_t end = std::min(vertexCount, (c + 1) * kChunk);
        std::vector<uint32_t> waiting;
        for (size_t v = c * kChunk; v < end; ++v) {
            uint32_t* first = order.data() + start[v];
            uint32_t* last = order.data() + start[v + 1];
            auto other = [&](uint32_t t) { return std::max(from(t), to(t)); };
            // Same edge together, each edge's half-edges in visiting order.
            std::sort(first, last, [&](uint32_t a, uint32_t b) {
                int32_t oa = other(a);
                int32_t ob = other(b);
                return oa < ob || (oa == ob && a < b);
            });
            for (uint32_t* group = first; group != last;) {
                uint32_t* groupEnd = group + 1;
                while (groupEnd != last && other(*groupEnd) == other(*group)) ++groupEnd;
                waiting.clear();
                for (uint32_t* h = group; h != groupEnd; ++h) {
                    const uint32_t t = *h;
                    auto match = std::find_if(waiting.begin(), waiting.end(), [&](uint32_t w) {
                        return from(w) == to(t) && to(w) == from(t) && w / 3 != t / 3;
                    });
                    if (match == waiting.end()) {
                        waiting.push_back(t);
                        continue;
                    }
                    partner[t] = static_cast<int32_t>(*match);
                    partner[*match] = static_cast<int32_t>(t);
                    waiting.erase(match);
                }
                group = groupEnd;
            }
        }
    });

    parallelFor(chunkCount(facets.size()), [&](size_t c) {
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
                for (int b = a; b > 0 && events[b].first < events[b - 1].first; --b) std::swap(events[b], events[b - 1]);
            for (int k = 0; k < count; ++k) facets[f].neighbours[k] = events[k].second;
        }
    });
}

} // namespace support
