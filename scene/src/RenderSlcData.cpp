/*
 * Turns sliced layers into OpenGL display lists and, beside them, into per-layer groups of nested
 * outlines. The constructor measures the box, compiles the lists and then builds the groups;
 * render() replays the lists and builds them again when they are gone. For each layer the build
 * sends a bottom face, a top face and a side wall into the open list, the faces passing through a
 * GLU tessellator whose output callbacks are the GL calls themselves. Building, drawing and
 * destroying need a current GL context. The grouping uses no GL and works from contours sorted by
 * box size.
 */
#include "graph/RenderSlcData.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <deque>
#include <new>
#include <stdexcept>

#include <GL/glew.h>
#include <GL/glu.h>

#include "SlcRing.h"

namespace graph {

namespace {

const char* const kSource = "src/RenderSlcData";

using TessCallback = void (*)();

// Vertices the tessellator makes where outlines cross; they must outlive
// the polygon, so they are kept until it ends.
std::deque<std::array<double, 3>>& crossings()
{
    // Thread-local, so tessellations on different threads do not mix their vertices. A deque,
    // because push_back leaves the addresses of existing elements valid.
    thread_local std::deque<std::array<double, 3>> made;
    return made;
}

void onCombine(GLdouble coords[3], void* /*sources*/[4], GLfloat /*weights*/[4], void** out)
{
    crossings().push_back({coords[0], coords[1], coords[2]});
    *out = crossings().back().data();
}

int printGlError(GLenum error, int line)
{
    std::printf("[%s, %d]: OpenGL Error, ErrorCode = %d, ErrorString = %s\n", kSource, line, static_cast<int>(error),
                reinterpret_cast<const char*>(gluErrorString(error)));
    return static_cast<int>(error);
}

// Coordinate values the faces of a layer append: three per point after the
// first (the last repeats it); contours without points append none.
size_t faceValues(const zrmesh::slc_layer_t& layer)
{
    // A square stored as 5 points, the last equal to the first, counts 3 * 4 = 12 values.
    // renderSurface() skips one point per contour in the same way, so the two must change
    // together.
    size_t n = 0;
    for (const zrmesh::slc_contour_t& contour : layer) {
        if (!contour.empty()) {
            n += 3 * (contour.size() - 1);
        }
    }
    return n;
}

} // namespace

void mergeAABB2f(AABB2f& into, const AABB2f& other)
{
    into.minX = std::min(into.minX, other.minX);
    into.minY = std::min(into.minY, other.minY);
    into.maxX = std::max(into.maxX, other.maxX);
    into.maxY = std::max(into.maxY, other.maxY);
}

// The folding is right only from a default box that is inverted, with minima above and maxima
// below the coordinates met. A contour without points returns the default box unchanged.
AABB2f contourAABB2f(const zrmesh::slc_contour_t& contour)
{
    AABB2f box;
    for (const zrmesh::Vector2& p : contour) {
        box.minX = std::min(box.minX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxX = std::max(box.maxX, p.x);
        box.maxY = std::max(box.maxY, p.y);
    }
    return box;
}

RenderSlcData::RenderSlcData(const std::shared_ptr<zrmesh::slc_data_t>& data) : m_data(data)
{
    assert(m_data);
    m_tess = gluNewTess();
    if (!m_tess) {
        throw std::runtime_error("gluNewTess");
    }
    // The tessellator's output goes straight to glBegin, glVertex3dv and glEnd, so it lands in
    // whichever display list is open. The vertex data given to gluTessVertex must therefore point
    // at three doubles.
    gluTessCallback(m_tess, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(&glBegin));
    gluTessCallback(m_tess, GLU_TESS_VERTEX, reinterpret_cast<TessCallback>(&glVertex3dv));
    gluTessCallback(m_tess, GLU_TESS_END, reinterpret_cast<TessCallback>(&glEnd));
    gluTessCallback(m_tess, GLU_TESS_COMBINE, reinterpret_cast<TessCallback>(&onCombine));
    calcAABB();
    // A throwing constructor gets no destructor call, so the tessellator has to be freed here
    // before the exception goes on.
    try {
        generateDisplayList();
        makePolygons();
    } catch (...) {
        gluDeleteTess(m_tess);
        throw;
    }
}

RenderSlcData::~RenderSlcData()
{
    deleteDisplayLists();
    gluDeleteTess(m_tess);
    std::printf("Destory RenderSlcData\n");
}

void RenderSlcData::calcAABB()
{
    AABB2f box;
    for (const zrmesh::slc_layer_t& layer : m_data->layers) {
        for (const zrmesh::slc_contour_t& contour : layer) {
            mergeAABB2f(box, contourAABB2f(contour));
        }
    }
    const float z0 = m_data->firstZ;
    const float top = z0 + static_cast<float>(m_data->layers.size()) * m_data->layerThickness;
    m_aabb.min = zrmesh::Vector3(box.minX, box.minY, z0);
    m_aabb.max = zrmesh::Vector3(box.maxX, box.maxY, top);
}

void RenderSlcData::deleteDisplayLists()
{
    for (uint32_t name : m_displayLists) {
        if (name != 0) {
            glDeleteLists(name, 1);
        }
    }
    m_displayLists.clear();
}

void RenderSlcData::render()
{
    // Lists lost to a failed build are tried again on the next call, except after GL ran out of
    // memory: m_unrenderable then stops the build from being repeated for each frame.
    if (m_displayLists.empty() && !m_unrenderable) {
        generateDisplayList();
    }
    for (uint32_t name : m_displayLists) {
        glCallList(name);
    }
}

int RenderSlcData::generateDisplayList()
{
    // Takes out an error flag raised earlier, so that the check in open() does not blame it on
    // this build.
    glGetError();
    deleteDisplayLists();
    // Drops the lists built so far, so a failed build leaves none rather than part of the model.
    // Out of memory is thrown; other errors are returned as their code.
    auto fail = [this](GLenum error, int line) -> int {
        printGlError(error, line);
        deleteDisplayLists();
        if (error == GL_OUT_OF_MEMORY) {
            m_unrenderable = true;
            throw std::bad_alloc();
        }
        return static_cast<int>(error);
    };
    auto open = [this]() -> GLenum {
        const GLuint name = glGenLists(1);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            return error;
        }
        if (name == 0) {
            return GL_INVALID_OPERATION; // no list name to be had
        }
        m_displayLists.push_back(name);
        // Compiled only: the loading task's context draws nothing.
        glNewList(name, GL_COMPILE);
        return GL_NO_ERROR;
    };

    if (const GLenum error = open()) {
        // Nothing was compiled yet: no list to close.
        return fail(error, __LINE__);
    }
    std::vector<double> scratch;
    const float t = m_data->layerThickness;
    float z = m_data->firstZ;
    size_t count = 0;
    for (const zrmesh::slc_layer_t& layer : m_data->layers) {
        const size_t n = faceValues(layer);
        // Reserved before the layer is tessellated, because a reallocation in mid-polygon would
        // leave the tessellator with dangling addresses. clear() keeps the capacity, so the buffer
        // grows only for a larger layer.
        if (scratch.capacity() < n) {
            scratch.reserve(n);
        }
        // Tested between layers, so a layer is not split and a list can exceed kValuesPerList by
        // up to one layer's values. The old list is ended first because GL allows one open list at
        // a time.
        if (count > static_cast<size_t>(kValuesPerList)) {
            glEndList();
            if (const GLenum error = open()) {
                return fail(error, __LINE__);
            }
            count = 0;
        }
        renderSurface(layer, scratch, z, false);
        renderSurface(layer, scratch, z + t, true);
        renderSide(layer, t, z);
        z += t;
        count += n;
    }
    glEndList();
    if (const GLenum error = glGetError()) {
        return fail(error, __LINE__);
    }
    return 0;
}

void RenderSlcData::renderSurface(const zrmesh::slc_layer_t& contours, std::vector<double>& scratch, float z,
                                  bool top)
{
    glNormal3f(0.0f, 0.0f, top ? 1.0f : -1.0f);
    // Every address handed over must stay valid until the polygon ends.
    assert(scratch.empty() && scratch.capacity() >= faceValues(contours));
    gluTessBeginPolygon(m_tess, nullptr);
    for (const zrmesh::slc_contour_t& contour : contours) {
        if (contour.empty()) {
            continue;
        }
        gluTessBeginContour(m_tess);
        for (size_t i = 1; i < contour.size(); ++i) {
            const size_t at = scratch.size();
            scratch.push_back(contour[i].x);
            scratch.push_back(contour[i].y);
            scratch.push_back(z);
            gluTessVertex(m_tess, &scratch[at], &scratch[at]);
        }
        gluTessEndContour(m_tess);
    }
    gluTessEndPolygon(m_tess);
    scratch.clear();
    crossings().clear();
}

void RenderSlcData::renderSide(const zrmesh::slc_layer_t& contours, float thickness, float z) const
{
    for (const zrmesh::slc_contour_t& p : contours) {
        if (p.empty()) {
            continue;
        }
        const size_t n = p.size();
        glBegin(GL_TRIANGLE_STRIP);
        // Runs one step past the end so that i = n wraps to point 0 and closes the wall. Adding n
        // before subtracting 1 keeps the unsigned index from wrapping below zero at i = 0.
        for (size_t i = 0; i <= n; ++i) {
            const zrmesh::Vector2& cur = p[i % n];
            const zrmesh::Vector2& prev = p[(i + n - 1) % n];
            // The edge turned a quarter clockwise: from (0, 0) to (2, 0) it gives (0, -2), which
            // points out of a counterclockwise outline and into the void of a clockwise hole. Its
            // length is that of the edge, not 1.
            glNormal3f(cur.y - prev.y, -(cur.x - prev.x), 0.0f);
            glVertex3f(cur.x, cur.y, z);
            glVertex3f(cur.x, cur.y, z + thickness);
        }
        glEnd();
    }
}

void RenderSlcData::makePolygons()
{
    m_layerPolygons.resize(m_data->layers.size());
    for (size_t k = 0; k < m_data->layers.size(); ++k) {
        LayerPolygon sorted;
        makeSortedLayerPolygon(sorted, static_cast<int>(k));
        makeLayerPolygonTree(sorted, static_cast<int>(k));
    }
}

void RenderSlcData::makeSortedLayerPolygon(LayerPolygon& out, int layer) const
{
    assert(layer >= 0 && layer < (int)m_data->layers.size());
    out.polygons.clear();
    out.box = AABB2f();
    const zrmesh::slc_layer_t& contours = m_data->layers[size_t(layer)];
    for (size_t i = 0; i < contours.size(); ++i) {
        if (contours[i].empty()) {
            continue;
        }
        PolygonBox entry;
        entry.index = static_cast<int>(i);
        entry.box = contourAABB2f(contours[i]);
        mergeAABB2f(out.box, entry.box);
        out.polygons.push_back(entry);
    }
    auto diagonal = [](const AABB2f& b) {
        const float w = b.maxX - b.minX, h = b.maxY - b.minY;
        return w * w + h * h;
    };
    // Ascending by squared diagonal, so a 3 by 4 box ranks as 25. A box cannot have a smaller
    // diagonal than one it contains, which puts larger enclosing contours later in the list.
    std::sort(out.polygons.begin(), out.polygons.end(),
              [&](const PolygonBox& a, const PolygonBox& b) { return diagonal(a.box) < diagonal(b.box); });
}

// j and i are positions in the sorted list, not contour numbers. The box test comes first because
// it is cheap and can spare building two rings.
bool RenderSlcData::isParent(const LayerPolygon& sorted, int layer, int j, int i) const
{
    assert(layer >= 0 && layer < (int)m_data->layers.size());
    const PolygonBox& parent = sorted.polygons[size_t(j)];
    const PolygonBox& child = sorted.polygons[size_t(i)];
    if (!parent.box.contains(child.box)) {
        return false;
    }
    const zrmesh::slc_layer_t& contours = m_data->layers[size_t(layer)];
    return slcring::coveredBy(slcring::toRing(contours[size_t(child.index)]),
                              slcring::toRing(contours[size_t(parent.index)]));
}

void RenderSlcData::makeLayerPolygonTree(const LayerPolygon& sorted, int layer)
{
    const size_t layerSize = m_layerPolygons.size();
    assert(layer >= 0 && layer < (int)layerSize);
    (void)layerSize;
    const zrmesh::slc_layer_t& contours = m_data->layers[size_t(layer)];
    const size_t count = contours.size();
    // Rings made once per layer, not once per pair.
    std::vector<slcring::Ring> rings(count);
    for (const PolygonBox& entry : sorted.polygons) {
        rings[size_t(entry.index)] = slcring::toRing(contours[size_t(entry.index)]);
    }
    std::vector<int> parent(count, -1);
    // Maps a contour number to its place in the sorted list; -1 stays for contours without points,
    // which join no group.
    std::vector<int> position(count, -1);
    for (size_t i = 0; i < sorted.polygons.size(); ++i) {
        const PolygonBox& child = sorted.polygons[i];
        position[size_t(child.index)] = static_cast<int>(i);
        // Candidates come in order of rising size, so the first that covers the child is taken as
        // its closest container and the search stops there.
        for (size_t j = i + 1; j < sorted.polygons.size(); ++j) {
            const PolygonBox& candidate = sorted.polygons[j];
            if (candidate.box.contains(child.box) &&
                slcring::coveredBy(rings[size_t(child.index)], rings[size_t(candidate.index)])) {
                parent[size_t(child.index)] = candidate.index;
                break;
            }
        }
    }
    // Indexed by the containing contour. With B inside A and C inside B, groups[A] is {A, B} and
    // groups[B] is {C}: the innermost contour goes into a separate group rather than joining A's.
    std::vector<std::vector<int>> groups(count);
    for (size_t c = 0; c < count; ++c) {
        if (position[c] < 0) {
            continue; // a contour without points
        }
        if (parent[c] < 0) {
            // The outline leads its group, whatever the file's order.
            groups[c].insert(groups[c].begin(), static_cast<int>(c));
        } else {
            groups[size_t(parent[c])].push_back(static_cast<int>(c));
        }
    }
    LayerPolygonSet& set = m_layerPolygons[size_t(layer)];
    set.polygons.clear();
    set.box = AABB2f();
    for (const std::vector<int>& group : groups) {
        if (group.empty()) {
            continue;
        }
        LayerPolygon polygon;
        for (int c : group) {
            const PolygonBox& entry = sorted.polygons[size_t(position[size_t(c)])];
            polygon.polygons.push_back(entry);
            mergeAABB2f(polygon.box, entry.box);
        }
        mergeAABB2f(set.box, polygon.box);
        set.polygons.push_back(std::move(polygon));
    }
}

} // namespace graph
