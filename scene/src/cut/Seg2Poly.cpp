/*
 * Links the crossing segments into closed outlines and projects them into the plane. Segments are
 * first chained through neighbouring triangles by exact vertex match. Chains that stay open are
 * then joined end to end under growing tolerances, and whatever still does not close yields no
 * outline. Vertices of the two halves are carried along in pairs throughout, while all matching
 * and all coordinates use the non-negative half.
 */
#include "cut/Seg2Poly.h"

#include <unordered_map>

namespace graph {

using zrmesh::Mesh;
using zrmesh::Vector3;

void Seg2Poly::genPolys(const Mesh& input, const Mesh& positive, const Vector3& normal, const cut_info_t& info,
                        cut_poly_data_t& result)
{
    // Without a crossed triangle the result is left as it was passed in.
    if (info.segs.empty()) return;
    findAdjacents(input, info);
    std::vector<Path> paths;
    linkPolys(info, paths, result.polys);
    std::vector<std::array<int32_t, 3>>().swap(m_adj);
    linkUnclosedPaths(positive, info, paths, result.polys);
    genPoint2(positive, normal, result);
}

// Only the neighbours of crossed triangles are ever read. Every triangle on
// an edge of a crossed triangle has both ends of that edge among the crossed
// triangles' corners, so matching just the edges between such corners, in
// triangle order, gives the crossed triangles the same neighbours as
// matching every edge of the mesh would.
void Seg2Poly::findAdjacents(const Mesh& input, const cut_info_t& info)
{
    const uint32_t* idx = input.m_indices.data();
    std::vector<bool> marked(input.m_vertices.size(), false);
    for (const cut_seg_t& s : info.segs)
        for (int k = 0; k < 3; ++k) marked[idx[3 * s.face + k]] = true;
    m_adj.assign(info.segs.size(), {-1, -1, -1});

    std::unordered_map<uint64_t, std::vector<int32_t>> open; // directed edge -> waiting triangles
    // A neighbour with the same orientation runs along the shared edge the other way. If triangle
    // 0 waits with edge 5 to 8, a later triangle with edge 8 to 5 looks up key(5, 8) and finds it.
    auto key = [](uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; };
    auto segOf = [&](int32_t tri) {
        auto it = info.faceSeg.find(tri);
        return it == info.faceSeg.end() ? -1 : it->second;
    };
    const size_t nf = input.m_indices.size() / 3;
    for (size_t f = 0; f < nf; ++f) {
        const uint32_t* t = idx + 3 * f;
        // An edge needs both ends marked, so a triangle with fewer than two marked corners has
        // none to match.
        if (int(marked[t[0]]) + int(marked[t[1]]) + int(marked[t[2]]) < 2) continue;
        const int32_t tri = static_cast<int32_t>(f);
        // A separate value from -1, which means the lookup was made and the triangle is not
        // crossed.
        int32_t triSeg = -2; // looked up on first need
        for (int k = 0; k < 3; ++k) {
            uint32_t a = t[k], b = t[(k + 1) % 3];
            if (!marked[a] || !marked[b]) continue;
            auto it = open.find(key(b, a));
            if (it != open.end() && !it->second.empty()) {
                // Where several triangles wait on the same directed edge, the one that came first
                // is taken, and it is removed so that it pairs only once along that edge.
                int32_t other = it->second.front();
                it->second.erase(it->second.begin());
                if (it->second.empty()) open.erase(it);
                if (triSeg == -2) triSeg = segOf(tri);
                if (triSeg >= 0) markAdjacent(triSeg, other);
                int32_t otherSeg = segOf(other);
                if (otherSeg >= 0) markAdjacent(otherSeg, tri);
            } else {
                open[key(a, b)].push_back(tri);
            }
        }
    }
}

void Seg2Poly::markAdjacent(int32_t seg, int32_t tri)
{
    // Slots fill in the order the matches are found, not in the order of the triangle's edges; -1
    // marks a free one.
    auto& n = m_adj[seg];
    for (int k = 0; k < 3; ++k) {
        if (n[k] == -1) {
            n[k] = tri;
            return;
        }
    }
    n[2] = tri;
}

void Seg2Poly::linkPolys(const cut_info_t& info, std::vector<Path>& paths, std::vector<cut_poly_t>& polys)
{
    const auto& segs = info.segs;
    std::vector<bool> visited(segs.size(), false);
    for (size_t i = 0; i < segs.size(); ++i) {
        if (visited[i]) continue;
        Path chain{static_cast<int32_t>(i)};
        visited[i] = true;
        for (;;) {
            const cut_seg_t& s = segs[chain.back()];
            bool advanced = false, closed = false;
            for (int32_t nb : m_adj[chain.back()]) {
                if (nb < 0) continue;
                auto it = info.faceSeg.find(nb);
                if (it == info.faceSeg.end()) continue;
                int32_t c = it->second;
                // A chain only grows forwards, from a segment's end to a neighbour's start. If the
                // scan enters an open run A, B, C at B, it stores the path B, C and later A on its
                // own, which is left for linkUnclosedPaths to join.
                if (segs[c].pos0 != s.pos1) continue;
                if (visited[c]) {
                    // Only meeting the chain's own first segment closes it. If makePoly refuses
                    // because there are too few points, the search goes on, and the chain may end
                    // up among the open paths.
                    if (c == static_cast<int32_t>(i) && makePoly(segs, chain, polys)) {
                        closed = true;
                        break;
                    }
                    continue;
                }
                chain.push_back(c);
                visited[c] = true;
                advanced = true;
                break;
            }
            if (closed) break;
            if (!advanced) {
                paths.push_back(std::move(chain));
                break;
            }
        }
    }
}

void Seg2Poly::linkUnclosedPaths(const Mesh& positive, const cut_info_t& info, std::vector<Path>& paths,
                                 std::vector<cut_poly_t>& polys)
{
    const auto& segs = info.segs;
    const auto& vs = positive.m_vertices;
    auto startOf = [&](size_t j) { return segs[paths[j].front()].pos0; };
    auto endOf = [&](size_t j) { return segs[paths[j].back()].pos1; };
    // Limits for squared distances: the second pass bridges gaps below 0.001 and the third below
    // 0.1. The first pass compares vertex numbers instead. Going from strict to loose keeps exact
    // joins ahead of approximate ones.
    const float limits[3] = {0.0f, 1e-6f, 0.01f};
    for (int pass = 0; pass < 3; ++pass) {
        auto meet = [&](int32_t p, int32_t q) {
            if (pass == 0) return p == q;
            Vector3 d = vs[p] - vs[q];
            return d.x * d.x + d.y * d.y + d.z * d.z < limits[pass];
        };
        // Starts afresh in each pass: paths joined into a group that did not close are kept whole
        // and can be tried again with a wider limit. Paths used in an outline are empty and get
        // skipped.
        std::vector<bool> joined(paths.size(), false);
        for (size_t i = 0; i < paths.size(); ++i) {
            if (paths[i].empty() || joined[i]) continue;
            std::vector<int32_t> front, back{static_cast<int32_t>(i)}; // front is kept reversed
            int32_t head = startOf(i), tail = endOf(i);
            bool closed = meet(head, tail);
            for (size_t j = i + 1; !closed && j < paths.size();) {
                if (paths[j].empty() || joined[j]) {
                    ++j;
                    continue;
                }
                // The complement marks a path to be walked backwards. Unlike a minus sign it also
                // works for path 0, which becomes -1.
                const int32_t fwd = static_cast<int32_t>(j), rev = ~fwd;
                bool put = true;
                if (meet(endOf(j), head)) {
                    front.push_back(fwd);
                    head = startOf(j);
                } else if (meet(startOf(j), head)) {
                    front.push_back(rev);
                    head = endOf(j);
                } else if (meet(startOf(j), tail)) {
                    back.push_back(fwd);
                    tail = endOf(j);
                } else if (meet(endOf(j), tail)) {
                    back.push_back(rev);
                    tail = startOf(j);
                } else {
                    put = false;
                }
                if (!put) {
                    ++j;
                    continue;
                }
                joined[j] = true;
                closed = meet(head, tail);
                // The group has new ends now, so paths that were passed over before may fit and
                // the search restarts.
                j = i + 1;
            }
            if (closed) {
                // With front holding 5, 7 and back holding 2, 4, the order becomes 7, 5, 2, 4.
                std::vector<int32_t> seq(front.rbegin(), front.rend());
                seq.insert(seq.end(), back.begin(), back.end());
                makePoly(segs, seq, paths, polys);
            }
        }
    }
}

bool Seg2Poly::makePoly(const std::vector<cut_seg_t>& segs, const Path& chain, std::vector<cut_poly_t>& polys)
{
    cut_poly_t poly;
    poly.pos.push_back(segs[chain.front()].pos0);
    poly.neg.push_back(segs[chain.front()].neg0);
    for (int32_t s : chain) {
        // Skips segments without length, in both lists together so that their entries stay paired.
        if (segs[s].pos1 == poly.pos.back()) continue;
        poly.pos.push_back(segs[s].pos1);
        poly.neg.push_back(segs[s].neg1);
    }
    return pushPoly(poly, polys);
}

bool Seg2Poly::makePoly(const std::vector<cut_seg_t>& segs, const std::vector<int32_t>& seq,
                        std::vector<Path>& paths, std::vector<cut_poly_t>& polys)
{
    cut_poly_t poly;
    auto add = [&](int32_t p, int32_t n) {
        if (!poly.pos.empty() && poly.pos.back() == p) return;
        poly.pos.push_back(p);
        poly.neg.push_back(n);
    };
    for (int32_t e : seq) {
        Path& path = paths[e >= 0 ? e : ~e];
        if (e >= 0) {
            add(segs[path.front()].pos0, segs[path.front()].neg0);
            for (int32_t s : path) add(segs[s].pos1, segs[s].neg1);
        } else {
            add(segs[path.back()].pos1, segs[path.back()].neg1);
            // Walked backwards, each segment is left at its start, so pos0 and neg0 are added here
            // instead of pos1 and neg1.
            for (auto it = path.rbegin(); it != path.rend(); ++it) add(segs[*it].pos0, segs[*it].neg0);
        }
        // Emptied even if the outline is then refused, so no later pass uses this path again.
        path.clear();
    }
    // Ends that met only within the tolerance are different vertices, so the first entry is
    // repeated to close the ring.
    if (!poly.pos.empty() && poly.pos.front() != poly.pos.back()) {
        poly.pos.push_back(poly.pos.front());
        poly.neg.push_back(poly.neg.front());
    }
    return pushPoly(poly, polys);
}

bool Seg2Poly::pushPoly(cut_poly_t& poly, std::vector<cut_poly_t>& polys)
{
    // The repeated first point counts: three points a, b, c are stored as a, b, c, a and just
    // pass, while a, b, a is refused.
    if (poly.pos.size() < 4) return false;
    polys.push_back(std::move(poly));
    return true;
}

void Seg2Poly::genPoint2(const Mesh& positive, const Vector3& normal, cut_poly_data_t& result)
{
    if (!getAxis(positive, normal, result)) return;
    for (cut_poly_t& poly : result.polys) {
        poly.points.clear();
        poly.points.reserve(poly.pos.size());
        for (int32_t p : poly.pos) {
            const Vector3& v = positive.m_vertices[p];
            poly.points.emplace_back(getCoord(v, result.origin, result.xAxis), getCoord(v, result.origin, result.yAxis));
        }
    }
}

bool Seg2Poly::getAxis(const Mesh& positive, const Vector3& normal, cut_poly_data_t& result)
{
    if (result.polys.empty()) return false;
    // The first outline sets one frame for all of them, as the nesting test compares their
    // coordinates directly. Its first two entries are different vertices because both makePoly
    // overloads skip repeats, which gives the x axis a direction.
    const cut_poly_t& first = result.polys.front();
    result.origin = positive.m_vertices[first.pos[0]];
    result.xAxis = positive.m_vertices[first.pos[1]] - result.origin;
    result.xAxis.normalise();
    result.yAxis = normal.crossProduct(result.xAxis);
    result.yAxis.normalise();
    return true;
}

double Seg2Poly::getCoord(const Vector3& p, const Vector3& origin, const Vector3& axis)
{
    // The origin is subtracted in double before projecting, which limits rounding for meshes far
    // from zero. Point (3, 4, 0) with origin (1, 1, 0) and axis (0, 1, 0) gives 3.
    return (double(p.x) - double(origin.x)) * double(axis.x) + (double(p.y) - double(origin.y)) * double(axis.y) +
           (double(p.z) - double(origin.z)) * double(axis.z);
}

} // namespace graph
