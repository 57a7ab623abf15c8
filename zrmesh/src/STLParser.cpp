#include "zrmesh/STLParser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "BlockWrite.h"
#include "LineReader.h"
#include "zrmesh/ReadReason.h"
#include "NumberText.h"
#include "ProgressTicker.h"
#include "TextScan.h"
#include "CornerWelder.h"
#include "zrmesh/Parallel.h"
#include "PlacedMeshes.h"
#include "base/FaceNormals.h"
#include "zrmesh/FreshPages.h"
#include "zrmesh/MeshUtils.h"
#include "zrmesh/ReadFailure.h"
#include "zrmesh/SaveFile.h"
#include "zrmesh/StlSurface.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "binary STL records are read and written in place");

namespace zrmesh {

namespace {

constexpr size_t recordSize = 50;
constexpr size_t headerSize = 80;
// Below this many triangles a load takes a few milliseconds on one thread,
// little beside starting and waking the pool's threads; the repair keeps
// meshes of this size on the caller as well.
constexpr size_t kSplitFrom = size_t(1) << 16;

size_t countFaces(const PlacedMeshList& meshes)
{
    size_t faces = 0;
    for (const PlacedMesh& placed : meshes) {
        if (placed.first) {
            faces += placed.first->m_indices.size() / 3;
        }
    }
    return faces;
}

void appendTriple(std::string& out, const Vector3& v)
{
    appendFloat(out, v.x);
    out += ' ';
    appendFloat(out, v.y);
    out += ' ';
    appendFloat(out, v.z);
    out += '\n';
}

void appendAsciiFacet(std::string& out, const Vector3& q0, const Vector3& q1, const Vector3& q2, const Vector3& n)
{
    out += "  facet normal ";
    appendTriple(out, n);
    out += "    outer loop\n";
    for (const Vector3* q : {&q0, &q1, &q2}) {
        out += "      vertex ";
        appendTriple(out, *q);
    }
    out += "    endloop\n";
    out += "  endfacet\n";
}

void appendBinaryFacet(std::string& out, const Vector3& q0, const Vector3& q1, const Vector3& q2, const Vector3& n)
{
    char record[recordSize] = {};
    std::memcpy(record, &n, 12);
    std::memcpy(record + 12, &q0, 12);
    std::memcpy(record + 24, &q1, 12);
    std::memcpy(record + 36, &q2, 12);
    out.append(record, recordSize);
}

bool writeBytes(std::fstream& stream, const std::string& bytes)
{
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return checkWritten(stream);
}

// Writes every triangle of the list, its corners through its pair's matrix,
// as append formats it. Blocks of triangles are formatted by several
// workers and written in order; progress is told here, per triangle. False
// when a write fails or a face names a vertex that does not exist.
template <typename Append>
bool writeTriangles(std::fstream& stream, const PlacedMeshList& meshes, ProgressTicker& ticker, Append append)
{
    constexpr size_t blockFaces = 4096;
    std::vector<Vector3> placed;
    for (const PlacedMesh& pair : meshes) {
        if (!pair.first) {
            continue;
        }
        const Mesh& mesh = *pair.first;
        STLParser::transformVertex(placed, mesh.m_vertices, pair.second);
        const WrittenFaces faces(mesh, pair.second);
        auto format = [&](std::string& out, size_t begin, size_t end) {
            for (size_t f = begin; f < end; ++f) {
                uint32_t a, c1, c2;
                faces.corners(f, a, c1, c2);
                if (a >= placed.size() || c1 >= placed.size() || c2 >= placed.size()) {
                    return false;
                }
                const Vector3& q0 = placed[a];
                const Vector3& q1 = placed[c1];
                const Vector3& q2 = placed[c2];
                Vector3 normal = (q1 - q0).crossProduct(q2 - q1);
                normal.normalise();
                append(out, q0, q1, q2, normal);
            }
            return true;
        };
        if (!writeBlocks(stream, faces.size(), blockFaces, format, [&] { ticker.advance(); })) {
            return false;
        }
    }
    return true;
}

ProgressTicker writeTicker(ProgressCallback callback, void* user, size_t faces)
{
    // The step is divided in single precision, then summed in double.
    double step = faces > 0 ? static_cast<double>(100.0f / static_cast<float>(faces)) : 0.0;
    return ProgressTicker(callback, user, step);
}

} // namespace

STLParser::STLParser(void* user) : m_user(user) {}

STLParser::~STLParser()
{
    closeStream();
}

LineReader& STLParser::lineReader()
{
    if (!m_lineReader) {
        m_lineReader = std::make_unique<LineReader>(m_fileStream);
    }
    return *m_lineReader;
}

bool STLParser::isSTLFile(const std::string& path) const
{
    if (path.size() >= 4 && MeshUtils::toUpper(path.substr(path.size() - 4)) == ".STL") {
        return true;
    }
    std::printf("File (%s) Is Not STL!\n", path.c_str());
    return false;
}

bool STLParser::openStream(const std::string& path, bool binary, bool write)
{
    m_lineReader.reset();
    m_path = path;
    return MeshUtils::openFileStream(m_fileStream, path, binary, write);
}

void STLParser::closeStream()
{
    m_lineReader.reset();
    if (m_fileStream.is_open()) {
        m_fileStream.close();
    }
}

int STLParser::loadMesh(Mesh& mesh, const std::string& path, ProgressCallback callback)
{
    std::printf("Begin LoadMesh\n");
    // A name without .stl reads nothing, which is a failed load.
    if (!isSTLFile(path)) {
        return -1;
    }
    int result = -1;
    try {
        bool binary = isBinary(path);
        if (!openStream(path, binary, false)) {
            noteOpenFailure(path, errno);
        } else {
            result = binary ? loadBinaryMesh(mesh, callback) : loadAsciiMesh(mesh, callback);
        }
    } catch (const std::exception& e) {
        // Out of memory on a huge file: a failed load, never a crash.
        mesh.clear();
        noteReadException(e);
        result = -1;
    }
    closeStream();
    std::printf("Vertex Count: %lu\n", static_cast<unsigned long>(mesh.m_vertices.size()));
    std::printf("Triangle Count: %lu\n", static_cast<unsigned long>(mesh.m_normals.size()));
    return result;
}

bool STLParser::isBinary(const std::string& path)
{
    if (!openStream(path, false, false)) {
        closeStream();
        return true;
    }
    // A file of exactly the size its own triangle count gives is binary,
    // whatever its header text says: exporters write "solid" there too.
    if (hasBinarySize(m_fileStream)) {
        closeStream();
        return true;
    }
    std::string first = readLine();
    std::string second = readLine();
    closeStream();
    return !(startsWithUpper(first, "SOLID") && startsWithUpper(second, "FACET"));
}

std::string STLParser::readLine()
{
    LineReader& reader = lineReader();
    std::string_view line;
    for (;;) {
        LineReader::Status status = reader.next(line);
        if (status == LineReader::Status::End || status == LineReader::Status::Error) {
            return std::string();
        }
        if (status == LineReader::Status::LastLine) {
            return std::string(line);
        }
        if (line.empty()) {
            return std::string();
        }
        std::string_view trimmed = trimSpaces(line);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
}

size_t STLParser::getAsciiFacetNumber()
{
    LineReader& reader = lineReader();
    reader.rewind();
    size_t count = 0;
    std::string_view line;
    for (;;) {
        LineReader::Status status = reader.next(line);
        if (status == LineReader::Status::End || status == LineReader::Status::Error) {
            break;
        }
        if (startsWithUpper(trimSpaces(line), "FACET")) {
            ++count;
        }
        if (status == LineReader::Status::LastLine) {
            break;
        }
    }
    reader.rewind();
    return count;
}

int STLParser::insertVertex(std::vector<Vector3>& vertices, std::vector<uint32_t>& indices, WeldMap& map,
                            const Vector3& corner)
{
    auto inserted = map.emplace(_Vertex3(corner), static_cast<uint32_t>(map.size()));
    if (inserted.second) {
        vertices.push_back(corner);
    }
    indices.push_back(inserted.first->second);
    return 0;
}

void STLParser::generateNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                                const std::vector<uint32_t>& indices)
{
    computeFaceNormals(vertices, indices, normals);
}

namespace {

std::streamoff fileSize(std::fstream& stream)
{
    stream.clear();
    stream.seekg(0, std::ios::end);
    std::streamoff size = stream.tellg();
    stream.clear();
    stream.seekg(0, std::ios::beg);
    return size;
}

// The facets of an ASCII file, as its lines come: every facet holds exactly
// three vertex lines. A facet of two or four would shift every later corner
// into the wrong triangle, so such a file is refused at the line that shows
// it.
class FacetCheck {
public:
    explicit FacetCheck(const std::string& path) : m_path(path) {}

    bool facet(size_t line)
    {
        if (!close()) {
            return false;
        }
        m_open = true;
        m_facetLine = line;
        m_corners = 0;
        return true;
    }
    bool endFacet()
    {
        if (!close()) {
            return false;
        }
        m_open = false;
        m_ended = true;
        return true;
    }
    // The file's last line: a file whose facets end with their own line must
    // not end inside one, as a file cut short does.
    bool finish()
    {
        if (!close()) {
            return false;
        }
        if (m_open && m_ended) {
            std::printf("STL file (%s): the file ends inside the facet of line %zu\n", m_path.c_str(), m_facetLine);
            noteReadFailure("The file ends inside the facet of line " + std::to_string(m_facetLine) +
                            ": it is cut short.");
            return false;
        }
        return true;
    }
    bool vertex(size_t line, size_t words)
    {
        if (words < 4) {
            std::printf("STL file (%s): the vertex line %zu holds fewer than three numbers\n", m_path.c_str(), line);
            noteReadReason("Line %zu: the vertex line holds fewer than three numbers.", line);
            return false;
        }
        if (!m_open) {
            std::printf("STL file (%s): the vertex line %zu stands outside a facet\n", m_path.c_str(), line);
            noteReadReason("Line %zu: the vertex line stands outside a facet.", line);
            return false;
        }
        ++m_corners;
        return true;
    }
    // At the end of the reading: a facet still open must be whole too.
    bool close()
    {
        if (m_open && m_corners != 3) {
            std::printf("STL file (%s): the facet of line %zu holds %zu vertex lines, not 3\n", m_path.c_str(),
                        m_facetLine, m_corners);
            noteReadReason("Line %zu: the facet holds %zu vertex lines, not 3.", m_facetLine, m_corners);
            return false;
        }
        return true;
    }

private:
    const std::string& m_path;
    bool m_open = false;
    bool m_ended = false; // a facet has ended with its own line
    size_t m_facetLine = 0;
    size_t m_corners = 0;
};

// A coordinate of an ASCII vertex line: the whole word is a decimal number.
bool coordinateOf(std::string_view word, float& value)
{
    std::string_view digits = word;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Words such as abc, nan or inf are no coordinate.
    if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) {
        return false;
    }
    float v = 0.0f;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (res.ptr != digits.data() + digits.size()) {
        return false;
    }
    value = res.ec == std::errc() ? (word.front() == '-' ? -v : v) : parseFloatPrefix(word);
    return res.ec == std::errc() || res.ec == std::errc::result_out_of_range;
}

// Whether any triangle of the corners, three by three, has an area.
bool cornersHaveArea(const std::vector<Vector3>& corners)
{
    for (size_t k = 0; k + 2 < corners.size(); k += 3) {
        if (triangleHasArea(&corners[k].x, &corners[k + 1].x, &corners[k + 2].x)) {
            return true;
        }
    }
    return false;
}

void refuseNoTriangle(const std::string& path)
{
    std::printf("STL file (%s) holds no triangle\n", path.c_str());
    noteReadFailure("The file holds no triangle.");
}

void refuseNoSurface(const std::string& path, uint64_t triangles)
{
    std::printf("STL file (%s) has no surface: none of its %llu triangles has an area\n", path.c_str(),
                static_cast<unsigned long long>(triangles));
    noteReadFailure("None of the file's triangles has an area: it holds no surface.");
}

// Whether any of the records from the stream's place on has an area; read
// a block at a time, before anything of the mesh is held. A read that fails
// says yes: the reading proper then finds the fault.
bool recordsHaveArea(std::istream& in, uint64_t records)
{
    constexpr uint64_t blockRecords = 1024;
    std::vector<unsigned char> block(static_cast<size_t>(std::min(records, blockRecords)) * stlRecordSize);
    for (uint64_t done = 0; done < records;) {
        const size_t n = static_cast<size_t>(std::min(records - done, blockRecords));
        if (!in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(n * stlRecordSize))) {
            return true;
        }
        if (firstStlRecordWithArea(block.data(), n) < n) {
            return true;
        }
        done += n;
    }
    return false;
}

} // namespace

bool STLParser::hasBinarySize(std::istream& in)
{
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.clear();
    in.seekg(static_cast<std::streamoff>(headerSize), std::ios::beg);
    uint32_t count = 0;
    const bool counted = size >= static_cast<std::streamoff>(headerSize + 4) &&
                         static_cast<bool>(in.read(reinterpret_cast<char*>(&count), sizeof count));
    in.clear();
    in.seekg(0, std::ios::beg);
    return counted && static_cast<uint64_t>(size) == headerSize + 4 + recordSize * static_cast<uint64_t>(count);
}

int STLParser::loadAsciiMesh(Mesh& mesh, ProgressCallback callback)
{
    if (!m_fileStream.is_open()) {
        return -1;
    }
    mesh.clear();
    std::streamoff size = fileSize(m_fileStream);
    size_t facets = getAsciiFacetNumber();
    if (facets == 0 || size <= 0) {
        refuseNoTriangle(m_path);
        return -1;
    }
    // A vertex line takes at least 13 bytes: never set aside more than the
    // file can fill.
    std::vector<Vector3> corners;
    corners.reserve(std::min(3 * facets, static_cast<size_t>(size) / 13 + 3));
    ProgressTicker ticker(callback, m_user, 100.0 / (3.0 * static_cast<double>(facets)));

    LineReader& reader = lineReader();
    FacetCheck check(m_path);
    std::string_view line;
    size_t lineNumber = 0;
    for (;;) {
        LineReader::Status status = reader.next(line);
        if (status == LineReader::Status::Error) {
            noteReadReason("The file cannot be read after line %zu.", lineNumber);
            return -1;
        }
        if (status == LineReader::Status::End) {
            break;
        }
        ++lineNumber;
        if (status != LineReader::Status::TooLong) {
            std::string_view words[4];
            const size_t count = scanWords(line, words, 4);
            if (count > 0) {
                if (equalsUpper(words[0], "VERTEX")) {
                    if (!check.vertex(lineNumber, count)) {
                        return -1;
                    }
                    Vector3 corner;
                    if (!coordinateOf(words[1], corner.x) || !coordinateOf(words[2], corner.y) ||
                        !coordinateOf(words[3], corner.z)) {
                        std::printf("STL file (%s): the vertex line %zu holds a coordinate that is no number\n",
                                    m_path.c_str(), lineNumber);
                        noteReadFailure("Line " + std::to_string(lineNumber) +
                                        ": a vertex coordinate is no number.");
                        return -1;
                    }
                    corners.push_back(corner);
                    ticker.advance();
                } else if (equalsUpper(words[0], "FACET")) {
                    if (!check.facet(lineNumber)) {
                        return -1;
                    }
                } else if (equalsUpper(words[0], "ENDFACET")) {
                    if (!check.endFacet()) {
                        return -1;
                    }
                } else if (count == 4 && equalsUpper(words[0], "ENDSOLID")) {
                    break;
                }
            }
        }
        if (status == LineReader::Status::LastLine) {
            break;
        }
    }
    if (!check.finish()) {
        return -1;
    }
    if (corners.empty()) {
        noteReadFailure("The ASCII STL file holds no vertex.");
        return -1;
    }
    if (corners.size() >= UINT32_MAX) {
        noteReadFailure("The file holds more triangles than the program can number.");
        return -1;
    }
    if (!cornersHaveArea(corners)) {
        refuseNoSurface(m_path, corners.size() / 3);
        return -1;
    }
    return finishLoad(mesh, corners, ticker);
}

bool STLParser::noteText()
{
    // Text of any kind, cut short or whole: a binary file has zero bytes or
    // float data in its first records.
    char head[512];
    m_fileStream.clear();
    m_fileStream.seekg(0, std::ios::beg);
    m_fileStream.read(head, sizeof head);
    const std::streamsize got = m_fileStream.gcount();
    m_fileStream.clear();
    if (got <= 0) {
        return false;
    }
    for (std::streamsize i = 0; i < got; ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    const std::string_view text(head, static_cast<size_t>(got));
    if (startsWithUpper(trimSpaces(text), "SOLID")) {
        std::string upper(text);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        noteReadFailure(upper.find("FACET") == std::string::npos
                            ? "The file holds no triangle."
                            : "The file begins as ASCII STL, but its second line does not begin with \"facet\".");
    } else {
        noteReadFailure("The file is no STL file: it holds text that is not ASCII STL "
                        "(which begins with \"solid\" and then \"facet\").");
    }
    return true;
}

void STLParser::noteNotBinary(std::streamoff size)
{
    if (size == 0) {
        noteReadFailure("The file is empty.");
    } else if (!noteText()) {
        noteReadReason("The file is too short for an STL file (%lld bytes).", static_cast<long long>(size));
    }
}

int STLParser::loadBinaryMesh(Mesh& mesh, ProgressCallback callback)
{
    if (!m_fileStream.is_open()) {
        return -1;
    }
    mesh.clear();
    std::streamoff size = fileSize(m_fileStream);
    // Too short for a header and a count.
    if (size < static_cast<std::streamoff>(headerSize + 4)) {
        refuseNoTriangle(m_path);
        // What the file is instead: empty, too short, or text.
        noteNotBinary(size);
        return -1;
    }
    m_fileStream.seekg(static_cast<std::streamoff>(headerSize), std::ios::beg);
    int32_t count = 0;
    if (!m_fileStream.read(reinterpret_cast<char*>(&count), sizeof count)) {
        count = 0;
    }
    uint64_t available = static_cast<uint64_t>(size - 84) / recordSize;
    uint64_t triangles = available;
    if (count == 0) {
        // No count at all: the file is read by its size.
        std::printf("triangle size too large(%i), modify it to %i\n", count, static_cast<int>(available));
    } else if (available >= static_cast<uint64_t>(static_cast<uint32_t>(count))) {
        triangles = static_cast<uint64_t>(static_cast<uint32_t>(count));
    } else {
        // A file cut short: what it holds is not the mesh it announces.
        std::printf("STL file (%s) is cut short: it holds %llu of its %u triangles\n", m_path.c_str(),
                    static_cast<unsigned long long>(available), static_cast<uint32_t>(count));
        if (!noteText()) {
            noteReadReason("The file is cut short: it holds %llu of its %u triangles.",
                           static_cast<unsigned long long>(available), static_cast<uint32_t>(count));
        }
        return -1;
    }
    if (triangles == 0) {
        refuseNoTriangle(m_path);
        return -1;
    }
    // More corners than 32-bit indices can number.
    if (triangles >= UINT32_MAX / 3) {
        noteReadFailure("The file holds more triangles than the program can number.");
        return -1;
    }
    if (!recordsHaveArea(m_fileStream, triangles)) {
        refuseNoSurface(m_path, triangles);
        return -1;
    }

    // The records are read and welded in runs by several workers, each
    // reading its runs through a stream of its own; progress is told on
    // this thread, per record, as the runs come in.
    const std::string path = m_path;
    const unsigned workers = threadsFor(triangles, kSplitFrom);
    std::vector<std::unique_ptr<std::ifstream>> readers(workers);
    std::vector<std::vector<char>> blocks(workers);
    auto fetch = [&](size_t first, size_t len, Vector3* into, unsigned worker) {
        std::unique_ptr<std::ifstream>& in = readers[worker];
        if (!in) {
            in = std::make_unique<std::ifstream>(path, std::ios::binary);
        }
        // Runs hold whole records.
        size_t records = len / 3;
        std::vector<char>& block = blocks[worker];
        block.resize(records * recordSize);
        in->seekg(static_cast<std::streamoff>(headerSize + 4 + first / 3 * recordSize), std::ios::beg);
        in->read(block.data(), static_cast<std::streamsize>(block.size()));
        if (!*in || static_cast<size_t>(in->gcount()) != block.size()) {
            return false;
        }
        for (size_t k = 0; k < records; ++k) {
            std::memcpy(into + 3 * k, block.data() + k * recordSize + 12, 3 * sizeof(Vector3));
        }
        return true;
    };
    ProgressTicker ticker(callback, m_user, 100.0 / static_cast<double>(triangles));
    uint64_t told = 0;
    auto progress = [&](size_t corners) {
        for (; told < corners / 3; ++told) {
            ticker.advance();
        }
    };
    resizeTaken(mesh.m_indices, 3 * triangles);
    // The normals are made as the corners take their vertices.
    bool welded;
    if (workers > 1) {
        // Fresh memory is slow to take: the normals' is taken meanwhile.
        BackgroundJob normals([&mesh, triangles] { resizeTaken(mesh.m_normals, triangles); });
        welded = CornerWelder::weld(3 * triangles, fetch, mesh.m_vertices, mesh.m_indices.data(), workers, progress,
                                    [&] {
                                        normals.wait();
                                        return mesh.m_normals.data();
                                    });
        normals.wait();
    } else {
        resizeTaken(mesh.m_normals, triangles);
        welded = CornerWelder::weld(3 * triangles, fetch, mesh.m_vertices, mesh.m_indices.data(), workers, progress,
                                    [&] { return mesh.m_normals.data(); });
    }
    if (!welded) {
        // The file shrank or went away while it was read.
        mesh.clear();
        noteReadFailure("The file changed or went away while it was read.");
        return -1;
    }
    mesh.m_vertices.shrink_to_fit();
    ticker.finish();
    return 0;
}

int STLParser::finishLoad(Mesh& mesh, std::vector<Vector3>& corners, ProgressTicker& ticker)
{
    resizeTaken(mesh.m_indices, corners.size());
    CornerWelder::weld(corners.data(), corners.size(), mesh.m_vertices, mesh.m_indices.data(),
                       threadsFor(corners.size() / 3, kSplitFrom));
    std::vector<Vector3>().swap(corners);
    return finishMesh(mesh, ticker);
}

int STLParser::finishMesh(Mesh& mesh, ProgressTicker& ticker)
{
    mesh.m_vertices.shrink_to_fit();
    generateNormals(mesh.m_normals, mesh.m_vertices, mesh.m_indices);
    ticker.finish();
    return 0;
}

int STLParser::saveMesh(const std::string& path, const PlacedMeshList& meshes, bool binary,
                        ProgressCallback callback)
{
    if (meshes.empty()) {
        return 0;
    }
    // Nothing written under a name that is no STL is no success either.
    if (!isSTLFile(path)) {
        return -1;
    }
    int result = -1;
    try {
        SaveFile file(path);
        file.open(m_fileStream, binary);
        result = binary ? writeBinaryMesh(meshes, callback) : writeAsciiMesh(meshes, callback);
        if (result == 0 && !file.commit(m_fileStream)) {
            result = -1;
        }
        closeStream();
    } catch (const std::exception&) {
        closeStream();
        result = -1;
    }
    return result;
}

void STLParser::transformVertex(std::vector<Vector3>& out, const std::vector<Vector3>& in, const Matrix4& mat)
{
    placeVertices(out, in, mat);
}

int STLParser::writeBinaryMesh(const PlacedMeshList& meshes, ProgressCallback callback)
{
    if (meshes.empty() || !m_fileStream.is_open()) {
        return -1;
    }
    size_t faces = countFaces(meshes);
    if (faces > UINT32_MAX) {
        return -1;
    }
    std::string head(headerSize, '\0');
    std::string title = "quillmarsh stl export: %1" + MeshUtils::getTimeString();
    head.replace(0, std::min(title.size(), headerSize), title, 0, std::min(title.size(), headerSize));
    uint32_t count = static_cast<uint32_t>(faces);
    head.append(reinterpret_cast<const char*>(&count), sizeof count);

    ProgressTicker ticker = writeTicker(callback, m_user, faces);
    if (!writeBytes(m_fileStream, head) || !writeTriangles(m_fileStream, meshes, ticker, appendBinaryFacet)) {
        return -1;
    }
    ticker.finish();
    return 0;
}

int STLParser::writeAsciiMesh(const PlacedMeshList& meshes, ProgressCallback callback)
{
    if (meshes.empty() || !m_fileStream.is_open()) {
        return -1;
    }
    ProgressTicker ticker = writeTicker(callback, m_user, countFaces(meshes));
    if (!writeBytes(m_fileStream, "solid Quillmarsh_EXPORT_STL\n") ||
        !writeTriangles(m_fileStream, meshes, ticker, appendAsciiFacet) ||
        !writeBytes(m_fileStream, "endsolid Quillmarsh_EXPORT_STL\n")) {
        return -1;
    }
    ticker.finish();
    return 0;
}

} // namespace zrmesh
