/*
 * Checks the path from text to solid glyph meshes: makePolys turns a character into outline
 * polygons and an advance, triangulateTop fills the outlines, and makeMesh adds the bottom and the
 * walls. The meshes are tested for being closed, facing outwards, free of triangles without area
 * and of the expected counts, with the helpers below working from indices and exact arithmetic.
 * Outlines use the toolkit's coordinates with y downwards, while the meshes have y upwards and z
 * as thickness.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <map>
#include <utility>

#include <QFont>
#include <QFontMetrics>
#include <QPainterPath>
#include <QTransform>
#include <gtest/gtest.h>

#include "FontApp.h"
#include "graph/MakeFontMesh.h"

using graph::MakeFontMesh;
using zrmesh::Vector3;

namespace {

// A font application has to exist before glyph outlines are asked for. If that or the font is
// missing, the fatal assertion keeps the test body from running.
class GlyphMesh : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ensureFontApp()) << "DejaVu Sans Bold must be installed"; }
    MakeFontMesh maker;
};

// Every directed edge once, and its reverse once: closed and consistently
// oriented.
testing::AssertionResult closedAndOriented(const zrmesh::Mesh& mesh)
{
    // Counts edges by vertex index, not by position. Two vertices at the same place with different
    // indices would therefore show up as open edges.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    const auto& ix = mesh.m_indices;
    for (size_t f = 0; f + 2 < ix.size(); f += 3) {
        for (int k = 0; k < 3; ++k) {
            ++edges[{ix[f + k], ix[f + (k + 1) % 3]}];
        }
    }
    for (const auto& e : edges) {
        if (e.second != 1) {
            return testing::AssertionFailure() << "edge " << e.first.first << "-" << e.first.second << " used "
                                               << e.second << " times the same way";
        }
        // Only the presence of the reverse edge matters here, since its own count is checked when
        // the loop comes to it.
        auto back = edges.find({e.first.second, e.first.first});
        if (back == edges.end()) {
            return testing::AssertionFailure() << "edge " << e.first.first << "-" << e.first.second << " is open";
        }
    }
    return testing::AssertionSuccess();
}

// Whether the three corners lie on one line, exactly: the floats, brought to
// one scale, are whole numbers, and the cross product of whole numbers
// fits 128 bits.
bool onOneLine(const Vector3& a, const Vector3& b, const Vector3& c)
{
    const float all[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    // frexp gives v = m * 2^e with m from 0.5 up to 1, and a float has 24 significant bits, so v
    // is a whole multiple of 2^(e - 24). The lowest such exponent suits all nine values. For
    // example 5 = 0.625 * 2^3 is a multiple of 2^-21.
    int low = 0;
    bool any = false;
    for (float v : all) {
        // Zero is a multiple of any scale and has no useful exponent, so it must not take part in
        // the minimum.
        if (v != 0.0f) {
            int e = 0;
            std::frexp(v, &e);
            low = any ? std::min(low, e - 24) : e - 24;
            any = true;
        }
    }
    __int128 w[9];
    for (int i = 0; i < 9; ++i) {
        const double scaled = std::ldexp(static_cast<double>(all[i]), -low);
        // Below 2^60, differences stay under 2^61 and their products under 2^122, which a signed
        // 128-bit number holds.
        EXPECT_LT(std::fabs(scaled), 0x1p60) << "corners too far apart in size to compare";
        w[i] = static_cast<__int128>(static_cast<long long>(scaled));
    }
    const __int128 u[3] = {w[3] - w[0], w[4] - w[1], w[5] - w[2]};
    const __int128 v[3] = {w[6] - w[0], w[7] - w[1], w[8] - w[2]};
    // Compares the two products of each component of the cross product, so nothing is rounded.
    // Corners that coincide also count as being on one line.
    return u[1] * v[2] == u[2] * v[1] && u[2] * v[0] == u[0] * v[2] && u[0] * v[1] == u[1] * v[0];
}

// With closed set, the first point is repeated at the end, which gives five points instead of
// four.
QPolygonF square(double x0, double y0, double side, bool closed)
{
    QPolygonF p;
    p << QPointF(x0, y0) << QPointF(x0 + side, y0) << QPointF(x0 + side, y0 + side) << QPointF(x0, y0 + side);
    if (closed) {
        p << QPointF(x0, y0);
    }
    return p;
}

} // namespace

TEST_F(GlyphMesh, EveryPrintableAsciiGlyphIsAClosedOutwardSolid)
{
    // From '!' to '~': the space at 32 has no outline and is covered by its own test, and 127 is a
    // control character.
    for (char c = 33; c < 127; ++c) {
        SCOPED_TRACE(std::string("glyph '") + c + "'");
        float advance = 0.0f;
        const QList<QPolygonF> polys = maker.makePolys(QString(QChar(c)), 0, 5.0f, advance);
        ASSERT_FALSE(polys.isEmpty());
        EXPECT_GT(advance, 0.0f);
        const auto mesh = maker.makeMesh(polys, 1.0f);
        ASSERT_FALSE(mesh->m_indices.empty());
        EXPECT_TRUE(closedAndOriented(*mesh));
        // A mesh turned inside out also passes the edge test. The positive volume is what shows
        // that the faces look outwards.
        EXPECT_GT(mesh->calcVolume(), 0.0f);
    }
}

// Where outline points line up (along the stems of B, E, H, ...) the
// triangulation of the top must still give every triangle some area: the
// boolean kit takes a face without one for a self-intersection.
TEST_F(GlyphMesh, NoGlyphHasATriangleWithoutArea)
{
    // The size changes how the outline coordinates are rounded to floats, so points that line up
    // at one size may be very slightly off at another.
    for (const float size : {0.4f, 2.5f, 5.0f, 12.7f, 50.0f}) {
        for (char c = 33; c < 127; ++c) {
            SCOPED_TRACE(std::string("glyph '") + c + "' of size " + std::to_string(size));
            float advance = 0.0f;
            const auto mesh = maker.makeMesh(maker.makePolys(QString(QChar(c)), 0, size, advance), 1.0f);
            const auto& v = mesh->m_vertices;
            const auto& ix = mesh->m_indices;
            int flat = 0;
            for (size_t f = 0; f + 2 < ix.size(); f += 3) {
                flat += onOneLine(v[ix[f]], v[ix[f + 1]], v[ix[f + 2]]) ? 1 : 0;
            }
            EXPECT_EQ(flat, 0);
            // Checked together with the flat count, because leaving out flat triangles would bring
            // that count to zero but open the mesh.
            EXPECT_TRUE(closedAndOriented(*mesh));
        }
    }
}

TEST_F(GlyphMesh, CountsAreTwiceTheTopVerticesAndTopPlusWallTriangles)
{
    for (const char* text : {"A", "O", "8", "%", "g"}) {
        SCOPED_TRACE(text);
        float advance = 0.0f;
        const QList<QPolygonF> polys = maker.makePolys(QString::fromLatin1(text), 0, 10.0f, advance);
        std::vector<Vector3> top;
        std::vector<uint32_t> faces;
        std::vector<int> ends;
        maker.triangulateTop(polys, maker.isReversed(polys), top, faces, ends, 2.0f);
        ASSERT_EQ(ends.size(), static_cast<size_t>(polys.size()));
        // ends holds running totals, so its last entry is the number of outline points of all
        // polygons together.
        const size_t outline = static_cast<size_t>(ends.back());
        const size_t t = faces.size() / 3;

        const auto mesh = maker.makeMesh(polys, 2.0f);
        EXPECT_EQ(mesh->m_vertices.size(), 2 * top.size());
        // The top triangles appear again at the bottom, and each outline edge gets two wall
        // triangles. A plain square with 4 outline points and 2 top triangles would give 2 * 2 + 2
        // * 4 = 12 faces.
        EXPECT_EQ(mesh->faceCount(), 2 * t + 2 * outline);
        for (size_t i = 0; i < top.size(); ++i) {
            // The vertex order is fixed: all top vertices first, then their copies at z = 0 in the
            // same order, so the partner of i is i + top.size().
            EXPECT_EQ(mesh->m_vertices[i], top[i]);
            EXPECT_EQ(mesh->m_vertices[i + top.size()], Vector3(top[i].x, top[i].y, 0.0f));
        }
        EXPECT_FLOAT_EQ(mesh->m_vertices.front().z, 2.0f);
    }
}

TEST_F(GlyphMesh, SpaceIsEmptyButMovesTheNextCharacterOn)
{
    std::vector<std::shared_ptr<zrmesh::Mesh>> meshes;
    std::vector<float> advances;
    // Old entries in both lists must be dropped. If they stayed, the sizes would be 4 and index 1
    // would belong to the 'a' instead of the space.
    meshes.push_back(nullptr);
    advances.push_back(99.0f);
    maker.makeFontMesh(QStringLiteral("a b"), 4.0f, 1.0f, meshes, advances);
    ASSERT_EQ(meshes.size(), 3u);
    ASSERT_EQ(advances.size(), 3u);
    // The space still gets a mesh object, though an empty one, so meshes and advances keep
    // matching the text by index.
    ASSERT_TRUE(meshes[1]);
    EXPECT_TRUE(meshes[1]->m_vertices.empty());
    EXPECT_TRUE(meshes[1]->m_indices.empty());
    EXPECT_GT(advances[1], 0.0f);
    EXPECT_FALSE(meshes[2]->m_indices.empty());
    EXPECT_LT(advances[1], 4.0f);
}

TEST_F(GlyphMesh, LetterOKeepsItsHoleWithWallsOnBothRings)
{
    float advance = 0.0f;
    const QList<QPolygonF> polys = maker.makePolys(QStringLiteral("O"), 0, 10.0f, advance);
    ASSERT_EQ(polys.size(), 2);
    const auto mesh = maker.makeMesh(polys, 1.0f);
    EXPECT_TRUE(closedAndOriented(*mesh));

    // The top covers the ring between the outlines, not the middle.
    double topArea = 0.0;
    bool middleCovered = false;
    const QPointF middle = polys[0].boundingRect().center();
    // The y is negated to get from toolkit coordinates to those of the mesh, and z = 1 is the
    // height of the top.
    const Vector3 c(static_cast<float>(middle.x()), static_cast<float>(-middle.y()), 1.0f);
    const auto& v = mesh->m_vertices;
    const auto& ix = mesh->m_indices;
    for (size_t f = 0; f + 2 < ix.size(); f += 3) {
        const Vector3 &a = v[ix[f]], &b = v[ix[f + 1]], &d = v[ix[f + 2]];
        // Leaves out walls and bottom. The exact comparison works because the height passed in is
        // 1, which a float holds exactly.
        if (a.z != 1.0f || b.z != 1.0f || d.z != 1.0f) {
            continue;
        }
        // The z of this cross product is twice the signed area of the triangle, positive when it
        // is counter-clockwise seen from above.
        const float cross = (b - a).crossProduct(d - a).z;
        EXPECT_GT(cross, -1e-6f) << "top faces look up";
        topArea += cross / 2.0;
        // Positive when c lies to the left of the edge from p to q. Being left of all three edges
        // means that c is strictly inside the triangle.
        auto side = [&](const Vector3& p, const Vector3& q) { return (q - p).crossProduct(c - p).z; };
        if (side(a, b) > 0 && side(b, d) > 0 && side(d, a) > 0) {
            middleCovered = true;
        }
    }
    // The shoelace sum over consecutive points. It has no closing step, so it relies on the last
    // point repeating the first.
    auto area = [](const QPolygonF& p) {
        double s = 0.0;
        for (int i = 0; i + 1 < p.size(); ++i) {
            s += p[i].x() * p[i + 1].y() - p[i + 1].x() * p[i].y();
        }
        return std::fabs(s / 2.0);
    };
    // The larger area is taken as the outer ring, so the test does not depend on the order in
    // which the outlines are listed.
    const double outer = std::max(area(polys[0]), area(polys[1]));
    const double inner = std::min(area(polys[0]), area(polys[1]));
    EXPECT_NEAR(topArea, outer - inner, 1e-3 * outer);
    EXPECT_FALSE(middleCovered);
}

TEST_F(GlyphMesh, SizeOfTheEmGivesTheFontsPixelCoordinates)
{
    // Builds the reference straight from the toolkit. A size of 256 equals the pixel size set
    // here, so the points are compared exactly, without allowing for any scaling.
    QFont font(QString::fromLatin1(MakeFontMesh::kFamily));
    font.setPixelSize(256);
    font.setWeight(75);
    QPainterPath path;
    path.addText(0.0, 0.0, font, QStringLiteral("R"));
    const QList<QPolygonF> expected = path.toSubpathPolygons(QTransform());

    float advance = 0.0f;
    const QList<QPolygonF> polys = maker.makePolys(QStringLiteral("R"), 0, 256.0f, advance);
    ASSERT_EQ(polys.size(), expected.size());
    for (int i = 0; i < polys.size(); ++i) {
        EXPECT_EQ(polys[i], expected[i]);
    }
    EXPECT_FLOAT_EQ(advance, static_cast<float>(QFontMetrics(font).horizontalAdvance(QStringLiteral("R"))));

    std::vector<Vector3> top;
    std::vector<uint32_t> faces;
    std::vector<int> ends;
    maker.triangulateTop(polys, false, top, faces, ends, 1.0f);
    // Listed from the second point on, y turned up.
    EXPECT_FLOAT_EQ(top[0].x, static_cast<float>(polys[0][1].x()));
    EXPECT_FLOAT_EQ(top[0].y, static_cast<float>(-polys[0][1].y()));
}

TEST_F(GlyphMesh, OrientationAndOpenPolygons)
{
    // Toolkit coordinates grow downwards: this square's signed area there is positive.
    QPolygonF forward = square(0, 0, 2, true);
    QPolygonF backward;
    for (int i = forward.size() - 1; i >= 0; --i) {
        backward << forward[i];
    }
    EXPECT_FALSE(maker.isReversed({forward}));
    EXPECT_TRUE(maker.isReversed({backward}));
    // The outermost polygon decides, wherever it is listed.
    EXPECT_TRUE(maker.isReversed({square(0.5, 0.5, 0.5, true), backward}));
    // This outline runs to a point and back, so its signed area is zero, which must count as not
    // reversed.
    EXPECT_FALSE(maker.isReversed({QPolygonF() << QPointF(0, 0) << QPointF(1, 1) << QPointF(0, 0)}));

    // A polygon whose last point does not repeat its first loses that point.
    std::vector<Vector3> top;
    std::vector<uint32_t> faces;
    std::vector<int> ends;
    maker.triangulateTop({square(0, 0, 2, false)}, false, top, faces, ends, 1.0f);
    EXPECT_EQ(top.size(), 3u);
    // One of the four points is gone, and the single running total agrees with the three that
    // remain.
    EXPECT_EQ(ends, std::vector<int>{3});

    const auto mesh = maker.makeMesh({forward}, 1.0f);
    EXPECT_TRUE(closedAndOriented(*mesh));
    // A base of 2 * 2 and a height of 1 give the volume 4.
    EXPECT_NEAR(mesh->calcVolume(), 4.0f, 1e-5f);
    EXPECT_TRUE(maker.makeMesh({}, 1.0f)->m_vertices.empty());
}
