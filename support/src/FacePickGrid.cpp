/*
 * Finds the lowest crossing of a vertical line with a placed mesh. The constructor measures the
 * finite faces, derives a margin and cell size from them, and sorts the faces into a grid over x
 * and y; faces that do not fit the scheme go to a separate list. A pick then offers the faces of
 * one cell and that list to a Query, which keeps the best hit. The linear search offers the whole
 * mesh to the same Query, so both agree however the faces are ordered.
 */
#include "FacePickGrid.h"

#include <algorithm>
#include <cmath>

#include <zrmesh/Math.h>
#include <zrmesh/Ray.h>

namespace support {

using zrmesh::Vector3;

namespace {

// A face covering more cells than this is tested on every pick instead.
constexpr int kMaxCellsPerFace = 64;

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

// One pick: the ray from the bottom of the window straight up, and the best
// hit so far. Faces may be offered in any order: ties on the ray parameter
// go to the lower face index, as in a scan in index order.
class FacePickGrid::Query {
public:
    // The direction has length 1, so the ray parameter is the height above m_lo. For a point at z
    // = 10 and distance 2 the ray starts at 8, and a hit at z = 9 has parameter 1.
    Query(const zrmesh::Mesh& mesh, const std::vector<Vector3>& placed, const Vector3& point, float distance)
        : m_mesh(mesh),
          m_placed(placed),
          m_lo(point.z - distance),
          m_hi(point.z + distance),
          m_ray(Vector3(point.x, point.y, point.z - distance), Vector3(0.0f, 0.0f, 1.0f))
    {
    }

    void test(uint32_t face)
    {
        const std::vector<uint32_t>& idx = m_mesh.m_indices;
        uint32_t i0 = idx[3 * size_t(face)];
        uint32_t i1 = idx[3 * size_t(face) + 1];
        uint32_t i2 = idx[3 * size_t(face) + 2];
        if (i0 >= m_placed.size() || i1 >= m_placed.size() || i2 >= m_placed.size()) return;
        const Vector3& a = m_placed[i0];
        const Vector3& b = m_placed[i1];
        const Vector3& c = m_placed[i2];
        if (a.z < m_lo && b.z < m_lo && c.z < m_lo) return;
        // Only faces wholly outside the window are skipped. A slanted face that reaches into it
        // may be hit above m_hi, and that hit still counts.
        if (a.z > m_hi && b.z > m_hi && c.z > m_hi) return;
        std::pair<bool, float> r = zrmesh::Math::intersects(m_ray, a, b, c);
        if (!r.first) return;
        // If faces 7 and 3 are both hit at parameter 0.5, face 3 remains whichever comes first.
        if (m_face >= 0 && !(r.second < m_t || (r.second == m_t && int(face) < m_face))) return;
        m_face = int(face);
        m_t = r.second;
    }

    bool result(FacePick& hit) const
    {
        // On a miss the caller's hit is left unchanged.
        if (m_face < 0) return false;
        hit.position = m_ray.getPoint(m_t);
        // A mesh with fewer stored normals than faces gives a zero normal for the faces beyond
        // them.
        hit.normal = size_t(m_face) < m_mesh.m_normals.size() ? m_mesh.m_normals[m_face] : Vector3::zero;
        hit.face = m_face;
        return true;
    }

private:
    const zrmesh::Mesh& m_mesh;
    const std::vector<Vector3>& m_placed;
    float m_lo;
    float m_hi;
    zrmesh::Ray m_ray;
    int m_face = -1;
    float m_t = 0.0f;
};

FacePickGrid::FacePickGrid(const zrmesh::Mesh& mesh, const std::vector<Vector3>& placed)
    : m_mesh(mesh), m_placed(placed)
{
    const std::vector<uint32_t>& idx = mesh.m_indices;
    const size_t faces = idx.size() / 3;
    if (faces == 0) return;

    // Faces with valid corners and finite coordinates get binned.
    auto corners = [&](size_t f, const Vector3*& a, const Vector3*& b, const Vector3*& c) {
        uint32_t i0 = idx[3 * f], i1 = idx[3 * f + 1], i2 = idx[3 * f + 2];
        // Such faces go neither into a cell nor into m_unbinned; Query::test would reject them as
        // well.
        if (i0 >= placed.size() || i1 >= placed.size() || i2 >= placed.size()) return false;
        a = &placed[i0];
        b = &placed[i1];
        c = &placed[i2];
        return true;
    };

    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    double extentSum = 0.0;
    size_t binnable = 0;
    for (size_t f = 0; f < faces; ++f) {
        const Vector3 *a, *b, *c;
        if (!corners(f, a, b, c)) continue;
        // A box with NaN or infinite sides has no cell range and would spoil the grid bounds, so
        // these faces are left to m_unbinned.
        if (!finite(*a) || !finite(*b) || !finite(*c)) {
            m_unbinned.push_back(uint32_t(f));
            continue;
        }
        float x0 = std::min({a->x, b->x, c->x}), x1 = std::max({a->x, b->x, c->x});
        float y0 = std::min({a->y, b->y, c->y}), y1 = std::max({a->y, b->y, c->y});
        minX = std::min(minX, x0);
        maxX = std::max(maxX, x1);
        minY = std::min(minY, y0);
        maxY = std::max(maxY, y1);
        extentSum += std::max(x1 - x0, y1 - y0);
        ++binnable;
    }
    // m_nx stays 0 here, which tells pick that there are no cells to read; m_unbinned may still
    // hold faces.
    if (binnable == 0) return;

    // The ray test accepts points a few ulps outside a face; the margin
    // keeps every such face a candidate.
    float magnitude = std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)});
    // The margin grows with the coordinates because float rounding does: at a magnitude of 100 it
    // is 0.001 + 0.001 = 0.002.
    m_pad = 1e-3f + 1e-5f * magnitude;
    m_originX = minX - 2.0f * m_pad;
    m_originY = minY - 2.0f * m_pad;
    double width = double(maxX) - minX + 4.0 * m_pad;
    double height = double(maxY) - minY + 4.0 * m_pad;
    double target = std::max<double>(1.0, double(binnable) / 2.0);
    // Aims at one cell per two faces, but no cell smaller than the average face extent. With 200
    // faces on a 10 by 10 area the target is 100 and the first term 1; an average extent of 2
    // raises the cell to 2, and m_nx becomes 5 + 1 = 6.
    double cell = std::max({std::sqrt(width * height / target), extentSum / double(binnable),
                            std::max(width, height) / target, 1e-6});
    // The cell is at least max(width, height) / target, so neither side
    // exceeds target cells.
    m_nx = int(std::ceil(width / cell)) + 1;
    m_ny = int(std::ceil(height / cell)) + 1;
    m_invCell = float(1.0 / cell);

    // Counting sort of the faces into their cells, in face order.
    std::vector<uint32_t> counts(size_t(m_nx) * m_ny + 1, 0);
    // Visits the cells under a face's padded box. False means too large to bin; faces that are
    // invalid or not finite return true, so they do not end up in the large list.
    auto forCells = [&](size_t f, auto&& visit) {
        const Vector3 *a, *b, *c;
        if (!corners(f, a, b, c) || !finite(*a) || !finite(*b) || !finite(*c)) return true;
        int cx0, cx1, cy0, cy1;
        cellRange(std::min({a->x, b->x, c->x}) - m_pad, std::max({a->x, b->x, c->x}) + m_pad, m_originX, m_nx,
                  cx0, cx1);
        cellRange(std::min({a->y, b->y, c->y}) - m_pad, std::max({a->y, b->y, c->y}) + m_pad, m_originY, m_ny,
                  cy0, cy1);
        // A box of 8 by 8 cells is still binned, one of 9 by 8 is not.
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCellsPerFace) return false;
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) visit(size_t(cy) * m_nx + cx);
        return true;
    };
    std::vector<uint32_t> large;
    for (size_t f = 0; f < faces; ++f)
        if (!forCells(f, [&](size_t cell) { ++counts[cell]; })) large.push_back(uint32_t(f));

    // Running sums turn counts into start offsets: counts 2, 0, 3 give starts 0, 2, 2 and the
    // closing entry 5. That extra entry lets pick read cell + 1 for the last cell too.
    m_cellStart.assign(counts.size(), 0);
    uint32_t sum = 0;
    for (size_t k = 0; k + 1 < counts.size(); ++k) {
        m_cellStart[k] = sum;
        sum += counts[k];
    }
    m_cellStart.back() = sum;
    m_faces.resize(sum);
    // A copy serves as the write position of each cell, since m_cellStart must keep the starts.
    // The second pass has to visit exactly the cells counted in the first, or faces would spill
    // into a neighbouring cell.
    std::vector<uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (size_t f = 0; f < faces; ++f) forCells(f, [&](size_t cell) { m_faces[fill[cell]++] = uint32_t(f); });

    m_unbinned.insert(m_unbinned.end(), large.begin(), large.end());
}

int FacePickGrid::cellIndex(float v, float origin, int count) const
{
    float c = std::floor((v - origin) * m_invCell);
    // Written as a negation so that NaN also lands in cell 0.
    if (!(c >= 0.0f)) return 0;
    // Compared as floats before the cast, because converting a float beyond the range of int is
    // undefined.
    if (c >= float(count - 1)) return count - 1;
    return int(c);
}

// Both ends are inclusive.
void FacePickGrid::cellRange(float lo, float hi, float origin, int count, int& first, int& last) const
{
    first = cellIndex(lo, origin, count);
    last = cellIndex(hi, origin, count);
}

bool FacePickGrid::pick(const Vector3& point, float distance, FacePick& hit) const
{
    Query query(m_mesh, m_placed, point, distance);
    if (m_nx > 0) {
        // Clamped: a point off the grid tests the edge cell, which is
        // wasted work but never a lost hit.
        size_t cell = size_t(cellIndex(point.y, m_originY, m_ny)) * m_nx + cellIndex(point.x, m_originX, m_nx);
        for (uint32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) query.test(m_faces[k]);
    }
    // These faces have no cell, so leaving them out would lose hits that the linear search finds.
    for (uint32_t f : m_unbinned) query.test(f);
    return query.result(hit);
}

bool FacePickGrid::pickLinear(const zrmesh::Mesh& mesh, const std::vector<Vector3>& placed, const Vector3& point,
                              float distance, FacePick& hit)
{
    const size_t faces = mesh.m_indices.size() / 3;
    Query query(mesh, placed, point, distance);
    for (size_t f = 0; f < faces; ++f) query.test(uint32_t(f));
    return query.result(hit);
}

} // namespace support
