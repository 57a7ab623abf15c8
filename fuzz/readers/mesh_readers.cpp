// The program's mesh and contour readers, each through the dispatch the
// model manager uses.
#include <zrmesh/MeshLoader.h>

#include "readers/groups.h"

namespace svfuzz {

namespace {

void loadMeshAs(const uint8_t* data, size_t size, const char* extension)
{
    zrmesh::MeshLoader::loadMesh(inputFile(data, size, extension), nullptr, nullptr);
}

} // namespace

void addMeshReaders(std::vector<reader_t>& out)
{
    out.push_back({"stl", [](const uint8_t* d, size_t n) { loadMeshAs(d, n, "stl"); }});
    out.push_back({"obj", [](const uint8_t* d, size_t n) { loadMeshAs(d, n, "obj"); }});
    out.push_back({"zrm", [](const uint8_t* d, size_t n) { loadMeshAs(d, n, "zrm"); }});
    out.push_back({"slc", [](const uint8_t* d, size_t n) {
                       zrmesh::MeshLoader::loadSlcModel(inputFile(d, n, "slc"), nullptr, nullptr);
                   }});
}

} // namespace svfuzz
