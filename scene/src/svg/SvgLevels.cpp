/*
 * Turns the contours of sliced layers into geometry and draws ranges of layers with OpenGL.
 * buildLayer thins the contours to a tolerance and makes wall strips, triangles for the whole
 * tops, and triangles for the ring, the part of a top that the layer above leaves uncovered.
 * append joins such pieces layer by layer and records running totals, which draw uses to find the
 * range of any span of layers. The first draw tries to move the arrays into buffer objects and
 * otherwise draws from memory. After release() nothing is drawn any more.
 */
#include "SvgLevels.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include <clipper.hpp>

#include <zrmesh/GluPoly2Tri.h>

#include "graph/SupportBatch.h"

namespace graph {

namespace {

// Coordinates the engine writes with three decimals: whole micrometres
// come through the polygon clipper unchanged.
const double kClipScale = 1000.0;

float distanceToLine(const svg_point_t& p, const svg_point_t& a, const svg_point_t& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Coinciding ends define no line, so the distance to the point itself is used. This also
    // avoids a division by zero.
    if (length <= 0.0f) {
        return std::hypot(p.x - a.x, p.y - a.y);
    }
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

// Marks the points of c[from..to] (to may be c.size(), standing for c[0])
// that the tolerance keeps between the two ends.
void keepBetween(const svg_point_t* c, size_t n, size_t from, size_t to, float tolerance, std::vector<char>& keep)
{
    // Splits each span at its farthest point as long as that lies beyond the tolerance. The
    // explicit stack replaces recursion, whose depth could grow with the number of points.
    std::vector<std::pair<size_t, size_t>> spans{{from, to}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b <= a + 1) {
            continue;
        }
        float worst = -1.0f;
        size_t at = a;
        for (size_t i = a + 1; i < b; ++i) {
            // Only the end b can be n, so it alone is wrapped; i stays below it.
            const float d = distanceToLine(c[i], c[a], c[b % n]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        // Between (0,0) and (10,0), the point (5,2) has distance 2: it is kept at tolerance 1 and
        // dropped at tolerance 2.
        if (worst > tolerance) {
            keep[at] = 1;
            spans.emplace_back(a, at);
            spans.emplace_back(at, b);
        }
    }
}

// Appends the thinned contour to out. A closed contour has no two ends to draw a line between, so
// it is cut into two chains, from the first point to the farthest and back, and each is thinned on
// its own.
void simplifyContour(const svg_point_t* c, size_t n, float tolerance, std::vector<svg_point_t>& out)
{
    // Written as a negation so that a NaN tolerance also copies the contour unchanged.
    if (n <= 3 || !(tolerance > 0.0f)) {
        out.insert(out.end(), c, c + n);
        return;
    }
    // Closed: split at the point farthest from the first.
    size_t far = 0;
    float farthest = -1.0f;
    for (size_t i = 1; i < n; ++i) {
        const float d = std::hypot(c[i].x - c[0].x, c[i].y - c[0].y);
        if (d > farthest) {
            farthest = d;
            far = i;
        }
    }
    std::vector<char> keep(n, 0);
    keep[0] = 1;
    keep[far] = 1;
    keepBetween(c, n, 0, far, tolerance, keep);
    keepBetween(c, n, far, n, tolerance, keep);
    size_t kept = size_t(std::count(keep.begin(), keep.end(), 1));
    if (kept < 3) {
        // A speck within the tolerance: its widest triangle.
        size_t third = 0;
        float worst = -1.0f;
        for (size_t i = 1; i < n; ++i) {
            const float d = distanceToLine(c[i], c[0], c[far]);
            if (i != far && d > worst) {
                worst = d;
                third = i;
            }
        }
        // With at least 4 points there is one besides the first and the far one, so three
        // different points are kept and the contour still encloses something to triangulate where
        // its points allow it.
        keep[third] = 1;
    }
    // Kept points go out in their original order, which preserves the direction of the contour and
    // with it the side its wall normals face.
    for (size_t i = 0; i < n; ++i) {
        if (keep[i]) {
            out.push_back(c[i]);
        }
    }
}

// The contours of a part as [begin, end) index pairs, ends clamped to the
// points there are.
template <class Each>
void forEachContour(const svg_part_t& part, Each each)
{
    size_t begin = 0;
    for (int end : part.contourEnds) {
        // With 8 points, the ends 4, 2 and 9 give [0, 4) and [4, 8): the 2 does not advance and is
        // skipped, the 9 is cut to 8.
        const size_t e = std::min(part.points.size(), size_t(std::max(end, 0)));
        if (e > begin) {
            each(begin, e);
            begin = e;
        }
    }
}

// Maps -1..1 to -127..127, so 0.5 becomes 64. The clamp keeps the result within int8_t.
int8_t normalByte(float v) { return int8_t(std::lround(std::max(-1.0f, std::min(1.0f, v)) * 127.0f)); }

// The normal is the step from the previous point turned clockwise by 90 degrees: a step (1, 0)
// gives (0, -1), which points outward on a counterclockwise contour. Coinciding points leave the
// normal at zero.
SvgLevel::SideVertex sideVertex(const svg_point_t& p, float z, const svg_point_t& from)
{
    float nx = p.y - from.y;
    float ny = -(p.x - from.x);
    const float length = std::sqrt(nx * nx + ny * ny);
    if (length > 0.0f) {
        nx /= length;
        ny /= length;
    }
    return {p.x, p.y, z, normalByte(nx), normalByte(ny), 0, 0};
}

void addWalls(const svg_part_t& part, float z, float h, SvgLevel::LayerPieces& out)
{
    forEachContour(part, [&](size_t begin, size_t end) {
        const size_t n = end - begin;
        if (n < 2) {
            return;
        }
        const svg_point_t* c = part.points.data() + begin;
        // Each pair carries the normal of the step that ends at it: with
        // flat shading the strip's triangles take their last vertex's.
        for (size_t i = 0; i <= n; ++i) {
            // The loop runs to n inclusive and wraps, so the last pair repeats the first point and
            // closes the wall. The first pair's normals go unused, since no triangle of the strip
            // ends there.
            const svg_point_t& p = c[i % n];
            const svg_point_t& from = c[(i + n - 1) % n];
            out.sides.push_back(sideVertex(p, z, from));
            out.sides.push_back(sideVertex(p, z - h, from));
        }
        // Two vertices for each of the n + 1 pairs: a square makes a strip of 10.
        out.stripCounts.push_back(int32_t(2 * (n + 1)));
        out.points += n;
    });
}

// Triangles of the contours (odd winding) into out's tops at height z.
void addFaces(zrmesh::GluPoly2Tri& tess, const std::vector<double>& xy, const std::vector<int32_t>& ends, float z,
              SvgLevel::LayerPieces& out, std::vector<uint32_t>& into)
{
    const size_t n = xy.size() / 2;
    if (n < 3 || ends.empty()) {
        return;
    }
    std::vector<double> xyz(3 * n);
    for (size_t i = 0; i < n; ++i) {
        xyz[3 * i] = xy[2 * i];
        xyz[3 * i + 1] = xy[2 * i + 1];
        xyz[3 * i + 2] = 0.0;
    }
    std::vector<double> created;
    std::vector<int32_t> tris;
    tess.getIndex(xyz.data(), int32_t(n), ends, created, tris);
    // Several parts share one LayerPieces, so the tessellator's indices, which start at 0 for each
    // call, are shifted by the tops already there.
    const uint32_t base = uint32_t(out.tops.size());
    for (size_t i = 0; i < n; ++i) {
        out.tops.push_back({float(xy[2 * i]), float(xy[2 * i + 1]), z});
    }
    // Points the tessellator had to add, such as crossings of contours, go directly behind the n
    // given ones, because the triangles number both as one sequence.
    for (size_t i = 0; i + 2 < created.size(); i += 3) {
        out.tops.push_back({float(created[i]), float(created[i + 1]), z});
    }
    const size_t made = n + created.size() / 3;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        // A triangle with any index outside the points is dropped as a whole, so that drawing
        // cannot read beyond the vertices.
        if (tris[t] < 0 || tris[t + 1] < 0 || tris[t + 2] < 0 || size_t(tris[t]) >= made ||
            size_t(tris[t + 1]) >= made || size_t(tris[t + 2]) >= made) {
            continue;
        }
        into.insert(into.end(), {base + uint32_t(tris[t]), base + uint32_t(tris[t + 1]), base + uint32_t(tris[t + 2])});
    }
}

void partCoords(const svg_part_t& part, std::vector<double>& xy, std::vector<int32_t>& ends)
{
    xy.clear();
    ends.clear();
    forEachContour(part, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            xy.push_back(part.points[i].x);
            xy.push_back(part.points[i].y);
        }
        // Ends count points, not coordinates, and are taken from xy itself, so they match it even
        // where an end of the part was clamped or skipped.
        ends.push_back(int32_t(xy.size() / 2));
    });
}

void addClipPaths(const svg_part_t& part, ClipperLib::Paths& paths)
{
    forEachContour(part, [&](size_t begin, size_t end) {
        ClipperLib::Path path;
        path.reserve(end - begin);
        for (size_t i = begin; i < end; ++i) {
            // Clipper works on integers: 12.3456 is rounded to 12346 and returns from the clipping
            // as 12.346.
            path.emplace_back(ClipperLib::cInt(std::llround(double(part.points[i].x) * kClipScale)),
                              ClipperLib::cInt(std::llround(double(part.points[i].y) * kClipScale)));
        }
        paths.push_back(std::move(path));
    });
}

// GLEW's entry points are pointers that stay null if the driver lacks them, so each one needed is
// tested before upload() calls it.
bool buffersAvailable()
{
    return vboSupported && glGenBuffers && glBindBuffer && glBufferData && glDeleteBuffers;
}

template <class T>
size_t capacityBytes(const std::vector<T>& v)
{
    // Capacity rather than size, since that is the memory actually held.
    return v.capacity() * sizeof(T);
}

template <class T>
void freeVector(std::vector<T>& v)
{
    // clear() would keep the storage; the swap hands it to a temporary that is destroyed at once.
    std::vector<T>().swap(v);
}

// Where a draw finds the data: the bound buffer's offset, or the copy.
const char* source(unsigned buffer, const void* copy)
{
    return buffer != 0 ? nullptr : static_cast<const char*>(copy);
}

} // namespace

svg_part_t simplifyPart(const svg_part_t& part, float tolerance)
{
    svg_part_t out;
    out.points.reserve(tolerance > 0.0f ? part.points.size() / 4 + 4 : part.points.size());
    forEachContour(part, [&](size_t begin, size_t end) {
        simplifyContour(part.points.data() + begin, end - begin, tolerance, out.points);
        // The ends are taken from the output, because thinning moves every later contour to the
        // front.
        out.contourEnds.push_back(int(out.points.size()));
    });
    return out;
}

// Builds the walls, whole tops and ring of one layer into out without touching the level itself.
// Indices in out refer to its own arrays until append shifts them. The layer's top lies at z and
// its walls reach down to z - h; above is null if there is no layer on top.
void SvgLevel::buildLayer(float tolerance, const svg_layer_t& layer, const svg_layer_t* above, float z, float h,
                          const std::vector<std::vector<int32_t>>* fullTriangles, LayerPieces& out)
{
    const bool exact = !(tolerance > 0.0f);
    std::vector<svg_part_t> reduced;
    if (!exact) {
        reduced.reserve(layer.parts.size());
        for (const svg_part_t& part : layer.parts) {
            reduced.push_back(simplifyPart(part, tolerance));
        }
    }
    const std::vector<svg_part_t>& parts = exact ? layer.parts : reduced;

    for (const svg_part_t& part : parts) {
        addWalls(part, z, h, out);
    }

    zrmesh::GluPoly2Tri tess(zrmesh::GluPoly2Tri::windingOdd);
    std::vector<double> xy;
    std::vector<int32_t> ends;
    for (size_t k = 0; k < parts.size(); ++k) {
        const svg_part_t& part = parts[k];
        // Stored triangles number the original points of the part, so they can be used only while
        // the contours are not thinned.
        if (exact && fullTriangles && k < fullTriangles->size()) {
            // The tessellation made for the file already covers the part.
            const uint32_t base = uint32_t(out.tops.size());
            for (const svg_point_t& p : part.points) {
                out.tops.push_back({p.x, p.y, z});
            }
            for (int32_t i : (*fullTriangles)[k]) {
                if (i >= 0 && size_t(i) < part.points.size()) {
                    out.full.push_back(base + uint32_t(i));
                }
            }
            // Rounded down to whole triangles, so the next part starts on a triangle boundary: 8
            // indices become 6.
            out.full.resize(out.full.size() / 3 * 3);
            continue;
        }
        partCoords(part, xy, ends);
        addFaces(tess, xy, ends, z, out, out.full);
    }

    // With nothing above there is nothing to subtract: no ring is made, and the top is present
    // only in the full triangles.
    if (!above) {
        return;
    }
    std::vector<svg_part_t> aboveReduced;
    if (!exact) {
        aboveReduced.reserve(above->parts.size());
        for (const svg_part_t& part : above->parts) {
            // Thinned with the same tolerance as the layer below, so contours that are equal in
            // both layers stay equal and cancel out without leaving slivers.
            aboveReduced.push_back(simplifyPart(part, tolerance));
        }
    }
    ClipperLib::Paths cover;
    for (const svg_part_t& part : exact ? above->parts : aboveReduced) {
        addClipPaths(part, cover);
    }
    for (const svg_part_t& part : parts) {
        // Part by part: parts of one layer that overlap must not cancel out.
        ClipperLib::Clipper clipper;
        ClipperLib::Paths subject;
        addClipPaths(part, subject);
        clipper.AddPaths(subject, ClipperLib::ptSubject, true);
        // A layer above without contours leaves the cover empty, and the difference is then the
        // whole part.
        if (!cover.empty()) {
            clipper.AddPaths(cover, ClipperLib::ptClip, true);
        }
        ClipperLib::Paths ring;
        // Even-odd filling makes an inner contour a hole whatever its direction, in keeping with
        // the odd winding rule of the tessellator.
        clipper.Execute(ClipperLib::ctDifference, ring, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        xy.clear();
        ends.clear();
        for (const ClipperLib::Path& path : ring) {
            if (path.size() < 3) {
                continue;
            }
            for (const ClipperLib::IntPoint& p : path) {
                xy.push_back(double(p.X) / kClipScale);
                xy.push_back(double(p.Y) / kClipScale);
            }
            ends.push_back(int32_t(xy.size() / 2));
        }
        addFaces(tess, xy, ends, z, out, out.ring);
    }
}

// Must be called once per layer in layer order, also for an empty one, because draw uses the layer
// number as the position in the offset tables.
void SvgLevel::append(LayerPieces&& pieces)
{
    const uint32_t sideBase = uint32_t(m_sides.size());
    int32_t first = int32_t(sideBase);
    for (int32_t count : pieces.stripCounts) {
        // With 100 side vertices present, strips of 10 and 8 vertices start at 100 and 110.
        m_stripFirst.push_back(first);
        m_stripCount.push_back(count);
        first += count;
    }
    m_sides.insert(m_sides.end(), pieces.sides.begin(), pieces.sides.end());
    const uint32_t topBase = uint32_t(m_tops.size());
    m_tops.insert(m_tops.end(), pieces.tops.begin(), pieces.tops.end());
    for (uint32_t i : pieces.full) {
        m_full.push_back(topBase + i);
    }
    for (uint32_t i : pieces.ring) {
        m_ring.push_back(topBase + i);
    }
    // Running totals, not counts per layer: if the first two layers bring 3 and 2 strips, they add
    // the entries 3 and 5. The difference of two entries is the range draw needs.
    m_layerStrip.push_back(uint32_t(m_stripCount.size()));
    m_layerFull.push_back(uint32_t(m_full.size()));
    m_layerRing.push_back(uint32_t(m_ring.size()));
    m_points += pieces.points;
    // Frees the copied arrays right away, so the layer is not held twice.
    pieces = LayerPieces();
}

// Gives back the spare capacity left from growing the arrays; meant for after the last append.
// bytes() counts capacity, so its result can fall here.
void SvgLevel::finish()
{
    for (std::vector<int32_t>* v : {&m_stripFirst, &m_stripCount}) {
        v->shrink_to_fit();
    }
    for (std::vector<uint32_t>* v : {&m_full, &m_ring, &m_layerStrip, &m_layerFull, &m_layerRing}) {
        v->shrink_to_fit();
    }
    m_sides.shrink_to_fit();
    m_tops.shrink_to_fit();
}

SvgLevel::~SvgLevel()
{
    // Buffer objects are freed by release(), with the context current; a
    // level never drawn has none.
}

// Moves the vertices and indices into buffer objects and then frees the copies in memory. On
// failure the copies stay and draw works from them. The strip and offset tables are kept in either
// case, as draw reads them on the CPU.
bool SvgLevel::upload()
{
    if (!buffersAvailable()) {
        return false;
    }
    // Bounded: without a context some drivers report an error forever.
    for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
    }
    unsigned names[4] = {0, 0, 0, 0};
    glGenBuffers(4, names);
    const auto fill = [](GLenum target, unsigned name, const void* data, size_t bytes) {
        glBindBuffer(target, name);
        glBufferData(target, GLsizeiptr(bytes), bytes > 0 ? data : nullptr, GL_STATIC_DRAW);
        // Unbound again, because with a buffer bound, pointers into memory would be taken as
        // offsets into it.
        glBindBuffer(target, 0);
    };
    fill(GL_ARRAY_BUFFER, names[0], m_sides.data(), m_sides.size() * sizeof(SideVertex));
    fill(GL_ARRAY_BUFFER, names[1], m_tops.data(), m_tops.size() * sizeof(TopVertex));
    fill(GL_ELEMENT_ARRAY_BUFFER, names[2], m_full.data(), m_full.size() * sizeof(uint32_t));
    fill(GL_ELEMENT_ARRAY_BUFFER, names[3], m_ring.data(), m_ring.size() * sizeof(uint32_t));
    // One check covers all four buffers. It can be trusted to speak of them because older errors
    // were fetched above.
    if (glGetError() != GL_NO_ERROR || names[0] == 0) {
        // Out of buffer memory: draw from the copy instead.
        glDeleteBuffers(4, names);
        return false;
    }
    m_sideBuffer = names[0];
    m_topBuffer = names[1];
    m_fullBuffer = names[2];
    m_ringBuffer = names[3];
    // Computed before the arrays are freed, as their sizes are gone afterwards.
    m_uploadedBytes = m_sides.size() * sizeof(SideVertex) + m_tops.size() * sizeof(TopVertex) +
                      (m_full.size() + m_ring.size()) * sizeof(uint32_t);
    m_uploaded = true;
    freeVector(m_sides);
    freeVector(m_tops);
    freeVector(m_full);
    freeVector(m_ring);
    return true;
}

// Draws the layers from lower up to but not including upper: walls for all of them, rings below
// firstWhole and whole tops from there on. Returns false only after release(); an empty range
// counts as drawn. The GL context must be current.
bool SvgLevel::draw(size_t lower, size_t firstWhole, size_t upper)
{
    if (m_released) {
        return false;
    }
    // Left until the first draw, when a context is current. After a failed upload the next draw
    // tries again.
    if (!m_uploaded) {
        upload();
    }
    const size_t layers = layerCount();
    upper = std::min(upper, layers);
    if (lower >= upper) {
        return true;
    }
    // Kept within the range, so neither index range below runs backwards: for layers 10 to 30, a
    // firstWhole of 50 becomes 30 and only rings are drawn.
    firstWhole = std::max(lower, std::min(firstWhole, upper));
    const bool buffers = m_uploaded && glBindBuffer;

    // Saves the caller's array settings. The early returns all lie before this line, so the push
    // is always matched by the pop at the end.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);

    // The walls.
    if (buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, m_sideBuffer);
    }
    const char* sides = source(buffers ? m_sideBuffer : 0, m_sides.data());
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SideVertex), sides);
    glNormalPointer(GL_BYTE, sizeof(SideVertex), sides + offsetof(SideVertex, nx));
    const size_t s0 = m_layerStrip[lower];
    const size_t s1 = m_layerStrip[upper];
    if (s1 > s0) {
        // The entry point is null where the driver lacks it; the loop then draws the same strips
        // one by one.
        if (glMultiDrawArrays) {
            glMultiDrawArrays(GL_TRIANGLE_STRIP, m_stripFirst.data() + s0, m_stripCount.data() + s0, GLsizei(s1 - s0));
        } else {
            for (size_t s = s0; s < s1; ++s) {
                glDrawArrays(GL_TRIANGLE_STRIP, m_stripFirst[s], m_stripCount[s]);
            }
        }
    }
    // The tops carry no normals, so the array is switched off and a single upward normal is set.
    // It must be set after the walls, since drawing from a normal array leaves the current normal
    // undefined.
    glDisableClientState(GL_NORMAL_ARRAY);

    // The tops: rings below the first whole one, then the whole ones.
    glNormal3f(0.0f, 0.0f, 1.0f);
    if (buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, m_topBuffer);
    }
    glVertexPointer(3, GL_FLOAT, sizeof(TopVertex), source(buffers ? m_topBuffer : 0, m_tops.data()));
    const auto drawIndices = [&](unsigned buffer, const std::vector<uint32_t>& copy, size_t from, size_t to) {
        if (to <= from) {
            return;
        }
        if (buffers) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        }
        const char* indices = source(buffers ? buffer : 0, copy.data());
        // The offset is in bytes: a range that starts at index 300 begins 1200 bytes in.
        glDrawElements(GL_TRIANGLES, GLsizei(to - from), GL_UNSIGNED_INT, indices + from * sizeof(uint32_t));
    };
    drawIndices(m_ringBuffer, m_ring, m_layerRing[lower], m_layerRing[firstWhole]);
    drawIndices(m_fullBuffer, m_full, m_layerFull[firstWhole], m_layerFull[upper]);

    // Left bound, the buffers would turn the memory pointers of later drawing code into offsets.
    if (buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glPopClientAttrib();
    return true;
}

// Needs the context current if anything was uploaded. Afterwards draw returns false and no new
// upload takes place; a second call deletes nothing, because m_uploaded is already cleared.
void SvgLevel::release()
{
    if (m_uploaded && glDeleteBuffers) {
        const unsigned names[4] = {m_sideBuffer, m_topBuffer, m_fullBuffer, m_ringBuffer};
        glDeleteBuffers(4, names);
    }
    m_sideBuffer = m_topBuffer = m_fullBuffer = m_ringBuffer = 0;
    m_uploaded = false;
    m_uploadedBytes = 0;
    m_released = true;
    freeVector(m_sides);
    freeVector(m_tops);
    freeVector(m_full);
    freeVector(m_ring);
}

// Memory held by the level, in arrays and buffer objects together. Uploading empties the four
// large arrays and sets m_uploadedBytes in their place, so nothing is counted twice.
size_t SvgLevel::bytes() const
{
    return capacityBytes(m_sides) + capacityBytes(m_tops) + capacityBytes(m_full) + capacityBytes(m_ring) +
           capacityBytes(m_stripFirst) + capacityBytes(m_stripCount) + capacityBytes(m_layerStrip) +
           capacityBytes(m_layerFull) + capacityBytes(m_layerRing) + m_uploadedBytes;
}

} // namespace graph
