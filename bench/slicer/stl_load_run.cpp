// One STL file loaded by the engine's loader (read, weld, adjacency) or by
// the mesh core's MeshLoader, as its own process, for bench/peers.sh:
//
//   stl_load_run engine|core FILE [--threads=N]
//
// Prints the seconds of the load and the counts it gave.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "zrmesh/MeshLoader.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/stl_loader.h"
#include "zrslicer/tri_mesh.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: stl_load_run engine|core FILE [--threads=N]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  if (argc > 3 && std::strncmp(argv[3], "--threads=", 10) == 0)
    zrmesh::setThreadLimit(static_cast<unsigned>(std::stoul(argv[3] + 10)));
  const auto start = std::chrono::steady_clock::now();
  size_t vertices = 0, faces = 0;
  if (mode == "engine") {
    zrslicer::TriMesh mesh = zrslicer::StlLoader::load(std::make_shared<zrslicer::DiskFile>(path));
    vertices = mesh.vertices.size();
    faces = mesh.faces.size();
  } else if (mode == "core") {
    std::shared_ptr<zrmesh::Mesh> mesh = zrmesh::MeshLoader::loadMesh(path, nullptr, nullptr);
    if (!mesh) return 1;
    vertices = mesh->m_vertices.size();
    faces = mesh->faceCount();
  } else {
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds %.3f vertices %zu faces %zu\n", seconds, vertices, faces);
  return 0;
}
