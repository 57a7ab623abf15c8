/*
 * Builds a flat plate mesh from a model's projected silhouette. The silhouette is rendered to a
 * square grey image, thresholded, grown by the margin and traced into contours, which become
 * oriented, simplified rings in scene units centred on the origin. Each outer ring with its holes
 * forms a polygon, and the polygons are triangulated at the plate height, copied down to zero and
 * joined by walls. The three mesh steps share one vertex layout and must run in that order: ring
 * points first, then points the tessellator added, then the bottom copy of both.
 */
#include "graph/ModelProject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <zrmesh/GluPoly2Tri.h>

#include "contour/Contours.h"
#include "graph/Model.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace graph {

using zrmesh::Vector2;
using zrmesh::Vector3;

namespace {

// Twice the signed area, relative to the first point; positive counter-clockwise.
double signedArea(const ModelProject::Ring& ring)
{
    // Fans the ring into triangles from its first point, so coordinates far from the origin lose
    // less precision. A counter-clockwise 2 by 2 square sums 4 + 4 and returns 4; fewer than three
    // points give 0.
    double sum = 0.0;
    for (size_t k = 1; k + 1 < ring.size(); ++k) {
        const double ax = ring[k].x - ring[0].x, ay = ring[k].y - ring[0].y;
        const double bx = ring[k + 1].x - ring[0].x, by = ring[k + 1].y - ring[0].y;
        sum += ax * by - ay * bx;
    }
    return sum * 0.5;
}

// Dilation of a 0/1 line by r cells: a cell is 1 when any cell within r is.
void dilateLine(const uchar* in, uchar* out, int count, int stride, int r, std::vector<int>& prefix)
{
    // prefix[k] counts the set cells before k, so a window is tested with one subtraction and the
    // cost does not grow with r. The caller passes the buffer in so its memory is reused from line
    // to line.
    prefix.assign(count + 1, 0);
    for (int k = 0; k < count; ++k) {
        prefix[k + 1] = prefix[k] + (in[k * stride] != 0);
    }
    for (int k = 0; k < count; ++k) {
        const int lo = std::max(0, k - r);
        const int hi = std::min(count, k + r + 1);
        out[k * stride] = prefix[hi] - prefix[lo] > 0 ? 1 : 0;
    }
}

} // namespace

// For a side of 100, an offset of 5 gives max(115.5, 111.1) = 115.5, while an offset of 20 gives
// max(132, 141.4) = 141.4.
float ModelProject::imageExtent(float longerSide, float offset)
{
    // (L + o) x 1.1 alone cuts the grown raft at the image edge once the
    // margin passes about a tenth of L: leave room for it on both sides.
    return std::max((longerSide + offset) * 1.1f, (longerSide + 2.0f * offset) * 1.01f);
}

int ModelProject::projectModel(std::shared_ptr<zrmesh::Mesh>& mesh, const std::shared_ptr<Model>& model,
                               float offset, float height)
{
    // Set before any early return, so the caller gets an empty mesh rather than its old one. Every
    // path returns 0; an empty mesh is the only sign that no plate was made.
    mesh = std::make_shared<zrmesh::Mesh>("raft");
    if (!model) {
        return 0;
    }
    const zrmesh::AABB& box = model->aabb();
    const Vector3 size = box.getSize();
    const float longer = size.x > size.y ? size.x : size.y;
    // Written as a negation so that a NaN size is refused along with zero.
    if (!(longer > 0.0f)) {
        return 0;
    }
    const float extent = imageExtent(longer, offset);
    Scene* scene = model->scene() ? model->scene() : Singleton<Scene>::instance();
    // The last argument is the share of the image side that the model's longer side takes, 100 /
    // 115.5 or about 0.87 in the example above. It must come from the same extent as pixel below,
    // or the plate would not match the model's size.
    QImage image = scene->getModelProjectImage(model, kImageSize, kImageSize, longer / extent);
    // Smooth scaling leaves grey values along the silhouette, so the threshold has to come after
    // it.
    image = image.scaled(kImageSize, kImageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_Grayscale8);
    thresholdImage(image, kThreshold);
    const float pixel = extent / static_cast<float>(kImageSize);
    // The margin is cut to whole pixels: an offset of 2.55 with pixels of 0.1 grows the shape by
    // 25. Less than one pixel grows nothing.
    makeOffset(image, static_cast<int>(offset / pixel));

    std::vector<std::vector<Point>> contours;
    std::vector<Node> hierarchy;
    if (!findContours(image, contours, hierarchy)) {
        std::printf("find contours error\n");
    }
    std::vector<Polygon> polygons;
    // The image centre becomes the origin, so the plate is centred there and does not carry the
    // model's own position.
    convertPolygons(polygons, contours, hierarchy, Point{kImageSize / 2, kImageSize / 2}, pixel);
    mesh = buildMesh(polygons, height);
    return 0;
}

void ModelProject::thresholdImage(QImage& image, int threshold)
{
    // The qualifier is needed: the bare name would find this member function and recurse without
    // end.
    graph::thresholdImage(image, threshold);
}

void ModelProject::makeOffset(QImage& image, int pixels)
{
    // The passes below read one byte per pixel, hence the depth check. An image that returns here
    // keeps its values, while a grown one holds 0 and 1.
    if (pixels <= 0 || image.depth() != 8) {
        return;
    }
    const int h = image.height();
    const int w = image.width();
    QImage rows(w, h, image.format());
    std::vector<int> prefix;
    // A square window is a running maximum along the rows, then the columns.
    for (int r = 0; r < h; ++r) {
        dilateLine(image.constScanLine(r), rows.scanLine(r), w, 1, pixels, prefix);
    }
    // QImage pads its scan lines to four bytes, so the step between rows can exceed the width: 5
    // pixels take 8 bytes.
    const int stride = static_cast<int>(rows.bytesPerLine());
    QImage out(w, h, image.format());
    const int outStride = static_cast<int>(out.bytesPerLine());
    std::vector<uchar> column(h), grown(h);
    for (int c = 0; c < w; ++c) {
        for (int r = 0; r < h; ++r) {
            // Each column is gathered into a contiguous buffer from the row result, not from the
            // source image. That makes the window a full square of 2 * pixels + 1 cells, and
            // corners grow square rather than round.
            column[r] = rows.constBits()[r * stride + c];
        }
        dilateLine(column.data(), grown.data(), h, 1, pixels, prefix);
        for (int r = 0; r < h; ++r) {
            out.bits()[r * outStride + c] = grown[r];
        }
    }
    // The pixels next to the edge stay background, as a windowed pass leaves them.
    const int edge = std::min(pixels % 2 == 1 ? 1 : 2, std::min(w, h));
    for (int r = 0; r < h; ++r) {
        uchar* line = out.scanLine(r);
        for (int c = 0; c < w; ++c) {
            if (r < edge || c < edge || r >= h - edge || c >= w - edge) {
                line[c] = 0;
            }
        }
    }
    image = out;
}

void ModelProject::convertPolygons(std::vector<Polygon>& polygons, const std::vector<std::vector<Point>>& contours,
                                   const std::vector<Node>& hierarchy, const Point& centre, float pixelSize)
{
    const int count = static_cast<int>(std::min(contours.size(), hierarchy.size()));
    for (int i = 0; i < count; ++i) {
        // Holes are reached through their outer border's child links below. An island inside a
        // hole is an outer border itself and gets its own polygon.
        if (hierarchy[i].border.borderType != BORDER_OUTER) {
            continue;
        }
        // Ring 0 is the outline and the rings after it are its holes.
        Polygon polygon(1);
        convertContour(polygon[0], contours[i], centre, pixelSize, true);
        // A ring without area gives no plate and no walls.
        if (polygon[0].size() < 3) {
            continue;
        }
        // Sibling links are followed until a negative index; the upper bound also stops at a link
        // past the shorter of the two lists.
        for (int c = hierarchy[i].firstChild; c >= 0 && c < count; c = hierarchy[c].nextSibling) {
            Ring hole;
            convertContour(hole, contours[c], centre, pixelSize, false);
            if (hole.size() >= 3) {
                polygon.push_back(std::move(hole));
            }
        }
        polygons.push_back(std::move(polygon));
    }
}

void ModelProject::convertContour(Ring& ring, const std::vector<Point>& contour, const Point& centre,
                                  float pixelSize, bool outer)
{
    ring.clear();
    ring.reserve(contour.size());
    for (const Point& p : contour) {
        // Rows count downwards and y upwards, so the row difference is reversed. With the centre
        // at row 50, column 50 and pixels of 0.2, row 40, column 60 becomes (2, 2).
        ring.emplace_back(static_cast<float>(p.col - centre.col) * pixelSize,
                          static_cast<float>(centre.row - p.row) * pixelSize);
    }
    if (ring.size() >= 3) {
        // Outlines are turned counter-clockwise and holes clockwise. makeSide relies on this to
        // face its walls away from the solid.
        const double area = signedArea(ring);
        if ((outer && area < 0.0) || (!outer && area > 0.0)) {
            std::reverse(ring.begin(), ring.end());
        }
    }
    // Points are already in scene units here, so the tolerance is too. A ring may come out with
    // two points, which convertPolygons drops.
    simplifyContour(ring, kTolerance);
}

void ModelProject::simplifyContour(Ring& ring, float tolerance)
{
    if (ring.size() < 2) {
        return;
    }
    // Recursive Douglas-Peucker on an open line: both ends stay, and the point farthest from the
    // chord is kept if it exceeds the tolerance. For (0,0), (5,3), (10,0) the distance is 3, so a
    // tolerance of 1 keeps three points and 4 leaves two.
    const Vector2 a = ring.front();
    const Vector2 b = ring.back();
    Vector2 dir = b - a;
    const float len = dir.length();
    size_t far = 0;
    float d = 0.0f;
    for (size_t k = 1; k + 1 < ring.size(); ++k) {
        const Vector2 v = ring[k] - a;
        // When both ends coincide there is no chord to measure from, so the distance to that point
        // is used.
        const float dist = len > 0.0f ? std::fabs(v.x * dir.y - v.y * dir.x) / len : v.length();
        if (dist > d) {
            d = dist;
            far = k;
        }
    }
    if (d > tolerance) {
        // The split point belongs to both halves, and one copy is removed before joining. It is
        // never an end point, so both halves are shorter and the recursion ends.
        Ring head(ring.begin(), ring.begin() + static_cast<long>(far) + 1);
        Ring tail(ring.begin() + static_cast<long>(far), ring.end());
        simplifyContour(head, tolerance);
        simplifyContour(tail, tolerance);
        head.pop_back();
        head.insert(head.end(), tail.begin(), tail.end());
        ring = std::move(head);
    } else {
        ring = {a, b};
    }
}

std::shared_ptr<zrmesh::Mesh> ModelProject::buildMesh(const std::vector<Polygon>& polygons, float height)
{
    auto mesh = std::make_shared<zrmesh::Mesh>("raft");
    if (polygons.empty()) {
        return mesh;
    }
    // makeBottom doubles the vertices this step leaves, and makeSide finds the bottom copy at half
    // the count. Adding vertices between these calls would break both offsets.
    triangulateTop(*mesh, polygons, height);
    makeBottom(*mesh);
    makeSide(*mesh, polygons);
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

void ModelProject::triangulateTop(zrmesh::Mesh& mesh, const std::vector<Polygon>& polygons, float height)
{
    std::vector<double> points;
    std::vector<int32_t> ends;
    for (const Polygon& polygon : polygons) {
        for (const Ring& ring : polygon) {
            for (const Vector2& p : ring) {
                points.push_back(p.x);
                points.push_back(p.y);
                points.push_back(0.0);
            }
            // Each entry is the exclusive end of a ring, counted in points: rings of 4 and 3
            // points give 4 and 7.
            ends.push_back(static_cast<int32_t>(points.size() / 3));
        }
    }
    const int32_t n = static_cast<int32_t>(points.size() / 3);
    std::vector<double> added;
    std::vector<int32_t> tris;
    zrmesh::GluPoly2Tri tessellator(zrmesh::GluPoly2Tri::windingOdd);
    // A tessellator error leaves what it produced; it is used as it is.
    tessellator.getIndex(points.data(), n, ends, added, tris);

    mesh.m_vertices.reserve(2 * (points.size() + added.size()) / 3);
    // Ring points go in first and in input order, because makeSide addresses them by a running
    // index. The tessellator's own points follow, matching the numbers in tris.
    for (size_t k = 0; k < points.size(); k += 3) {
        mesh.m_vertices.emplace_back(static_cast<float>(points[k]), static_cast<float>(points[k + 1]), height);
    }
    for (size_t k = 0; k + 2 < added.size(); k += 3) {
        mesh.m_vertices.emplace_back(static_cast<float>(added[k]), static_cast<float>(added[k + 1]), height);
    }
    // The top faces up whatever order the tessellator chose.
    double area = 0.0;
    // One summed sign decides the winding for the whole top, which presumes the triangles share
    // one direction.
    for (size_t k = 0; k + 2 < tris.size(); k += 3) {
        const Vector3& a = mesh.m_vertices[tris[k]];
        const Vector3& b = mesh.m_vertices[tris[k + 1]];
        const Vector3& c = mesh.m_vertices[tris[k + 2]];
        area += static_cast<double>((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    // Room for top and bottom triangles plus two wall triangles, six indices, per ring edge; a
    // closed ring has as many edges as points.
    mesh.m_indices.reserve(tris.size() * 2 + 6 * static_cast<size_t>(n));
    for (size_t k = 0; k + 2 < tris.size(); k += 3) {
        mesh.m_indices.push_back(static_cast<uint32_t>(tris[k]));
        mesh.m_indices.push_back(static_cast<uint32_t>(area < 0.0 ? tris[k + 2] : tris[k + 1]));
        mesh.m_indices.push_back(static_cast<uint32_t>(area < 0.0 ? tris[k + 1] : tris[k + 2]));
    }
}

void ModelProject::makeBottom(zrmesh::Mesh& mesh)
{
    const uint32_t n = static_cast<uint32_t>(mesh.m_vertices.size());
    for (uint32_t k = 0; k < n; ++k) {
        // Copied to a local first, since growing the array would invalidate a reference into it.
        const Vector3 v = mesh.m_vertices[k];
        mesh.m_vertices.emplace_back(v.x, v.y, 0.0f);
    }
    const size_t top = mesh.m_indices.size();
    for (size_t k = 0; k + 2 < top; k += 3) {
        // Swapping two corners makes the bottom face down: with n = 8, top triangle (0, 1, 2)
        // gives (8, 10, 9).
        const uint32_t a = mesh.m_indices[k], b = mesh.m_indices[k + 1], c = mesh.m_indices[k + 2];
        mesh.m_indices.push_back(n + a);
        mesh.m_indices.push_back(n + c);
        mesh.m_indices.push_back(n + b);
    }
}

void ModelProject::makeSide(zrmesh::Mesh& mesh, const std::vector<Polygon>& polygons)
{
    const uint32_t n = static_cast<uint32_t>(mesh.m_vertices.size() / 2);
    uint32_t s = 0;
    auto face = [&mesh](uint32_t a, uint32_t b, uint32_t c) {
        mesh.m_indices.push_back(a);
        mesh.m_indices.push_back(b);
        mesh.m_indices.push_back(c);
    };
    for (const Polygon& polygon : polygons) {
        for (const Ring& ring : polygon) {
            const uint32_t e = s + static_cast<uint32_t>(ring.size());
            if (e == s) {
                continue;
            }
            // Two triangles per edge, with j on top and n + j below it. A ring of four with s = 0
            // and n = 4 starts with (0, 4, 1) and (1, 4, 5).
            for (uint32_t j = s; j + 1 < e; ++j) {
                face(j, n + j, j + 1);
                face(j + 1, n + j, n + j + 1);
            }
            // The edge from the last point back to the first, wound like the others: (0, 3, 7) and
            // (0, 7, 4) in that ring.
            face(s, e - 1, n + e - 1);
            face(s, n + e - 1, n + s);
            s = e;
        }
    }
}

} // namespace graph
