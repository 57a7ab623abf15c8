// Support points chosen among the samples of one face region: an advancing
// front in the XY plane, then a move away from the region's border.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "MSTree.h"
#include "TMesh.h"

namespace support {

using zrmesh::Vector3;

namespace {

// Faces a move may cross before it gives up.
constexpr int kWalkLimit = 100000;

Vector3 unitXY(const Vector3& d)
{
    Vector3 v(d.x, d.y, 0.0f);
    v.normalise();
    return v;
}

} // namespace

// Members are initialised in the order the class declares them, so edges has to be declared before
// grid: both lambdas read it after list has been moved away.
RegionBorder::RegionBorder(std::vector<HEdge> list, const std::vector<Vector3>& vertices, float reach)
    : edges(std::move(list)),
      grid(
          [&] {
              std::vector<Vector3> a;
              for (const HEdge& e : edges) a.push_back(vertices[e.start]);
              return a;
          }(),
          [&] {
              std::vector<Vector3> b;
              for (const HEdge& e : edges) b.push_back(vertices[e.end]);
              return b;
          }(),
          reach)
{
    // Lets moveOnce find the edge that follows or precedes a corner. The numbers are positions in
    // edges, the same ones the grid hands out.
    for (size_t i = 0; i < edges.size(); ++i) {
        startingAt.emplace(edges[i].start, int32_t(i));
        endingAt.emplace(edges[i].end, int32_t(i));
    }
}

void TMesh::getVisinity2D(const Vector3& p, std::vector<int32_t>& out, const SampleGrid& grid) const
{
    // Distance is measured in plan, so samples at any height above or below p are found. They are
    // appended; out is not cleared.
    forEachNear(grid, p, latticeStep, [&](int32_t q) {
        if (squaredDistInXYPlane(grid[q].pos, p) < latticeStep2) out.push_back(q);
    });
}

void TMesh::sampleDirectly(const Vector3& p, std::vector<int32_t>& out, const SampleGrid& grid) const
{
    std::vector<int32_t> column;
    getVisinity2D(p, column, grid);
    if (column.empty()) return;
    std::stable_sort(column.begin(), column.end(),
                     [&](int32_t a, int32_t b) { return grid[a].pos.z < grid[b].pos.z; });
    // One pick per height layer of the column, lowest layer first.
    size_t begin = 0;
    while (begin < column.size()) {
        // The gap is measured from the lowest sample of the layer, not from the one before. With a
        // gap of 2, heights 0, 1.5 and 2.5 give one layer with the first two and another starting
        // at 2.5.
        const float base = grid[column[begin]].pos.z;
        size_t end = begin + 1;
        while (end < column.size() && !(grid[column[end]].pos.z - base > layerGap)) ++end;
        int32_t best = column[begin];
        float bestD = squaredDistInXYPlane(grid[best].pos, p);
        for (size_t i = begin + 1; i < end; ++i) {
            const float d = squaredDistInXYPlane(grid[column[i]].pos, p);
            // At equal distance the earlier, lower sample stays.
            if (d < bestD) {
                bestD = d;
                best = column[i];
            }
        }
        out.push_back(best);
        begin = end;
    }
}

void TMesh::setVisited(int32_t s, std::vector<int32_t>& front, bool addToFront, SampleGrid& grid) const
{
    const Vector3 p = grid[s].pos;
    grid.markVisited(s);
    // Around a pick, samples closer than the spacing are used up, whatever their height. Those in
    // the ring out to frontRadius become candidates for the next step.
    forEachNear(grid, p, addToFront ? frontRadius : spacing, [&](int32_t q) {
        if (grid[q].visited) return;
        const float d2 = squaredDistInXYPlane(grid[q].pos, p);
        if (d2 < spacing2) grid.markVisited(q);
        else if (addToFront && d2 < frontRadius2) front.push_back(q);
    });
    // Candidates from earlier picks may now be too close to this one, so they leave the front as
    // well.
    front.erase(std::remove_if(front.begin(), front.end(), [&](int32_t q) { return grid[q].visited; }), front.end());
}

void TMesh::selectSamplePtDirectly(const FaceRegion& region, SampleGrid& grid, std::vector<SupportPath>& paths,
                                   std::vector<SamplePtInfo>* unmoved, std::vector<HEdge> knownBorder) const
{
    float lx = FLT_MAX, ly = FLT_MAX, hx = -FLT_MAX, hy = -FLT_MAX;
    for (int32_t f : region)
        for (int k = 0; k < 3; ++k) {
            const Vector3& v = vertices[corner(f, k)];
            lx = std::min(lx, v.x);
            ly = std::min(ly, v.y);
            hx = std::max(hx, v.x);
            hy = std::max(hy, v.y);
        }
    removePtsNearLocalMinimal(grid);
    if (grid.empty()) return;
    // An empty list means the border is not known yet and has to be searched for.
    std::vector<HEdge> edges(std::move(knownBorder));
    if (edges.empty()) findBorderEdges(region, edges);
    // One and a half tip radii: a tip size of 0.4 gives 0.3. It is both the reach of the border
    // grid and the distance a sample is moved to.
    const float clearance = param.structureParam.tipSize * 0.5f * 1.5f;
    const RegionBorder border(std::move(edges), vertices, clearance);

    Vector3 p((lx + hx) * 0.5f, (ly + hy) * 0.5f, 0.0f);
    // The sample p was taken from; -1 for the box centre.
    int32_t from = -1;
    std::vector<int32_t> near;
    getVisinity2D(p, near, grid);
    // The box centre can lie in a hole or outside the region; the first step then starts from a
    // real sample.
    if (near.empty()) {
        from = grid.first();
        p = grid[from].pos;
    }

    // The front holds sample numbers and lives on from round to round, so these must still be
    // valid after removeVisited().
    std::vector<int32_t> front, picks;
    std::vector<SamplePtInfo> chosen;
    while (!grid.empty()) {
        picks.clear();
        sampleDirectly(p, picks, grid);
        for (int32_t s : picks) setVisited(s, front, true, grid);
        if (picks.empty() && from >= 0) {
            // Only a sample whose position is not a number is never found
            // at its own place: drop it so the selection ends.
            grid.markVisited(from);
            front.erase(std::remove_if(front.begin(), front.end(), [&](int32_t q) { return grid[q].visited; }),
                        front.end());
        }

        if (front.empty()) {
            // Nothing is left around the picks, so the selection jumps to a part not reached yet.
            // When none remains, removeVisited() empties the grid and the loop ends.
            from = grid.firstUnvisited();
            if (from >= 0) p = grid[from].pos;
        } else {
            std::stable_sort(front.begin(), front.end(),
                             [&](int32_t a, int32_t b) { return grid[a].pos.z < grid[b].pos.z; });
            // Samples this close in height count as equally low: 1.0, 1.00005 and 1.2 give k = 2.
            const double lowest = double(grid[front[0]].pos.z) + 0.0001;
            size_t k = 0;
            while (k < front.size() && double(grid[front[k]].pos.z) <= lowest) ++k;
            from = front[0];
            // Among several equally low candidates the tree may name a centre to go on from. A
            // single one, or more than 50, leaves the first of the sorted front.
            if (k >= 2 && k <= 50) {
                MSTree tree(std::vector<int32_t>(front.begin(), front.begin() + long(k)), grid);
                int32_t centre = -1;
                if (tree.minGroupCenter(clusterCut, centre)) from = centre;
            }
            p = grid[from].pos;
        }

        chosen.clear();
        // Copies, so the move below changes neither the grid nor the distances later steps
        // measure. They must be taken before removeVisited().
        for (int32_t s : picks) chosen.push_back(grid[s]);
        if (unmoved) unmoved->insert(unmoved->end(), chosen.begin(), chosen.end());
        for (SamplePtInfo& s : chosen) moveAwayFromBorder(s, border, clearance);
        addSampleToSupport(chosen, paths);
        grid.removeVisited();
    }
}

int32_t TMesh::nearestBorderEdge(const Vector3& p, const RegionBorder& border, float reach, float& dist2) const
{
    int32_t best = -1;
    dist2 = FLT_MAX;
    border.grid.forEachCandidate(p, [&](int32_t i) {
        const Vector3& a = vertices[border.edges[i].start];
        const Vector3& b = vertices[border.edges[i].end];
        // An edge without length has no direction to move away from.
        if ((b - a).squaredLength() == 0.0f) return;
        const float d = p2LineMinDist2(p, a, b);
        // Ties go to the lower number, so the result does not depend on the order in which the
        // grid lists its candidates.
        if (d < dist2 || (d == dist2 && best >= 0 && i < best)) {
            dist2 = d;
            best = i;
        }
    });
    if (best < 0 || !(std::sqrt(dist2) < reach)) return -1;
    return best;
}

void TMesh::moveAwayFromBorder(SamplePtInfo& s, const RegionBorder& border, float clearance) const
{
    // In a corner, moving off one edge may bring the sample too close to another; the second pass
    // deals with that one. It ends early once no edge is near or a move fails.
    for (int pass = 0; pass < 2; ++pass)
        if (!moveOnce(s, border, clearance)) return;
}

bool TMesh::moveOnce(SamplePtInfo& s, const RegionBorder& border, float c) const
{
    float d2 = 0.0f;
    const int32_t k = nearestBorderEdge(s.pos, border, c, d2);
    if (k < 0) return false;
    const HEdge& e = border.edges[k];
    const Vector3& A = vertices[e.start];
    const Vector3& B = vertices[e.end];
    const Vector3 H = p2LineNearest(s.pos, A, B);
    const Vector3 R = unitXY(B - A);
    Vector3 u;
    const Vector3 away = s.pos - H;
    const float awayLength = away.length();
    if ((away.x != 0.0f || away.y != 0.0f) && awayLength > 0.0f) {
        u = away / awayLength;
        // The region lies to the right of A to B in plan. For A (0, 0), B (1, 0) and a sample at
        // (0.5, 0.1) the product is 0.1, so the sample is on the outer side and u turns from (0,
        // 1) to (0, -1).
        if ((B.x - A.x) * (s.pos.y - A.y) - (B.y - A.y) * (s.pos.x - A.x) > 0.0f) u = -u;
    } else {
        const Vector3 right(R.y, -R.x, 0.0f);
        u = right;
        // On the corner B the sample leaves along the bisector of this edge and the next. With R =
        // (1, 0) and U = (0, -1), w points along (-1, -1), to the right of both. For a left turn
        // the sign flips; for a straight run w has no length and the plain right side stays.
        if (H.x == B.x && H.y == B.y) {
            auto it = border.startingAt.find(e.end);
            if (it != border.startingAt.end()) {
                const Vector3 U = unitXY(vertices[border.edges[it->second].end] - B);
                Vector3 w = U - R;
                if (w.normalise() > 0.0f) u = (R.x * U.y - R.y * U.x > 0.0f) ? -w : w;
            }
        } else if (H.x == A.x && H.y == A.y) {
            auto it = border.endingAt.find(e.start);
            if (it != border.endingAt.end()) {
                const Vector3 S = unitXY(A - vertices[border.edges[it->second].start]);
                Vector3 w = R - S;
                if (w.normalise() > 0.0f) u = (S.x * R.y - S.y * R.x > 0.0f) ? -w : w;
            }
        }
    }
    if (u.x == 0.0f && u.y == 0.0f) return false;
    const Vector3 target(H.x + c * u.x, H.y + c * u.y, H.z + c * u.z);
    const int32_t face = walkInward(e, H, u, c);
    // The ray leaves the region before it has covered the clearance, so the sample stays where it
    // was.
    if (face < 0) return false;
    Vector3 p(target.x, target.y, 0.0f);
    // Height comes from the face that was reached, as the surface may bend on the way; the
    // straight estimate is used if that face gives none.
    if (!zOfFace(p, face)) p.z = target.z;
    s.pos = p;
    s.idx = face;
    return true;
}

int32_t TMesh::walkInward(const HEdge& e, const Vector3& h, const Vector3& u, float c) const
{
    int32_t o = e.face;
    int32_t a = e.start;
    int32_t b = e.end;
    // Positive for a vertex to the right of the ray, negative to the left: with u = (0, 1), a
    // vertex one unit along x from h gives 1.
    auto side = [&](int32_t v) { return (vertices[v].x - h.x) * u.y - (vertices[v].y - h.y) * u.x; };
    // The neighbour of o across the edge from corner v onward, if it is an
    // overhang face.
    auto across = [&](int32_t face, int32_t v) {
        const int k = vInnerIdx(v, face);
        if (k < 0) return -1;
        const int32_t n = faceNeighbours[3 * size_t(face) + k];
        return isOverhangFace(n) ? n : -1;
    };
    for (int step = 0; step < kWalkLimit; ++step) {
        // At each step a is not left of the ray and b not right of it, so the side of the third
        // corner q tells which of the other two edges the ray leaves through.
        const int32_t q = thirdV(o, a, b);
        const float sigma = side(q);
        if (sigma > 0.0f) {
            const Vector3 x = intersectXY(vertices[b], vertices[q], h, u);
            // The way out lies beyond c, so the target is still inside this face.
            if (distInXYPlane(h, x) > c) return o;
            const int32_t n = across(o, b);
            if (n < 0) return -1;
            a = q;
            o = n;
        } else if (sigma < 0.0f) {
            const Vector3 x = intersectXY(vertices[q], vertices[a], h, u);
            if (distInXYPlane(h, x) > c) return o;
            const int32_t n = across(o, q);
            if (n < 0) return -1;
            b = q;
            o = n;
        } else {
            if (distInXYPlane(h, vertices[q]) > c) return o;
            // The ray runs through q: turn about q, keeping q and a corner
            // on the left of the ray, until the far corner lies on the ray
            // or to its right.
            int32_t left = b;
            int32_t face = o;
            int32_t edgeStart = b;
            bool found = false;
            // Bounded by the number of faces around q, so a full turn without a match ends the
            // walk instead of circling.
            for (size_t turn = 0; turn <= faceCountOf(q) && !found; ++turn) {
                const int32_t n = across(face, edgeStart);
                if (n < 0) return -1;
                face = n;
                const int32_t far = thirdV(face, q, left);
                if (side(far) >= 0.0f) {
                    found = true;
                    break;
                }
                left = far;
                edgeStart = far;
            }
            if (!found) return -1;
            // Restores the state the next step expects: q on the ray as a, the last corner to its
            // left as b.
            a = q;
            b = left;
            o = face;
        }
    }
    return -1;
}

} // namespace support
