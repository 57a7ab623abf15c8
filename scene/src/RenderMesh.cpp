#include "graph/RenderMesh.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <memory>
#include <unordered_map>

#include <GL/glew.h>
#include <GL/glu.h>

#include <zrmesh/Parallel.h>

#include "SharingContexts.h"
#include "graph/SupportBatch.h"

namespace graph {

namespace {

const char* const kSource = "src/RenderMesh.cpp";

// A name with this bit set is a buffer object of the mesh's faces (normal
// and corner, three corners a face), not a display list: buffers are filled
// at memory speed and drawn faster, where a list compiles call by call.
constexpr uint32_t kBufferTag = 0x80000000u;
// One corner in a buffer: its face's normal, then its position.
constexpr size_t kCornerFloats = 6;
constexpr size_t kFaceBytes = 3 * kCornerFloats * sizeof(float);

bool isBuffer(uint32_t name)
{
    return (name & kBufferTag) != 0;
}

GLuint bufferOf(uint32_t name)
{
    return name & ~kBufferTag;
}

void deleteName(uint32_t name)
{
    if (isBuffer(name)) {
        const GLuint buffer = bufferOf(name);
        glDeleteBuffers(1, &buffer);
    } else {
        glDeleteLists(name, 1);
    }
}

// Buffers need the entry points GLEW loads; without them, display lists.
bool buffersUsable(const zrmesh::Mesh& mesh)
{
    return vboSupported && glGenBuffers && glBindBuffer && glBufferData && glMapBuffer && glUnmapBuffer &&
           glDeleteBuffers && glIsBuffer && glGetBufferParameteriv &&
           mesh.m_normals.size() >= mesh.faceCount();
}

// Every list that meshes hold: the faces it draws and how many meshes call
// it. Meshes die on any thread with a sharing context, some only at exit,
// so the table is never destroyed.
struct ListUse {
    size_t faces = 0;
    uint32_t holders = 0;
};

std::mutex& listsMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::unordered_map<uint32_t, ListUse>& listUses()
{
    static auto* uses = new std::unordered_map<uint32_t, ListUse>;
    return *uses;
}

// New lists with the faces each draws, held by one mesh.
void holdNewLists(const std::vector<uint32_t>& names, const std::vector<size_t>& faces)
{
    std::lock_guard<std::mutex> lock(listsMutex());
    for (size_t i = 0; i < names.size(); ++i) {
        ListUse& use = listUses()[names[i]];
        use.faces = faces[i];
        use.holders = 1;
    }
}

// One mesh lets go of its lists; those no mesh calls any more are deleted.
void releaseLists(const std::vector<uint32_t>& names)
{
    std::lock_guard<std::mutex> lock(listsMutex());
    for (uint32_t name : names) {
        auto it = listUses().find(name);
        if (it != listUses().end()) {
            if (--it->second.holders > 0) {
                continue;
            }
            listUses().erase(it);
        }
        deleteName(name);
    }
}

// A face naming a vertex that does not exist is left out.
inline void emitFace(const zrmesh::Mesh& mesh, size_t face, bool haveNormals)
{
    const uint32_t* idx = &mesh.m_indices[3 * face];
    const size_t vertexCount = mesh.m_vertices.size();
    if (idx[0] < vertexCount && idx[1] < vertexCount && idx[2] < vertexCount) {
        if (haveNormals) {
            glNormal3fv(&mesh.m_normals[face].x);
        }
        glVertex3fv(&mesh.m_vertices[idx[0]].x);
        glVertex3fv(&mesh.m_vertices[idx[1]].x);
        glVertex3fv(&mesh.m_vertices[idx[2]].x);
    }
}

bool validFace(const zrmesh::Mesh& mesh, size_t face)
{
    const uint32_t* idx = &mesh.m_indices[3 * face];
    const size_t vertexCount = mesh.m_vertices.size();
    return idx[0] < vertexCount && idx[1] < vertexCount && idx[2] < vertexCount;
}

// The faces [begin, end) into a buffer: those naming a missing vertex are
// left out, as a compile leaves them out.
float* fillFaces(const zrmesh::Mesh& mesh, size_t begin, size_t end, float* out)
{
    for (size_t f = begin; f < end; ++f) {
        if (!validFace(mesh, f)) {
            continue;
        }
        const uint32_t* idx = &mesh.m_indices[3 * f];
        const float* n = &mesh.m_normals[f].x;
        for (int k = 0; k < 3; ++k) {
            const float* v = &mesh.m_vertices[idx[k]].x;
            out[0] = n[0];
            out[1] = n[1];
            out[2] = n[2];
            out[3] = v[0];
            out[4] = v[1];
            out[5] = v[2];
            out += kCornerFloats;
        }
    }
    return out;
}

struct FaceRange {
    size_t begin;
    size_t end;
};

// Buffers of the face ranges, filled on the pool's threads straight into
// the mapped buffers; names come back tagged, in range order. The caller's
// array buffer binding is kept. GL_NO_ERROR, or the first error (nothing
// made then); a name that could not be made gives GL_INVALID_VALUE.
GLenum makeBuffers(const zrmesh::Mesh& mesh, const std::vector<FaceRange>& ranges, std::vector<uint32_t>& names)
{
    names.clear();
    if (ranges.empty()) {
        return GL_NO_ERROR;
    }
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    std::vector<size_t> valid(ranges.size(), 0);
    zrmesh::parallelRanges(ranges.size(), 8, [&](size_t b, size_t e) {
        for (size_t r = b; r < e; ++r) {
            for (size_t f = ranges[r].begin; f < ranges[r].end; ++f) {
                valid[r] += validFace(mesh, f) ? 1 : 0;
            }
        }
    });
    std::vector<GLuint> buffers(ranges.size(), 0);
    glGenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    std::vector<float*> mapped(ranges.size(), nullptr);
    GLenum error = glGetError();
    if (error == GL_NO_ERROR && std::find(buffers.begin(), buffers.end(), 0u) != buffers.end()) {
        error = GL_INVALID_VALUE;
    }
    for (size_t r = 0; r < ranges.size() && error == GL_NO_ERROR; ++r) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[r]);
        const size_t bytes = valid[r] * kFaceBytes;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
        if (bytes > 0 && (error = glGetError()) == GL_NO_ERROR) {
            mapped[r] = static_cast<float*>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
            if (!mapped[r]) {
                error = glGetError();
                error = error != GL_NO_ERROR ? error : GL_OUT_OF_MEMORY;
            }
        }
        error = error != GL_NO_ERROR ? error : glGetError();
    }
    if (error == GL_NO_ERROR) {
        zrmesh::parallelRanges(ranges.size(), 1, [&](size_t b, size_t e) {
            for (size_t r = b; r < e; ++r) {
                if (mapped[r]) {
                    fillFaces(mesh, ranges[r].begin, ranges[r].end, mapped[r]);
                }
            }
        });
    }
    for (size_t r = 0; r < ranges.size(); ++r) {
        if (mapped[r]) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers[r]);
            // A buffer whose store was lost meanwhile has no faces to draw.
            if (!glUnmapBuffer(GL_ARRAY_BUFFER) && error == GL_NO_ERROR) {
                error = GL_INVALID_OPERATION;
            }
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
    error = error != GL_NO_ERROR ? error : glGetError();
    if (error != GL_NO_ERROR) {
        glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
        glGetError();
        return error;
    }
    // Other contexts draw them: complete before they are handed on.
    glFlush();
    for (GLuint buffer : buffers) {
        names.push_back(buffer | kBufferTag);
    }
    return GL_NO_ERROR;
}

// Draws one buffer of faces.
void drawBuffer(GLuint buffer)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint bytes = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    const GLsizei stride = static_cast<GLsizei>(kCornerFloats * sizeof(float));
    glNormalPointer(GL_FLOAT, stride, nullptr);
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    if (bytes > 0) {
        glDrawArrays(GL_TRIANGLES, 0, bytes / stride);
    }
}

// The normal a compiled mesh leaves current: its last drawn face's.
void leaveLastNormal(const zrmesh::Mesh& mesh)
{
    for (size_t f = std::min(mesh.faceCount(), mesh.m_normals.size()); f-- > 0;) {
        if (validFace(mesh, f)) {
            glNormal3fv(&mesh.m_normals[f].x);
            return;
        }
    }
}

// The faces of every list of a mesh compiled whole: the first takes one face
// more than the rest, and a list closed at the last face is followed by an
// empty one.
std::vector<FaceRange> wholeMeshRanges(size_t faces)
{
    const size_t per = static_cast<size_t>(RenderMesh::kFacesPerList);
    const size_t count = faces == 0 ? 1 : 1 + (faces - 1) / per;
    std::vector<FaceRange> ranges;
    ranges.reserve(count);
    ranges.push_back({0, std::min(faces, per + 1)});
    for (size_t k = 1; k < count; ++k) {
        ranges.push_back({std::min(faces, per + 1 + (k - 1) * per), std::min(faces, per + 1 + k * per)});
    }
    return ranges;
}

void printGlError(GLenum error, int line)
{
    std::printf("[%s, %d]: OpenGL Error, ErrorCode = %d, ErrorString = %s\n", kSource, line, static_cast<int>(error),
                reinterpret_cast<const char*>(gluErrorString(error)));
}

// What a failed making of buffers answers, after its message: 1 when no
// name could be made, else the OpenGL error.
int bufferFailure(GLenum error, int line)
{
    if (error == GL_INVALID_VALUE) {
        std::printf("[%s %d]: Unable To Generate Display List!\n", kSource, line);
        return 1;
    }
    printGlError(error, line);
    return static_cast<int>(error);
}

// Whether face i of a and face j of b draw the same: corners and normal.
bool sameFace(const zrmesh::Mesh& a, size_t i, const zrmesh::Mesh& b, size_t j)
{
    const uint32_t* ia = &a.m_indices[3 * i];
    const uint32_t* ib = &b.m_indices[3 * j];
    for (int k = 0; k < 3; ++k) {
        if (ia[k] >= a.m_vertices.size() || ib[k] >= b.m_vertices.size() ||
            !(a.m_vertices[ia[k]] == b.m_vertices[ib[k]])) {
            return false;
        }
    }
    const bool na = a.m_normals.size() >= a.faceCount(), nb = b.m_normals.size() >= b.faceCount();
    return na == nb && (!na || a.m_normals[i] == b.m_normals[j]);
}

} // namespace

RenderMesh::RenderMesh(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    setMesh(mesh);
}

void RenderMesh::setMesh(const std::shared_ptr<zrmesh::Mesh>& mesh)
{
    if (m_mesh && mesh == m_mesh) {
        return;
    }
    m_mesh = mesh;
    m_outOfMemory = false;
    if (!m_mesh) {
        return;
    }
    // Every face without a flag, as a table of empty flag sets would say:
    // each reader takes a face beyond the table as unflagged, and the
    // table would hold 8 bytes a face for nothing.
    std::vector<zrmesh::FaceFlags>().swap(m_mesh->m_faceFlags);
    // The adjacency cache is dropped; a table of empty corners for every face
    // would only hold memory, as no corner of it can be read.
    m_mesh->m_hasVertexAdj = false;
    m_mesh->m_vertexAdjVertexs.clear();
    // Another renderer may have compiled this mesh already.
    if (m_mesh->m_displayLists.empty()) {
        generateDisplayList();
    }
}

int RenderMesh::generateDisplayList() const
{
    if (!m_mesh) {
        return 0;
    }
    zrmesh::Mesh& mesh = *m_mesh;
    glGetError();
    std::vector<uint32_t> old;
    for (uint32_t name : mesh.m_displayLists) {
        if (name != 0) {
            old.push_back(name);
        }
    }
    releaseLists(old);
    // Names of deleted lists would later call lists made for other meshes.
    mesh.m_displayLists.clear();

    if (buffersUsable(mesh)) {
        const std::vector<FaceRange> ranges = wholeMeshRanges(mesh.faceCount());
        std::vector<uint32_t> names;
        const GLenum error = makeBuffers(mesh, ranges, names);
        if (error != GL_NO_ERROR) {
            const int result = bufferFailure(error, __LINE__);
            if (error == GL_OUT_OF_MEMORY) {
                m_outOfMemory = true;
                throw std::bad_alloc();
            }
            return result;
        }
        std::vector<size_t> faces;
        for (const FaceRange& range : ranges) {
            faces.push_back(range.end - range.begin);
        }
        holdNewLists(names, faces);
        mesh.m_displayLists = names;
        mesh.setDestoryCB(&RenderMesh::destoryDisplayList);
        return 0;
    }

    GLuint first = glGenLists(1);
    if (!glIsList(first)) {
        std::printf("[%s %d]: Unable To Generate Display List!\n", kSource, __LINE__);
        return 1;
    }

    std::vector<uint32_t> lists{first};
    std::vector<size_t> listFaces{0};
    auto fail = [&](GLenum error, int line) -> int {
        printGlError(error, line);
        destoryDisplayList(lists);
        if (error == GL_OUT_OF_MEMORY) {
            m_outOfMemory = true;
            throw std::bad_alloc();
        }
        return static_cast<int>(error);
    };

    const size_t faces = mesh.m_indices.size() / 3;
    const bool haveNormals = mesh.m_normals.size() >= faces;

    glNewList(first, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    int counter = 0;
    for (size_t f = 0; f < faces; ++f) {
        emitFace(mesh, f, haveNormals);
        ++listFaces.back();
        // The split comes before the test for the last face: the first list
        // takes one face more than the rest, and a list closed at the last
        // face is followed by an empty one.
        if (counter == kFacesPerList) {
            glEnd();
            glEndList();
            GLuint next = glGenLists(1);
            lists.push_back(next);
            listFaces.push_back(0);
            GLenum error = glGetError();
            if (error != GL_NO_ERROR) {
                return fail(error, __LINE__);
            }
            glNewList(next, GL_COMPILE);
            glBegin(GL_TRIANGLES);
            counter = 0;
        }
        ++counter;
    }
    glEnd();
    glEndList();
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        return fail(error, __LINE__);
    }

    holdNewLists(lists, listFaces);
    mesh.m_displayLists = lists;
    mesh.setDestoryCB(&RenderMesh::destoryDisplayList);
    return 0;
}

int RenderMesh::shareDisplayLists(const std::shared_ptr<zrmesh::Mesh>& mesh, const zrmesh::Mesh& drawn)
{
    if (!mesh || !mesh->m_displayLists.empty() || drawn.m_displayLists.empty() || mesh.get() == &drawn) {
        return 0;
    }
    zrmesh::Mesh& target = *mesh;
    std::vector<size_t> drawnFaces;
    {
        std::lock_guard<std::mutex> lock(listsMutex());
        for (uint32_t name : drawn.m_displayLists) {
            auto it = listUses().find(name);
            if (it == listUses().end()) {
                return 0;
            }
            drawnFaces.push_back(it->second.faces);
        }
    }

    // Runs of the target's faces: those a list of drawn draws as they are
    // (list set), and the rest, to compile.
    struct Run {
        uint32_t list;
        size_t begin, end;
    };
    std::vector<Run> runs;
    const size_t oldCount = drawn.faceCount(), newCount = target.faceCount();
    size_t i = 0, j = 0, open = 0;
    bool anyShared = false;
    for (size_t k = 0; k < drawnFaces.size(); ++k) {
        const size_t start = j;
        const size_t count = drawnFaces[k];
        bool whole = count > 0 && i + count <= oldCount;
        // A face of drawn that is not the next one of the target is gone.
        for (size_t t = 0; t < count && i + t < oldCount; ++t) {
            if (j < newCount && sameFace(drawn, i + t, target, j)) {
                ++j;
            } else {
                whole = false;
            }
        }
        i += count;
        if (whole) {
            if (open < start) {
                runs.push_back({0, open, start});
            }
            runs.push_back({drawn.m_displayLists[k], start, j});
            open = j;
            anyShared = true;
        }
    }
    if (!anyShared) {
        return 0;
    }
    if (open < newCount) {
        runs.push_back({0, open, newCount});
    }

    // The runs to compile, cut into lists, compiled on a few threads when
    // there are many: whoever is free takes the next.
    struct Piece {
        size_t begin, end;
        GLuint name;
        GLenum error;
    };
    std::vector<Piece> pieces;
    for (const Run& run : runs) {
        for (size_t b = run.list != 0 ? run.end : run.begin; b < run.end; b += kFacesPerList) {
            pieces.push_back({b, std::min(run.end, b + kFacesPerList), 0, GL_NO_ERROR});
        }
    }
    if (buffersUsable(target)) {
        glGetError();
        std::vector<FaceRange> ranges;
        for (const Piece& piece : pieces) {
            ranges.push_back({piece.begin, piece.end});
        }
        std::vector<uint32_t> names;
        const GLenum error = makeBuffers(target, ranges, names);
        if (error != GL_NO_ERROR) {
            return bufferFailure(error, __LINE__);
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            pieces[i].name = names[i];
        }
    } else {
        const bool haveNormals = target.m_normals.size() >= newCount;
        std::atomic<size_t> next{0};
        auto compile = [&] {
            glGetError();
            for (size_t i = next++; i < pieces.size(); i = next++) {
                Piece& piece = pieces[i];
                const GLuint name = glGenLists(1);
                if (!glIsList(name)) {
                    piece.error = GL_INVALID_VALUE;
                    continue;
                }
                piece.name = name;
                glNewList(name, GL_COMPILE);
                glBegin(GL_TRIANGLES);
                for (size_t f = piece.begin; f < piece.end; ++f) {
                    emitFace(target, f, haveNormals);
                }
                glEnd();
                glEndList();
                piece.error = glGetError();
            }
        };
        constexpr size_t kPiecesPerThread = 4;
        runOnSharingContexts(static_cast<int>(std::min<size_t>(3, pieces.size() / kPiecesPerThread)), compile);
    }
    std::vector<uint32_t> made;
    std::vector<size_t> madeFaces;
    const Piece* failed = nullptr;
    for (const Piece& piece : pieces) {
        if (piece.name != 0) {
            made.push_back(piece.name);
            madeFaces.push_back(piece.end - piece.begin);
        }
        if (piece.error != GL_NO_ERROR && !failed) {
            failed = &piece;
        }
    }
    if (failed) {
        releaseLists(made);
        if (failed->name == 0) {
            std::printf("[%s %d]: Unable To Generate Display List!\n", kSource, __LINE__);
            return 1;
        }
        printGlError(failed->error, __LINE__);
        return static_cast<int>(failed->error);
    }
    std::vector<uint32_t> lists;
    size_t piece = 0;
    for (const Run& run : runs) {
        if (run.list != 0) {
            lists.push_back(run.list);
        }
        for (; piece < pieces.size() && pieces[piece].begin < run.end && pieces[piece].begin >= run.begin; ++piece) {
            lists.push_back(pieces[piece].name);
        }
    }
    holdNewLists(made, madeFaces);
    {
        std::lock_guard<std::mutex> lock(listsMutex());
        for (const Run& run : runs) {
            if (run.list != 0) {
                ++listUses()[run.list].holders;
            }
        }
    }
    target.m_displayLists = lists;
    target.setDestoryCB(&RenderMesh::destoryDisplayList);
    return 0;
}

void RenderMesh::render() const
{
    if (!m_mesh) {
        return;
    }
    if (m_mesh->m_displayLists.empty()) {
        // A mesh that ran out stays unrenderable until it is replaced.
        if (m_outOfMemory) {
            return;
        }
        generateDisplayList();
    }
    drawNames(*m_mesh);
}

namespace {

// The client arrays a buffer is drawn with, the caller's kept.
class BufferArrays {
public:
    BufferArrays()
    {
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        for (GLenum array : {GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY, GL_INDEX_ARRAY,
                             GL_EDGE_FLAG_ARRAY, GL_TEXTURE_COORD_ARRAY}) {
            glDisableClientState(array);
        }
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
    }
    ~BufferArrays() { glPopClientAttrib(); }
    BufferArrays(const BufferArrays&) = delete;
    BufferArrays& operator=(const BufferArrays&) = delete;
};

// Keeps the driver from taking in a whole large mesh before it draws any of
// it: a software renderer bins every triangle it is given ahead of drawing
// and keeps the memory of the most it ever held (about 100 bytes a
// triangle). A fence follows every few names, and a batch is given only
// once the batch two before it has been drawn: the driver draws one batch
// while it is given the next, so the frame takes as long. Without fences,
// no pacing.
class DrawPacing {
public:
    DrawPacing()
        : m_usable((GLEW_VERSION_3_2 || GLEW_ARB_sync) && glFenceSync && glClientWaitSync && glDeleteSync)
    {
    }
    ~DrawPacing()
    {
        for (GLsync fence : m_fences) {
            if (fence) {
                glDeleteSync(fence);
            }
        }
    }
    DrawPacing(const DrawPacing&) = delete;
    DrawPacing& operator=(const DrawPacing&) = delete;

    // After each name drawn.
    void drawn()
    {
        if (!m_usable || ++m_names % RenderMesh::kNamesPerFence != 0) {
            return;
        }
        GLsync& older = m_fences[m_next];
        if (older) {
            // Pacing only: a fence that does not come back in time, or at
            // all, lets the drawing go on.
            glClientWaitSync(older, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNs);
            glDeleteSync(older);
        }
        older = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_next = (m_next + 1) % m_fences.size();
        glFlush();
    }

private:
    static constexpr GLuint64 kWaitNs = 2000000000ull;
    bool m_usable;
    size_t m_names = 0;
    size_t m_next = 0;
    std::array<GLsync, 2> m_fences{};
};

} // namespace

void RenderMesh::drawNames(const zrmesh::Mesh& mesh)
{
    std::unique_ptr<BufferArrays> arrays;
    DrawPacing pacing;
    for (uint32_t name : mesh.m_displayLists) {
        if (!isBuffer(name)) {
            glCallList(name);
            pacing.drawn();
            continue;
        }
        if (!arrays) {
            arrays = std::make_unique<BufferArrays>();
        }
        drawBuffer(bufferOf(name));
        pacing.drawn();
    }
    if (arrays) {
        arrays.reset();
        leaveLastNormal(mesh);
    }
}

void RenderMesh::drawName(uint32_t name)
{
    if (!isBuffer(name)) {
        glCallList(name);
        return;
    }
    const BufferArrays arrays;
    drawBuffer(bufferOf(name));
}

bool RenderMesh::isName(uint32_t name)
{
    if (isBuffer(name)) {
        return glIsBuffer && glIsBuffer(bufferOf(name));
    }
    return name != 0 && glIsList(name);
}

bool RenderMesh::isBufferName(uint32_t name)
{
    return isBuffer(name);
}

void RenderMesh::destoryDisplayList(zrmesh::Mesh* mesh)
{
    if (!mesh) {
        return;
    }
    releaseLists(mesh->m_displayLists);
}

void RenderMesh::destoryDisplayList(std::vector<uint32_t>& lists) const
{
    for (uint32_t name : lists) {
        if (isName(name)) {
            deleteName(name);
        }
    }
    lists.clear();
}

} // namespace graph
