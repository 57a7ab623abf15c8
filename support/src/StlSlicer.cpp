#include "support/StlSlicer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "zrmesh/Parallel.h"
#include "support/Polygon.h"

namespace support {

using ClipperLib::IntPoint;

namespace {

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

int32_t roundToUnits(float mm)
{
    double v = std::round(static_cast<double>(mm) * 10000.0);
    if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
    return static_cast<int32_t>(v);
}

// The crossing of the plane with the edge from the vertex below it (u) to
// the one above (w). Starting at the lower vertex makes both facets of an
// edge compute the same point, which the exact chaining relies on.
IntPoint crossing(const Point3i& u, const Point3i& w, int height)
{
    const int64_t rise = static_cast<int64_t>(height) - u.z;
    const int64_t dz = static_cast<int64_t>(w.z) - u.z;
    return IntPoint(u.x + (static_cast<int64_t>(w.x) - u.x) * rise / dz,
                    u.y + (static_cast<int64_t>(w.y) - u.y) * rise / dz);
}

// The layers a facet crosses: some vertex below the plane and some not.
// Trivial, so that a list of them is not cleared on one thread.
struct LayerRange {
    int32_t first;
    int32_t last;
};

// Layers are cut in bands of this many.
constexpr size_t kBand = 32;

// Where each facet of a mesh is cut, and per chunk of facets the facets
// that reach each band of layers, in facet order.
struct MeshSweep {
    // One per facet, each written by the sweep.
    std::unique_ptr<LayerRange[]> ranges;
    std::vector<std::vector<std::vector<uint32_t>>> bandFacets;

    // Plane i lies at base + i * step.
    MeshSweep(const TriMesh& mesh, int64_t base, int64_t step, size_t layers, size_t chunks)
        : ranges(new LayerRange[mesh.facets.size()]),
          bandFacets(chunks, std::vector<std::vector<uint32_t>>((layers + kBand - 1) / kBand))
    {
        const size_t facetCount = mesh.facets.size();
        zrmesh::parallelFor(chunks, [&](size_t c) {
            for (size_t f = facetCount * c / chunks; f < facetCount * (c + 1) / chunks; ++f) {
                const TriFacet& facet = mesh.facets[f];
                ranges[f] = LayerRange{0, -1};
                if (!mesh.isValidFacet(facet)) continue;
                int32_t lo = mesh.vertices[facet.indices[0]].z;
                int32_t hi = lo;
                for (int k = 1; k < 3; ++k) {
                    const int32_t z = mesh.vertices[facet.indices[k]].z;
                    lo = std::min(lo, z);
                    hi = std::max(hi, z);
                }
                const int64_t first = std::max<int64_t>(0, floorDiv(lo - base, step) + 1);
                const int64_t last = std::min<int64_t>(static_cast<int64_t>(layers) - 1, floorDiv(hi - base, step));
                if (first > last) continue;
                ranges[f] = LayerRange{static_cast<int32_t>(first), static_cast<int32_t>(last)};
                for (int64_t b = first / static_cast<int64_t>(kBand); b <= last / static_cast<int64_t>(kBand); ++b)
                    bandFacets[c][static_cast<size_t>(b)].push_back(static_cast<uint32_t>(f));
            }
        });
    }
};

} // namespace

StlSlicer::StlSlicer(int spanTolerance, int stepTolerance)
    : m_spanTolerance(spanTolerance), m_stepTolerance(stepTolerance)
{
}

void StlSlicer::setProgressCallback(ProgressCallback callback, void* user, int start, int end)
{
    m_callback = callback;
    m_user = user;
    m_progressStart = start;
    m_progressEnd = end;
}

void StlSlicer::doSlice(const std::vector<TriMesh>& meshes, float z0, float step, SliceData& out) const
{
    const int32_t Z0 = roundToUnits(z0);
    const int32_t S = roundToUnits(step);
    // No layer count exists for a step below one unit; the facade refuses it.
    if (S <= 0) return;
    const int32_t H = S / 2;
    int32_t top = std::numeric_limits<int32_t>::min();
    for (const TriMesh& mesh : meshes) top = std::max(top, mesh.max.z);

    const int64_t base = static_cast<int64_t>(Z0) + H;
    // Plane heights stay within the int32 range of the vertices.
    const int64_t counted = std::min((static_cast<int64_t>(H) - Z0 + top) / S, (2147483647 - base) / S + 1);
    const size_t count = counted > 0 ? static_cast<size_t>(counted) : 0;
    out.layers.resize(count);
    if (count == 0) return;

    // Facets are cut a band of layers at a time, each chunk of facets in
    // facet order, so the mesh is read front to back instead of once per
    // layer in scattered places; a chunk's cuts of a layer follow those of
    // the chunk before it, which keeps every layer in facet order.
    const size_t chunks = 4 * zrmesh::threadCount();
    std::vector<MeshSweep> sweeps;
    sweeps.reserve(meshes.size());
    for (const TriMesh& mesh : meshes) sweeps.emplace_back(mesh, base, S, count, chunks);

    std::vector<std::vector<std::vector<Cut>>> pieces(meshes.size(),
                                                      std::vector<std::vector<Cut>>(chunks, std::vector<Cut>(kBand)));
    for (size_t first = 0; first < count; first += kBand) {
        const size_t last = std::min(count, first + kBand);
        zrmesh::parallelFor(meshes.size() * chunks, [&](size_t task) {
            const size_t j = task / chunks;
            const size_t c = task % chunks;
            const TriMesh& mesh = meshes[j];
            std::vector<Cut>& cut = pieces[j][c];
            for (Cut& layerCut : cut) {
                layerCut.segments.clear();
                layerCut.neighbours.clear();
            }
            Segment segment;
            for (uint32_t f : sweeps[j].bandFacets[c][first / kBand]) {
                const LayerRange r = sweeps[j].ranges[f];
                const int64_t lo = std::max<int64_t>(r.first, static_cast<int64_t>(first));
                const int64_t hi = std::min<int64_t>(r.last, static_cast<int64_t>(last) - 1);
                for (int64_t i = lo; i <= hi; ++i) {
                    const int height = static_cast<int>(base + i * S);
                    if (!instrectFace(mesh, static_cast<int32_t>(f), height, segment)) continue;
                    Cut& layerCut = cut[static_cast<size_t>(i) - first];
                    layerCut.segments.push_back(segment);
                    const int32_t* slots = mesh.facets[f].neighbours;
                    layerCut.neighbours.push_back({slots[0], slots[1], slots[2]});
                }
            }
        });
        zrmesh::parallelFor(
            last - first,
            [&](size_t k) {
                std::vector<Cut> cuts(meshes.size());
                for (size_t j = 0; j < meshes.size(); ++j) {
                    size_t total = 0;
                    for (size_t c = 0; c < chunks; ++c) total += pieces[j][c][k].segments.size();
                    cuts[j].segments.reserve(total);
                    cuts[j].neighbours.reserve(total);
                    for (size_t c = 0; c < chunks; ++c) {
                        const Cut& piece = pieces[j][c][k];
                        cuts[j].segments.insert(cuts[j].segments.end(), piece.segments.begin(), piece.segments.end());
                        cuts[j].neighbours.insert(cuts[j].neighbours.end(), piece.neighbours.begin(),
                                                  piece.neighbours.end());
                    }
                }
                finishLayer(meshes, cuts, out.layers[first + k]);
            },
            [&](size_t k) {
                if (!m_callback) return;
                const int64_t range = static_cast<int64_t>(m_progressEnd) - m_progressStart;
                m_callback(static_cast<int>(m_progressStart + range * static_cast<int64_t>(first + k + 1) /
                                                                  static_cast<int64_t>(count)),
                           m_user);
            });
    }
}

void StlSlicer::sliceLayer(const std::vector<TriMesh>& meshes, int height, LayerData& layer) const
{
    std::vector<Cut> cuts(meshes.size());
    for (size_t j = 0; j < meshes.size(); ++j) {
        intersectFacets(meshes[j], height, cuts[j].segments);
        for (const Segment& segment : cuts[j].segments) {
            const int32_t* slots = meshes[j].facets[segment.facet].neighbours;
            cuts[j].neighbours.push_back({slots[0], slots[1], slots[2]});
        }
    }
    finishLayer(meshes, cuts, layer);
}

void StlSlicer::finishLayer(const std::vector<TriMesh>& meshes, const std::vector<Cut>& cuts, LayerData& layer) const
{
    layer.models.resize(meshes.size());
    for (size_t j = 0; j < meshes.size(); ++j) {
        ModelPaths& entry = layer.models[j];
        entry.id = meshes[j].id;
        chainSegments(cuts[j].segments, cuts[j].neighbours, entry.paths);
        Polygon::removeInvalidPath(entry.paths, 3);
        Polygon::union_(entry.paths, entry.paths);
        Polygon::optimizePolygons(entry.paths, m_spanTolerance, m_stepTolerance, 179.9f);
    }
}

void StlSlicer::intersectFacets(const TriMesh& mesh, int height, std::vector<Segment>& segments)
{
    Segment segment;
    for (size_t f = 0; f < mesh.facets.size(); ++f)
        if (instrectFace(mesh, static_cast<int32_t>(f), height, segment)) segments.push_back(segment);
}

bool StlSlicer::instrectFace(const TriMesh& mesh, int32_t facet, int height, Segment& segment)
{
    const TriFacet& f = mesh.facets[facet];
    if (!mesh.isValidFacet(f)) return false;
    const Point3i& v0 = mesh.vertices[f.indices[0]];
    const Point3i& v1 = mesh.vertices[f.indices[1]];
    const Point3i& v2 = mesh.vertices[f.indices[2]];
    const bool b0 = v0.z < height;
    const bool b1 = v1.z < height;
    const bool b2 = v2.z < height;
    const Point3i* lone;
    const Point3i* p;
    const Point3i* q;
    // The lone vertex L with P before and Q after it in the winding when L
    // is below, the other way about when it is above.
    switch ((b0 ? 1 : 0) | (b1 ? 2 : 0) | (b2 ? 4 : 0)) {
    case 1: lone = &v0; p = &v2; q = &v1; break;
    case 2: lone = &v1; p = &v0; q = &v2; break;
    case 4: lone = &v2; p = &v1; q = &v0; break;
    case 6: lone = &v0; p = &v1; q = &v2; break;
    case 5: lone = &v1; p = &v2; q = &v0; break;
    case 3: lone = &v2; p = &v0; q = &v1; break;
    default: return false;
    }
    const bool loneBelow = lone->z < height;
    segment.facet = facet;
    segment.start = loneBelow ? crossing(*lone, *p, height) : crossing(*p, *lone, height);
    segment.end = loneBelow ? crossing(*lone, *q, height) : crossing(*q, *lone, height);
    return true;
}

} // namespace support
