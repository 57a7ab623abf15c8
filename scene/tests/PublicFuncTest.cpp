/*
 * Checks the shared helper functions one group at a time: file names and logging, boxes and
 * projections, normals, planes and rays, model conversions, polygon measures, rectangle picking
 * and mesh merging. Expected values are mostly small cases worked out by hand; the large point
 * sets are compared with a single sequential pass instead. The tests keep no data in common, but
 * some change the time zone, the captured output or the thread limit of the process and set it
 * back afterwards.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <GL/glu.h>
#include <zrmesh/Parallel.h>

#include "TestMeshes.h"
#include "TestModels.h"
#include "graph/GcodeModel.h"
#include "graph/MeshModel.h"
#include "graph/PublicFunc.h"
#include "graph/SlcModel.h"
#include "graph/SvgModel.h"

using graph::PublicFunc;
using zrmesh::AABB;
using zrmesh::Matrix3;
using zrmesh::Matrix4;
using zrmesh::Vector2;
using zrmesh::Vector3;

TEST(PublicFunc, FileNamesAndCase)
{
    // The extension is what follows the last dot of the whole path, so a dot in a folder name
    // counts: "/data/set.2/model" gives "2/model". The name starts after the last slash or
    // backslash. Extensions come back in lower case, names unchanged.
    const struct {
        const char* path;
        const char* ext;
        const char* name;
    } cases[] = {
        {"/scans/upper.STL", "stl", "upper.STL"},
        {"/data/set.2/model", "2/model", "model"},
        {"/a/b\\c.stl", "stl", "c.stl"},
        {"plain", "", "plain"},
        {"jaw.Zrm", "zrm", "jaw.Zrm"},
        {"/folder/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PublicFunc::getFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(PublicFunc::getFileName(c.path), c.name) << c.path;
    }
    // Bytes of UTF-8 letters are left alone; only ASCII letters fold.
    EXPECT_EQ(PublicFunc::toLower("\xC3\x84Kiefer.STL"), "\xC3\x84kiefer.stl");
    // The two bytes of the accented letter stay as they are while the X behind them is folded.
    EXPECT_EQ(PublicFunc::getFileExt("/m/\xC3\x96L.\xC3\x84X"), "\xC3\x84x");
}

TEST(PublicFunc, TimeStringUsesTheTwelveHourClock)
{
    const char* old = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    // A fixed zone makes the hour in the expected text independent of the machine.
    setenv("TZ", "UTC0", 1);
    tzset();
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    // Hour 14 prints as 02, with nothing in the text to tell afternoon from morning.
    EXPECT_EQ(PublicFunc::getTimeString(timegm(&t)), "20240305 02:05:09");
    // The zone belongs to the whole process. A variable that was not set before is removed again,
    // since an empty TZ is not the same as none.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    // Without an argument only the length can be checked: 8 digits of date, a space and 8
    // characters of time make 17.
    EXPECT_EQ(PublicFunc::getTimeString().size(), 17u);
}

TEST(PublicFunc, PrintLogPrefixesFileAndLine)
{
    testing::internal::CaptureStdout();
    PublicFunc::printLog("a", 7, "loaded %d meshes\n", 3);
    // No line end is added; a message without one leaves the output on the same line.
    PublicFunc::printLog("b.cpp", 12, "no end");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[a, 7]: loaded 3 meshes\n[b.cpp, 12]: no end");

    // The file alone, whatever path the build handed the compiler.
    testing::internal::CaptureStdout();
    PublicFunc::printLog(__FILE__, 3, "\n");
    PublicFunc::printLog("/build/scene/src/toolpath/GcodeParser.cpp", 4, "\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[PublicFuncTest.cpp, 3]: \n[GcodeParser.cpp, 4]: \n");
}

TEST(PublicFunc, OpenFileStream)
{
    std::string path = testing::TempDir() + "graph_open_stream.bin";
    std::fstream f;
    ASSERT_TRUE(PublicFunc::openFileStream(f, path, true, true));
    f << "abc";
    // The same stream is opened again while still in use, now for reading. The text comes back
    // only if the first opening was closed and written out.
    ASSERT_TRUE(PublicFunc::openFileStream(f, path, true, false));
    std::string text;
    f >> text;
    EXPECT_EQ(text, "abc");
    // The folder does not exist, so both the result and the stream's own state must report the
    // failure.
    EXPECT_FALSE(PublicFunc::openFileStream(f, testing::TempDir() + "no/such/dir/x", false, false));
    EXPECT_TRUE(f.fail());
    std::remove(path.c_str());
}

TEST(PublicFunc, MatricesAndBoxes)
{
    // Numbered row by row, so each value shows where it came from. The GL array runs column by
    // column: gl[1] is 5, the start of the second row, and gl[12] is 4, the end of the first,
    // where the x translation sits.
    Matrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    EXPECT_EQ(gl[0], 1);
    EXPECT_EQ(gl[1], 5);
    EXPECT_EQ(gl[4], 2);
    EXPECT_EQ(gl[12], 4);
    EXPECT_EQ(gl[15], 16);

    // Without models the box is inverted at the float limits, so merging a first point into it
    // would give just that point.
    AABB empty = PublicFunc::getModelAABB({}, true);
    EXPECT_GT(empty.min.x, empty.max.x);
    EXPECT_EQ(empty.min.z, graph::FLOAT_MAX);
    AABB none = PublicFunc::calcAABB({}, Matrix4::identity);
    EXPECT_EQ(none.max.y, -graph::FLOAT_MAX);

    Matrix3 r;
    r.fromAngleAxis(Vector3::unitZ, 3.14159265f / 2);
    Matrix4 turn(r);
    // The quarter turn and the shift take (x, y) to (10 - y, x). The box from 0 to 2 in x and 0 to
    // 1 in y therefore lands on 9 to 10 in x and 0 to 2 in y.
    turn[0][3] = 10;
    AABB b = PublicFunc::transformBox(turn, AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)));
    EXPECT_NEAR(b.min.x, 9, 1e-5);
    EXPECT_NEAR(b.max.x, 10, 1e-5);
    EXPECT_NEAR(b.max.y, 2, 1e-5);

    auto a = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    auto c = std::make_shared<testmodel::BoxModel>(Vector3(-3, 2, 0), Vector3(-2, 5, 4));
    // Each axis is merged on its own: the lowest x comes from c, the lowest y from a.
    AABB both = PublicFunc::getModelAABB({a, c}, false);
    EXPECT_EQ(both.min, Vector3(-3, 0, 0));
    EXPECT_EQ(both.max, Vector3(1, 5, 4));
}

// Big point sets are boxed and outlined in pieces on the pool: the result
// must be the one pass's, bit for bit, whichever piece holds an extreme
// (the first and last points, either side of a piece's edge) and with
// points that project to nothing (NaN).
TEST(PublicFunc, BoxAndOutlineOfManyPointsAreOnePassesAtAnyThreadCount)
{
    // Not a multiple of 65536, the spacing on which the planted indices below are based, so the
    // last piece is a short one.
    const size_t n = 300001;
    std::vector<Vector3> base(n);
    uint32_t seed = 3;
    for (Vector3& p : base) {
        float c[3];
        for (float& x : c) {
            // Unsigned overflow wraps, so the sequence is the same on each platform. The upper 24
            // bits fit a float exactly and are scaled into the range from -1 up to, but not
            // including, 1.
            seed = seed * 1664525u + 1013904223u;
            x = float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
        }
        p = Vector3(c[0], c[1], c[2]);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<std::pair<size_t, Vector3>> planted;
    } cases[] = {
        {"extremes at the ends", {{0, Vector3(-9, -9, -9)}, {n - 1, Vector3(9, 9, 9)}}},
        {"extremes beside piece edges",
         {{65535, Vector3(-7, 0, 0)}, {65536, Vector3(7, 0, 0)}, {131071, Vector3(0, -7, 0)},
          {196608, Vector3(0, 7, 5)}, {262143, Vector3(0, 0, -5)}}},
        {"points of no place", {{0, Vector3(nan, nan, nan)}, {70000, Vector3(nan, 8, 0)}, {n - 1, Vector3(-8, nan, 8)}}},
    };
    Matrix3 r;
    r.fromAngleAxis(Vector3(1, 2, 3).normalisedCopy(), 0.7f);
    Matrix4 m(r);
    // Moves the random points to depths between about 4 and 8, where the perspective divisor is
    // not zero.
    m[2][3] = 6.0f;
    const double projection[16] = {2.4, 0, 0, 0, 0, 2.4, 0, 0, 0, 0, -1.002, -1, 0, 0, -2.002, 0};
    // With this viewport the window coordinates equal the normalised ones: -1 + (x + 1) / 2 * 2 =
    // x.
    const int unit[4] = {-1, -1, 2, 2};
    double mv[16];
    PublicFunc::toGLMatrix(m, mv);
    // Compares bits, so -0 differs from +0 and a NaN would match an identical NaN, neither of
    // which == would do.
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const auto& c : cases) {
        std::vector<Vector3> points = base;
        for (const auto& [at, p] : c.planted) {
            points[at] = p;
        }
        // The reference is built in one pass in point order; the box covers the transformed
        // points, the rectangle their projections.
        AABB box = AABB::invalid;
        zrmesh::Rect rect = zrmesh::Rect::invalid;
        for (const Vector3& p : points) {
            box.merge(m * p);
            double wx = 0.0, wy = 0.0, wz = 0.0;
            gluProject(p.x, p.y, p.z, mv, projection, unit, &wx, &wy, &wz);
            // The running value must be the first argument: std::min and std::max return it when
            // the comparison fails, so a NaN projection leaves the extreme unchanged. Swapped
            // arguments would let the NaN in.
            rect.min.x = std::min(rect.min.x, static_cast<float>(wx));
            rect.min.y = std::min(rect.min.y, static_cast<float>(wy));
            rect.max.x = std::max(rect.max.x, static_cast<float>(wx));
            rect.max.y = std::max(rect.max.y, static_cast<float>(wy));
        }
        // The reference does not depend on the thread limit, so the results for the different
        // limits are also held equal to each other.
        for (unsigned threads : {1u, 3u, 0u}) {
            zrmesh::setThreadLimit(threads);
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            const AABB b = PublicFunc::calcAABB(points, m);
            const zrmesh::Rect o = PublicFunc::calcProjectRect(points, m, projection, unit);
            for (int k = 0; k < 3; ++k) {
                EXPECT_TRUE(same(b.min[k], box.min[k])) << k << ": " << b.min[k] << " vs " << box.min[k];
                EXPECT_TRUE(same(b.max[k], box.max[k])) << k << ": " << b.max[k] << " vs " << box.max[k];
            }
            EXPECT_TRUE(same(o.min.x, rect.min.x) && same(o.min.y, rect.min.y));
            EXPECT_TRUE(same(o.max.x, rect.max.x) && same(o.max.y, rect.max.y));
        }
    }
    zrmesh::setThreadLimit(0);
    // The planted extremes are the ones found.
    std::vector<Vector3> ends = base;
    ends[0] = Vector3(-9, -9, -9);
    ends[n - 1] = Vector3(9, 9, 9);
    const AABB b = PublicFunc::calcAABB(ends, Matrix4::identity);
    EXPECT_EQ(b.min, Vector3(-9, -9, -9));
    EXPECT_EQ(b.max, Vector3(9, 9, 9));
}

TEST(PublicFunc, NormalMatrixKeepsNormalsRightUnderNonUniformScale)
{
    // The stretch doubles x, so a normal's x must be halved: (1, 1, 0) becomes (0.5, 1, 0), which
    // is (1, 2, 0) / sqrt(5) at unit length. Using the matrix itself would give (2, 1, 0) instead.
    // The translation must have no effect.
    const float s2 = std::sqrt(2.0f), s5 = std::sqrt(5.0f);
    Matrix4 stretch(2, 0, 0, 7, 0, 1, 0, -3, 0, 0, 1, 2, 0, 0, 0, 1);
    Vector3 n = PublicFunc::getNormalMatrix(stretch) * Vector3(1 / s2, 1 / s2, 0);
    n.normalise();
    EXPECT_NEAR(n.x, 1 / s5, 1e-6);
    EXPECT_NEAR(n.y, 2 / s5, 1e-6);
    EXPECT_NEAR(n.z, 0, 1e-6);

    // A rotation stays a rotation; a mirror turns the normal with the face.
    Matrix3 r;
    r.fromAngleAxis(Vector3(0, 0, 1), 0.6f);
    Matrix3 nm = PublicFunc::getNormalMatrix(Matrix4(r));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(nm[i][j], r[i][j], 1e-6);
    Vector3 mirrored = PublicFunc::getNormalMatrix(Matrix4(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)) *
                       Vector3(1, 0, 0);
    EXPECT_EQ(mirrored, Vector3(-1, 0, 0));

    // A model scaled to a tenth keeps its normals.
    Vector3 small = PublicFunc::getNormalMatrix(Matrix4(0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1)) *
                    Vector3(0, 0.6f, 0.8f);
    // The determinant is only 0.001 here, which must not be mistaken for singular. Normalising
    // leaves just the direction to compare.
    small.normalise();
    EXPECT_NEAR(small.y, 0.6f, 1e-6);
    EXPECT_NEAR(small.z, 0.8f, 1e-6);
    // Only a singular block has no normals.
    EXPECT_EQ(PublicFunc::getNormalMatrix(Matrix4(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)), Matrix3::zero);
}

TEST(PublicFunc, PlanesAndRaysMoveBetweenSpaces)
{
    // The plane x + y = 2 carried by the inverse of a stretch in x.
    const float s2 = std::sqrt(2.0f);
    zrmesh::Plane plane(Vector3(1 / s2, 1 / s2, 0), Vector3(1, 1, 0));
    Matrix4 stretch(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // The matrix passed is the one whose inverse moves the plane. The point (2, 0, 0) of the old
    // plane becomes (1, 0, 0), which lies on the new plane 2x + y = 2.
    zrmesh::Plane moved = PublicFunc::transformPlane(plane, stretch);
    Matrix4 inv = stretch.inverse();
    for (const Vector3& p : {Vector3(2, 0, 0), Vector3(0, 2, 5), Vector3(-1, 3, -2)}) {
        EXPECT_NEAR(moved.getDistance(inv * p), 0, 1e-5);
    }
    // getDistance gives true lengths only with a unit normal, so the stretch must not leave its
    // scale in it.
    EXPECT_NEAR(moved.normal.length(), 1, 1e-6);

    zrmesh::Ray ray(Vector3(1, 0, 0), Vector3(0, 0, 1));
    // The origin is scaled and shifted, 3 * 1 + 1 = 4, while the direction ignores the shift and
    // stays at length 1 despite the scale of 3.
    zrmesh::Ray scaled = PublicFunc::transformRay(ray, Matrix4(3, 0, 0, 1, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1));
    EXPECT_EQ(scaled.origin, Vector3(4, 0, 0));
    EXPECT_EQ(scaled.direction, Vector3(0, 0, 1));

    // Identity view and projection: the window centre looks down -z.
    const int vp[4] = {0, 0, 200, 100};
    double identity[16];
    PublicFunc::toGLMatrix(Matrix4::identity, identity);
    // The fractions of the window position are dropped: 100.7 taken as it is would give x = 0.007,
    // far outside the tolerance. The ray starts on the near plane at z = -1 and runs towards
    // positive z.
    zrmesh::Ray pick = PublicFunc::getRay(Vector2(100.7f, 50.2f), vp, identity, identity);
    EXPECT_NEAR(pick.origin.x, 0, 1e-6);
    EXPECT_NEAR(pick.origin.y, 0, 1e-6);
    EXPECT_NEAR(pick.origin.z, -1, 1e-6);
    EXPECT_NEAR(pick.direction.z, 1, 1e-6);
}

TEST(PublicFunc, ModelKindsAndPreviewHandles)
{
    auto mesh = std::make_shared<graph::MeshModel>(testmesh::box(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    auto slc = std::make_shared<graph::SlcModel>();
    auto box = std::make_shared<testmodel::BoxModel>(Vector3(0, 0, 0), Vector3(1, 1, 1));
    EXPECT_TRUE(PublicFunc::isMeshModel(mesh));
    EXPECT_FALSE(PublicFunc::isMeshModel(slc));
    EXPECT_FALSE(PublicFunc::isMeshModel(nullptr));
    EXPECT_TRUE(PublicFunc::isSlcModel(slc));
    // The box model is neither a mesh nor a slice model, so this needs a real test of the type,
    // not just the absence of the other kind.
    EXPECT_FALSE(PublicFunc::isSlcModel(box));
    EXPECT_EQ(PublicFunc::modelToMeshModel(graph::ModelPtr(mesh)), mesh);
    // Asking for the wrong kind gives null, the same answer as for an empty pointer.
    EXPECT_EQ(PublicFunc::modelToMeshModel(graph::ModelPtr(slc)), nullptr);
    EXPECT_EQ(PublicFunc::modelToMeshModel(graph::ModelPtr()), nullptr);
    EXPECT_EQ(PublicFunc::modelToSlcModel(graph::ModelPtr(slc)), slc);
    // The same model twice stays two entries; the list is converted without removing duplicates.
    EXPECT_EQ(PublicFunc::modelToMeshModel(std::vector<graph::ModelPtr>{mesh, mesh}).size(), 2u);

    graph::SvgModel svg;
    graph::GcodeModel gcode("t.gcode");
    EXPECT_EQ(PublicFunc::getSvgFromGcodeId(graph::GcodeId{&svg, 1}), &svg);
    EXPECT_EQ(PublicFunc::getGcodeFromGcodeId(graph::GcodeId{&gcode, 0}), &gcode);
    // A default id refers to no object and gives null.
    EXPECT_EQ(PublicFunc::getSvgFromGcodeId(graph::GcodeId()), nullptr);
}

TEST(PublicFunc, PolygonMeasures)
{
    // Closed by repeating the first point and wound counter-clockwise; the reversed copy is the
    // same outline clockwise. Containment must not depend on the direction, while the sign of the
    // area does.
    const std::vector<Vector2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const std::vector<Vector2> clockwise(square.rbegin(), square.rend());
    EXPECT_TRUE(PublicFunc::isPointInPolygon(Vector2(0.5f, 0.5f), square));
    EXPECT_TRUE(PublicFunc::isPointInPolygon(Vector2(0.5f, 0.5f), clockwise));
    EXPECT_FALSE(PublicFunc::isPointInPolygon(Vector2(1.5f, 0.5f), square));
    // Fewer points than a triangle enclose nothing, not even the point itself.
    EXPECT_FALSE(PublicFunc::isPointInPolygon(Vector2(0, 0), {{0, 0}}));
    EXPECT_FALSE(PublicFunc::isPointInPolygon(Vector2(0, 0), {}));

    EXPECT_FALSE(PublicFunc::isPolygonClockwise(square));
    EXPECT_TRUE(PublicFunc::isPolygonClockwise(clockwise));
    // Two points have no direction of turn and count as not clockwise.
    EXPECT_FALSE(PublicFunc::isPolygonClockwise({{0, 0}, {1, 0}}));
    EXPECT_FLOAT_EQ(PublicFunc::calPolygonArea(square), 1.0f);
    EXPECT_FLOAT_EQ(PublicFunc::calPolygonArea(clockwise), -1.0f);
    // This outline does not repeat its first point, so the closing edge is implied: 4 * 3 / 2 = 6.
    EXPECT_FLOAT_EQ(PublicFunc::calPolygonArea({{0, 0}, {4, 0}, {0, 3}}), 6.0f);
    EXPECT_EQ(PublicFunc::calPolygonArea({{0, 0}, {4, 0}}), 0.0f);
}

TEST(PublicFunc, SupportAndVolumeFormulas)
{
    support::SupportStructureParam p;
    p.postSize = 2.0f;
    p.tipSize = 0.6f;
    p.tipAngle = 45.0f;
    // The length spans half the difference of the two sizes, (2 - 0.6) / 2 = 0.7, at 45 degrees,
    // where the tangent is 1.
    EXPECT_NEAR(PublicFunc::calcTipLength(p), 0.7f, 1e-6);
    p.tipAngle = 0.0f;
    EXPECT_EQ(PublicFunc::calcTipLength(p), 0.0f);

    const Vector3 pts[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Starts in ascending order, which next_permutation needs to run through the 24 orders. Half
    // of them would give a negative signed volume, so the result has to be the absolute one, 1/6.
    int order[4] = {0, 1, 2, 3};
    do {
        EXPECT_NEAR(PublicFunc::calcTetraVolume(pts[order[0]], pts[order[1]], pts[order[2]], pts[order[3]]),
                    1.0f / 6.0f, 1e-7);
    } while (std::next_permutation(order, order + 4));
}

TEST(PublicFunc, RectanglePickMeetsFacesByArea)
{
    // Identity view: window x = 50 (1 + x), y = 50 (1 + y).
    auto tri = std::make_shared<zrmesh::Mesh>();
    // In the window the corners are (5, 5), (95, 5) and (50, 95).
    tri->m_vertices = {{-0.9f, -0.9f, 0}, {0.9f, -0.9f, 0}, {0, 0.9f, 0}};
    tri->m_indices = {0, 1, 2};
    testmesh::finish(*tri);
    double identity[16];
    PublicFunc::toGLMatrix(Matrix4::identity, identity);
    const int vp[4] = {0, 0, 100, 100};
    // The bounding box alone cannot decide these. At height 80 the left edge is at x = 42.5, so
    // the rectangle from x = 6 to 10 misses the triangle though it lies in its box. The one from
    // (94, 3) to (97, 6) catches the corner (95, 5).
    const struct {
        Vector2 a, b;
        bool caught;
    } cases[] = {
        {{45, 45}, {55, 55}, true},   // inside the triangle
        {{55, 55}, {45, 45}, true},   // corners in any order
        {{0, 0}, {100, 100}, true},   // holds the triangle
        {{6, 80}, {10, 90}, false},   // inside its box, beside it
        {{40, 0}, {60, 10}, true},    // across the lower edge
        {{96, 96}, {99, 99}, false},  // beyond its box
        {{94, 3}, {97, 6}, true},     // around a corner
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PublicFunc::rectanglePick(tri, Matrix4::identity, identity, vp, c.a, c.b), c.caught)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
    EXPECT_FALSE(PublicFunc::rectanglePick(nullptr, Matrix4::identity, identity, vp, {0, 0}, {100, 100}));
}

TEST(PublicFunc, MergeMeshInfoConcatenates)
{
    // Nothing to merge gives null, not an empty mesh.
    EXPECT_EQ(PublicFunc::mergeMeshInfo({}), nullptr);
    auto a = std::make_shared<zrmesh::Mesh>();
    a->m_vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a->m_indices = {0, 1, 2};
    auto b = std::make_shared<zrmesh::Mesh>(*a);
    Matrix4 up;
    up[2][3] = 5;
    auto merged = PublicFunc::mergeMeshInfo({{a, Matrix4::identity}, {b, up}});
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->m_vertices.size(), 6u);
    // The indices of b move up by the 3 vertices of a, from 0, 1, 2 to 3, 4, 5. Vertex 4 is then
    // b's second one, (1, 0, 0), raised by 5.
    EXPECT_EQ(merged->m_indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(merged->m_vertices[4], Vector3(1, 0, 5));
    EXPECT_TRUE(merged->m_normals.empty());
    EXPECT_TRUE(merged->m_name.empty());
}

TEST(PublicFunc, AddMeshIntoMeshModelKeepsShellsFacingTheirWay)
{
    // A 3 mm body and an inward 2 mm shell placed inside it in the scene:
    // the hollowed body holds 27 - 8 mm3 whether the model is mirrored or not.
    for (bool mirror : {false, true}) {
        auto body = testmesh::box(Vector3(0, 0, 0), Vector3(3, 3, 3));
        body->m_name = "jaw";
        auto model = std::make_shared<graph::MeshModel>(body);
        model->translate(Vector3(10, 0, 0));
        if (mirror) {
            // A mirrored transform flips the sign of the shell's volume when the shell is carried
            // into the model's own space. Unless its winding is turned as well, the total would be
            // 27 + 8 = 35 instead of 19.
            model->mirror(graph::AXIS_X, Vector3(0, 0, 0));
        }
        model->setSequence(2);
        model->setMeshCheckState(2);
        // Taken after the moves, so the shell is built in scene coordinates, half a millimetre
        // inside the body on each side. That leaves a cube of 2 mm and, being inward, a volume of
        // -8.
        AABB placed = model->aabb();
        auto shell = testmesh::box(placed.min + Vector3(0.5f, 0.5f, 0.5f), placed.max - Vector3(0.5f, 0.5f, 0.5f),
                                   true);
        ASSERT_NEAR(shell->calcVolume(), -8.0f, 1e-4);

        auto hollow = PublicFunc::addMeshIntoMeshModel(model, shell);
        ASSERT_NE(hollow, nullptr);
        const auto& mesh = hollow->getModelMesh();
        EXPECT_NEAR(mesh->calcVolume(), 19.0f, 1e-3) << "mirrored " << mirror;
        // Two boxes of 8 vertices and 12 faces each, joined without merging points, with one
        // normal for each face.
        EXPECT_EQ(mesh->m_vertices.size(), 16u);
        EXPECT_EQ(mesh->m_normals.size(), 24u);
        EXPECT_EQ(hollow->pureName(), "jaw");
        // The sequence number set on the source carries over and shows in the full name, while the
        // pure name stays bare.
        EXPECT_EQ(hollow->name(), "jaw(2)");
        EXPECT_EQ(hollow->meshCheckState(), 2);
        EXPECT_FALSE(hollow->isDirty());
        // The source's whole transform becomes the starting matrix of the new model, which is why
        // the combined mesh can stay in the source's own coordinates.
        EXPECT_EQ(hollow->initMatrix(), model->fullTransformedMatrix());
        // The result belongs to no scene yet, even though it is placed in scene coordinates.
        EXPECT_EQ(hollow->scene(), nullptr);
        // The shell lands where it was in the scene.
        AABB again = hollow->aabb();
        EXPECT_NEAR(again.min.x, placed.min.x, 1e-4);
        EXPECT_NEAR(again.max.x, placed.max.x, 1e-4);
        // The source is untouched.
        EXPECT_EQ(model->getModelMesh()->m_vertices.size(), 8u);
    }
    // A missing model and one that is not a mesh model both give null.
    EXPECT_EQ(PublicFunc::addMeshIntoMeshModel(nullptr, nullptr), nullptr);
    EXPECT_EQ(PublicFunc::addMeshIntoMeshModel(std::make_shared<graph::SlcModel>(), nullptr), nullptr);
}
