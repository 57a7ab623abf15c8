// For comparison: CGAL's own corefinement difference of the whole ball and
// the drain hole, the work the kit avoids by corefining only where the two
// meet.

#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>

#include "bench_meshes.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<K::Point_3>;

// Converts the shared benchmark meshes to CGAL's surface mesh once, then times only the
// corefinement and difference of fresh copies. A new surface mesh numbers its vertices from 0 in
// the order they are added, so the source indices can be used unchanged as vertex indices.
SurfaceMesh toSurfaceMesh(const zrmesh::Mesh& mesh)
{
    SurfaceMesh sm;
    for (const zrmesh::Vector3& p : mesh.m_vertices) {
        sm.add_vertex(K::Point_3(p.x, p.y, p.z));
    }
    for (size_t i = 0; i < mesh.m_indices.size(); i += 3) {
        sm.add_face(SurfaceMesh::Vertex_index(mesh.m_indices[i]), SurfaceMesh::Vertex_index(mesh.m_indices[i + 1]),
                    SurfaceMesh::Vertex_index(mesh.m_indices[i + 2]));
    }
    return sm;
}

void BM_CgalWholeDifference(benchmark::State& state)
{
    const SurfaceMesh model = toSurfaceMesh(*zrbench::benchModel());
    const SurfaceMesh hole = toSurfaceMesh(*zrbench::benchDrainHole());
    for (auto _ : state) {
        state.PauseTiming();
        // Corefinement cuts the intersection lines into both inputs, so each round needs uncut
        // copies; the pause keeps the copying out of the time.
        SurfaceMesh a = model;
        SurfaceMesh b = hole;
        SurfaceMesh out;
        state.ResumeTiming();
        // False means that the result could not be built as a manifold mesh.
        if (!CGAL::Polygon_mesh_processing::corefine_and_compute_difference(a, b, out)) {
            state.SkipWithError("CGAL's difference failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}

} // namespace

BENCHMARK(BM_CgalWholeDifference)->Unit(benchmark::kMillisecond)->MinTime(2.0);
