// The batches of the inner surface: horizontal surfaces, wall strips and the
// welding of each batch into the output mesh.
#include <algorithm>

#include "HollowMesh.h"
#include "InsertPolyPoints.h"
#include "MakePlaneTri.h"

namespace support {

namespace {

HollowPointInfo pathPoint(const ClipperLib::IntPoint& p, int32_t edge, double ratio)
{
    HollowPointInfo info;
    info.x = static_cast<double>(p.X);
    info.y = static_cast<double>(p.Y);
    info.edgeIndex = edge;
    info.ratio = ratio;
    return info;
}

// The given entries of edge j, then its two ends, sorted by ratio.
template <class It>
HollowPointList edgePoints(It first, It last, const Path& path, size_t s, size_t j)
{
    // The corners carry ratios 0 and 1, and insertEdgePoints keeps only points strictly between
    // them, so the sorted list starts at path[s] and ends at path[j].
    HollowPointList out;
    for (It it = first; it != last; ++it) out.push_back(**it);
    out.push_back(pathPoint(path[s], static_cast<int32_t>(j), 0.0));
    out.push_back(pathPoint(path[j], static_cast<int32_t>(j), 1.0));
    std::stable_sort(out.begin(), out.end(),
                     [](const HollowPointInfo& a, const HollowPointInfo& b) { return a.ratio < b.ratio; });
    return out;
}

// The entries of a point list by edge index, each in list order.
std::vector<std::vector<const HollowPointInfo*>> byEdge(const HollowPointList* points, size_t edges)
{
    // The buckets point into the caller's list, which must stay unchanged while they are in use.
    // Without a list they are empty, and each edge is left with just its two corners.
    std::vector<std::vector<const HollowPointInfo*>> buckets(edges);
    if (!points) return buckets;
    for (const HollowPointInfo& info : *points)
        if (info.edgeIndex >= 0 && static_cast<size_t>(info.edgeIndex) < edges) buckets[info.edgeIndex].push_back(&info);
    return buckets;
}

// Null means that no points were recorded, as for the wall bottoms of layer 0, which makeShellMesh
// never passes as the upper layer.
const HollowPointList* listAt(const HollowEdgePoints& lists, size_t part, size_t path)
{
    if (part >= lists.size() || path >= lists[part].size()) return nullptr;
    return &lists[part][path];
}

} // namespace

bool HollowMesh::makePlaneMesh(HollowLayer& lower, HollowLayer& upper, float z)
{
    const size_t lowerParts = cavityPartCount(lower);
    const size_t upperParts = cavityPartCount(upper);
    if (lowerParts == 0 && upperParts == 0) return false;
    // The area limit counts only where both layers have a cavity; where a cavity begins or ends,
    // the threshold is 0.
    const double threshold = lowerParts != 0 && upperParts != 0 ? static_cast<double>(minPlaneArea) : 0.0;
    std::vector<double> verts;
    std::vector<int32_t> tris;
    MakePlaneTri plane;
    if (!plane.makePlaneTri(lower, upper, verts, tris, threshold)) return false;
    // Triangles arrive numbered from 0 within verts, so they are shifted by the batch size, read
    // before the pushes. With 12 vertices pending, triangle 0, 1, 2 would become 12, 13, 14.
    const int32_t base = static_cast<int32_t>(pendingVertices.size());
    pendingPlaneIndices.reserve(pendingPlaneIndices.size() + tris.size());
    for (int32_t v : tris) pendingPlaneIndices.push_back(v + base);
    pendingVertices.reserve(pendingVertices.size() + verts.size() / 3);
    pendingKeys.reserve(pendingKeys.size() + verts.size() / 3);
    for (size_t k = 0; k + 2 < verts.size(); k += 3) pushVertex(verts[k], verts[k + 1], z);
    // Each layer takes the other's corners that lie on its edges: lower for the tops of its walls,
    // upper for the bottoms of its own, which are built later, once it is the base layer. This has
    // to precede makeSideMesh for lower.
    InsertPolyPoints::insertNewPoints(lower, false, upper);
    InsertPolyPoints::insertNewPoints(upper, true, lower);
    return true;
}

HollowPointList HollowMesh::getSidePoints(const HollowPointList& points, const Path& path, size_t s, size_t j)
{
    std::vector<const HollowPointInfo*> entries;
    for (const HollowPointInfo& info : points)
        if (info.edgeIndex == static_cast<int32_t>(j)) entries.push_back(&info);
    return edgePoints(entries.begin(), entries.end(), path, s, j);
}

void HollowMesh::makeSideMesh(const HollowLayer& layer, float zTop, float zBottom)
{
    for (const HollowPoly& poly : layer.polys) {
        for (size_t part = 0; part < poly.parts.size(); ++part) {
            const Paths& paths = poly.parts[part].polys;
            for (size_t p = 0; p < paths.size(); ++p) {
                if (paths[p].empty()) continue;
                makeSideMesh(listAt(poly.topPoints, part, p), listAt(poly.bottomPoints, part, p), paths[p], zTop,
                             zBottom);
            }
        }
    }
}

void HollowMesh::makeSideMesh(const HollowPointList* top, const HollowPointList* bottom, const Path& path,
                              float zTop, float zBottom)
{
    // One pass over each list instead of one per edge.
    const size_t m = path.size();
    const auto topByEdge = byEdge(top, m);
    const auto bottomByEdge = byEdge(bottom, m);
    for (size_t j = 0; j < m; ++j) {
        const size_t s = j == 0 ? m - 1 : j - 1;
        const HollowPointList t = edgePoints(topByEdge[j].begin(), topByEdge[j].end(), path, s, j);
        const HollowPointList b = edgePoints(bottomByEdge[j].begin(), bottomByEdge[j].end(), path, s, j);
        makeSideUnitMesh(t, b, zTop, zBottom);
    }
}

// Starts at the edge's first corner on both heights, then advances along whichever list has the
// smaller next ratio, the top on a tie. Each step adds one vertex and one triangle, so lists of n
// and m points give n + m - 2 triangles. Top ratios 0, 0.5, 1 over bottom ratios 0, 1 give two
// steps on the top, then one on the bottom: three triangles.
void HollowMesh::makeSideUnitMesh(const HollowPointList& top, const HollowPointList& bottom, float zTop,
                                  float zBottom)
{
    if (top.empty() || bottom.empty()) return;
    int32_t t = pushVertex(top[0].x, top[0].y, zTop);
    int32_t b = pushVertex(bottom[0].x, bottom[0].y, zBottom);
    size_t i = 1;
    size_t k = 1;
    while (k < top.size() || i < bottom.size()) {
        const bool advanceBottom = k >= top.size() || (i < bottom.size() && bottom[i].ratio < top[k].ratio);
        // The index the coming pushVertex will return, so nothing may be pushed in between. The
        // order added, b, t turns the same way whether the new vertex is on the top or the bottom.
        const int32_t added = static_cast<int32_t>(pendingVertices.size());
        pendingSideIndices.insert(pendingSideIndices.end(), {added, b, t});
        if (advanceBottom) {
            b = pushVertex(bottom[i].x, bottom[i].y, zBottom);
            ++i;
        } else {
            t = pushVertex(top[k].x, top[k].y, zTop);
            ++k;
        }
    }
}

int32_t HollowMesh::pushVertex(double x, double y, float z)
{
    const int32_t index = static_cast<int32_t>(pendingVertices.size());
    // Walls and horizontal surfaces convert alike.
    pendingVertices.emplace_back(static_cast<float>(x / kUnitsPerMM), static_cast<float>(y / kUnitsPerMM), z);
    WeldKey key;
    key.x = x;
    key.y = y;
    key.z = z;
    pendingKeys.push_back(key);
    return index;
}

// Gives each batch vertex an output index: first from the batch before, then from an equal vertex
// of this batch, and otherwise by appending it. With 100 vertices in the mesh, a new position gets
// 100, and its repeats in the batch get 100 too.
void HollowMesh::dumpMesh(zrmesh::Mesh& mesh)
{
    std::unordered_map<WeldKey, int32_t, WeldKeyHash> batch;
    batch.max_load_factor(1.0f);
    batch.reserve(pendingVertices.size());
    std::vector<int32_t> output(pendingVertices.size());
    for (size_t v = 0; v < pendingVertices.size(); ++v) {
        const zrmesh::Vector3& p = pendingVertices[v];
        const WeldKey& key = pendingKeys[v];
        auto before = weldMap.find(key);
        if (before != weldMap.end()) {
            output[v] = before->second;
        } else {
            auto inBatch = batch.find(key);
            if (inBatch != batch.end()) {
                output[v] = inBatch->second;
            } else {
                output[v] = static_cast<int32_t>(mesh.m_vertices.size());
                mesh.m_vertices.push_back(p);
            }
        }
        // No effect when the key is already there. Vertices found in weldMap are entered as well,
        // so the new map covers the whole batch.
        batch.emplace(key, output[v]);
    }
    auto emit = [&](const std::vector<int32_t>& pending, std::vector<int32_t>& out) {
        for (size_t f = 0; f + 2 < pending.size(); f += 3) {
            const int32_t a = output[pending[f]];
            const int32_t b = output[pending[f + 1]];
            const int32_t c = output[pending[f + 2]];
            // Two welded corners: a sliver of no area.
            if (a == b || b == c || a == c) continue;
            out.insert(out.end(), {a, b, c});
        }
    };
    emit(pendingPlaneIndices, planeTriangles);
    emit(pendingSideIndices, sideTriangles);
    // Only the latest batch is kept for welding, as the next one starts at the height where this
    // one ends. The swap has to follow the lookups above, which need the old map.
    weldMap.swap(batch);
    pendingVertices.clear();
    pendingKeys.clear();
    pendingPlaneIndices.clear();
    pendingSideIndices.clear();
}

} // namespace support
