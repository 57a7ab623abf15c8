/*
 * Reads and writes OBJ text, of which it uses only vertex and face lines. Loading passes over the
 * file twice: getStatCount counts lines, vertices and triangles, then readFile uses these counts
 * to reserve memory, bound the face numbers and scale the progress. Face indices stay relative to
 * the file until the end, when they are checked against the vertices really read and shifted
 * behind those the mesh held before. Saving writes the vertices of all meshes first, then faces
 * numbered on through the list, and commits the file only when everything was written.
 */
#include "zrmesh/ObjParser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "BlockWrite.h"
#include "LineReader.h"
#include "NumberText.h"
#include "zrmesh/ReadReason.h"
#include "PlacedMeshes.h"
#include "ProgressTicker.h"
#include "TextScan.h"
#include "base/FaceNormals.h"
#include "zrmesh/MeshUtils.h"
#include "zrmesh/ReadFailure.h"
#include "zrmesh/SaveFile.h"

namespace zrmesh {

namespace {

enum class LineKind { Other, Vertex, Face };

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A line feed may come with a carriage return before it; it is no text of
// the line.
std::string_view withoutCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// Both passes judge a line alike, as it stands: an indented line is neither
// a vertex nor a face line.
LineKind kindOf(std::string_view line)
{
    // The shortest candidate is a letter, a blank and one more character. Asking for a blank in
    // second place keeps out "vn" and "vt" lines, which also start with v.
    if (line.size() < 3 || !isBlank(line[1])) {
        return LineKind::Other;
    }
    switch (line[0]) {
    case 'v':
    case 'V':
        return LineKind::Vertex;
    case 'f':
    case 'F':
        return LineKind::Face;
    default:
        return LineKind::Other;
    }
}

// Up to maxWords words separated by blanks and tabs; returns how many.
size_t blankWords(std::string_view text, std::string_view* words, size_t maxWords)
{
    size_t found = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (found < maxWords) {
        while (i < n && isBlank(text[i])) {
            ++i;
        }
        // Trailing blanks end here, before an empty word could be stored.
        if (i == n) {
            break;
        }
        size_t start = i;
        while (i < n && !isBlank(text[i])) {
            ++i;
        }
        // The words are views into the given text, so they hold only as long as the line does.
        // Entries past the returned count are left untouched.
        words[found++] = text.substr(start, i - start);
    }
    return found;
}

// The leading integer of a corner such as 7, 7/3/2 or -1//4; 0 when there
// is none. Large values are clamped: they name no vertex either way.
int64_t cornerNumber(std::string_view word)
{
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        // Below 2^40, about 1.1e12, one more digit gives about 1.1e13 at most, far from
        // overflowing 64 bits. Further digits are passed over, and the value is still above any
        // vertex count readFile accepts.
        if (value < (int64_t(1) << 40)) {
            value = value * 10 + (word[i] - '0');
        }
    }
    return negative ? -value : value;
}

// Lines are read in blocks of the whole file when it is small, so that a
// small file costs no megabyte.
size_t blockSizeFor(std::istream& in)
{
    constexpr std::streamoff largest = std::streamoff(1) << 20;
    std::streampos here = in.tellg();
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.clear();
    in.seekg(here);
    // A 100-byte file gets 4096 bytes, one of 10000 bytes gets 10001, and one of 5 MB gets the
    // full 2^20. If the size cannot be told, tellg gives -1 and the minimum applies.
    return static_cast<size_t>(std::max<std::streamoff>(4096, std::min(size + 1, largest)));
}

} // namespace

bool ObjParser::checkFileType(const std::string& path) const
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
        std::printf("ObjParser: Unsupport File Type!\n");
        return false;
    }
    std::string ext = path.substr(dot + 1);
    // A dot in a folder name needs no special case: "/a.b/part" gives "b/part", which does not
    // match.
    if (MeshUtils::toUpper(ext) != "OBJ") {
        std::printf("ObjParser: Unsupport File Type (%s)!\n", ext.c_str());
        return false;
    }
    return true;
}

bool ObjParser::openStream(std::fstream& stream, const std::string& path, bool write) const
{
    return MeshUtils::openFileStream(stream, path, false, write);
}

void ObjParser::getStatCount(std::fstream& stream, size_t& lines, size_t& vertices, size_t& faces) const
{
    lines = 0;
    vertices = 0;
    faces = 0;
    if (!stream.is_open()) {
        return;
    }
    LineReader reader(stream, blockSizeFor(stream));
    // Counting starts at the beginning of the file wherever the stream stood, and the rewind at
    // the end lets readFile begin there again.
    reader.rewind();
    std::string_view line;
    for (;;) {
        LineReader::Status status = reader.next(line);
        // A read error ends the count just like the end of the file; readFile reports the error if
        // it meets it in its own pass.
        if (status == LineReader::Status::End || status == LineReader::Status::Error) {
            break;
        }
        if (status != LineReader::Status::TooLong) {
            ++lines;
            line = withoutCr(line);
            LineKind kind = kindOf(line);
            if (kind == LineKind::Vertex) {
                ++vertices;
            } else if (kind == LineKind::Face) {
                std::string_view words[4];
                size_t corners = blankWords(line.substr(2), words, 4);
                // Must agree with insertIndex, which makes one triangle from three corners, two
                // from four and none from fewer.
                faces += corners == 3 ? 1 : corners == 4 ? 2 : 0;
            }
        }
        // The last line carries text as well, so the loop ends only after it has been counted.
        if (status == LineReader::Status::LastLine) {
            break;
        }
    }
    reader.rewind();
}

bool ObjParser::insertVertex(std::vector<Vector3>& vertices, std::string_view text)
{
    std::string_view words[3];
    // At most three words are taken, so anything after the coordinates, such as a weight or a
    // colour, is ignored.
    if (blankWords(text, words, 3) != 3) {
        return false;
    }
    vertices.emplace_back(parseFloatPrefix(words[0]), parseFloatPrefix(words[1]), parseFloatPrefix(words[2]));
    return true;
}

// verticesRead is the number of the file's vertices before this line, and vertexTotal is the count
// from the first pass. A positive number may therefore name a vertex that comes later in the file.
bool ObjParser::insertIndex(std::vector<uint32_t>& indices, std::string_view text, size_t verticesRead,
                            size_t vertexTotal)
{
    std::string_view words[4];
    size_t corners = blankWords(text, words, 4);
    // Too few corners make no triangle. The line is passed over without an error, and false is
    // kept for a number out of range.
    if (corners < 3) {
        return true;
    }
    uint32_t idx[4];
    for (size_t k = 0; k < corners; ++k) {
        // With 10 vertices read, corner 3 gives index 2, and corner -1 gives index 9, the vertex
        // read last.
        int64_t n = cornerNumber(words[k]);
        // 1-based from the first vertex line, or counted back from the last
        // vertex line before the face.
        int64_t index = n > 0 ? n - 1 : n + static_cast<int64_t>(verticesRead);
        if (index < 0 || index >= static_cast<int64_t>(vertexTotal)) {
            return false;
        }
        idx[k] = static_cast<uint32_t>(index);
    }
    // Every corner has been checked by now, so a refused face leaves no indices behind.
    indices.insert(indices.end(), {idx[0], idx[1], idx[2]});
    if (corners == 4) {
        // A quad is split along the diagonal from its first corner: 0 1 2 3 becomes 0 1 2 and 0 2
        // 3, which keeps the winding in both halves.
        indices.insert(indices.end(), {idx[0], idx[2], idx[3]});
    }
    return true;
}

void ObjParser::generateNormals(std::vector<Vector3>& normals, const std::vector<Vector3>& vertices,
                                const std::vector<uint32_t>& indices)
{
    if (indices.size() < 3) {
        // Without a triangle no normals from an earlier state may remain.
        normals.clear();
        return;
    }
    computeFaceNormals(vertices, indices, normals);
}

int ObjParser::loadMesh(const std::string& path, Mesh& mesh, ProgressCallback callback)
{
    if (!checkFileType(path)) {
        return -1;
    }
    std::fstream stream;
    if (!openStream(stream, path, false)) {
        // errno is handed over directly after the failed open, before another library call can
        // change it.
        noteOpenFailure(path, errno);
        return -1;
    }
    int result = -1;
    try {
        result = readFile(stream, path, mesh, callback);
    } catch (const std::exception& e) {
        std::printf("ObjParser: Fail to read file (%s): %s\n", path.c_str(), e.what());
        noteReadException(e);
        result = -1;
    }
    stream.close();
    return result;
}

// A failure can leave vertices and indices of the file appended to the mesh, so the caller has to
// discard the mesh when the result is not 0, as MeshLoader does.
int ObjParser::readFile(std::fstream& stream, const std::string& path, Mesh& mesh, ProgressCallback callback)
{
    size_t lines = 0;
    size_t vertexLines = 0;
    size_t faces = 0;
    getStatCount(stream, lines, vertexLines, faces);
    // Appended to what the mesh holds: the file's numbers start after it.
    const size_t base = mesh.m_vertices.size();
    // Keeps every index, also after base is added, and the 1-based number in the messages within
    // 32 bits.
    if (base + vertexLines >= UINT32_MAX) {
        std::printf("ObjParser: file (%s) has too many vertices\n", path.c_str());
        noteReadFailure("The file holds more vertices than the program can number.");
        return -1;
    }
    mesh.m_vertices.reserve(base + vertexLines);
    mesh.m_indices.reserve(mesh.m_indices.size() + 3 * faces);
    // Marks where this file's indices begin. The final check and shift must leave alone those the
    // mesh had before.
    const size_t firstIndex = mesh.m_indices.size();
    // Percent for each line: 200 lines give steps of 0.5. An empty file has no lines to divide by.
    double step = lines > 0 ? static_cast<double>(100.0f / static_cast<float>(lines)) : 0.0;
    ProgressTicker ticker(callback, m_user, step);

    // Starts with an empty buffer and takes the stream where getStatCount rewound it to, so the
    // count has to come first.
    LineReader reader(stream, blockSizeFor(stream));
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
        // Lines that are skipped below are numbered too, so the messages give the line's true
        // place in the file.
        ++lineNumber;
        line = withoutCr(line);
        // A line cut at 1023 characters is left out whole, since its last number may be cut short.
        // The first pass does not count it either.
        if (status != LineReader::Status::TooLong && line.size() >= 3) {
            LineKind kind = kindOf(line);
            if (kind == LineKind::Vertex) {
                // A vertex missing would shift every later face onto the
                // wrong corners.
                if (!insertVertex(mesh.m_vertices, line.substr(1))) {
                    std::printf("ObjParser: vertex line %zu of file (%s) holds fewer than three numbers\n",
                                lineNumber, path.c_str());
                    noteReadReason("Line %zu: the vertex line holds fewer than three numbers.", lineNumber);
                    return -1;
                }
            } else if (kind == LineKind::Face) {
                // Only vertices of this file count for backward numbers: with 100 in the mesh
                // before and 8 read since, verticesRead is 8.
                if (!insertIndex(mesh.m_indices, line.substr(1), mesh.m_vertices.size() - base, vertexLines)) {
                    std::printf("ObjParser: face in line %zu of file (%s) names a vertex the file does not have\n",
                                lineNumber, path.c_str());
                    noteReadReason("Line %zu: the face names a vertex the file does not have.", lineNumber);
                    return -1;
                }
            }
            ticker.advance();
        }
        if (status == LineReader::Status::LastLine) {
            break;
        }
    }
    // An empty file, or text that is no OBJ, is no model.
    if (mesh.m_indices.size() == firstIndex) {
        std::printf("ObjParser: file (%s) holds no triangle\n", path.c_str());
        noteReadFailure("The file holds no triangle.");
        return -1;
    }
    // The file may have changed since it was counted.
    const size_t vertexCount = mesh.m_vertices.size() - base;
    for (size_t i = firstIndex; i < mesh.m_indices.size(); ++i) {
        // Compared before the shift, while the index still counts from the file's first vertex.
        // With 8 vertices read and a base of 100, index 7 passes and becomes 107, while index 8 is
        // refused.
        if (mesh.m_indices[i] >= vertexCount) {
            std::printf("ObjParser: file (%s) names vertex %u, it has %zu vertices\n", path.c_str(),
                        mesh.m_indices[i] + 1, vertexCount);
            noteReadReason("A face names vertex %u; the file has %zu vertices.", mesh.m_indices[i] + 1, vertexCount);
            return -1;
        }
        mesh.m_indices[i] += static_cast<uint32_t>(base);
    }
    // The normals are computed for the whole mesh, not just the part read. This has to follow the
    // shift, which makes the new indices fit the vertex array.
    generateNormals(mesh.m_normals, mesh.m_vertices, mesh.m_indices);
    ticker.finish();
    return 0;
}

size_t ObjParser::getInsertLines(const PlacedMeshList& meshes)
{
    size_t steps = 0;
    for (const PlacedMesh& pair : meshes) {
        // Null entries add no steps, just as writeFile passes over them.
        if (pair.first) {
            steps += pair.first->faceCount() + pair.first->m_vertices.size() + pair.first->m_normals.size();
        }
    }
    return steps;
}

int ObjParser::saveMesh(const std::string& path, const PlacedMeshList& meshes, ProgressCallback callback)
{
    if (!checkFileType(path)) {
        return -1;
    }
    int result = -1;
    try {
        // Declared before the stream, so on an early return or an exception the stream is closed
        // before the destructor of this object runs.
        SaveFile file(path);
        std::fstream stream;
        if (!file.open(stream, false)) {
            return -1;
        }
        result = writeFile(stream, meshes, callback);
        // A failed write is never committed, and a failed commit counts as a failed save.
        if (result == 0 && !file.commit(stream)) {
            result = -1;
        }
    } catch (const std::exception&) {
        result = -1;
    }
    if (result == 0) {
        // The final progress report waits for the commit, so a failed save does not report
        // completion. This ticker exists only to send it, hence the step of 0.
        ProgressTicker(callback, m_user, 0.0).finish();
    }
    return result;
}

int ObjParser::writeFile(std::fstream& stream, const PlacedMeshList& meshes, ProgressCallback callback)
{
    constexpr size_t blockLines = 8192;
    // Checked before the first byte is written to the stream.
    if (!facesNameTheirVertices(meshes)) {
        return -1;
    }
    size_t steps = getInsertLines(meshes);
    ProgressTicker ticker(callback, m_user, steps > 0 ? 100.0 / static_cast<double>(steps) : 0.0);
    auto advance = [&] { ticker.advance(); };
    stream << "# solid Quillmarsh export OBJ\n\n# begin vertex\n";
    for (const PlacedMesh& pair : meshes) {
        if (!pair.first) {
            continue;
        }
        const Vector3* vertices = pair.first->m_vertices.data();
        const Matrix4& mat = pair.second;
        // Formats its own range into the string it is given and only reads the mesh and the
        // matrix, so the result for one block does not depend on another.
        auto format = [&](std::string& out, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                Vector3 q = mat * vertices[i];
                out += "v ";
                appendFloat(out, q.x);
                out += ' ';
                appendFloat(out, q.y);
                out += ' ';
                appendFloat(out, q.z);
                out += '\n';
            }
            return true;
        };
        if (!writeBlocks(stream, pair.first->m_vertices.size(), blockLines, format, advance)) {
            return -1;
        }
    }
    stream << "# end vertex\n# begin facet\n";
    // OBJ numbers run on through the whole file. After a mesh of 8 vertices, index 0 of the next
    // one is written as 9. The 64-bit type keeps the sum of many meshes from wrapping.
    uint64_t base = 0;
    for (const PlacedMesh& pair : meshes) {
        if (!pair.first) {
            continue;
        }
        const WrittenFaces faces(*pair.first, pair.second);
        auto format = [&](std::string& out, size_t begin, size_t end) {
            for (size_t f = begin; f < end; ++f) {
                uint32_t a, b, c;
                faces.corners(f, a, b, c);
                out += "f ";
                appendInteger(out, a + base + 1);
                // The slashes leave the texture and normal numbers of the corner empty. On
                // loading, cornerNumber stops at the first slash, so "9//" reads as 9 again.
                out += "// ";
                appendInteger(out, b + base + 1);
                out += "// ";
                appendInteger(out, c + base + 1);
                out += "// \n";
            }
            return true;
        };
        if (!writeBlocks(stream, faces.size(), blockLines, format, advance)) {
            return -1;
        }
        // Advances for a mesh without faces too, because its vertices were written. Both loops
        // must skip the same null entries, or later faces would name the wrong vertices.
        base += pair.first->m_vertices.size();
    }
    stream << "# end facet\n";
    // The comment lines are written without a test of their own. A stream stays failed once a
    // write fails, so this check covers them.
    return stream ? 0 : -1;
}

} // namespace zrmesh
