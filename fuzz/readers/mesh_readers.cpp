// The program's own mesh format, which the model manager does not open
// but the mesh dispatch reads back.
#include <zrmesh/MeshLoader.h>

#include "readers/groups.h"

namespace svfuzz {

void addMeshReaders(std::vector<reader_t>& out)
{
    out.push_back({"zrm", [](const uint8_t* d, size_t n) {
                       zrmesh::MeshLoader::loadMesh(inputFile(d, n, "zrm"), nullptr, nullptr);
                   }});
}

} // namespace svfuzz
