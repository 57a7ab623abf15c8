#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "zrmesh/Matrix4.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/ProgressCallback.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

// The 24 header bytes of a zrm file, transferred in one piece.
struct ZRMHeader {
    char magic[16];
    uint32_t vertexCount;
    uint32_t indexCount;
};
static_assert(sizeof(ZRMHeader) == 24, "the zrm header is 24 bytes without padding");

// The program's own binary mesh file: a 24-byte header, the raw vertex array
// and the raw index array of one mesh, little-endian. Placed meshes are
// written with their matrices applied; a file reads back into one mesh.
// One object serves one call at a time.
class ZRMParser {
public:
    static constexpr int readWriteSize = 500;

    // 0, or -1 when the path is no zrm path, the file cannot be written, or a
    // mesh names a vertex it does not have. Writes through a temporary beside
    // the path: a failed save leaves an earlier file untouched.
    int save(const std::string& path, const PlacedMeshList& meshes, ProgressCallback callback, void* user);
    // Replaces the mesh's vertices, indices and face normals by the file's.
    // 0, or -1 when the path is no zrm path, the file cannot be opened, is
    // shorter than its counts need, holds no triangle or names a vertex it
    // does not have; a failed load leaves the mesh's geometry empty.
    int load(Mesh& mesh, const std::string& path, ProgressCallback callback, void* user);

    // The last four characters of the path are ".zrm" in any letter case.
    static bool isValidFile(const std::string& path);
    // Magic and the summed counts (whole triangles only) of the list.
    void makeHeader(ZRMHeader& header, const PlacedMeshList& meshes) const;
    static void transformVertex(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& mat);
    static void generateNormal(Mesh& mesh);
    static int calcPercent(int done, int total);
    static int readWriteTimes(int count) { return (count + readWriteSize - 1) / readWriteSize; }

private:
    int writeFile(const PlacedMeshList& meshes, ProgressCallback callback, void* user);
    int readFile(Mesh& mesh, const std::string& path, ProgressCallback callback, void* user);

    std::fstream m_fileStream;
};

} // namespace zrmesh
