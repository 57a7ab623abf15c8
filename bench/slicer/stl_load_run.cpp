// One STL file loaded by the engine's loader (read, weld, adjacency) or by
// the mesh core's MeshLoader, as its own process, for bench/peers.sh:
//
//   stl_load_run engine|core FILE [--threads=N] [--digest]
//
// Prints the seconds of the load and the counts it gave; with --digest also
// a hash of every array of the loaded mesh, to compare two builds' loads.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zrmesh/MeshLoader.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/disk_file.h"
#include "zrslicer/stl_loader.h"
#include "zrslicer/tri_mesh.h"

namespace {

// FNV-1a over the bytes of each array in turn.
struct Digest {
  uint64_t h = 0xcbf29ce484222325ull;
  template <typename T>
  void add(const std::vector<T>& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    for (size_t i = 0; i < v.size() * sizeof(T); ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: stl_load_run engine|core FILE [--threads=N] [--digest]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  bool digest = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strncmp(argv[i], "--threads=", 10) == 0)
      zrmesh::setThreadLimit(static_cast<unsigned>(std::stoul(argv[i] + 10)));
    else if (std::strcmp(argv[i], "--digest") == 0)
      digest = true;
  }
  const auto start = std::chrono::steady_clock::now();
  size_t vertices = 0, faces = 0;
  Digest sum;
  if (mode == "engine") {
    zrslicer::TriMesh mesh = zrslicer::StlLoader::load(std::make_shared<zrslicer::DiskFile>(path));
    vertices = mesh.vertices.size();
    faces = mesh.faces.size();
    if (digest) {
      sum.add(mesh.vertices);
      sum.add(mesh.faces);
    }
  } else if (mode == "core") {
    std::shared_ptr<zrmesh::Mesh> mesh = zrmesh::MeshLoader::loadMesh(path, nullptr, nullptr);
    if (!mesh) return 1;
    vertices = mesh->m_vertices.size();
    faces = mesh->faceCount();
    if (digest) {
      sum.add(mesh->m_vertices);
      sum.add(mesh->m_indices);
      sum.add(mesh->m_normals);
    }
  } else {
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds %.3f vertices %zu faces %zu", seconds, vertices, faces);
  if (digest) std::printf(" digest %016llx", static_cast<unsigned long long>(sum.h));
  std::printf("\n");
  return 0;
}
