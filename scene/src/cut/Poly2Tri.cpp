/*
 * Fills each part of the cut with triangles and appends them to both halves with opposite facing.
 * A part's outlines are gathered into one point list, whose positions stand for a vertex in either
 * half at once. The tessellator works on these positions, and they are translated to vertex
 * numbers only on insertion. The lists are reused, so a part must be inserted before the next one
 * is triangulated.
 */
#include "cut/Poly2Tri.h"

#include "cut/Vec3IndexMap.h"

namespace graph {

using zrmesh::Mesh;
using zrmesh::Vector3;

// The odd rule leaves holes open whichever way their outlines run.
Poly2Tri::Poly2Tri() : m_tess(zrmesh::GluPoly2Tri::windingOdd) {}

void Poly2Tri::genTris(const cut_poly_data_t& data, const std::vector<cut_part_t>& parts, Mesh& positive,
                       Mesh& negative)
{
    // An outline of n points with h holes makes n + 2h - 2 triangles; the
    // lists are grown for all caps at once rather than copied part by part.
    size_t expected = 0;
    // Each outline's list repeats its first point, so this adds its points plus 2. A square with a
    // square hole needs 8 triangles and reserves 12.
    for (const cut_part_t& part : parts)
        for (int32_t o : part) expected += data.polys[o].pos.size() + 1;
    positive.m_indices.reserve(positive.m_indices.size() + 3 * expected);
    negative.m_indices.reserve(negative.m_indices.size() + 3 * expected);
    for (const cut_part_t& part : parts) {
        triangulate(data.polys, part, positive, negative);
        insertIndexs(positive, negative);
    }
}

void Poly2Tri::triangulate(const std::vector<cut_poly_t>& polys, const cut_part_t& part, Mesh& positive,
                           Mesh& negative)
{
    size_t count = 0;
    for (int32_t o : part) count += polys[o].pos.size() - 1;
    m_posPts.clear();
    m_negPts.clear();
    m_tris.clear();
    m_contourEnds.clear();
    m_coords.clear();
    m_posPts.reserve(count);
    m_negPts.reserve(count);
    m_coords.reserve(3 * count);
    for (int32_t o : part) {
        const cut_poly_t& poly = polys[o];
        for (size_t k = 0; k + 1 < poly.pos.size(); ++k) {
            m_posPts.push_back(poly.pos[k]);
            m_negPts.push_back(poly.neg[k]);
            const Vector3& v = positive.m_vertices[poly.pos[k]];
            m_coords.insert(m_coords.end(), {double(v.x), double(v.y), double(v.z)});
        }
        // Ends are cumulative: outlines of 4 and 3 points give 4 and 7.
        m_contourEnds.push_back(static_cast<int32_t>(m_posPts.size()));
    }
    // No normal is given: the triangles follow the outer outline's direction.
    // A failed tessellation still yields whatever triangles it produced.
    std::vector<double> created;
    m_tess.getIndex(m_coords.data(), static_cast<int32_t>(m_posPts.size()), m_contourEnds, created, m_tris);
    // Must run before m_coords is cleared, since it looks up the outline points there.
    if (!created.empty()) procNewVexs(positive, negative, created);
    m_coords.clear();
    m_contourEnds.clear();
}

void Poly2Tri::procNewVexs(Mesh& positive, Mesh& negative, const std::vector<double>& created)
{
    const int32_t n = static_cast<int32_t>(m_posPts.size());
    Vec3IndexMap byCoords;
    byCoords.reserve(n + created.size() / 3);
    for (int32_t i = 0; i < n; ++i)
        byCoords.insert(Vector3(float(m_coords[3 * i]), float(m_coords[3 * i + 1]), float(m_coords[3 * i + 2])), i);
    std::vector<int32_t> became(created.size() / 3);
    for (size_t c = 0; c < became.size(); ++c) {
        const Vector3 p(static_cast<float>(created[3 * c]), static_cast<float>(created[3 * c + 1]),
                        static_cast<float>(created[3 * c + 2]));
        int32_t next = static_cast<int32_t>(m_posPts.size());
        int32_t at = byCoords.insert(p, next);
        // Only a point at new coordinates becomes a vertex, added to both halves. With n = 7, if
        // the first created point equals outline point 3 and the second is new, became is {3, 7},
        // and index 8 in m_tris turns into 7.
        if (at == next) {
            m_posPts.push_back(static_cast<int32_t>(positive.m_vertices.size()));
            m_negPts.push_back(static_cast<int32_t>(negative.m_vertices.size()));
            positive.m_vertices.push_back(p);
            negative.m_vertices.push_back(p);
        }
        became[c] = at;
    }
    for (int32_t& t : m_tris)
        if (t >= n) t = became[t - n];
}

void Poly2Tri::insertIndexs(Mesh& positive, Mesh& negative)
{
    for (int32_t t : m_tris) negative.m_indices.push_back(static_cast<uint32_t>(m_negPts[t]));
    // Reading the whole list backwards reverses every triangle's winding, so this cap faces the
    // other way.
    for (auto it = m_tris.rbegin(); it != m_tris.rend(); ++it)
        positive.m_indices.push_back(static_cast<uint32_t>(m_posPts[*it]));
}

} // namespace graph
