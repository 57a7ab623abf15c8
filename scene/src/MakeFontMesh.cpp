/*
 * Turns a string into one extruded mesh for each QChar, with the character's advance beside it. Qt
 * supplies the outlines, which are scaled, tessellated as the top at the given height, copied down
 * to z = 0 and joined by walls. The steps depend on one vertex order: the outline points come
 * first, contour by contour, then points added by the tessellator, then the bottom copies in the
 * same order. With n top vertices, vertex i therefore has its partner at i + n, and makeSide can
 * run only after makeBottom.
 */
#include "graph/MakeFontMesh.h"

#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPainterPath>
#include <QTransform>

#include <zrmesh/GluPoly2Tri.h>
#include <zrmesh/ZeroAreaFaces.h>

namespace graph {

namespace {

// The exact sign of a sum of doubles, through an expansion that loses
// nothing to rounding.
int exactSignOfSum(const double* terms, int count)
{
    // Each term lengthens the expansion by at most one component, so eight places hold any count
    // up to eight; exactTurn passes six.
    double e[8];
    int size = 0;
    for (int i = 0; i < count; ++i) {
        double q = terms[i];
        int kept = 0;
        for (int j = 0; j < size; ++j) {
            // These three lines recover what rounding dropped from the sum. Adding 1 to 1e16 gives
            // 1e16 again, and the error comes out as 1 and is kept as its own component.
            const double sum = q + e[j];
            const double back = sum - q;
            const double error = (q - (sum - back)) + (e[j] - back);
            q = sum;
            if (error != 0.0) {
                e[kept++] = error;
            }
        }
        e[kept++] = q;
        size = kept;
    }
    const double top = size > 0 ? e[size - 1] : 0.0;
    return top > 0.0 ? 1 : (top < 0.0 ? -1 : 0);
}

// The exact turn of a, b, c in the plane. Products of two floats are exact
// in double, so the determinant is a sum of six exact terms.
int exactTurn(const zrmesh::Vector3& a, const zrmesh::Vector3& b, const zrmesh::Vector3& c)
{
    // Multiplying out the cross product of b - a and c - a leaves six products, since ax * ay
    // cancels. Subtracting the coordinates first could round before the sign is taken.
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
    const double terms[6] = {bx * cy, -(bx * ay), -(ax * cy), -(by * cx), by * ax, ay * cx};
    return exactSignOfSum(terms, 6);
}

// A top triangle as the boolean kit would see it; the top is flat, so the
// turn in the plane decides.
zrmesh::FaceShape topFaceShape(const zrmesh::Vector3& a, const zrmesh::Vector3& b, const zrmesh::Vector3& c)
{
    return exactTurn(a, b, c) != 0 ? zrmesh::FaceShape() : zrmesh::lineFaceShape(a, b, c);
}

} // namespace

// Qt substitutes another family if this one isn't installed, and shapes and advances then change
// with it.
const char* const MakeFontMesh::kFamily = "DejaVu Sans";

// Both lists are refilled, and entry i of each belongs to text.at(i). A character without an
// outline, such as a space, still gets an empty mesh, so the indices stay in step with the text.
void MakeFontMesh::makeFontMesh(const QString& text, float size, float height,
                                std::vector<std::shared_ptr<zrmesh::Mesh>>& meshes, std::vector<float>& advances) const
{
    meshes.clear();
    advances.clear();
    meshes.reserve(static_cast<size_t>(text.size()));
    advances.reserve(static_cast<size_t>(text.size()));
    for (int i = 0; i < text.size(); ++i) {
        float advance = 0.0f;
        meshes.push_back(makeMesh(makePolys(text, i, size, advance), height));
        advances.push_back(advance);
    }
}

QList<QPolygonF> MakeFontMesh::makePolys(const QString& text, int index, float size, float& advance) const
{
    QFont font(QString::fromLatin1(kFamily));
    font.setPixelSize(kPixelSize);
    font.setWeight(75);
    const QFontMetrics metrics(font);
    // Outlines and metrics are taken at one fixed pixel size and scaled afterwards, so size may be
    // fractional although Qt's pixel size is an integer.
    const double scale = static_cast<double>(size) / font.pixelSize();
    // charWidth looks at the neighbours, so the whole text goes in; Qt 5.15
    // marks it deprecated but has nothing else that does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    advance = static_cast<float>(scale * metrics.charWidth(text, index));
#pragma GCC diagnostic pop

    QPainterPath path;
    // Each character is drawn at the origin, so its mesh doesn't include its place in the text;
    // the advances carry that.
    path.addText(0.0, 0.0, font, QString(text.at(index)));
    QList<QPolygonF> polys = path.toSubpathPolygons(QTransform());
    for (QPolygonF& poly : polys) {
        for (QPointF& p : poly) {
            p.setX(p.x() * scale);
            p.setY(p.y() * scale);
        }
    }
    return polys;
}

std::shared_ptr<zrmesh::Mesh> MakeFontMesh::makeMesh(const QList<QPolygonF>& polys, float height) const
{
    auto mesh = std::make_shared<zrmesh::Mesh>();
    if (polys.isEmpty()) {
        return mesh;
    }
    std::vector<int> contourEnds;
    // One direction is decided for the whole character and applied to all its contours, so holes
    // keep running opposite to the outline if the font draws them so.
    triangulateTop(polys, isReversed(polys), mesh->m_vertices, mesh->m_indices, contourEnds, height);
    makeBottom(*mesh);
    makeSide(*mesh, contourEnds);
    return mesh;
}

// Finds a contour that no other encloses and takes its direction from the sign of its area. Inner
// contours can't be used for this, as a hole may run the other way.
bool MakeFontMesh::isReversed(const QList<QPolygonF>& polys) const
{
    const int count = polys.size();
    std::vector<int> enclosing(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (polys[i].isEmpty() || polys[j].isEmpty()) {
                continue;
            }
            // One point stands for the whole contour, which is enough as long as contours don't
            // cross.
            if (polys[i].containsPoint(polys[j].first(), Qt::OddEvenFill)) {
                ++enclosing[static_cast<size_t>(j)];
            } else if (polys[j].containsPoint(polys[i].first(), Qt::OddEvenFill)) {
                ++enclosing[static_cast<size_t>(i)];
            }
        }
    }
    int outer = 0;
    for (int i = 0; i < count; ++i) {
        if (enclosing[static_cast<size_t>(i)] == 0) {
            outer = i;
            break;
        }
    }
    if (count == 0) {
        return false;
    }
    const QPolygonF& poly = polys[outer];
    int n = poly.size();
    // A closed contour repeats its first point at the end, and the copy is left out of the sum.
    if (n > 1 && std::fabs(poly.last().x() - poly.first().x()) <= 1e-12 &&
        std::fabs(poly.last().y() - poly.first().y()) <= 1e-12) {
        --n;
    }
    // Fewer than three points enclose no area and so have no direction.
    if (n <= 2) {
        return false;
    }
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const QPointF& p = poly[i];
        const QPointF& e = poly[i == 0 ? n - 1 : i - 1];
        // Adds twice the signed area. The square (0,0), (1,0), (1,1), (0,1) in Qt's downward y
        // gives -2, so it isn't reversed; listed backwards it gives 2 and is.
        sum += static_cast<float>((e.y() - p.y()) * (e.x() + p.x()));
    }
    return sum > 0.0f;
}

// Needs empty vertices on entry, because the triangle indices count from 0 and aren't shifted.
void MakeFontMesh::triangulateTop(const QList<QPolygonF>& polys, bool reversed, std::vector<zrmesh::Vector3>& vertices,
                                  std::vector<uint32_t>& faces, std::vector<int>& contourEnds, float height) const
{
    std::vector<double> points;
    std::vector<int32_t> ends;
    for (const QPolygonF& poly : polys) {
        const int n = poly.size();
        // The first point is left out: the last repeats it.
        for (int k = 1; k < n; ++k) {
            // For n = 5 this reads points 1, 2, 3, 4, or 4, 3, 2, 1 when reversed; either way
            // point 0 is skipped. The sign of y changes because Qt's y grows downwards.
            const QPointF& p = poly[reversed ? n - k : k];
            points.push_back(p.x());
            points.push_back(-p.y());
            points.push_back(0.0);
        }
        // Ends are exclusive running totals: contours of 4 and 3 points give 4 and 7. An empty one
        // repeats the total before it.
        ends.push_back(static_cast<int32_t>(points.size() / 3));
    }
    contourEnds.assign(ends.begin(), ends.end());
    const int32_t count = static_cast<int32_t>(points.size() / 3);
    std::vector<double> added;
    std::vector<int32_t> tris;
    if (count > 0) {
        // An error leaves whatever triangles the tessellator made.
        zrmesh::GluPoly2Tri(zrmesh::GluPoly2Tri::windingOdd).getIndex(points.data(), count, ends, added, tris);
    }
    vertices.reserve(vertices.size() + points.size() / 3 + added.size() / 3);
    for (size_t i = 0; i + 2 < points.size(); i += 3) {
        vertices.emplace_back(static_cast<float>(points[i]), static_cast<float>(points[i + 1]), height);
    }
    // Added points must follow all outline points, or contourEnds and the triangle indices would
    // no longer match the vertices.
    for (size_t i = 0; i + 2 < added.size(); i += 3) {
        vertices.emplace_back(static_cast<float>(added[i]), static_cast<float>(added[i + 1]), height);
    }
    std::vector<uint32_t> top;
    top.reserve(tris.size());
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        // Swapping the last two corners reverses the winding of each triangle from the
        // tessellator.
        top.push_back(static_cast<uint32_t>(tris[i]));
        top.push_back(static_cast<uint32_t>(tris[i + 2]));
        top.push_back(static_cast<uint32_t>(tris[i + 1]));
    }
    // The tessellator leaves zero-area triangles where outline points line
    // up (along a letter's stem); the boolean kit would have to mend them.
    zrmesh::mendZeroAreaFaces(top, [&](uint32_t a, uint32_t b, uint32_t c) {
        return topFaceShape(vertices[a], vertices[b], vertices[c]);
    });
    faces.insert(faces.end(), top.begin(), top.end());
}

void MakeFontMesh::makeBottom(zrmesh::Mesh& mesh) const
{
    const size_t n = mesh.m_vertices.size();
    mesh.m_vertices.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const zrmesh::Vector3 v = mesh.m_vertices[i];
        mesh.m_vertices.emplace_back(v.x, v.y, 0.0f);
    }
    const uint32_t offset = static_cast<uint32_t>(n);
    // Fixed before the loop, so that the appended bottom triangles aren't copied again.
    const size_t top = mesh.m_indices.size();
    mesh.m_indices.reserve(2 * top);
    for (size_t i = 0; i + 2 < top; i += 3) {
        const uint32_t a = mesh.m_indices[i];
        const uint32_t b = mesh.m_indices[i + 1];
        const uint32_t c = mesh.m_indices[i + 2];
        // The bottom faces the other way, so two corners trade places: with 10 top vertices, the
        // triangle 0, 1, 2 becomes 10, 12, 11.
        mesh.m_indices.insert(mesh.m_indices.end(), {offset + a, offset + c, offset + b});
    }
}

// Each outline edge becomes a quad between top and bottom, split into two triangles along the
// diagonal from f + 1 to f + n. Points added by the tessellator lie past the last contour end and
// get no walls.
void MakeFontMesh::makeSide(zrmesh::Mesh& mesh, const std::vector<int>& contourEnds) const
{
    const uint32_t n = static_cast<uint32_t>(mesh.m_vertices.size() / 2);
    std::vector<uint32_t>& ix = mesh.m_indices;
    int start = 0;
    for (const int end : contourEnds) {
        const uint32_t s = static_cast<uint32_t>(start);
        start = end;
        // A polygon of one point lists none and gets no walls.
        if (end <= static_cast<int>(s)) {
            continue;
        }
        const uint32_t g = static_cast<uint32_t>(end - 1);
        for (uint32_t f = s; f < g; ++f) {
            ix.insert(ix.end(), {f, f + 1, f + n, f + 1, f + n + 1, f + n});
        }
        // The last wall joins the contour's end to its start. For ends 4 and 7, the second contour
        // has walls 4-5 and 5-6 from the loop and 6-4 from here.
        ix.insert(ix.end(), {g, s, g + n, s, s + n, g + n});
    }
}

} // namespace graph
