#include "graph/RenderMesh.h"

#include <cstdio>
#include <new>

#include <GL/glew.h>
#include <GL/glu.h>

namespace graph {

namespace {

const char* const kSource = "src/RenderMesh.cpp";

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
    for (uint32_t name : mesh.m_displayLists) {
        if (name != 0) {
            glDeleteLists(name, 1);
        }
    }
    // Names of deleted lists would later call lists made for other meshes.
    mesh.m_displayLists.clear();

    GLuint first = glGenLists(1);
    if (!glIsList(first)) {
        std::printf("[%s %d]: Unable To Generate Display List!\n", kSource, __LINE__);
        return 1;
    }

    std::vector<uint32_t> lists{first};
    auto fail = [&](GLenum error, int line) -> int {
        std::printf("[%s, %d]: OpenGL Error, ErrorCode = %d, ErrorString = %s\n", kSource, line,
                    static_cast<int>(error), reinterpret_cast<const char*>(gluErrorString(error)));
        destoryDisplayList(lists);
        if (error == GL_OUT_OF_MEMORY) {
            m_outOfMemory = true;
            throw std::bad_alloc();
        }
        return static_cast<int>(error);
    };

    const size_t faces = mesh.m_indices.size() / 3;
    const size_t vertexCount = mesh.m_vertices.size();
    const bool haveNormals = mesh.m_normals.size() >= faces;
    const uint32_t* idx = mesh.m_indices.data();

    glNewList(first, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    int counter = 0;
    for (size_t f = 0; f < faces; ++f, idx += 3) {
        // A face naming a vertex that does not exist is left out.
        if (idx[0] < vertexCount && idx[1] < vertexCount && idx[2] < vertexCount) {
            if (haveNormals) {
                glNormal3fv(&mesh.m_normals[f].x);
            }
            glVertex3fv(&mesh.m_vertices[idx[0]].x);
            glVertex3fv(&mesh.m_vertices[idx[1]].x);
            glVertex3fv(&mesh.m_vertices[idx[2]].x);
        }
        // The split comes before the test for the last face: the first list
        // takes one face more than the rest, and a list closed at the last
        // face is followed by an empty one.
        if (counter == kFacesPerList) {
            glEnd();
            glEndList();
            GLuint next = glGenLists(1);
            lists.push_back(next);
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

    mesh.m_displayLists = lists;
    mesh.setDestoryCB(&RenderMesh::destoryDisplayList);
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
    for (uint32_t name : mesh->m_displayLists) {
        glDeleteLists(name, 1);
    }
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
