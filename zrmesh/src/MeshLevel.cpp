#include "zrmesh/MeshLevel.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zrmesh {

namespace {

constexpr float kSameNormal = 0.99999f;
constexpr float kSameD = 1e-4f;
constexpr float kStraightDown = -0.9999999f;
constexpr float kDownWeight = 1.5f;
constexpr float kNearTie = 1.05f;
constexpr float kInFront = 0.005f;

// Candidate order: among the regions left, those within 5 % of the largest
// one tie, and of these the one facing furthest down comes first (then the
// larger). Pairwise "within 5 %" is not transitive, so a plain comparator
// on it is no ordering; choosing one at a time is, and it gives the same
// first pick wherever the near-tie rule is unambiguous.
void orderCandidates(std::vector<MeshLevel::PlaneInfo>& planes)
{
    const size_t n = planes.size();
    std::vector<uint32_t> byArea(n);
    for (size_t i = 0; i < n; ++i) {
        byArea[i] = static_cast<uint32_t>(i);
    }
    std::stable_sort(byArea.begin(), byArea.end(),
                     [&](uint32_t a, uint32_t b) { return planes[a].area > planes[b].area; });

    // The largest region left only shrinks, so the ties form a growing
    // prefix of byArea; the regions in it wait ordered by facing.
    auto facingFirst = [&](uint32_t a, uint32_t b) {
        const auto& pa = planes[a];
        const auto& pb = planes[b];
        if (pa.plane.normal.z != pb.plane.normal.z) {
            return pa.plane.normal.z < pb.plane.normal.z;
        }
        if (pa.area != pb.area) {
            return pa.area > pb.area;
        }
        // Exact ties (the sides of an upright box) go by direction, so the
        // pick does not depend on the order of the faces.
        if (pa.plane.normal.x != pb.plane.normal.x) {
            return pa.plane.normal.x < pb.plane.normal.x;
        }
        if (pa.plane.normal.y != pb.plane.normal.y) {
            return pa.plane.normal.y < pb.plane.normal.y;
        }
        return a < b;
    };
    std::set<uint32_t, decltype(facingFirst)> waiting(facingFirst);
    std::vector<bool> taken(n, false);
    std::vector<MeshLevel::PlaneInfo> ordered;
    ordered.reserve(n);
    size_t largest = 0;
    size_t entered = 0;
    while (ordered.size() < n) {
        while (taken[byArea[largest]]) {
            ++largest;
        }
        const float top = planes[byArea[largest]].area;
        while (entered < n && (entered <= largest || !(top > kNearTie * planes[byArea[entered]].area))) {
            waiting.insert(byArea[entered]);
            ++entered;
        }
        const uint32_t pick = *waiting.begin();
        waiting.erase(waiting.begin());
        taken[pick] = true;
        ordered.push_back(planes[pick]);
    }
    planes.swap(ordered);
}

// A NaN vertex gives NaN areas and normals, which no sort can order.
void dropNonFinite(std::vector<MeshLevel::PlaneInfo>& planes)
{
    planes.erase(std::remove_if(planes.begin(), planes.end(),
                                [](const MeshLevel::PlaneInfo& p) {
                                    const Vector3& n = p.plane.normal;
                                    return !std::isfinite(p.area) || !std::isfinite(n.x) || !std::isfinite(n.y) ||
                                           !std::isfinite(n.z) || !std::isfinite(p.plane.d);
                                }),
                 planes.end());
}

} // namespace

void MeshLevel::getPlanes(const HalfEdgeMesh& mesh, const std::vector<Vector3>& normals,
                          std::vector<PlaneInfo>& planes)
{
    const auto& facets = mesh.facets();
    const auto& halfEdges = mesh.halfEdges();
    const auto& vertices = mesh.vertices();
    if (normals.size() < facets.size()) {
        return;
    }
    std::vector<bool> visited(facets.size(), false);
    std::vector<uint32_t> stack;
    for (size_t s = 0; s < facets.size(); ++s) {
        if (facets[s] == HalfEdgeMesh::none || visited[s]) {
            continue;
        }
        const Vector3& seedNormal = normals[s];
        stack.push_back(static_cast<uint32_t>(s));
        visited[s] = true;
        // Double sums: a flat region of a large scan has millions of facets.
        double total = 0.0;
        float largest = 0.0f;
        uint32_t best = static_cast<uint32_t>(s);
        while (!stack.empty()) {
            const uint32_t f = stack.back();
            stack.pop_back();
            const float area = 0.5f * mesh.getFacetRawNormal(facets[f]).length();
            if (area > largest) {
                best = f;
            }
            uint32_t h = facets[f];
            for (int k = 0; k < 3; ++k) {
                const uint32_t pair = halfEdges[h].pair;
                if (pair != HalfEdgeMesh::none) {
                    const uint32_t g = halfEdges[pair].facet;
                    // Against the seed, not the facet it was reached from, so
                    // a region cannot drift along a gently curved surface.
                    if (!visited[g] && normals[g].dotProduct(seedNormal) > kSameNormal) {
                        visited[g] = true;
                        stack.push_back(g);
                    }
                }
                h = halfEdges[h].next;
            }
            total += area;
            largest = std::max(largest, area);
        }
        const Vector3& point = vertices[halfEdges[facets[best]].vertex];
        planes.push_back(PlaneInfo{Plane(normals[best], point), static_cast<float>(total)});
    }
}

void MeshLevel::selLargePlanes(std::vector<PlaneInfo>& planes)
{
    dropNonFinite(planes);
    double total = 0.0;
    for (const auto& p : planes) {
        total += p.area;
    }
    const double threshold = std::max(0.002 * total, std::min(0.01 * total, 25.0));
    planes.erase(std::remove_if(planes.begin(), planes.end(),
                                [threshold](const PlaneInfo& p) { return p.area < threshold; }),
                 planes.end());
}

void MeshLevel::mergePlanes(std::vector<PlaneInfo>& planes)
{
    dropNonFinite(planes);
    for (size_t i = 0; i < planes.size(); ++i) {
        if (!(planes[i].area > 0.0f)) {
            continue;
        }
        for (size_t j = i + 1; j < planes.size(); ++j) {
            if (!(planes[j].area > 0.0f)) {
                continue;
            }
            if (planes[i].plane.normal.dotProduct(planes[j].plane.normal) > kSameNormal &&
                std::fabs(planes[i].plane.d - planes[j].plane.d) < kSameD) {
                planes[i].area += planes[j].area;
                planes[j].area = 0.0f;
            }
        }
    }
    // Stable, so equal areas keep their region order and the result does
    // not depend on the sort's internals.
    std::stable_sort(planes.begin(), planes.end(),
                     [](const PlaneInfo& a, const PlaneInfo& b) { return a.area > b.area; });
    auto firstEmpty = std::find_if(planes.begin(), planes.end(), [](const PlaneInfo& p) { return !(p.area > 0.0f); });
    planes.erase(firstEmpty, planes.end());
}

uint32_t MeshLevel::findLevelPlane(const HalfEdgeMesh& mesh, std::vector<PlaneInfo>& planes)
{
    dropNonFinite(planes);
    for (auto& p : planes) {
        if (p.plane.normal.z < kStraightDown) {
            p.area *= kDownWeight;
        }
    }
    orderCandidates(planes);

    const auto& vertices = mesh.vertices();
    for (size_t i = 0; i < planes.size(); ++i) {
        const Plane& plane = planes[i].plane;
        bool behind = true;
        for (const Vector3& v : vertices) {
            if (plane.getDistance(v) > kInFront) {
                behind = false;
                break;
            }
        }
        if (behind) {
            return static_cast<uint32_t>(i);
        }
    }
    return none;
}

bool MeshLevel::getLevelPlane(const HalfEdgeMesh& mesh, const std::vector<Vector3>& normals, Plane& plane)
{
    if (normals.size() < mesh.facets().size()) {
        return false;
    }
    std::vector<PlaneInfo> planes;
    getPlanes(mesh, normals, planes);
    selLargePlanes(planes);
    mergePlanes(planes);
    const uint32_t found = findLevelPlane(mesh, planes);
    if (found == none) {
        return false;
    }
    plane.normal = planes[found].plane.normal;
    plane.d = planes[found].plane.d;
    return true;
}

} // namespace zrmesh
