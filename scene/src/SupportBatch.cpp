/*
 * Draws many supports with a single call by merging their triangles into flat position, normal and
 * colour arrays. Adding or removing a support marks the batch dirty, and the next render rebuilds
 * the GL data from the supports before drawing. vboSupported decides whether m_name is a buffer
 * object or a display list; both paths get their data from fillArrays. Rendering and destruction
 * call GL, so they need its context to be current.
 */
#include <GL/glew.h>

#include "graph/SupportBatch.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include <GL/glu.h>

#include <zrmesh/Math.h>

namespace graph {

// While this is false, batches draw through display lists. m_name is read as a buffer or a list
// according to this flag, so set it before the first batch is rendered.
bool vboSupported = false;

namespace {

const char* const kSource = "src/SupportBatch.cpp";

void printGlError(GLenum error, int line)
{
    std::printf("[%s, %d]: OpenGL Error, ErrorCode = %d, ErrorString = %s\n", kSource, line, static_cast<int>(error),
                reinterpret_cast<const char*>(gluErrorString(error)));
}

void put3(float*& out, const zrmesh::Vector3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out += 3;
}

} // namespace

// A name of 0 means nothing was ever built. glIsBuffer is a function pointer loaded by GLEW and
// may be null, so it is tested before it is called.
SupportBatch::~SupportBatch()
{
    if (m_name == 0) {
        return;
    }
    if (vboSupported && glIsBuffer && glIsBuffer(m_name)) {
        glDeleteBuffers(1, &m_name);
    } else if (glIsList(m_name)) {
        glDeleteLists(m_name, 1);
    }
}

// Returns true when the support is refused because the batch is full, and false when it was taken.
// An empty batch accepts a support of whatever size, so one larger than kMaxFacets still finds a
// place. The caller sets the support's link to the batch.
bool SupportBatch::addSupport(const SupportPtr& support)
{
    const int facets = support->facetCount();
    if (!m_supports.empty() && m_facetCount + facets > kMaxFacets) {
        return true;
    }
    m_supports.push_back(support);
    m_facetCount += facets;
    m_dirty = true;
    return false;
}

// Returns true when the support is not in this batch, and then changes nothing, neither here nor
// in the support.
bool SupportBatch::removeSupport(const SupportPtr& support)
{
    auto it = std::find(m_supports.begin(), m_supports.end(), support);
    if (it == m_supports.end()) {
        return true;
    }
    m_supports.erase(it);
    support->setSupportBatch(nullptr);
    m_facetCount -= support->facetCount();
    m_dirty = true;
    return false;
}

void SupportBatch::clearSupport()
{
    for (const SupportPtr& s : m_supports) {
        s->setSupportBatch(nullptr);
    }
    m_supports.clear();
    m_facetCount = 0;
    m_dirty = true;
}

std::vector<zrmesh::Vector3> SupportBatch::transformVertex(const std::vector<zrmesh::Vector3>& points,
                                                           const zrmesh::Matrix4& m)
{
    std::vector<zrmesh::Vector3> out;
    out.reserve(points.size());
    for (const zrmesh::Vector3& p : points) {
        out.push_back(m * p);
    }
    return out;
}

int SupportBatch::fillArrays(std::vector<float>& positions, std::vector<float>& normals, std::vector<float>& colours)
{
    // A support's facet count may have changed since it was added, so a dirty batch counts afresh.
    // render draws by this same m_facetCount, which keeps it in step with the arrays.
    if (m_dirty) {
        m_facetCount = 0;
        for (const SupportPtr& s : m_supports) {
            m_facetCount += s->facetCount();
        }
    }
    const size_t n = static_cast<size_t>(m_facetCount);
    // A facet takes 3 corners of 3 floats, so 2 facets need 18 floats in each array. If the meshes
    // hold fewer triangles than counted, the zeros left over form triangles without area, which
    // draw nothing.
    positions.assign(9 * n, 0.0f);
    normals.assign(9 * n, 0.0f);
    colours.assign(9 * n, 0.0f);
    float* pos = positions.data();
    float* nor = normals.data();
    float* col = colours.data();
    size_t written = 0;
    for (const SupportPtr& s : m_supports) {
        const Color c = s->getSupportColor(MODEL_RENDER_NORMAL);
        const zrmesh::Vector3 rgb(c.r, c.g, c.b);
        for (const SupportPart& part : s->supportParts()) {
            if (!part.mesh) {
                continue;
            }
            // The part's own matrix acts first and places it within the support; the support's
            // matrix then places the whole in the scene.
            const std::vector<zrmesh::Vector3> placed =
                transformVertex(part.mesh->m_vertices, s->transformMatrix() * part.matrix);
            const std::vector<uint32_t>& idx = part.mesh->m_indices;
            // The test on k drops an incomplete triple at the end of the indices, and the test on
            // written keeps the writes inside the arrays when a mesh has more triangles than were
            // counted.
            for (size_t k = 0; k + 2 < idx.size() && written < n; k += 3) {
                const zrmesh::Vector3& a = placed[idx[k]];
                const zrmesh::Vector3& b = placed[idx[k + 1]];
                const zrmesh::Vector3& d = placed[idx[k + 2]];
                // Not normalised: the shader does it.
                const zrmesh::Vector3 normal = zrmesh::Math::calculateFaceNormal(a, b, d);
                put3(pos, a);
                put3(pos, b);
                put3(pos, d);
                // The face normal is repeated for the three corners, which gives flat shading.
                for (int corner = 0; corner < 3; ++corner) {
                    put3(nor, normal);
                    put3(col, rgb);
                }
                ++written;
            }
        }
    }
    return static_cast<int>(n);
}

int SupportBatch::updateBuffer()
{
    std::vector<float> positions, normals, colours;
    const int n = fillArrays(positions, normals, colours);
    if (m_name == 0) {
        // Errors left by earlier GL calls are drained first, so that the check below sees just the
        // one from glGenBuffers.
        while (glGetError() != GL_NO_ERROR) {
        }
        glGenBuffers(1, &m_name);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            printGlError(error, __LINE__);
            glDeleteBuffers(1, &m_name);
            m_name = 0;
            if (error == GL_OUT_OF_MEMORY) {
                throw std::bad_alloc();
            }
            return static_cast<int>(error);
        }
    }
    // One block is 9 floats of 4 bytes for each facet, 36 bytes. With 2 facets a block is 72 bytes
    // and the buffer 216: positions start at 0, colours at 72 and normals at 144. render computes
    // the same offsets, so the layout must change in both places.
    const GLsizeiptr block = static_cast<GLsizeiptr>(n) * 36;
    glBindBuffer(GL_ARRAY_BUFFER, m_name);
    glBufferData(GL_ARRAY_BUFFER, 3 * block, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, block, positions.data());
    glBufferSubData(GL_ARRAY_BUFFER, block, block, colours.data());
    glBufferSubData(GL_ARRAY_BUFFER, 2 * block, block, normals.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return 0;
}

// Compiles into a new list and deletes the former one only after that has succeeded. A GL error
// while compiling drops both and leaves m_name at 0.
int SupportBatch::updateDisplayList()
{
    while (glGetError() != GL_NO_ERROR) {
    }
    const GLuint list = glGenLists(1);
    if (!glIsList(list)) {
        std::printf("[%s %d]: Unable To Generate Display List!\n", kSource, __LINE__);
        return 1;
    }
    std::vector<float> positions, normals, colours;
    const int n = fillArrays(positions, normals, colours);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (size_t v = 0; v < 3 * static_cast<size_t>(n); ++v) {
        // Colour and normal must be set before the vertex, since glVertex takes whatever values
        // are current.
        glColor3fv(&colours[3 * v]);
        glNormal3fv(&normals[3 * v]);
        glVertex3fv(&positions[3 * v]);
    }
    glEnd();
    glEndList();
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        printGlError(error, __LINE__);
        glDeleteLists(list, 1);
        if (m_name != 0 && glIsList(m_name)) {
            glDeleteLists(m_name, 1);
        }
        m_name = 0;
        if (error == GL_OUT_OF_MEMORY) {
            throw std::bad_alloc();
        }
        return static_cast<int>(error);
    }
    if (m_name != 0 && glIsList(m_name)) {
        glDeleteLists(m_name, 1);
    }
    m_name = list;
    return 0;
}

void SupportBatch::render()
{
    if (vboSupported) {
        if (m_dirty) {
            // On failure the batch stays dirty, so the next frame tries the upload again.
            if (updateBuffer() != 0) {
                return;
            }
            m_dirty = false;
        }
        const GLsizei n = m_facetCount;
        if (n <= 0 || m_name == 0) {
            return;
        }
        const size_t block = static_cast<size_t>(n) * 36;
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, m_name);
        // With a buffer bound, these pointer arguments are byte offsets into it, not addresses.
        glVertexPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(0));
        glColorPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(block));
        glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(2 * block));
        glDrawArrays(GL_TRIANGLES, 0, 3 * n);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glPopClientAttrib();
        return;
    }
    // A name of 0 forces a build even when the batch is not dirty, so one that ended without a
    // list is tried again.
    if (m_name == 0 || m_dirty) {
        updateDisplayList();
        m_dirty = false;
    }
    if (m_name != 0 && glIsList(m_name)) {
        glCallList(m_name);
    }
}

} // namespace graph
