#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "zrmesh/Mesh.h"
#include "zrmesh/ProgressCallback.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

// Reads the vertex and face lines of a Wavefront OBJ file into one indexed
// mesh, and writes placed meshes as one OBJ file of vertices and triangles
// with their matrices applied. Normals, texture coordinates, groups and
// materials are neither read nor written.
class ObjParser {
public:
    explicit ObjParser(void* user = nullptr) : m_user(user) {}

    // Appends the file's vertices and triangles to the mesh and computes its
    // face normals; 0, or -1 when the name is no OBJ name, the file cannot
    // be read, or a face names a vertex the file does not have.
    int loadMesh(const std::string& path, Mesh& mesh, ProgressCallback callback);
    // 0, or -1 when the name is no OBJ name, the file cannot be written or a
    // mesh names a vertex it does not have. Writes through a temporary beside
    // the path: a failed save leaves an earlier file untouched.
    int saveMesh(const std::string& path, const PlacedMeshList& meshes, ProgressCallback callback);

    // The text after the last "." of the path is "obj" in any letter case.
    bool checkFileType(const std::string& path) const;
    bool openStream(std::fstream& stream, const std::string& path, bool write) const;
    // Lines, vertex lines and triangles of the open file, which is then set
    // back to its start.
    void getStatCount(std::fstream& stream, size_t& lines, size_t& vertices, size_t& faces) const;
    // The text after a vertex line's first character: appends the vertex
    // and gives true when it holds three numbers.
    static bool insertVertex(std::vector<Vector3>& vertices, std::string_view text);
    // The text after a face line's first character: appends the triangle of
    // its first three corners, and of the first, third and fourth when there
    // is a fourth. A positive number n names vertex n - 1 of the file's
    // vertexTotal, a negative one vertex n + verticesRead (counted back from
    // the vertices read before the face). False (nothing appended) when a
    // corner names no vertex.
    static bool insertIndex(std::vector<uint32_t>& indices, std::string_view text, size_t verticesRead,
                            size_t vertexTotal);
    static void generateNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                                const std::vector<uint32_t>& indices);
    // Progress steps of a save: triangles, vertices and face normals of all
    // meshes.
    static size_t getInsertLines(const PlacedMeshList& meshes);

private:
    int readFile(std::fstream& stream, const std::string& path, Mesh& mesh, ProgressCallback callback);
    int writeFile(std::fstream& stream, const PlacedMeshList& meshes, ProgressCallback callback);

    void* m_user;
};

} // namespace zrmesh
