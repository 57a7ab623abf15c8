/*
 * Saves a list of placed meshes as one binary file and loads such a file into a single Mesh. The
 * layout is a header with two counts, then the vertices, then the indices, so writing walks the
 * list twice and shifts the indices of later meshes. save and load wrap writeFile and readFile:
 * they open and close the stream and turn exceptions into -1. Both use the one member
 * m_fileStream, so an object handles one file at a time. Normals are not stored but computed after
 * loading.
 */
#include "zrmesh/ZRMParser.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <type_traits>

#include "PlacedMeshes.h"
#include "ProgressTicker.h"
#include "zrmesh/ReadReason.h"
#include "base/FaceNormals.h"
#include "zrmesh/MeshUtils.h"
#include "zrmesh/ReadFailure.h"
#include "zrmesh/SaveFile.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "zrm arrays are read and written in place");
static_assert(sizeof(zrmesh::Vector3) == 12, "a zrm vertex is three packed floats");

namespace zrmesh {

namespace {

// sizeof counts the closing zero: 15 for these 14 characters. makeHeader copies 14 of them,
// readFile compares 15.
const char magicText[] = "#Brantwicke100";

constexpr uint64_t headerSize = sizeof(ZRMHeader);
// Counted in items, not bytes: a block is up to this many vertices or indices.
constexpr size_t blockSize = ZRMParser::readWriteSize;

// Vertices and indices of the list; whole triangles only, since a stray
// index would shift every later mesh.
void countItems(const PlacedMeshList& meshes, uint64_t& vertices, uint64_t& indices)
{
    vertices = 0;
    indices = 0;
    for (const PlacedMesh& pair : meshes) {
        // Entries without a mesh count nothing. Both passes of writeFile skip them as well, since
        // the counts must match what is written.
        if (pair.first) {
            vertices += pair.first->m_vertices.size();
            indices += 3 * pair.first->faceCount();
        }
    }
}

} // namespace

bool ZRMParser::isValidFile(const std::string& path)
{
    if (path.size() >= 4 && MeshUtils::toUpper(path.substr(path.size() - 4)) == ".ZRM") {
        return true;
    }
    std::printf("File (%s) Is Not ZRM!\n", path.c_str());
    return false;
}

// Narrows the totals to 32 bits without a test, so writeFile checks their range first. Zeroing the
// whole struct also supplies the zero byte behind the text that readFile compares.
void ZRMParser::makeHeader(ZRMHeader& header, const PlacedMeshList& meshes) const
{
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, magicText, sizeof magicText - 1);
    uint64_t vertices = 0;
    uint64_t indices = 0;
    countItems(meshes, vertices, indices);
    header.vertexCount = static_cast<uint32_t>(vertices);
    header.indexCount = static_cast<uint32_t>(indices);
}

void ZRMParser::transformVertex(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& mat)
{
    placeVertices(out, in, mat);
}

void ZRMParser::generateNormal(Mesh& mesh)
{
    computeFaceNormals(mesh.m_vertices, mesh.m_indices, mesh.m_normals);
}

// Rounds down: 2 of 3 gives 66. total must not be 0, since the quotient would then have no int
// value.
int ZRMParser::calcPercent(int done, int total)
{
    return static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * 100.0f);
}

// Returns 0 or -1 and lets no std::exception out. The file goes through SaveFile and is committed
// only after writeFile has succeeded; progress is finished only after that commit, so a failed
// save does not report completion here.
int ZRMParser::save(const std::string& path, const PlacedMeshList& meshes, ProgressCallback callback, void* user)
{
    if (!isValidFile(path)) {
        std::printf("Not valid zrm file\n");
        return -1;
    }
    int result = -1;
    try {
        SaveFile file(path);
        if (!file.open(m_fileStream, true)) {
            std::printf("Fail to open zrm file(%s)\n", path.c_str());
            m_fileStream.close();
            return -1;
        }
        result = writeFile(meshes, callback, user);
        if (result == 0 && !file.commit(m_fileStream)) {
            result = -1;
        }
    } catch (const std::exception&) {
        result = -1;
    }
    if (m_fileStream.is_open()) {
        m_fileStream.close();
    }
    if (result != 0) {
        std::printf("Fail to write zrm file(%s)\n", path.c_str());
        return -1;
    }
    ProgressTicker(callback, user, 0.0).finish();
    return 0;
}

// The totals are checked before the first byte goes out. The transformed vertices of the whole
// list come first, then the indices; both passes must use the same order and skip the same
// entries, or the indices would name the wrong vertices.
int ZRMParser::writeFile(const PlacedMeshList& meshes, ProgressCallback callback, void* user)
{
    uint64_t vertexTotal = 0;
    uint64_t indexTotal = 0;
    countItems(meshes, vertexTotal, indexTotal);
    // The header holds 32-bit counts. The vertex limit also keeps the shifted indices within 32
    // bits, as long as the faces name only their own mesh's vertices.
    if (vertexTotal > UINT32_MAX || indexTotal > UINT32_MAX) {
        std::printf("Too many vertices (%llu) or indices (%llu) for a zrm file\n",
                    static_cast<unsigned long long>(vertexTotal), static_cast<unsigned long long>(indexTotal));
        return -1;
    }
    if (!facesNameTheirVertices(meshes)) {
        return -1;
    }
    ZRMHeader header;
    makeHeader(header, meshes);
    ProgressTicker progress(callback, user, 0.0);
    // Expected size of the file, at 12 bytes per vertex and 4 per index: 4 vertices and 12 indices
    // add 96 bytes to the header.
    const double total = static_cast<double>(headerSize + 12 * vertexTotal + 4 * indexTotal);
    double written = static_cast<double>(headerSize);
    m_fileStream.write(reinterpret_cast<const char*>(&header), sizeof header);
    if (!checkWritten(m_fileStream)) {
        return -1;
    }
    progress.reach(written, total);

    std::vector<Vector3> placed;
    for (const PlacedMesh& pair : meshes) {
        if (!pair.first) {
            continue;
        }
        transformVertex(placed, pair.first->m_vertices, pair.second);
        for (size_t first = 0; first < placed.size() && m_fileStream; first += blockSize) {
            size_t count = std::min(blockSize, placed.size() - first);
            m_fileStream.write(reinterpret_cast<const char*>(placed.data() + first),
                               static_cast<std::streamsize>(count * sizeof(Vector3)));
            if (!checkWritten(m_fileStream)) {
                return -1;
            }
            written += static_cast<double>(count * sizeof(Vector3));
            progress.reach(written, total);
        }
    }
    // Swapping with an empty vector gives the memory back before the index pass; clear would keep
    // the capacity.
    std::vector<Vector3>().swap(placed);

    // Blocks of whole triangles.
    constexpr size_t trianglesPerBlock = blockSize / 3;
    uint32_t block[3 * trianglesPerBlock];
    // Number of vertices written for the meshes before the current one. After a first mesh of 8
    // vertices, corner 0 of the next becomes index 8. It may grow only once a mesh's faces are all
    // written.
    uint64_t base = 0;
    for (const PlacedMesh& pair : meshes) {
        if (!pair.first) {
            continue;
        }
        const WrittenFaces faces(*pair.first, pair.second);
        for (size_t first = 0; first < faces.size() && m_fileStream; first += trianglesPerBlock) {
            size_t count = std::min(trianglesPerBlock, faces.size() - first);
            for (size_t k = 0; k < count; ++k) {
                uint32_t a, b, c;
                faces.corners(first + k, a, b, c);
                block[3 * k] = static_cast<uint32_t>(a + base);
                block[3 * k + 1] = static_cast<uint32_t>(b + base);
                block[3 * k + 2] = static_cast<uint32_t>(c + base);
            }
            m_fileStream.write(reinterpret_cast<const char*>(block), static_cast<std::streamsize>(count * 12));
            if (!checkWritten(m_fileStream)) {
                return -1;
            }
            written += static_cast<double>(count * 12);
            progress.reach(written, total);
        }
        base += pair.first->m_vertices.size();
    }
    return m_fileStream ? 0 : -1;
}

// Returns 0 or -1. A refused open leaves mesh as it was; once reading has begun, a failure empties
// the three arrays and releases their memory, because readFile fills them in place and may stop
// halfway.
int ZRMParser::load(Mesh& mesh, const std::string& path, ProgressCallback callback, void* user)
{
    if (!isValidFile(path)) {
        std::printf("Not valid zrm file\n");
        return -1;
    }
    if (!MeshUtils::openFileStream(m_fileStream, path, true, false)) {
        // Called first, since printf and close may change errno.
        noteOpenFailure(path, errno);
        std::printf("Fail to open zrm file(%s)\n", path.c_str());
        m_fileStream.close();
        return -1;
    }
    int result = -1;
    try {
        result = readFile(mesh, path, callback, user);
    } catch (const std::exception& e) {
        std::printf("Fail to read zrm file(%s): %s\n", path.c_str(), e.what());
        noteReadException(e);
        result = -1;
    }
    m_fileStream.close();
    if (result != 0) {
        std::vector<Vector3>().swap(mesh.m_vertices);
        std::vector<uint32_t>().swap(mesh.m_indices);
        std::vector<Vector3>().swap(mesh.m_normals);
        return -1;
    }
    ProgressTicker(callback, user, 0.0).finish();
    return 0;
}

// Tests the size, the header text and the counts before it allocates the arrays. On failure the
// mesh may be left partly filled, which load then clears.
int ZRMParser::readFile(Mesh& mesh, const std::string& path, ProgressCallback callback, void* user)
{
    m_fileStream.seekg(0, std::ios::end);
    const std::streamoff size = m_fileStream.tellg();
    m_fileStream.seekg(0, std::ios::beg);
    ZRMHeader header;
    if (size < static_cast<std::streamoff>(headerSize) ||
        !m_fileStream.read(reinterpret_cast<char*>(&header), sizeof header)) {
        std::printf("zrm file(%s) is shorter than its header\n", path.c_str());
        noteReadFailure(size == 0 ? "The file is empty." : "The file is shorter than a zrm header.");
        return -1;
    }
    // The text and the zero byte after it, as the engine checks them; the
    // last byte of the field is not looked at.
    if (std::memcmp(header.magic, magicText, sizeof magicText) != 0) {
        std::printf("zrm file(%s) has no zrm header\n", path.c_str());
        noteReadFailure("The file is no zrm file: it does not begin with the zrm header.");
        return -1;
    }
    // Widened so that the products below cannot wrap: 400 million vertices take 4.8 billion bytes,
    // more than 32 bits hold.
    const uint64_t vertexCount = header.vertexCount;
    const uint64_t indexCount = header.indexCount;
    const uint64_t needed = headerSize + 12 * vertexCount + 4 * indexCount;
    // Ahead of the allocation, so that counts the file cannot back reserve no memory. Extra bytes
    // after the last index are tolerated.
    if (needed > static_cast<uint64_t>(size)) {
        std::printf("zrm file(%s) is truncated: its counts (%llu vertices, %llu indices) need %llu bytes, "
                    "it has %lld\n",
                    path.c_str(), static_cast<unsigned long long>(vertexCount),
                    static_cast<unsigned long long>(indexCount), static_cast<unsigned long long>(needed),
                    static_cast<long long>(size));
        noteReadReason("The file is cut short: its %llu vertices and %llu indices need %llu bytes, it has %lld.",
                       static_cast<unsigned long long>(vertexCount), static_cast<unsigned long long>(indexCount),
                       static_cast<unsigned long long>(needed), static_cast<long long>(size));
        return -1;
    }
    // Having at least three indices also means that max_element below gets a range that is not
    // empty.
    if (vertexCount == 0 || indexCount < 3) {
        std::printf("zrm file(%s) holds no triangle\n", path.c_str());
        noteReadFailure("The file holds no triangle.");
        return -1;
    }
    ProgressTicker progress(callback, user, 0.0);
    const double total = static_cast<double>(size);
    double done = static_cast<double>(headerSize);
    progress.reach(done, total);

    // Straight into the mesh's arrays, in blocks so that progress can be told.
    auto readBlocks = [&](auto& items, size_t count) {
        using Item = typename std::decay_t<decltype(items)>::value_type;
        // Replaces what the mesh held and makes room for the full count, so that the blocks can be
        // read straight into place.
        items.assign(count, Item());
        for (size_t first = 0; first < count; first += blockSize) {
            size_t n = std::min<size_t>(blockSize, count - first);
            if (!m_fileStream.read(reinterpret_cast<char*>(items.data() + first),
                                   static_cast<std::streamsize>(n * sizeof(Item)))) {
                std::printf("zrm file(%s) cannot be read\n", path.c_str());
                noteReadFailure("The file changed or went away while it was read.");
                return false;
            }
            done += static_cast<double>(n * sizeof(Item));
            progress.reach(done, total);
        }
        return true;
    };
    if (!readBlocks(mesh.m_vertices, vertexCount) || !readBlocks(mesh.m_indices, indexCount)) {
        return -1;
    }
    // A vertex that is no number would reach every later geometric test.
    for (size_t i = 0; i < mesh.m_vertices.size(); ++i) {
        const Vector3& v = mesh.m_vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            std::printf("zrm file(%s): vertex %zu is not a number\n", path.c_str(), i);
            noteReadReason("Vertex %zu is not a number.", i + 1);
            return -1;
        }
    }
    // Indices after the last whole triangle belong to no face.
    mesh.m_indices.resize(indexCount - indexCount % 3);
    // The indices are unsigned, so testing the largest one covers them all: with 8 vertices, 7
    // passes and 8 is refused.
    uint32_t largest = *std::max_element(mesh.m_indices.begin(), mesh.m_indices.end());
    if (largest >= vertexCount) {
        std::printf("zrm file(%s) names vertex %u, it has %llu vertices\n", path.c_str(), largest,
                    static_cast<unsigned long long>(vertexCount));
        noteReadReason("A face names vertex %llu; the file has %llu vertices.",
                       static_cast<unsigned long long>(largest) + 1, static_cast<unsigned long long>(vertexCount));
        return -1;
    }
    // Comes last, because normals are worked out from vertices looked up through the indices,
    // which are only now known to be in range.
    generateNormal(mesh);
    return 0;
}

} // namespace zrmesh
