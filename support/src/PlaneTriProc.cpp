/*
 * Links triangles over shared edges into a table of three slots per face, then walks that table
 * with an explicit stack. One walk sums the area of connected patches to find the largest; the
 * other turns horizontal triangles so that they agree with the walls. The sign of a slot carries
 * the winding relation between two faces, and kNoNeighbor must be ruled out before a slot is
 * decoded. Both walks share a visited list across their starts, so no face is handled twice.
 */
#include "PlaneTriProc.h"

#include <cmath>
#include <unordered_map>
#include <utility>

namespace support {

namespace {

// Keyed by both indices: a key like 3p + q would pair unrelated edges.
uint64_t edgeKey(int32_t p, int32_t q)
{
    // The direction is kept, so (1, 2) and (2, 1) give different keys. The cast to unsigned keeps
    // a negative q from spreading its sign over p's half.
    return (static_cast<uint64_t>(static_cast<uint32_t>(p)) << 32) | static_cast<uint32_t>(q);
}

struct KeyHash {
    size_t operator()(uint64_t k) const
    {
        // Folds the upper half into the lower one, so both indices affect the low bits that a
        // table may pick its bucket from.
        k ^= k >> 33;
        k *= 0xFF51AFD7ED558CCDull;
        k ^= k >> 33;
        return static_cast<size_t>(k);
    }
};

// Undoes the sign and the shift by one: 5 and -5 both give face 4. The shift exists because face 0
// could not carry a sign.
int32_t decodeFace(int32_t slot) { return (slot < 0 ? -slot : slot) - 1; }

} // namespace

void PlaneTriProc::setNeighbor(std::vector<int32_t>& slots, int32_t fa, int32_t fb, bool inconsistent)
{
    auto put = [&](int32_t face, int32_t other) {
        // Slots fill in the order the pairs are found, so slot k does not belong to edge k of the
        // face.
        int32_t* s = &slots[3 * static_cast<size_t>(face)];
        const int32_t value = inconsistent ? -(other + 1) : other + 1;
        if (s[0] == kNoNeighbor) s[0] = value;
        else if (s[1] == kNoNeighbor) s[1] = value;
        else s[2] = value;
    };
    put(fa, fb);
    put(fb, fa);
}

std::vector<int32_t> PlaneTriProc::getNeighbors(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    const size_t na = a.size() / 3;
    const size_t faces = na + b.size() / 3;
    std::vector<int32_t> slots(3 * faces, kNoNeighbor);
    std::unordered_map<uint64_t, int32_t, KeyHash> open;
    // In a closed surface two faces share each edge, which gives 3 / 2 edges per face.
    open.reserve(faces * 3 / 2 + 1);
    for (size_t f = 0; f < faces; ++f) {
        const int32_t* t = f < na ? &a[3 * f] : &b[3 * (f - na)];
        const int32_t face = static_cast<int32_t>(f);
        for (int k = 0; k < 3; ++k) {
            const int32_t p = t[k];
            const int32_t q = t[(k + 1) % 3];
            // Looks for an opposite run first, the consistent case. Faces (0, 1, 2) and (2, 1, 3)
            // meet at 2-1 against 1-2: the second face stores +1 and the first +2.
            auto reverse = open.find(edgeKey(q, p));
            if (reverse != open.end()) {
                setNeighbor(slots, face, reverse->second, false);
                // A matched edge is closed, so a third face on it does not join the pair but waits
                // for a fourth.
                open.erase(reverse);
                continue;
            }
            auto same = open.find(edgeKey(p, q));
            if (same != open.end()) {
                setNeighbor(slots, face, same->second, true);
                open.erase(same);
                continue;
            }
            open.emplace(edgeKey(p, q), face);
        }
    }
    return slots;
}

double PlaneTriProc::getSurfaceArea(const std::vector<int32_t>& slots, const std::vector<int32_t>& tris,
                                    const std::vector<double>& verts, std::vector<bool>& visited, int32_t start)
{
    const int32_t faces = static_cast<int32_t>(tris.size() / 3);
    double area = 0.0;
    std::vector<int32_t> stack{start};
    visited[start] = true;
    while (!stack.empty()) {
        const int32_t f = stack.back();
        stack.pop_back();
        const double* p0 = &verts[3 * static_cast<size_t>(tris[3 * f])];
        const double* p1 = &verts[3 * static_cast<size_t>(tris[3 * f + 1])];
        const double* p2 = &verts[3 * static_cast<size_t>(tris[3 * f + 2])];
        // Uses x and y alone, so this is the area seen from above; the absolute value makes it
        // independent of winding.
        const double cross = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0]);
        area += std::fabs(cross) * 0.5;
        for (int k = 0; k < 3; ++k) {
            const int32_t slot = slots[3 * f + k];
            if (slot == kNoNeighbor) continue;
            const int32_t g = decodeFace(slot);
            if (g < 0 || g >= faces || visited[g]) continue;
            // Marked when pushed rather than when popped, so a face reached from two sides is
            // stacked and counted once.
            visited[g] = true;
            stack.push_back(g);
        }
    }
    return area;
}

double PlaneTriProc::getMaxSurfaceArea(const std::vector<int32_t>& tris, const std::vector<double>& verts)
{
    const int32_t faces = static_cast<int32_t>(tris.size() / 3);
    if (faces < 1) return 0.0;
    const std::vector<int32_t> slots = getNeighbors(tris, {});
    std::vector<bool> visited(faces, false);
    double largest = 0.0;
    // Each unvisited face starts a new patch, as the walk before has marked its whole patch.
    for (int32_t f = 0; f < faces; ++f)
        if (!visited[f]) largest = std::max(largest, getSurfaceArea(slots, tris, verts, visited, f));
    return largest;
}

void PlaneTriProc::fixNeighborFaces(const std::vector<int32_t>& slots, std::vector<int32_t>& tris,
                                    std::vector<bool>& visited, int32_t start, bool flip)
{
    const int32_t n = static_cast<int32_t>(tris.size() / 3);
    std::vector<std::pair<int32_t, bool>> stack{{start, flip}};
    visited[start] = true;
    while (!stack.empty()) {
        const std::pair<int32_t, bool> top = stack.back();
        stack.pop_back();
        const int32_t f = top.first;
        // Swapping two corners reverses the winding. The slots are not updated, so their signs
        // keep describing the winding before any turn.
        if (top.second) std::swap(tris[3 * f], tris[3 * f + 1]);
        for (int k = 0; k < 3; ++k) {
            const int32_t slot = slots[3 * f + k];
            if (slot == kNoNeighbor) continue;
            const int32_t g = decodeFace(slot);
            // Faces from n on are walls: they are neither turned nor crossed to reach other plane
            // faces.
            if (g < 0 || g >= n || visited[g]) continue;
            visited[g] = true;
            // g turns exactly when its relation to f needs it after f's change.
            stack.emplace_back(g, top.second ? slot > 0 : slot < 0);
        }
    }
}

void PlaneTriProc::fixPlaneTriWinding(std::vector<int32_t>& planeTris, const std::vector<int32_t>& sideTris)
{
    const int32_t n = static_cast<int32_t>(planeTris.size() / 3);
    if (n < 1) return;
    const std::vector<int32_t> slots = getNeighbors(planeTris, sideTris);
    std::vector<bool> visited(n, false);
    for (int32_t i = 0; i < n; ++i) {
        if (visited[i]) continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t slot = slots[3 * i + k];
            // One clash with a wall settles the whole patch, starting with face i itself. A patch
            // without a clash keeps its winding.
            if (slot != kNoNeighbor && slot < 0 && decodeFace(slot) >= n) {
                fixNeighborFaces(slots, planeTris, visited, i, true);
                break;
            }
        }
    }
}

} // namespace support
