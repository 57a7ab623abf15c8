#pragma once

#include <cstdint>
#include <vector>

class GLUtesselator;

namespace zrmesh {

// A vertex the tessellator created where contours cross: its position and
// the up to four input vertices it was blended from (0 where GLU gave none).
struct p2t_vex_info_t {
    double coords[3];
    int32_t srcIndex[4];
    double weights[4];
};

// Planar polygons with holes into triangles through the GLU tessellator.
//
// Input: all contours' vertices one after another as x, y, z doubles; the
// vertex count n; and the contour ends (each the index one past a contour's
// last vertex, the last one n). Output indices below n name input vertices,
// n, n + 1, ... the vertices created during that call, in creation order.
// Output lists are appended to.
//
// Every getIndex returns true when an error occurred (the tessellator's
// message is printed and the triangles may be incomplete), false on success.
//
// The progress of a triangulation lives in the call, not in the class, so
// objects on different threads triangulate independently; one object must
// not be used from two threads at once.
class GluPoly2Tri {
public:
    // GLU_TESS_WINDING_ODD: a contour inside another makes a hole.
    static constexpr unsigned int windingOdd = 100130;

    // Throws std::runtime_error("gluNewTess") when GLU has no tessellator.
    explicit GluPoly2Tri(unsigned int windingRule = windingOdd);
    ~GluPoly2Tri();
    GluPoly2Tri(const GluPoly2Tri&) = delete;
    GluPoly2Tri& operator=(const GluPoly2Tri&) = delete;

    // No vertices created; fans and strips stay as runs (count first).
    bool getIndex(const double* coords, int32_t n, const std::vector<int32_t>& contourEnds,
                  std::vector<int32_t>& tris, std::vector<int32_t>& fans, std::vector<int32_t>& strips);
    // No vertices created; everything as triangles.
    bool getIndex(const double* coords, int32_t n, const std::vector<int32_t>& contourEnds,
                  std::vector<int32_t>& tris);
    // Creates vertices at crossings, appended to newVex as x, y, z.
    bool getIndex(const double* coords, int32_t n, const std::vector<int32_t>& contourEnds,
                  std::vector<double>& newVex, std::vector<int32_t>& tris);
    // Creates vertices at crossings, recorded with their sources.
    bool getIndex(const double* coords, int32_t n, const std::vector<int32_t>& contourEnds,
                  std::vector<p2t_vex_info_t>& newVexInfo, std::vector<int32_t>& tris);

    // Appends the triangles of every fan run, then every strip run (each run
    // its vertex count followed by the vertices), keeping their facing.
    static void convertIndex(std::vector<int32_t>& tris, const std::vector<int32_t>& fans,
                             const std::vector<int32_t>& strips);

private:
    struct CallState;

    // Tessellator callbacks (the *_DATA forms: the call's state comes along).
    static void onBegin(unsigned int type, void* state);
    static void onVertex(void* vertex, void* state);
    static void onEnd(void* state);
    static void onError(unsigned int code, void* state);
    static void onCombine(double coords[3], void* sources[4], float weights[4], void** out, void* state);

    // Feeds the contours to the tessellator; the callbacks fill `state`.
    void run(CallState& state, const double* coords, const std::vector<int32_t>& contourEnds, bool combine);
    // run into temporary fan and strip lists, all converted into tris;
    // creates vertices when the state has a list for them.
    bool runToTriangles(CallState& state, const double* coords, const std::vector<int32_t>& contourEnds,
                        std::vector<int32_t>& tris);

    GLUtesselator* m_tess;
};

} // namespace zrmesh
