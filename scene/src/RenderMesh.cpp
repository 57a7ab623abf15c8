#include "graph/RenderMesh.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <unordered_map>

#include <GL/glew.h>
#include <GL/glu.h>

#include "SharingContexts.h"

namespace graph {

namespace {

const char* const kSource = "src/RenderMesh.cpp";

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
        glDeleteLists(name, 1);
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

void printGlError(GLenum error, int line)
{
    std::printf("[%s, %d]: OpenGL Error, ErrorCode = %d, ErrorString = %s\n", kSource, line, static_cast<int>(error),
                reinterpret_cast<const char*>(gluErrorString(error)));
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
    m_mesh->initFacesFlags();
    m_mesh->initVertexAdjVertexs();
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
    for (uint32_t name : m_mesh->m_displayLists) {
        glCallList(name);
    }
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
        if (name != 0 && glIsList(name)) {
            glDeleteLists(name, 1);
        }
    }
    lists.clear();
}

} // namespace graph
