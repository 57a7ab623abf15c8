#include "support/StlSlicer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ParallelFor.h"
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

// The facets each layer cuts, in facet order: a sweep over the facets' height
// ranges instead of testing every facet for every plane.
class LayerFacets {
public:
    // Plane i lies at base + i * step.
    LayerFacets(const TriMesh& mesh, int64_t base, int64_t step, size_t layers)
    {
        const size_t facetCount = mesh.facets.size();
        m_offsets.assign(layers + 1, 0);
        if (facetCount == 0 || layers == 0) return;
        const size_t chunks = std::min<size_t>(facetCount, 4 * parallelWorkers());
        auto chunkBegin = [&](size_t c) { return facetCount * c / chunks; };
        auto range = [&](size_t f, int64_t& first, int64_t& last) {
            const TriFacet& facet = mesh.facets[f];
            if (!mesh.isValidFacet(facet)) return false;
            int32_t lo = mesh.vertices[facet.indices[0]].z;
            int32_t hi = lo;
            for (int k = 1; k < 3; ++k) {
                int32_t z = mesh.vertices[facet.indices[k]].z;
                lo = std::min(lo, z);
                hi = std::max(hi, z);
            }
            // Cut where some vertex is below the plane and some not.
            first = std::max<int64_t>(0, floorDiv(lo - base, step) + 1);
            last = std::min<int64_t>(static_cast<int64_t>(layers) - 1, floorDiv(hi - base, step));
            return first <= last;
        };

        std::vector<size_t> cursor(chunks * layers, 0);
        parallelFor(chunks, [&](size_t c) {
            size_t* counts = cursor.data() + c * layers;
            for (size_t f = chunkBegin(c); f < chunkBegin(c + 1); ++f) {
                int64_t first, last;
                if (!range(f, first, last)) continue;
                for (int64_t i = first; i <= last; ++i) ++counts[i];
            }
        });
        size_t total = 0;
        for (size_t i = 0; i < layers; ++i) {
            m_offsets[i] = total;
            for (size_t c = 0; c < chunks; ++c) {
                size_t n = cursor[c * layers + i];
                cursor[c * layers + i] = total;
                total += n;
            }
        }
        m_offsets[layers] = total;
        m_facets.resize(total);
        parallelFor(chunks, [&](size_t c) {
            size_t* next = cursor.data() + c * layers;
            for (size_t f = chunkBegin(c); f < chunkBegin(c + 1); ++f) {
                int64_t first, last;
                if (!range(f, first, last)) continue;
                for (int64_t i = first; i <= last; ++i) m_facets[next[i]++] = static_cast<uint32_t>(f);
            }
        });
    }

    const uint32_t* facets(size_t layer) const { return m_facets.data() + m_offsets[layer]; }
    size_t count(size_t layer) const { return m_offsets[layer + 1] - m_offsets[layer]; }

private:
    std::vector<size_t> m_offsets;
    std::vector<uint32_t> m_facets;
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

    const int64_t counted = (static_cast<int64_t>(H) - Z0 + top) / S;
    const size_t count = counted > 0 ? static_cast<size_t>(std::min<int64_t>(counted, 2147483647)) : 0;
    out.layers.resize(count);
    if (count == 0) return;

    const int64_t base = static_cast<int64_t>(Z0) + H;
    std::vector<LayerFacets> sweeps;
    sweeps.reserve(meshes.size());
    for (const TriMesh& mesh : meshes) sweeps.emplace_back(mesh, base, S, count);

    parallelFor(
        count,
        [&](size_t i) {
            const int height = static_cast<int>(base + static_cast<int64_t>(i) * S);
            std::vector<std::vector<Segment>> cuts(meshes.size());
            for (size_t j = 0; j < meshes.size(); ++j)
                intersectFacets(meshes[j], height, sweeps[j].facets(i), sweeps[j].count(i), cuts[j]);
            finishLayer(meshes, cuts, out.layers[i]);
        },
        [&](size_t i) {
            if (!m_callback) return;
            const int64_t range = static_cast<int64_t>(m_progressEnd) - m_progressStart;
            m_callback(static_cast<int>(m_progressStart + range * static_cast<int64_t>(i + 1) /
                                                              static_cast<int64_t>(count)),
                       m_user);
        });
}

void StlSlicer::sliceLayer(const std::vector<TriMesh>& meshes, int height, LayerData& layer) const
{
    std::vector<std::vector<Segment>> cuts(meshes.size());
    for (size_t j = 0; j < meshes.size(); ++j) {
        Segment segment;
        for (size_t f = 0; f < meshes[j].facets.size(); ++f)
            if (instrectFace(meshes[j], static_cast<int32_t>(f), height, segment)) cuts[j].push_back(segment);
    }
    finishLayer(meshes, cuts, layer);
}

void StlSlicer::finishLayer(const std::vector<TriMesh>& meshes, const std::vector<std::vector<Segment>>& cuts,
                            LayerData& layer) const
{
    layer.models.resize(meshes.size());
    for (size_t j = 0; j < meshes.size(); ++j) {
        ModelPaths& entry = layer.models[j];
        entry.id = meshes[j].id;
        generatePolygons(meshes[j].facets, cuts[j], entry.paths);
        Polygon::removeInvalidPath(entry.paths, 3);
        Polygon::union_(entry.paths, entry.paths);
        Polygon::optimizePolygons(entry.paths, m_spanTolerance, m_stepTolerance, 179.9f);
    }
}

void StlSlicer::intersectFacets(const TriMesh& mesh, int height, const uint32_t* candidates, size_t count,
                                std::vector<Segment>& segments)
{
    Segment segment;
    for (size_t k = 0; k < count; ++k)
        if (instrectFace(mesh, static_cast<int32_t>(candidates[k]), height, segment)) segments.push_back(segment);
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
