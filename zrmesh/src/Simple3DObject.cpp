/*
 * Builds triangle meshes of basic solids around the Z axis. Each maker lays down its vertices,
 * mostly as rings of equal size, then joins them by computed index, so the order in which vertices
 * are added fixes all the index arithmetic after it. Corners run counter-clockwise seen from
 * outside. A mesh gets its normals in one of two ways, not mixed: one pushed with each triangle,
 * or all generated by finish(), which comes last because the bounding box needs every vertex.
 */
#include "zrmesh/Simple3DObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include "zrmesh/Math.h"
#include "zrmesh/MeshUtils.h"

namespace zrmesh {

namespace {

constexpr int kMinSegments = 4;

// Loops and the wrap-around modulo stay in signed int; only the finished, non-negative index is
// converted.
uint32_t u32(int v)
{
    return static_cast<uint32_t>(v);
}

// With k below n the full turn is never reached: for n = 8 the last angle is 315 degrees. Rings
// thus hold no duplicate seam point, and faces close the gap through (k + 1) % n.
float angleAt(int k, int n)
{
    return static_cast<float>(k) * Math::twoPi / static_cast<float>(n);
}

// n points of radius rho at height z, from +X counter-clockwise seen from +Z.
void addRing(Mesh& mesh, float rho, float z, int n)
{
    for (int k = 0; k < n; ++k) {
        const float theta = angleAt(k, n);
        mesh.m_vertices.emplace_back(rho * std::cos(theta), rho * std::sin(theta), z);
    }
}

Vector3 faceNormal(const Mesh& mesh, uint32_t a, uint32_t b, uint32_t c)
{
    Vector3 normal = Math::calculateFaceNormal(mesh.m_vertices[a], mesh.m_vertices[b], mesh.m_vertices[c]);
    normal.normalise();
    return normal;
}

// Adds indices only. A mesh built with this overload needs finish(mesh, true), since nothing else
// gives it normals.
void addTri(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c)
{
    mesh.m_indices.insert(mesh.m_indices.end(), {a, b, c});
}

// Pushes one normal per triangle, so m_normals stays in step with the index triples as long as
// every triangle of the mesh comes this way.
void addTri(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, const Vector3& normal)
{
    addTri(mesh, a, b, c);
    mesh.m_normals.push_back(normal);
}

// A triangle with its own face normal.
void addFaceTri(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c)
{
    // The normal is computed from the stored positions, so all three vertices must be in the mesh
    // already.
    addTri(mesh, a, b, c, faceNormal(mesh, a, b, c));
}

// Triangles whose normals Mesh::generateNormal fills in at the end.
void finish(Mesh& mesh, bool generateNormals)
{
    mesh.updateBoundingBox();
    if (generateNormals) {
        mesh.generateNormal();
    }
}

// Bands between consecutive rings of n points starting at `first`, ring
// i + 1 nearer the pole, then the fan to the pole that follows the rings.
void addDome(Mesh& mesh, uint32_t first, int rings, int n)
{
    for (int i = 0; i + 1 < rings; ++i) {
        for (int k = 0; k < n; ++k) {
            const int k1 = (k + 1) % n;
            const uint32_t a = first + u32(i * n + k);
            const uint32_t b = first + u32(i * n + k1);
            const uint32_t c = first + u32((i + 1) * n + k1);
            const uint32_t d = first + u32((i + 1) * n + k);
            addTri(mesh, a, b, d);
            addTri(mesh, b, c, d);
        }
    }
    // Without a ring, the unsigned pole - n below would wrap around or reach vertices that belong
    // to another part.
    if (rings < 1) {
        return;
    }
    // With first = 0, four rings and n = 8 the pole is vertex 32 and the ring next to it is 24 to
    // 31.
    const uint32_t pole = first + u32(rings * n);
    for (int k = 0; k < n; ++k) {
        addTri(mesh, pole, pole - u32(n) + u32(k), pole - u32(n) + u32((k + 1) % n));
    }
}

} // namespace

// Every maker gets its mesh here. A failed creation is logged and rethrown, so callers never
// receive a null pointer.
std::shared_ptr<Mesh> Simple3DObject::createMesh()
{
    try {
        return std::make_shared<Mesh>();
    } catch (const std::exception& e) {
        MeshUtils::printLog(__FILE__, __LINE__, "Exception In makeCylinder, %s\n", e.what());
        throw;
    }
}

std::shared_ptr<Mesh> Simple3DObject::makeCube(float s)
{
    auto mesh = createMesh();
    const float e = s / 2.0f;
    // Centred on X and Y but standing on z = 0. Vertices 0 to 3 form the -Y side and 4 to 7 the +Y
    // side, in matching order.
    mesh->m_vertices = {{-e, -e, 0}, {e, -e, 0}, {e, -e, s}, {-e, -e, s},
                        {-e, e, 0},  {e, e, 0},  {e, e, s},  {-e, e, s}};
    const struct {
        uint32_t a, b, c;
        Vector3 normal;
    } faces[12] = {{0, 1, 2, Vector3::negativeUnitY}, {0, 2, 3, Vector3::negativeUnitY},
                   {4, 6, 5, Vector3::unitY},         {4, 7, 6, Vector3::unitY},
                   {3, 7, 4, Vector3::negativeUnitX}, {0, 3, 4, Vector3::negativeUnitX},
                   {1, 5, 2, Vector3::unitX},         {2, 5, 6, Vector3::unitX},
                   {2, 6, 3, Vector3::unitZ},         {3, 6, 7, Vector3::unitZ},
                   {0, 5, 1, Vector3::negativeUnitZ}, {0, 4, 5, Vector3::negativeUnitZ}};
    for (const auto& f : faces) {
        addTri(*mesh, f.a, f.b, f.c, f.normal);
    }
    finish(*mesh, false);
    return mesh;
}

std::shared_ptr<Mesh> Simple3DObject::makeCylinder(float r, float h, int n)
{
    n = std::max(n, kMinSegments);
    auto mesh = createMesh();
    mesh->m_vertices.emplace_back(0.0f, 0.0f, 0.0f);
    addRing(*mesh, r, 0.0f, n);
    mesh->m_vertices.emplace_back(0.0f, 0.0f, h);
    addRing(*mesh, r, h, n);
    const uint32_t bottom = 1;
    // The layout is bottom centre, bottom ring, top centre, top ring: for n = 4 these start at 0,
    // 1, 5 and 6.
    const uint32_t topCentre = u32(n) + 1;
    const uint32_t top = u32(n) + 2;
    for (int k = 0; k < n; ++k) {
        // The next point comes before the current one, the reverse of the top cap, so that this
        // cap faces down.
        addTri(*mesh, 0, bottom + u32((k + 1) % n), bottom + u32(k), Vector3::negativeUnitZ);
    }
    for (int k = 0; k < n; ++k) {
        addTri(*mesh, topCentre, top + u32(k), top + u32((k + 1) % n), Vector3::unitZ);
    }
    for (int k = 0; k < n; ++k) {
        const uint32_t tk = top + u32(k);
        const uint32_t bk = bottom + u32(k);
        const uint32_t bk1 = bottom + u32((k + 1) % n);
        const uint32_t tk1 = top + u32((k + 1) % n);
        // One flat quad: both halves share the first one's normal.
        const Vector3 normal = faceNormal(*mesh, tk, bk, bk1);
        addTri(*mesh, tk, bk, bk1, normal);
        addTri(*mesh, tk, bk1, tk1, normal);
    }
    finish(*mesh, false);
    return mesh;
}

// T counts the steps around the tube and S those around the Z axis; makeSphere takes S before T.
// Keep r below R, or the innermost ring's radius R - r turns negative and the tube crosses the
// axis.
std::shared_ptr<Mesh> Simple3DObject::makeTorus(float R, float r, int T, int S)
{
    T = std::max(T, kMinSegments);
    S = std::max(S, kMinSegments);
    auto mesh = createMesh();
    for (int i = 0; i < T; ++i) {
        const float a = angleAt(i, T);
        // The minus sign starts the tube on its inner side: ring 0 has radius R - r, and ring T /
        // 2, for even T, has R + r.
        const float rho = R - r * std::cos(a);
        const float z = r * std::sin(a);
        addRing(*mesh, rho, z, S);
    }
    for (int i = 0; i < T; ++i) {
        // Both directions wrap. With T = 8 and S = 12 the last vertex, 95, joins ring 0 and point
        // 0 again.
        const int i1 = (i + 1) % T;
        for (int j = 0; j < S; ++j) {
            const int j1 = (j + 1) % S;
            addFaceTri(*mesh, u32(i * S + j), u32(i1 * S + j1), u32(i * S + j1));
            addFaceTri(*mesh, u32(i1 * S + j1), u32(i * S + j), u32(i1 * S + j));
        }
    }
    finish(*mesh, false);
    return mesh;
}

std::shared_ptr<Mesh> Simple3DObject::makeSphere(float R, int S, int T)
{
    S = std::max(S, kMinSegments);
    T = std::max(T, kMinSegments);
    auto mesh = createMesh();
    mesh->m_vertices.emplace_back(0.0f, 0.0f, R);
    // T stacks need only T - 1 rings, as the poles are single vertices. For T = 4 the rings lie at
    // 45, 90 and 135 degrees from the top.
    for (int i = 0; i + 1 < T; ++i) {
        const float phi = static_cast<float>(i + 1) * Math::pi / static_cast<float>(T);
        addRing(*mesh, R * std::sin(phi), R * std::cos(phi), S);
    }
    mesh->m_vertices.emplace_back(0.0f, 0.0f, -R);
    const uint32_t south = u32(static_cast<int>(mesh->m_vertices.size()) - 1);

    for (int k = 0; k < S; ++k) {
        addFaceTri(*mesh, 0, u32(1 + k), u32(1 + (k + 1) % S));
    }
    for (int i = 0; i + 2 < T; ++i) {
        for (int j = 0; j < S; ++j) {
            const uint32_t a = u32(1 + i * S + j);
            const uint32_t b = u32(1 + i * S + (j + 1) % S);
            // The wrap is done within the ring before S is added, so c stays in the next ring even
            // at the seam.
            const uint32_t c = b + u32(S);
            const uint32_t d = a + u32(S);
            addFaceTri(*mesh, a, c, b);
            addFaceTri(*mesh, a, d, c);
        }
    }
    // First vertex of the southernmost ring: with S = 4 and T = 4 the rings start at 1, 5 and 9,
    // and the south pole is 13.
    const uint32_t last = u32(1 + (T - 2) * S);
    for (int k = 0; k < S; ++k) {
        addFaceTri(*mesh, south, last + u32((k + 1) % S), last + u32(k));
    }
    finish(*mesh, false);
    return mesh;
}

std::shared_ptr<Mesh> Simple3DObject::makeSemiSphere(float R, int n, bool closeBase)
{
    n = std::max(n, kMinSegments);
    // Raising n to at least 4 gives m two rings or more, so the division by m below is never by
    // zero.
    const int m = n / 2;
    auto mesh = createMesh();
    // Ring 0 is the equator on z = 0, the last ring the one nearest the top.
    for (int i = 0; i < m; ++i) {
        // For n = 8 the four rings lie at 90, 67.5, 45 and 22.5 degrees from the top. Zero is left
        // out because the pole is a vertex of its own.
        const float phi = static_cast<float>(m - i) * Math::halfPi / static_cast<float>(m);
        addRing(*mesh, R * std::sin(phi), R * std::cos(phi), n);
    }
    mesh->m_vertices.emplace_back(0.0f, 0.0f, R);
    addDome(*mesh, 0, m, n);
    if (closeBase) {
        const uint32_t centre = u32(m * n + 1);
        // Must follow the pole, which addDome() expects straight after the last ring. The base fan
        // reuses the equator's points.
        mesh->m_vertices.emplace_back(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < n; ++k) {
            addTri(*mesh, u32(k), centre, u32((k + 1) % n));
        }
    }
    finish(*mesh, true);
    return mesh;
}

// r1 is the top radius and r2 the bottom one. The side runs from z = 0 to h, and domes add to
// that, reaching h + r1 and -r2. Unlike the other round solids, n is not raised to kMinSegments;
// at zero or below only the centre or pole vertices remain, without triangles.
std::shared_ptr<Mesh> Simple3DObject::makeFrustum(float r1, float r2, float h, int n, bool domedTop,
                                                  bool domedBottom)
{
    auto mesh = createMesh();
    // Below one segment there is no ring to build faces on.
    const int segments = std::max(n, 0);
    const int m = segments / 2;

    if (domedTop) {
        for (int i = 0; i < m; ++i) {
            const float phi = static_cast<float>(m - i) * Math::halfPi / static_cast<float>(m);
            addRing(*mesh, r1 * std::sin(phi), r1 * std::cos(phi) + h, segments);
        }
        mesh->m_vertices.emplace_back(0.0f, 0.0f, h + r1);
        addDome(*mesh, 0, m, segments);
    } else {
        // Either kind of top puts its rim at vertices 0 to segments - 1, where the side faces look
        // for it.
        addRing(*mesh, r1, h, segments);
        mesh->m_vertices.emplace_back(0.0f, 0.0f, h);
        for (int k = 0; k < segments; ++k) {
            addTri(*mesh, u32(segments), u32(k), u32((k + 1) % segments));
        }
    }

    // Where the bottom's vertices begin, again with the rim first. For 8 segments this is 33 after
    // a domed top and 9 after a flat one.
    const uint32_t B = u32(static_cast<int>(mesh->m_vertices.size()));
    if (domedBottom) {
        for (int i = 0; i < m; ++i) {
            // Runs from 90 degrees at the rim towards 180 at the lower pole, which is added
            // separately.
            const float phi = static_cast<float>(i) * Math::halfPi / static_cast<float>(m) + Math::halfPi;
            addRing(*mesh, r2 * std::sin(phi), r2 * std::cos(phi), segments);
        }
        mesh->m_vertices.emplace_back(0.0f, 0.0f, -r2);
        const uint32_t Q = B + u32(m * segments);
        for (int i = 0; i + 1 < m; ++i) {
            for (int k = 0; k < segments; ++k) {
                const int k1 = (k + 1) % segments;
                const uint32_t a = B + u32(i * segments + k);
                const uint32_t b = B + u32(i * segments + k1);
                const uint32_t c = B + u32((i + 1) * segments + k1);
                const uint32_t d = B + u32((i + 1) * segments + k);
                // These rings descend towards their pole, so the corners are ordered the other way
                // round from addDome() to keep the faces outward.
                addTri(*mesh, a, d, c);
                addTri(*mesh, a, c, b);
            }
        }
        // With no ring, Q equals B and the fan would reach back into the top's vertices.
        if (m > 0) {
            for (int k = 0; k < segments; ++k) {
                addTri(*mesh, Q - u32(segments) + u32(k), Q, Q - u32(segments) + u32((k + 1) % segments));
            }
        }
    } else {
        addRing(*mesh, r2, 0.0f, segments);
        mesh->m_vertices.emplace_back(0.0f, 0.0f, 0.0f);
        const uint32_t centre = B + u32(segments);
        for (int k = 0; k < segments; ++k) {
            addTri(*mesh, centre, B + u32((k + 1) % segments), B + u32(k));
        }
    }

    // Works for all four combinations of ends, since both rims start their part and have the same
    // number of points. With zero segments the loop is skipped, and so is the modulo by zero.
    for (int k = 0; k < segments; ++k) {
        const uint32_t k1 = u32((k + 1) % segments);
        addTri(*mesh, u32(k), B + u32(k), B + k1);
        addTri(*mesh, u32(k), B + k1, k1);
    }
    finish(*mesh, true);
    return mesh;
}

std::shared_ptr<Mesh> Simple3DObject::makeCone(float r, float h, int n)
{
    n = std::max(n, kMinSegments);
    auto mesh = createMesh();
    mesh->m_vertices.emplace_back(0.0f, 0.0f, 0.0f);
    mesh->m_vertices.emplace_back(0.0f, 0.0f, h);
    // The ring starts at 2, after the base centre and the apex. For n = 4 the last base triangle
    // is 0, 2, 5.
    addRing(*mesh, r, 0.0f, n);
    for (int k = 0; k < n; ++k) {
        addTri(*mesh, 0, u32(2 + (k + 1) % n), u32(2 + k), Vector3::negativeUnitZ);
    }
    for (int k = 0; k < n; ++k) {
        addFaceTri(*mesh, 1, u32(2 + k), u32(2 + (k + 1) % n));
    }
    finish(*mesh, false);
    return mesh;
}

// A ring with inner radius r1 and outer radius r2, centred on z = 0 rather than standing on it. r1
// must be the smaller, or the corner order of the flat bands contradicts their fixed normals.
std::shared_ptr<Mesh> Simple3DObject::makeDisk(float r1, float r2, float t, int n)
{
    n = std::max(n, kMinSegments);
    auto mesh = createMesh();
    addRing(*mesh, r1, -t / 2.0f, n);
    addRing(*mesh, r2, -t / 2.0f, n);
    addRing(*mesh, r2, t / 2.0f, n);
    addRing(*mesh, r1, t / 2.0f, n);
    // Bottom, outer wall, top, inner wall; the walls take per-face normals.
    const Vector3* fixed[4] = {&Vector3::negativeUnitZ, nullptr, &Vector3::unitZ, nullptr};
    for (int band = 0; band < 4; ++band) {
        const uint32_t X = u32(band * n);
        // The four rings trace the cross-section as a loop, so the last band returns to ring 0:
        // for n = 8 it joins vertices from 24 with those from 0.
        const uint32_t Y = u32(((band + 1) % 4) * n);
        for (int k = 0; k < n; ++k) {
            const uint32_t k1 = u32((k + 1) % n);
            const uint32_t kk = u32(k);
            if (fixed[band] != nullptr) {
                addTri(*mesh, X + kk, X + k1, Y + k1, *fixed[band]);
                addTri(*mesh, Y + kk, X + kk, Y + k1, *fixed[band]);
            } else {
                addFaceTri(*mesh, X + kk, X + k1, Y + k1);
                addFaceTri(*mesh, Y + kk, X + kk, Y + k1);
            }
        }
    }
    finish(*mesh, false);
    return mesh;
}

} // namespace zrmesh
