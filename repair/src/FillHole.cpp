/*
 * Closes holes in the repair mesh by putting triangles between the corners of their border loops.
 * The constructor turns hole records into loops whose edges each have one live border face in the
 * hole's shell, and reverses a loop that runs the way of such a face. fillAllHole then
 * triangulates loop by loop: three or four corners are split directly, and larger loops go through
 * a table search or fillHoleAFM, depending on the method. In the table search minAreaAndDihedral
 * works from short chords to long ones, and trianleHoleMinArea reads the chosen splits back from
 * the longest chord down.
 */
#include "FillHole.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "Util.h"
#include "zrmesh/Math.h"

namespace zrrepair {

using zrmesh::Vector3;

namespace {

// Loops of at least this many corners stay open under minimum area: the
// programme costs the fourth power of the corner count.
constexpr size_t kMinAreaCornerLimit = 100;
// Tolerance of the point-in-triangle test, in model units.
constexpr float kInTriangleTolerance = 0.005f;
// The search starts from this value: an angle below 180 beats it, and at exactly 180 an area below
// the float maximum does.
constexpr HoleWeight kInvalidWeight{180.0f, std::numeric_limits<float>::max()};

bool isWorse(const HoleWeight& candidate, const HoleWeight& best)
{
    // The angle decides and the area only breaks ties: angle 10 with area 5 beats angle 12 with
    // area 1. Full equality counts as worse, so the earliest of equal candidates is kept.
    return !(candidate.angle < best.angle || (candidate.angle == best.angle && candidate.area < best.area));
}

// The point-in-triangle test of one triangle against many points.
class TrianglePointTest {
public:
    TrianglePointTest(const Vector3& a, const Vector3& b, const Vector3& c) : m_a(a), m_b(b), m_c(c)
    {
        // Box and normal are worked out once here because one triangle is tested against every
        // other corner of the loop.
        m_lo = Vector3(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z}));
        m_hi = Vector3(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z}));
        m_normal = (b - a).crossProduct(c - a);
        m_normal.normalise();
        // A unit vector has a component of at least about 0.577, so three components this small
        // mean that the corners gave no usable normal. Such a triangle contains no point.
        m_degenerate = std::fabs(m_normal.x) < 0.001f && std::fabs(m_normal.y) < 0.001f &&
                       std::fabs(m_normal.z) < 0.001f;
    }

    bool contains(const Vector3& p) const
    {
        const float t = kInTriangleTolerance;
        // The box grown by the tolerance rejects most far points cheaply. For a triangle lying in
        // z = 0, a point at z = 0.006 stops here, while one at z = 0.004 goes on to the plane
        // test.
        if (p.x < m_lo.x - t || p.x > m_hi.x + t || p.y < m_lo.y - t || p.y > m_hi.y + t || p.z < m_lo.z - t ||
            p.z > m_hi.z + t || m_degenerate) {
            return false;
        }
        Vector3 q = Util::getMapPntOnPlane(p, m_a, m_normal);
        // The in-triangle test sees only the mapped point, so a point too far off the plane has to
        // be refused before it.
        if ((q - p).length() >= t) {
            return false;
        }
        return Util::isPointInTriangle(q, m_a, m_b, m_c);
    }

private:
    Vector3 m_a, m_b, m_c;
    Vector3 m_lo, m_hi;
    Vector3 m_normal;
    bool m_degenerate = false;
};

// The first corner of the face that is neither a nor b; -1 if none.
int32_t otherCorner(const RepairMesh& mesh, int32_t face, int32_t a, int32_t b)
{
    // For a face with corners 5, 7, 9 and the edge 5-9 this gives 7. A face whose corners are all
    // a or b gives -1, which the weighing treats as no neighbour.
    for (int32_t v : mesh.faces.at(static_cast<size_t>(face)).vertexIds) {
        if (v != a && v != b) {
            return v;
        }
    }
    return -1;
}

// The loop's positions and the weight of one triangle on them.
struct WeightContext {
    const RepairMesh& mesh;
    const std::vector<_s_holeEdge>& corners;
    const std::vector<Vector3>& points;
    // An n by n table: entry i * n + j is the corner chosen between i and j. It refers to the
    // caller's table while that is being filled, so splits of shorter chords are seen as soon as
    // they are written.
    const std::vector<int32_t>& split;
};

// Whether the triangle (i, m, j) may be made: it is not in the mesh yet and
// holds no other corner of the loop.
bool isTriangleFree(const WeightContext& ctx, size_t i, size_t m, size_t j)
{
    const int32_t vi = ctx.corners[i].vertexId;
    const int32_t vm = ctx.corners[m].vertexId;
    const int32_t vj = ctx.corners[j].vertexId;
    const RepairMesh& mesh = ctx.mesh;
    IdSpan<int32_t> atI = mesh.vertexEdgeIds[static_cast<size_t>(vi)];
    // Judged by edges, not faces: the triangle is refused when the mesh already joins all three
    // pairs. For neighbouring corners i, i + 1, i + 2 two of the sides are loop edges, so an
    // existing edge from i to i + 2 is enough to refuse it.
    if (mesh.getEdgeId(atI, vi, vm) != RepairMesh::kNotFound && mesh.getEdgeId(atI, vi, vj) != RepairMesh::kNotFound &&
        mesh.getEdgeId(mesh.vertexEdgeIds[static_cast<size_t>(vj)], vj, vm) != RepairMesh::kNotFound) {
        return false;
    }
    TrianglePointTest inside(ctx.points[i], ctx.points[m], ctx.points[j]);
    for (size_t k = 0; k < ctx.points.size(); ++k) {
        if (k != i && k != m && k != j && inside.contains(ctx.points[k])) {
            return false;
        }
    }
    return true;
}

// The weight of the triangle (i, m, j) whose sides have triangulations.
HoleWeight triangleWeight(const WeightContext& ctx, size_t i, size_t m, size_t j)
{
    // Needs sidesTriangulated to hold first: a split of -1 would be turned into a huge index into
    // the corners.
    const size_t n = ctx.corners.size();
    const RepairMesh& mesh = ctx.mesh;
    const int32_t vi = ctx.corners[i].vertexId;
    const int32_t vm = ctx.corners[m].vertexId;
    const int32_t vj = ctx.corners[j].vertexId;
    const Vector3& pi = ctx.points[i];
    const Vector3& pm = ctx.points[m];
    const Vector3& pj = ctx.points[j];
    float angle = 0.0f;
    auto fold = [&](const Vector3& a, const Vector3& b, const Vector3& c, int32_t across) {
        // A side with no neighbouring corner adds no fold and leaves the angle as it is.
        if (across >= 0) {
            const Vector3& d = mesh.coords.at(static_cast<size_t>(across));
            angle = std::max(angle, std::max(0.0f, FillHole::getDihedralAngle(a, b, c, d)));
        }
    };
    // Across each side: the border face when the side is a loop edge, else
    // the triangle the programme put on that side.
    fold(pi, pm, pj, m == i + 1 ? otherCorner(mesh, ctx.corners[i].faceId, vi, vm)
                                : ctx.corners[static_cast<size_t>(ctx.split[i * n + m])].vertexId);
    // When m-j is a chord, its split names the third corner of the triangle already chosen there,
    // so the fold is measured against that triangle. When it is a loop edge, corner m holds the
    // border face across it.
    fold(pm, pj, pi, j == m + 1 ? otherCorner(mesh, ctx.corners[m].faceId, vm, vj)
                                : ctx.corners[static_cast<size_t>(ctx.split[m * n + j])].vertexId);
    // With five corners only the triangles (0, m, 4) reach this: their side 4-0 is the loop edge
    // held by corner 4, not a chord that a later triangle will border.
    if (i == 0 && j == n - 1) {
        // The last triangle also closes the loop edge from the last corner.
        fold(pj, pi, pm, otherCorner(mesh, ctx.corners[j].faceId, vj, vi));
    }
    return {angle, (pm - pi).crossProduct(pj - pm).length() / 2.0f};
}

bool sidesTriangulated(const WeightContext& ctx, size_t i, size_t m, size_t j)
{
    // The table starts at 0 and only a failed chord is set to -1. A side of one step, such as i to
    // i + 1, is never written, so it keeps 0 and counts as ready.
    const size_t n = ctx.corners.size();
    return ctx.split[i * n + m] != -1 && ctx.split[m * n + j] != -1;
}

} // namespace

// The mesh is kept by pointer and read at once, so it must not be null and must outlive this
// object. The vertex count is taken before filling can add any.
FillHole::FillHole(RepairMesh* mesh, const std::vector<zrmesh::hole_t>& holes)
    : repairMesh(mesh), vertexCountAtStart(static_cast<int32_t>(mesh->coords.size()))
{
    createHoleEdgeDoubleList(holes);
}

const Vector3& FillHole::position(int32_t vertex) const
{
    if (vertex < 0 || static_cast<size_t>(vertex) >= repairMesh->vertexCount()) {
        throw std::out_of_range("hole vertex " + std::to_string(vertex) + " of " +
                                std::to_string(repairMesh->vertexCount()));
    }
    return repairMesh->coords[static_cast<size_t>(vertex)];
}

void FillHole::createHoleEdgeDoubleList(const std::vector<zrmesh::hole_t>& holes)
{
    const RepairMesh& mesh = *repairMesh;
    std::vector<_s_holeEdge> corners;
    for (const zrmesh::hole_t& hole : holes) {
        // Holes of other types get no loop and so are left as they are.
        if (hole.type != 1) {
            continue;
        }
        const size_t n = hole.vertexIds.size();
        corners.clear();
        bool reverse = false;
        bool built = n > 0;
        for (size_t i = 0; i < n && built; ++i) {
            const int32_t b = static_cast<int32_t>(hole.vertexIds[i]);
            const int32_t d = static_cast<int32_t>(hole.vertexIds[(i + 1) % n]);
            if (b < 0 || static_cast<size_t>(b) >= mesh.vertexCount()) {
                throw std::out_of_range("hole vertex " + std::to_string(b) + " of " +
                                        std::to_string(mesh.vertexCount()));
            }
            // The successor d is not range-checked here: it gets its check when its own turn comes
            // as b, or has had it already when the loop wraps round to corner 0.
            const uint32_t e = mesh.getEdgeId(mesh.vertexEdgeIds[static_cast<size_t>(b)], b, d);
            if (e == RepairMesh::kNotFound) {
                built = false;
                break;
            }
            int32_t border = -1;
            size_t count = 0;
            for (uint32_t g : mesh.edgeFaceIds[e]) {
                const Face& f = mesh.faces.at(g);
                if (!f.isDeleted() && f.shellId == hole.shellId) {
                    border = static_cast<int32_t>(g);
                    ++count;
                }
            }
            // With no live face of this shell the edge borders nothing here, and with two or more
            // it is not open. One such edge drops the whole hole, as a loop with a gap cannot be
            // triangulated.
            if (count != 1) {
                built = false;
                break;
            }
            _s_holeEdge corner;
            corner.vertexId = b;
            corner.edgeId = static_cast<int32_t>(e);
            corner.faceId = border;
            corners.push_back(corner);
            // New faces run the loop's way: right when the border face runs
            // every edge the other way.
            const int32_t* v = mesh.faces[static_cast<size_t>(border)].vertexIds;
            // For the step from 3 to 7, a border face (7, 3, 9) runs 7 to 3 and so is against the
            // loop, as wanted. A face (3, 7, 9) runs along with it, and a single such edge turns
            // the whole loop.
            bool against = (v[0] == d && v[1] == b) || (v[1] == d && v[2] == b) || (v[2] == d && v[0] == b);
            reverse = reverse || !against;
        }
        if (!built) {
            continue;
        }
        if (reverse) {
            std::reverse(corners.begin(), corners.end());
            // Each corner keeps the edge to its successor, which is now the
            // edge that its old predecessor held.
            std::vector<_s_holeEdge> turned(corners);
            // Corners A, B, C holding AB, BC, CA become C, B, A still holding CA, BC, AB. Taking
            // each edge from the next place gives C-B, B-A and A-C. The copy is needed because the
            // last corner reads place 0, which has been overwritten by then.
            for (size_t p = 0; p < n; ++p) {
                turned[p].edgeId = corners[(p + 1) % n].edgeId;
                turned[p].faceId = corners[(p + 1) % n].faceId;
            }
            corners.swap(turned);
        }
        // Loop and shell id are pushed together, since triangulateHoles pairs them by index; a
        // dropped hole adds to neither.
        holeLoops.emplace_back(corners.begin(), corners.end());
        holeShellIds.push_back(hole.shellId);
    }
}

uint32_t FillHole::fillAllHole(zrmesh::HOLEFIX_MOD method, bool refine)
{
    uint32_t filled = triangulateHoles(method);
    // Refinement runs once, after all loops have their faces, and does not change the returned
    // count.
    if (method == zrmesh::HOLEFIX_AFM && refine) {
        refineNewAddFace();
    }
    return filled;
}

uint32_t FillHole::triangulateHoles(zrmesh::HOLEFIX_MOD method)
{
    uint32_t filled = 0;
    for (size_t h = 0; h < holeLoops.size(); ++h) {
        HoleLoop& loop = holeLoops[h];
        const size_t n = loop.size();
        const int32_t shellId = holeShellIds[h];
        // Under minimum area a loop of 99 corners is filled and one of 100 stays open. Under any
        // other method three or four corners still take the direct split, and five go to
        // fillHoleAFM.
        if (method == zrmesh::HOLEFIX_MINAREA) {
            if (n < kMinAreaCornerLimit) {
                fillHoleMinArea(loop, shellId);
                ++filled;
            }
        } else if (n == 3 || n == 4) {
            fillHoleMinArea(loop, shellId);
            ++filled;
        } else if (fillHoleAFM(loop, shellId)) {
            ++filled;
        }
    }
    return filled;
}

int32_t FillHole::addNewFace(int32_t a, int32_t b, int32_t c, int32_t shellId, _s_holeEdge* /*corner*/,
                             bool /*front*/)
{
    Face face(a, b, c);
    // The id is the list's size before the add, because face i must sit at index i.
    const int32_t id = static_cast<int32_t>(repairMesh->faces.size());
    face.shellId = shellId;
    repairMesh->addNewFace(face, id);
    newFaces.push_back(face);
    return id;
}

bool FillHole::fillHoleMinArea(HoleLoop& loop, int32_t shellId)
{
    std::vector<_s_holeEdge> corners(loop.begin(), loop.end());
    const size_t n = corners.size();
    if (n < 3) {
        return true;
    }
    // Called only for its range check: a bad vertex id throws here, before the first face of this
    // loop has changed the mesh.
    for (const _s_holeEdge& c : corners) {
        position(c.vertexId);
    }
    if (n == 3) {
        addNewFace(corners[0].vertexId, corners[1].vertexId, corners[2].vertexId, shellId, &corners[0], false);
        return true;
    }
    if (n == 4) {
        Vector3 p[4];
        for (size_t k = 0; k < 4; ++k) {
            p[k] = position(corners[k].vertexId);
        }
        auto area = [](const Vector3& a, const Vector3& b, const Vector3& c) {
            return (b - a).crossProduct(c - a).length() / 2.0f;
        };
        // The triangles that leave out corner 0, 1, 2 and 3.
        const float areas[4] = {area(p[1], p[2], p[3]), area(p[0], p[2], p[3]), area(p[0], p[1], p[3]),
                                area(p[0], p[1], p[2])};
        // Leaving out corner 0 or 2 gives the two triangles of the diagonal 1-3, so an even winner
        // means cutting along 0-2, and an odd one along 1-3. Areas 4, 2, 1, 3 pick corner 0 and
        // thus the faces 0-1-2 and 0-2-3. Ties keep the lowest index, so a square is cut along
        // 0-2.
        size_t largest = 0;
        for (size_t k = 1; k < 4; ++k) {
            if (areas[k] > areas[largest]) {
                largest = k;
            }
        }
        const int32_t h0 = corners[0].vertexId, h1 = corners[1].vertexId;
        const int32_t h2 = corners[2].vertexId, h3 = corners[3].vertexId;
        // Split so that the largest corner triangle is not made.
        if (largest % 2 == 0) {
            addNewFace(h0, h1, h2, shellId, &corners[0], false);
            addNewFace(h0, h2, h3, shellId, &corners[0], false);
        } else {
            addNewFace(h1, h2, h3, shellId, &corners[1], false);
            addNewFace(h0, h1, h3, shellId, &corners[0], false);
        }
        return true;
    }
    // The zeros matter: they mark loop edges as usable sides, where -1 would bar every triangle.
    std::vector<int32_t> split(n * n, 0);
    std::vector<HoleWeight> weight(n * n);
    minAreaAndDihedral(corners, split, weight);
    trianleHoleMinArea(corners, shellId, split, 0, static_cast<int32_t>(n - 1));
    return true;
}

void FillHole::minAreaAndDihedral(const std::vector<_s_holeEdge>& corners, std::vector<int32_t>& split,
                                  std::vector<HoleWeight>& weight) const
{
    const size_t n = corners.size();
    std::vector<Vector3> points(n);
    for (size_t k = 0; k < n; ++k) {
        points[k] = position(corners[k].vertexId);
    }
    const WeightContext ctx{*repairMesh, corners, points, split};
    // Chords are taken by growing length, since each one builds on the results of shorter ones.
    // With five corners the order is 0-2, 1-3, 2-4, then 0-3, 1-4, and last 0-4, which stands for
    // the whole loop.
    for (size_t d = 2; d < n; ++d) {
        for (size_t i = 0; i + d < n; ++i) {
            const size_t j = i + d;
            HoleWeight best = kInvalidWeight;
            int32_t bestM = -1;
            for (size_t m = i + 1; m < j; ++m) {
                // An invalid triangle never wins, and one that would not
                // win need not be tested for corners inside it.
                if (!sidesTriangulated(ctx, i, m, j)) {
                    continue;
                }
                HoleWeight w = triangleWeight(ctx, i, m, j);
                const HoleWeight& left = weight[i * n + m];
                const HoleWeight& right = weight[m * n + j];
                // The worst fold counts, while areas add up: a triangle of angle 30 and area 2
                // between sides of 20 and 3 and of 35 and 1 gives angle 35 and area 6.
                HoleWeight total{std::max({w.angle, left.angle, right.angle}), w.area + left.area + right.area};
                if (!isWorse(total, best) && isTriangleFree(ctx, i, m, j)) {
                    best = total;
                    bestM = static_cast<int32_t>(m);
                }
            }
            // A chord without a valid triangle stores -1 and the invalid weight. Longer chords
            // then skip it as a side, so its huge area never enters a sum.
            weight[i * n + j] = best;
            split[i * n + j] = bestM;
        }
    }
}

HoleWeight FillHole::calWeight(const std::vector<_s_holeEdge>& corners, const std::vector<int32_t>& split,
                               int32_t i, int32_t m, int32_t j) const
{
    // Weighs one triangle alone, without adding the weights of its sides, and copies all loop
    // positions on each call. The splits of both sides must already be in the table.
    std::vector<Vector3> points(corners.size());
    for (size_t k = 0; k < corners.size(); ++k) {
        points[k] = position(corners[k].vertexId);
    }
    const WeightContext ctx{*repairMesh, corners, points, split};
    const size_t si = static_cast<size_t>(i), sm = static_cast<size_t>(m), sj = static_cast<size_t>(j);
    if (!sidesTriangulated(ctx, si, sm, sj) || !isTriangleFree(ctx, si, sm, sj)) {
        return kInvalidWeight;
    }
    return triangleWeight(ctx, si, sm, sj);
}

float FillHole::getDihedralAngle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d)
{
    // The second normal runs along the shared side a-b the other way, so two triangles lying flat
    // on either side of it give 0, and d folded back onto c gives the largest angle. A zero normal
    // makes the dot product 0, which counts as a right angle.
    Vector3 n1 = (b - a).crossProduct(c - b);
    Vector3 n2 = (a - b).crossProduct(d - a);
    n1.normalise();
    n2.normalise();
    return zrmesh::Math::ACos(n1.dotProduct(n2));
}

bool FillHole::trianleHoleMinArea(const std::vector<_s_holeEdge>& corners, int32_t shellId,
                                  const std::vector<int32_t>& split, int32_t i, int32_t j)
{
    // A chord of one step is a loop edge with nothing left to fill, which ends the recursion.
    if (i + 1 >= j) {
        return true;
    }
    const size_t n = corners.size();
    auto between = [&](int32_t k) { return k > i && k < j; };
    int32_t k = split[static_cast<size_t>(i) * n + static_cast<size_t>(j)];
    if (!between(k)) {
        // No valid triangle on this chord: borrow the split of a shorter one.
        k = -1;
        // Searches from the longest shorter chord down. With six corners, no split on 0-5 and
        // split 2 on 0-4, the face becomes 0-2-5. Unwritten entries hold 0, which is never above i
        // and so is passed over.
        for (int32_t t = j - 1; t >= 0 && k < 0; --t) {
            int32_t candidate = split[static_cast<size_t>(i) * n + static_cast<size_t>(t)];
            if (between(candidate)) {
                k = candidate;
            }
        }
        if (k < 0) {
            return false;
        }
    }
    // Corners go in as i < k < j, so each face runs the loop's way. Five corners with split 2 on
    // 0-4 give 0-2-4 here, then 0-1-2 and 2-3-4 from the two calls below: n - 2 faces in all.
    addNewFace(corners[static_cast<size_t>(i)].vertexId, corners[static_cast<size_t>(k)].vertexId,
               corners[static_cast<size_t>(j)].vertexId, shellId, nullptr, false);
    trianleHoleMinArea(corners, shellId, split, i, k);
    trianleHoleMinArea(corners, shellId, split, k, j);
    return true;
}

bool FillHole::isPntInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c)
{
    // Sets the triangle up anew for a single point; loops over many points keep one
    // TrianglePointTest instead.
    return TrianglePointTest(a, b, c).contains(p);
}

} // namespace zrrepair
