// For comparison in bench/peers.sh: CGAL's self-intersection test of a mesh
// file, as a process of its own. The file is read by the mesh core (its
// loader is not what is measured), repaired and oriented into a surface
// mesh by CGAL and tested with does_self_intersect, which runs in parallel
// when CGAL is built with TBB. Only the test is timed.
//
//   cgal_self_intersect FILE
#include <chrono>
#include <cstdio>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include "zrmesh/MeshLoader.h"

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<K::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cgal_self_intersect FILE\n");
        return 2;
    }
    std::shared_ptr<zrmesh::Mesh> mesh = zrmesh::MeshLoader::loadMesh(argv[1], nullptr, nullptr);
    if (!mesh) {
        return 1;
    }
    std::vector<K::Point_3> points;
    points.reserve(mesh->m_vertices.size());
    for (const zrmesh::Vector3& p : mesh->m_vertices) {
        points.emplace_back(p.x, p.y, p.z);
    }
    std::vector<std::vector<std::size_t>> faces;
    faces.reserve(mesh->faceCount());
    for (size_t i = 0; i + 2 < mesh->m_indices.size(); i += 3) {
        faces.push_back({mesh->m_indices[i], mesh->m_indices[i + 1], mesh->m_indices[i + 2]});
    }
    const auto start = std::chrono::steady_clock::now();
    // A scan's soup carries duplicates and non-manifold corners: CGAL's own
    // soup repair first, as its mesh needs.
    PMP::repair_polygon_soup(points, faces);
    PMP::orient_polygon_soup(points, faces);
    if (!PMP::is_polygon_soup_a_polygon_mesh(faces)) {
        std::fprintf(stderr, "cgal_self_intersect: the soup makes no polygon mesh\n");
        return 1;
    }
    SurfaceMesh sm;
    PMP::polygon_soup_to_polygon_mesh(points, faces, sm);
    const auto built = std::chrono::steady_clock::now();
    const bool cuts = PMP::does_self_intersect<CGAL::Parallel_if_available_tag>(sm);
    const auto end = std::chrono::steady_clock::now();
    std::printf("seconds %.3f build_seconds %.3f self_intersects %d faces %zu\n",
                std::chrono::duration<double>(end - built).count(),
                std::chrono::duration<double>(built - start).count(), cuts ? 1 : 0, sm.number_of_faces());
    return 0;
}
