/*
 * Splits polygons of one or more contours into triangles by feeding them to the GLU tessellator
 * and collecting what its callbacks deliver. Each getIndex fills a CallState, run sends the
 * contours with that state as the polygon's data, and the callbacks append to the lists the state
 * points at. Vertices travel as numbers, so the output refers to the caller's coordinates, and
 * vertices GLU creates are numbered on after them. The overloads with a single index list unfold
 * fans and strips through convertIndex. A true result means an error, and the lists may then hold
 * part of the output.
 */
#include "zrmesh/GluPoly2Tri.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "zrmesh/MeshUtils.h"

namespace zrmesh {

namespace {

// Primitive kinds as GL names them; 7 marks "outside any primitive".
constexpr unsigned int kTriangles = GL_TRIANGLES;
constexpr unsigned int kStrip = GL_TRIANGLE_STRIP;
constexpr unsigned int kFan = GL_TRIANGLE_FAN;
constexpr unsigned int kNoPrimitive = 7;

// Vertex indices travel through GLU as its per-vertex user pointers.
void* indexToData(int32_t index)
{
    // The number itself becomes the pointer's value and is never dereferenced, so vertex 0 travels
    // as a null pointer.
    return reinterpret_cast<void*>(static_cast<intptr_t>(index));
}

int32_t dataToIndex(void* data)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
}

// Runs of `count` vertices, each count followed by its vertices.
template <typename Emit>
void forEachRun(const std::vector<int32_t>& runs, Emit emit)
{
    size_t pos = 0;
    while (pos < runs.size()) {
        const int32_t count = runs[pos];
        if (count < 0 || static_cast<size_t>(count) > runs.size() - pos - 1) {
            return; // a broken run list: keep what was whole
        }
        emit(&runs[pos + 1], count);
        // In {4, a, b, c, d, 3, e, f, g} the first count is at 0 and the next at 0 + 1 + 4 = 5.
        pos += 1 + static_cast<size_t>(count);
    }
}

size_t runTriangles(const std::vector<int32_t>& runs)
{
    size_t total = 0;
    // A run of k vertices gives k - 2 triangles, as a fan or as a strip, and none below three
    // vertices.
    forEachRun(runs, [&](const int32_t*, int32_t k) { total += k > 2 ? static_cast<size_t>(k - 2) : 0; });
    return total;
}

using Callback = _GLUfuncptr;

} // namespace

// The progress of one triangulation, handed to GLU as the polygon's data.
struct GluPoly2Tri::CallState {
    unsigned int type = kNoPrimitive;
    int32_t vexCnt = 0;
    std::vector<int32_t>* trisIdx = nullptr;
    std::vector<int32_t>* fanIdx = nullptr;
    std::vector<int32_t>* stripIdx = nullptr;
    // Position of the open run's count in its list. An index, since push_back may move the storage
    // and leave a pointer dangling.
    size_t cntIdx = 0;
    std::vector<double>* newVex = nullptr;
    std::vector<p2t_vex_info_t>* newVexInfo = nullptr;
    int32_t created = 0;
    bool isError = false;
};

GluPoly2Tri::GluPoly2Tri(unsigned int windingRule) : m_tess(gluNewTess())
{
    if (m_tess == nullptr) {
        throw std::runtime_error("gluNewTess");
    }
    // The _DATA forms also receive the pointer given to gluTessBeginPolygon, which is how the
    // callbacks reach their CallState. The combine callback is left to run, as it differs between
    // calls.
    gluTessCallback(m_tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&GluPoly2Tri::onBegin));
    gluTessCallback(m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&GluPoly2Tri::onVertex));
    gluTessCallback(m_tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&GluPoly2Tri::onEnd));
    gluTessCallback(m_tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&GluPoly2Tri::onError));
    gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, static_cast<GLdouble>(windingRule));
}

GluPoly2Tri::~GluPoly2Tri()
{
    gluDeleteTess(m_tess);
}

void GluPoly2Tri::onBegin(unsigned int type, void* data)
{
    CallState& s = *static_cast<CallState*>(data);
    s.type = type;
    if (type == kFan || type == kStrip) {
        std::vector<int32_t>& runs = type == kFan ? *s.fanIdx : *s.stripIdx;
        s.cntIdx = runs.size();
        // GLU does not tell a run's length beforehand, so the count starts at 0 and onVertex
        // raises it.
        runs.push_back(0);
    } else if (type != kTriangles) {
        s.isError = true;
    }
}

void GluPoly2Tri::onVertex(void* vertex, void* data)
{
    CallState& s = *static_cast<CallState*>(data);
    const int32_t index = dataToIndex(vertex);
    if (s.type == kTriangles) {
        s.trisIdx->push_back(index);
    } else if (s.type == kFan || s.type == kStrip) {
        std::vector<int32_t>& runs = s.type == kFan ? *s.fanIdx : *s.stripIdx;
        runs.push_back(index);
        ++runs[s.cntIdx];
    } else {
        s.isError = true;
    }
}

void GluPoly2Tri::onEnd(void* data)
{
    // A vertex arriving before the next begin is then flagged as an error instead of joining the
    // finished run.
    static_cast<CallState*>(data)->type = kNoPrimitive;
}

void GluPoly2Tri::onError(unsigned int code, void* data)
{
    printf("%s\n", reinterpret_cast<const char*>(gluErrorString(code)));
    // GLU reports failures through this callback, not by a return value; the flag carries them to
    // the result of getIndex.
    static_cast<CallState*>(data)->isError = true;
}

void GluPoly2Tri::onCombine(double coords[3], void* sources[4], float weights[4], void** out, void* data)
{
    CallState& s = *static_cast<CallState*>(data);
    // Numbered within this call, after the input vertices.
    const int32_t index = s.vexCnt + s.created;
    // With 4 input vertices the first created one gets number 4 and the second 5.
    ++s.created;
    *out = indexToData(index);
    if (s.newVexInfo != nullptr) {
        p2t_vex_info_t info;
        for (int i = 0; i < 3; ++i) {
            info.coords[i] = coords[i];
        }
        for (int i = 0; i < 4; ++i) {
            // A source may itself be a created vertex, with a number from vexCnt up. GLU leaves
            // unused sources null with weight 0; they read as index 0, so the weight tells them
            // from vertex 0.
            info.srcIndex[i] = dataToIndex(sources[i]);
            info.weights[i] = weights[i];
        }
        s.newVexInfo->push_back(info);
    } else if (s.newVex != nullptr) {
        // Created vertex vexCnt + i starts 3 * i doubles after the size the list had when the call
        // began.
        s.newVex->insert(s.newVex->end(), coords, coords + 3);
    }
}

void GluPoly2Tri::run(CallState& s, const double* coords, const std::vector<int32_t>& contourEnds, bool combine)
{
    const int32_t n = s.vexCnt;
    if (contourEnds.empty() || n < 0 || (n > 0 && coords == nullptr)) {
        MeshUtils::printLog(__FILE__, __LINE__, "triangulation without contours or vertices\n");
        s.isError = true;
        return;
    }
    // Checked before GLU sees a vertex, so a refused polygon adds nothing to the lists.
    for (int32_t j = 0; j < 3 * n; ++j) {
        if (!std::isfinite(coords[j])) {
            MeshUtils::printLog(__FILE__, __LINE__, "triangulation of a non-finite coordinate at vertex %d\n",
                                j / 3);
            s.isError = true;
            return;
        }
    }

    // Set on every run, since one tessellator serves calls with and without new vertices and would
    // keep the previous setting. Without the callback GLU reports an error where edges cross and a
    // new vertex is needed.
    gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA,
                    combine ? reinterpret_cast<Callback>(&GluPoly2Tri::onCombine) : nullptr);
    gluTessBeginPolygon(m_tess, &s);
    gluTessBeginContour(m_tess);
    // Each entry of contourEnds is one past its contour's last vertex. With n = 7 and ends {4, 7},
    // vertex 4 opens the second contour; j never reaches 7, so the last contour is closed after
    // the loop.
    size_t next = 0;
    for (int32_t j = 0; j < n; ++j) {
        // A loop, not a test: an empty contour (two equal ends) must not
        // swallow the contour boundaries after it.
        while (next < contourEnds.size() && contourEnds[next] == j) {
            gluTessEndContour(m_tess);
            gluTessBeginContour(m_tess);
            ++next;
        }
        // GLU copies the position; its parameter is just not const.
        GLdouble location[3] = {coords[3 * j], coords[3 * j + 1], coords[3 * j + 2]};
        gluTessVertex(m_tess, location, indexToData(j));
    }
    gluTessEndContour(m_tess);
    gluTessEndPolygon(m_tess);
}

// Hands out GLU's primitives as they come: plain triangles in tris, counted runs in fans and
// strips, which convertIndex can unfold later.
bool GluPoly2Tri::getIndex(const double* coords, int32_t n, const std::vector<int32_t>& contourEnds,
                           std::vector<int32_t>& tris, std::vector<int32_t>& fans, std::vector<int32_t>& strips)
{
    CallState s;
    s.vexCnt = n;
    s.trisIdx = &tris;
    s.fanIdx = &fans;
    s.stripIdx = &strips;
    run(s, coords, contourEnds, false);
    return s.isError;
}

bool GluPoly2Tri::runToTriangles(CallState& s, const double* coords, const std::vector<int32_t>& contourEnds,
                                 std::vector<int32_t>& tris)
{
    std::vector<int32_t> fans;
    std::vector<int32_t> strips;
    s.trisIdx = &tris;
    s.fanIdx = &fans;
    s.stripIdx = &strips;
    // New vertices are allowed only when the caller gave a list to receive them; otherwise the
    // indices would name vertices nobody has.
    run(s, coords, contourEnds, s.newVex != nullptr || s.newVexInfo != nullptr);
    convertIndex(tris, fans, strips);
    return s.isError;
}

bool GluPoly2Tri::getIndex(const double* coords, int32_t n, const std::vector<int32_t>& contourEnds,
                           std::vector<int32_t>& tris)
{
    CallState s;
    s.vexCnt = n;
    return runToTriangles(s, coords, contourEnds, tris);
}

bool GluPoly2Tri::getIndex(const double* coords, int32_t n, const std::vector<int32_t>& contourEnds,
                           std::vector<double>& newVex, std::vector<int32_t>& tris)
{
    CallState s;
    s.vexCnt = n;
    s.newVex = &newVex;
    return runToTriangles(s, coords, contourEnds, tris);
}

bool GluPoly2Tri::getIndex(const double* coords, int32_t n, const std::vector<int32_t>& contourEnds,
                           std::vector<p2t_vex_info_t>& newVexInfo, std::vector<int32_t>& tris)
{
    CallState s;
    s.vexCnt = n;
    s.newVexInfo = &newVexInfo;
    return runToTriangles(s, coords, contourEnds, tris);
}

void GluPoly2Tri::convertIndex(std::vector<int32_t>& tris, const std::vector<int32_t>& fans,
                               const std::vector<int32_t>& strips)
{
    // Grows geometrically: callers append many polygons to one list.
    const size_t needed = tris.size() + 3 * (runTriangles(fans) + runTriangles(strips));
    if (needed > tris.capacity()) {
        // With capacity 30 and 33 needed this reserves 60; reserving exactly 33 could reallocate
        // again at each following polygon.
        tris.reserve(std::max(needed, 2 * tris.capacity()));
    }
    forEachRun(fans, [&](const int32_t* p, int32_t k) {
        // A fan of 5 vertices gives (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        for (int32_t m = 2; m < k; ++m) {
            tris.insert(tris.end(), {p[0], p[m - 1], p[m]});
        }
    });
    // Every second strip triangle is turned back so all face the same way.
    forEachRun(strips, [&](const int32_t* p, int32_t k) {
        for (int32_t m = 0; m + 2 < k; ++m) {
            if (m % 2 == 0) {
                tris.insert(tris.end(), {p[m], p[m + 1], p[m + 2]});
            } else {
                // The strip 0, 1, 2, 3 gives (0, 1, 2) and then (2, 1, 3), so the shared edge runs
                // 1 to 2 in one and 2 to 1 in the other.
                tris.insert(tris.end(), {p[m + 1], p[m], p[m + 2]});
            }
        }
    });
}

} // namespace zrmesh
