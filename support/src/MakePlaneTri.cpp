/*
 * Triangulates the area covered by just one of two neighbouring cavity layers and records where
 * the tessellator put new points on cavity edges. makeTri feeds the contours in and notes the
 * origin of each input vertex; processNewVexs then traces each created vertex back to path edges
 * and files it in their point lists. Vertex numbers are shared throughout: those below
 * vertexRefs.size() are inputs, the rest count through newVertices. vertexRefs holds pointers to
 * paths and lists, so the lists are sized first and neither may move afterwards.
 */
#include "MakePlaneTri.h"

#include <algorithm>
#include <cmath>

#include "PlaneTriProc.h"

namespace support {

namespace {

// x, y of vertex v, or null when the tessellator named no such vertex.
const double* position(const std::vector<double>& verts, int32_t v)
{
    // The sign is tested before the cast, which would turn a negative number into a huge one. The
    // last of the three coordinates must exist too.
    if (v < 0 || 3 * static_cast<size_t>(v) + 2 >= verts.size()) return nullptr;
    return &verts[3 * static_cast<size_t>(v)];
}

// Compares exactly and by place, so two vertex numbers at one point count as the same. An unknown
// vertex gives false.
bool samePlace(const std::vector<double>& verts, int32_t a, int32_t b)
{
    const double* pa = position(verts, a);
    const double* pb = position(verts, b);
    return pa && pb && pa[0] == pb[0] && pa[1] == pb[1];
}

void sizeLists(HollowEdgePoints& lists, const std::vector<HollowPart>& parts)
{
    if (lists.size() < parts.size()) lists.resize(parts.size());
    for (size_t k = 0; k < parts.size(); ++k)
        if (lists[k].size() < parts[k].polys.size()) lists[k].resize(parts[k].polys.size());
}

} // namespace

// verts has to come in empty, because vertex numbers are counted from vertexRefs. When the result
// is false, verts and tris are filled all the same.
bool MakePlaneTri::makePlaneTri(HollowLayer& lower, HollowLayer& upper, std::vector<double>& verts,
                                std::vector<int32_t>& tris, double threshold)
{
    initNewPointData(lower);
    initNewPointData(upper);
    makeTri(lower, upper, verts, tris);
    if (threshold > PlaneTriProc::getMaxSurfaceArea(tris, verts)) return false;
    processNewVexs(verts);
    return true;
}

void MakePlaneTri::initNewPointData(HollowLayer& layer)
{
    for (HollowPoly& poly : layer.polys) {
        sizeLists(poly.topPoints, poly.parts);
        sizeLists(poly.bottomPoints, poly.parts);
    }
}

void MakePlaneTri::makeTri(HollowLayer& lower, HollowLayer& upper, std::vector<double>& verts,
                           std::vector<int32_t>& tris)
{
    std::vector<int32_t> ends;
    auto addLayer = [&](HollowLayer& layer, bool isUpper) {
        for (HollowPoly& poly : layer.polys) {
            // The surface lies on top of the lower cavity and at the bottom of the upper one, so
            // each layer gets its points in the list on that side.
            HollowEdgePoints& lists = isUpper ? poly.bottomPoints : poly.topPoints;
            for (size_t part = 0; part < poly.parts.size(); ++part) {
                const Paths& paths = poly.parts[part].polys;
                for (size_t p = 0; p < paths.size(); ++p) {
                    const Path& path = paths[p];
                    HollowPointList* list = &lists[part][p];
                    const size_t m = path.size();
                    for (size_t s = 0; s < m; ++s) {
                        // A path of four points in the upper layer is fed as 3, 2, 1, 0. The index
                        // stored is still the place in the path itself, so edges can be matched
                        // without regard to the direction.
                        const size_t idx = isUpper ? m - 1 - s : s;
                        verts.push_back(static_cast<double>(path[idx].X));
                        verts.push_back(static_cast<double>(path[idx].Y));
                        verts.push_back(0.0);
                        vertexRefs.push_back({&path, list, static_cast<int32_t>(idx)});
                    }
                    // Two paths of 4 and 3 points give the ends 4 and 7.
                    ends.push_back(static_cast<int32_t>(vertexRefs.size()));
                }
            }
        }
    };
    addLayer(lower, false);
    addLayer(upper, true);
    m_contourEnds = ends;
    const int32_t n = static_cast<int32_t>(vertexRefs.size());
    if (n < 1) return;
    zrmesh::GluPoly2Tri tess(kWindingNonZero);
    // A tessellator error keeps what it produced.
    tess.getIndex(verts.data(), n, ends, newVertices, tris);
    // Appended after the n inputs, so vertex n + k is newVertices[k] both in verts and in the
    // source indices.
    for (const zrmesh::p2t_vex_info_t& v : newVertices) verts.insert(verts.end(), v.coords, v.coords + 3);
}

void MakePlaneTri::processNewVexs(const std::vector<double>& verts)
{
    for (const zrmesh::p2t_vex_info_t& v : newVertices) {
        // Entries 0 and 1 are the ends of one crossing edge, 2 and 3 those of the other, and the
        // weights are paired in the same way. Each edge is resolved by itself, so one vertex may
        // be recorded on two paths.
        const int32_t* s = v.srcIndex;
        // A merge of coincident vertices, not a crossing of two edges.
        if (samePlace(verts, s[0], s[1]) || samePlace(verts, s[2], s[3])) continue;
        for (int e = 0; e < 2; ++e) {
            int32_t a = s[2 * e];
            int32_t b = s[2 * e + 1];
            double wa = v.weights[2 * e];
            double wb = v.weights[2 * e + 1];
            if (preProcessVexInfo(verts, v.coords, a, b, wa, wb)) pushNewPointInfo(v.coords, a, b, wa, wb);
        }
    }
}

bool MakePlaneTri::preProcessVexInfo(const std::vector<double>& verts, const double* point, int32_t& a, int32_t& b,
                                     double& wa, double& wb) const
{
    const int32_t c = static_cast<int32_t>(vertexRefs.size());
    if (a >= 0 && a < c && b >= 0 && b < c) return pathNeighbours(a, b) || findPathEdge(verts, point, a, b, wa, wb);
    std::set<int32_t> ends1;
    std::set<int32_t> ends2;
    {
        // The other end counts as visited, so the search from a does not run through b and collect
        // the inputs on its side.
        std::set<int32_t> visited{b};
        getEndVexIdxs(a, ends1, visited);
    }
    {
        std::set<int32_t> visited{a};
        getEndVexIdxs(b, ends2, visited);
    }
    if (ends1.empty()) return findPathEdge(verts, point, a, b, wa, wb);
    double best = 0.0;
    int32_t bestT = -1;
    int32_t bestW = -1;
    for (int32_t t : ends1) {
        for (int32_t w : ends2) {
            if (!pathNeighbours(t, w)) continue;
            // Seen from the point, t should lie in the direction of a and w in that of b, so a
            // straight edge scores 1. Cosines of 0.96 and 0.95 give 0.912 and pass the limit
            // below; 0.95 and 0.94 give 0.893 and fall back to the search by position.
            const double q = getEndVexDot(verts, point, a, t) * getEndVexDot(verts, point, b, w);
            if (q > best) {
                best = q;
                bestT = t;
                bestW = w;
            }
        }
    }
    if (!(best > 0.9)) return findPathEdge(verts, point, a, b, wa, wb);
    a = bestT;
    b = bestW;
    // Each end is weighted by the distance to the other, so the nearer one weighs more: 3 units
    // from t and 7 from w gives wa = 7 and wb = 3.
    wa = getVexDist(verts, point, bestW);
    wb = getVexDist(verts, point, bestT);
    return true;
}

void MakePlaneTri::pushNewPointInfo(const double* point, int32_t a, int32_t b, double wa, double wb)
{
    // On an end of the edge: the wall has that point already.
    if (wa == 0.0 || wb == 0.0) return;
    // Only an edge of one cavity path can carry the point.
    if (!pathNeighbours(a, b)) return;
    const PlaneVertexRef& ra = vertexRefs[a];
    const PlaneVertexRef& rb = vertexRefs[b];
    const bool aSmaller = ra.index < rb.index;
    const int32_t small = aSmaller ? ra.index : rb.index;
    const int32_t large = aSmaller ? rb.index : ra.index;
    const double wSmall = aSmaller ? wa : wb;
    const double wLarge = aSmaller ? wb : wa;
    HollowPointInfo info;
    info.x = point[0];
    info.y = point[1];
    // An edge is numbered by the point it ends in, and the ratio is that point's weight, thus the
    // way covered from the start. Points 2 and 3 give edge 3; points 0 and 4 of a five-point path
    // give edge 0. In a path of two points, 0 and 1 count as the edge to 1.
    if (small != 0 || large == 1) {
        info.edgeIndex = large;
        info.ratio = wLarge / (wa + wb);
    } else {
        // The closing edge, from the last point to point 0.
        info.edgeIndex = 0;
        info.ratio = wSmall / (wa + wb);
    }
    info.distance2 = 0.0;
    (aSmaller ? ra : rb).points->push_back(info);
}

void MakePlaneTri::getEndVexIdxs(int32_t v, std::set<int32_t>& out, std::set<int32_t>& visited) const
{
    // Marked before going on, so created vertices that refer to each other do not lead to endless
    // recursion.
    visited.insert(v);
    const int32_t c = static_cast<int32_t>(vertexRefs.size());
    if (v < 0) return;
    if (v < c) {
        out.insert(v);
        return;
    }
    // With 10 inputs, vertex 12 is newVertices[2]. A source pair naming one vertex twice is no
    // edge and is passed over.
    const size_t k = static_cast<size_t>(v - c);
    if (k >= newVertices.size()) return;
    const int32_t* s = newVertices[k].srcIndex;
    if (s[0] != s[1]) {
        if (!visited.count(s[0])) getEndVexIdxs(s[0], out, visited);
        if (!visited.count(s[1])) getEndVexIdxs(s[1], out, visited);
    }
    if (s[2] != s[3]) {
        if (!visited.count(s[2])) getEndVexIdxs(s[2], out, visited);
        if (!visited.count(s[3])) getEndVexIdxs(s[3], out, visited);
    }
}

double MakePlaneTri::getEndVexDot(const std::vector<double>& verts, const double* point, int32_t a, int32_t b)
{
    const double* pa = position(verts, a);
    const double* pb = position(verts, b);
    if (!pa || !pb) return 0.0;
    const double ux = pa[0] - point[0];
    const double uy = pa[1] - point[1];
    const double vx = pb[0] - point[0];
    const double vy = pb[1] - point[1];
    // When a vertex lies on the point this is 0 / 0, a NaN; the comparison with best then fails
    // and the pair is not chosen.
    return (ux * vx + uy * vy) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy));
}

double MakePlaneTri::getVexDist(const std::vector<double>& verts, const double* point, int32_t v)
{
    const double* p = position(verts, v);
    if (!p) return 0.0;
    return std::hypot(p[0] - point[0], p[1] - point[1]);
}

bool MakePlaneTri::findPathEdge(const std::vector<double>& verts, const double* point, int32_t& a, int32_t& b,
                                double& wa, double& wb) const
{
    // The tessellator's points come from doubles: a point on an edge may be a
    // small fraction of a unit off it.
    const double tolerance2 = 0.01;
    const int32_t c = static_cast<int32_t>(vertexRefs.size());
    // The inputs behind both ends are the candidates. Each is tried with the path edges on its two
    // sides, and the edge with the smallest sum of squared distances wins; on failure a, b and the
    // weights are unchanged.
    std::set<int32_t> inputs;
    {
        std::set<int32_t> visited;
        getEndVexIdxs(a, inputs, visited);
    }
    {
        std::set<int32_t> visited;
        getEndVexIdxs(b, inputs, visited);
    }
    const double* pa = position(verts, a);
    const double* pb = position(verts, b);
    if (!pa || !pb) return false;
    // Squared distance of q from the line through s and e, and q's place
    // along it.
    auto offLine = [](const double* s, const double* e, const double* q, double& ratio) {
        const double ex = e[0] - s[0], ey = e[1] - s[1];
        const double len2 = ex * ex + ey * ey;
        // An edge of no length keeps -1, which the range test on the ratio rejects.
        ratio = -1.0;
        if (!(len2 > 0.0)) return 1e300;
        const double qx = q[0] - s[0], qy = q[1] - s[1];
        ratio = (ex * qx + ey * qy) / len2;
        // The cross product is the distance times the length: for s = (0, 0), e = (10, 0), q = (4,
        // 2) it is 20, and 400 / 100 gives 4, with a ratio of 0.4.
        const double cross = ex * qy - ey * qx;
        return cross * cross / len2;
    };
    double best = tolerance2;
    int32_t bestS = -1;
    int32_t bestE = -1;
    for (int32_t t : inputs) {
        // The contour of t; its neighbours along it are its path neighbours.
        const auto end = std::upper_bound(m_contourEnds.begin(), m_contourEnds.end(), t);
        if (end == m_contourEnds.end()) continue;
        // With ends 4 and 7, vertex 4 finds the end 7, so its contour runs from 4 to 6.
        const int32_t first = end == m_contourEnds.begin() ? 0 : *(end - 1);
        const int32_t last = *end - 1;
        if (last - first < 2) continue;
        for (int32_t u : {t == first ? last : t - 1, t == last ? first : t + 1}) {
            const double* ps = &verts[3 * static_cast<size_t>(t)];
            const double* pe = &verts[3 * static_cast<size_t>(u)];
            double r = 0.0, ra = 0.0, rb = 0.0;
            const double dv = offLine(ps, pe, point, r);
            // The point must lie strictly between the ends. For a and b just the distance from the
            // line counts, as they may lie beyond this edge.
            if (!(r > 0.0 && r < 1.0)) continue;
            const double d = dv + offLine(ps, pe, pa, ra) + offLine(ps, pe, pb, rb);
            if (d < best) {
                best = d;
                bestS = t;
                bestE = u;
            }
        }
    }
    if (bestS < 0 || bestS >= c || bestE < 0 || bestE >= c) return false;
    a = bestS;
    b = bestE;
    wa = getVexDist(verts, point, bestE);
    wb = getVexDist(verts, point, bestS);
    return true;
}

bool MakePlaneTri::pathNeighbours(int32_t a, int32_t b) const
{
    const int32_t c = static_cast<int32_t>(vertexRefs.size());
    if (a < 0 || a >= c || b < 0 || b >= c) return false;
    const PlaneVertexRef& ra = vertexRefs[a];
    const PlaneVertexRef& rb = vertexRefs[b];
    // Paths are compared by address, so equal paths in the two layers remain distinct.
    if (ra.path != rb.path || ra.index == rb.index) return false;
    const int32_t lo = std::min(ra.index, rb.index);
    const int32_t hi = std::max(ra.index, rb.index);
    const int32_t count = static_cast<int32_t>(ra.path->size());
    // The second test is the closing edge: for 0 and 4 of five points, (4 + 1) % 5 is 0.
    return lo + 1 == hi || lo == (hi + 1) % count;
}

} // namespace support
