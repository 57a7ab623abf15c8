#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zrmesh/Matrix4.h"
#include "zrmesh/Mesh.h"
#include "zrmesh/ProgressCallback.h"
#include "zrmesh/Vector3.h"

namespace zrmesh {

class LineReader;
class ProgressTicker;

// The welding key of a corner: each coordinate c on the 1e-8 grid,
// (c + 5e-9) * 1e8 in double precision truncated toward zero. Coordinates
// beyond +-9e10 mm (and NaNs) keep their exact bits as the key instead.
struct _Vertex3 {
    int64_t x = 0;
    int64_t y = 0;
    int64_t z = 0;

    _Vertex3() = default;
    explicit _Vertex3(const Vector3& corner) : x(gridKey(corner.x)), y(gridKey(corner.y)), z(gridKey(corner.z)) {}

    static int64_t gridKey(float c)
    {
        double scaled = (static_cast<double>(c) + 5e-9) * 1e8;
        if (scaled > -9e18 && scaled < 9e18) {
            return static_cast<int64_t>(scaled);
        }
        // Beyond the grid (or NaN): the exact bits, below every grid key.
        uint32_t bits;
        std::memcpy(&bits, &c, sizeof bits);
        return INT64_MIN + static_cast<int64_t>(bits);
    }

    bool operator==(const _Vertex3& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator!=(const _Vertex3& other) const { return !(*this == other); }
};

// Reads an STL file, ASCII or binary (told by its first two lines, not its
// name), into one indexed mesh, welding equal corners; writes placed meshes
// as one ASCII or binary STL file with their matrices applied. Every
// operation prints its messages on standard output and returns 0 or -1.
class STLParser {
public:
    // Hash of a welding key: the three integers mixed so that neighbouring
    // grid points spread over the whole table.
    struct HashFunc {
        size_t operator()(const _Vertex3& key) const
        {
            uint64_t h = static_cast<uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<uint64_t>(key.y) * 0xC2B2AE3D27D4EB4Full;
            h ^= static_cast<uint64_t>(key.z) * 0x165667B19E3779F9ull;
            h ^= h >> 31;
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
            return static_cast<size_t>(h);
        }
    };
    // The welding map of one load: key to vertex index.
    using WeldMap = std::unordered_map<_Vertex3, uint32_t, HashFunc>;

    explicit STLParser(void* user = nullptr);
    ~STLParser();
    STLParser(const STLParser&) = delete;
    STLParser& operator=(const STLParser&) = delete;

    int loadMesh(Mesh& mesh, const std::string& path, ProgressCallback callback);
    // Writes through a temporary beside the path: a failed save leaves an
    // earlier file untouched. An empty list writes nothing and gives 0.
    int saveMesh(const std::string& path, const PlacedMeshList& meshes, bool binary, ProgressCallback callback);

    bool isSTLFile(const std::string& path) const;
    // Binary when the file is exactly 84 + 50 x its count bytes long, else
    // ASCII when its first two lines begin "solid" and "facet".
    bool isBinary(const std::string& path);
    // The stream is exactly as long as its triangle count makes a binary
    // file; the stream is set back to the start.
    static bool hasBinarySize(std::istream& in);

    bool openStream(const std::string& path, bool binary, bool write);
    void closeStream();

    int loadAsciiMesh(Mesh& mesh, ProgressCallback callback);
    int loadBinaryMesh(Mesh& mesh, ProgressCallback callback);
    // Lines of the open file that begin with "facet" (any case); the stream
    // is set back to the start afterwards.
    size_t getAsciiFacetNumber();
    // The next non-blank line of the open file, trimmed.
    std::string readLine();
    // Appends the corner's vertex index, welding it: a new key takes the
    // next index and appends the corner's own coordinates. The readers weld
    // all corners at once to the same result.
    int insertVertex(std::vector<Vector3>& vertices, std::vector<uint32_t>& indices, WeldMap& map,
                     const Vector3& corner);
    static void generateNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                                const std::vector<uint32_t>& indices);

    int writeAsciiMesh(const PlacedMeshList& meshes, ProgressCallback callback);
    int writeBinaryMesh(const PlacedMeshList& meshes, ProgressCallback callback);
    // Output replaced by the input points through the matrix, with the
    // perspective divide.
    static void transformVertex(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& mat);

private:
    LineReader& lineReader();
    // Welds the corners into the mesh, computes the normals, reports 100.
    int finishLoad(Mesh& mesh, std::vector<Vector3>& corners, ProgressTicker& ticker);
    int finishMesh(Mesh& mesh, ProgressTicker& ticker);
    // Why a file read as binary STL was refused: noteText notes it and
    // gives true when the file is text; noteNotBinary also tells an empty
    // file and one too short for the header and the count.
    bool noteText();
    void noteNotBinary(std::streamoff size);

    std::fstream m_fileStream;
    std::string m_path;
    void* m_user;
    std::unique_ptr<LineReader> m_lineReader;
};

} // namespace zrmesh
