#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestMeshes.h"
#include "zrmesh/Math.h"
#include "zrmesh/MeshUtils.h"
#include "zrmesh/SaveFile.h"

using namespace zrmesh;
using zrtest::expectNear;

TEST(MeshUtils, TrimInPlace)
{
    EXPECT_EQ(MeshUtils::leftTrim(nullptr), nullptr);
    EXPECT_EQ(MeshUtils::rightTrim(nullptr), nullptr);
    EXPECT_EQ(MeshUtils::trim(nullptr), nullptr);

    char line[] = "  vertex 1 2 3";
    EXPECT_EQ(MeshUtils::leftTrim(line), line);
    EXPECT_STREQ(line, "vertex 1 2 3");

    char word[] = "abc \t";
    EXPECT_STREQ(MeshUtils::rightTrim(word), "abc");
    // A byte of 0x80 or above is text, never white space.
    char accented[] = "abc\xC3";
    EXPECT_STREQ(MeshUtils::rightTrim(accented), "abc\xC3");
    char both[] = "\r\n\v\f  x y \r\n";
    EXPECT_STREQ(MeshUtils::trim(both), "x y");
    char blank[] = " \t ";
    EXPECT_STREQ(MeshUtils::trim(blank), "");

    std::string text = " \t solid part \r";
    EXPECT_EQ(&MeshUtils::trim(text), &text);
    EXPECT_EQ(text, "solid part");
}

TEST(MeshUtils, SplitAndCase)
{
    EXPECT_EQ(MeshUtils::split("  one \t two\r\nthree  "), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(MeshUtils::split("").empty());
    EXPECT_TRUE(MeshUtils::split(" \t ").empty());
    // Only ASCII letters change; other bytes, UTF-8 included, stay.
    EXPECT_EQ(MeshUtils::toUpper("facet \xC3\xA9t\xE9 z9"), "FACET \xC3\xA9T\xE9 Z9");
    EXPECT_EQ(MeshUtils::toLower("SOLID \xC3\x89T\xC9"), "solid \xC3\x89t\xC9");
}

TEST(MeshUtils, FileNames)
{
    struct Case {
        const char* path;
        const char* ext;
        const char* folder;
    };
    const Case cases[] = {
        {"/home/Tech/Models/Upper Jaw.STL", "stl", "/home/Tech/Models"},
        // The extension comes from the file name, never from a folder.
        {"/home/Tech/scan.v2/model", "", "/home/Tech/scan.v2"},
        {"model", "", "model"},
        {"archive.tar.GZ", "gz", "archive.tar.GZ"},
        {"/Case A/.Hidden", "hidden", "/Case A"},
        {"/root.stl", "stl", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeshUtils::getFileExt(c.path), c.ext) << c.path;
        // Folder names keep their letter case: Linux paths are case-sensitive.
        EXPECT_EQ(MeshUtils::getFilePath(c.path), c.folder) << c.path;
    }
}

TEST(MeshUtils, OpenFileStream)
{
    zrtest::TempDir dir;
    std::string a = dir.file("a.txt");
    std::string b = dir.file("b.txt");
    zrtest::writeFile(a, "first file");
    zrtest::writeFile(b, "old contents");

    std::fstream stream;
    ASSERT_TRUE(MeshUtils::openFileStream(stream, a, false, false));
    std::string word;
    stream >> word;
    EXPECT_EQ(word, "first");
    // The file held is closed first; writing empties the target.
    ASSERT_TRUE(MeshUtils::openFileStream(stream, b, true, true));
    stream << "new";
    stream.close();
    EXPECT_EQ(zrtest::readFile(b), "new");

    EXPECT_FALSE(MeshUtils::openFileStream(stream, dir.file("missing.stl"), true, false));
    EXPECT_TRUE(stream.fail());
    // A folder is no file to read (it would read as empty).
    EXPECT_FALSE(MeshUtils::openFileStream(stream, dir.path(), true, false));
    EXPECT_FALSE(stream.is_open());
    EXPECT_FALSE(MeshUtils::openFileStream(stream, dir.file("no/such/folder.stl"), true, true));
}

TEST(MeshUtils, LogPrefixNamesTheSourceFileAlone)
{
    const struct {
        const char* file;
        const char* prefix;
    } cases[] = {
        {"STLParser.cpp", "[STLParser.cpp, 9]: "},
        {"/home/ci/work/zrmesh/src/holes/MeshHoleArcs.cpp", "[MeshHoleArcs.cpp, 9]: "},
        {"../../zrmesh/src/GluPoly2Tri.cpp", "[GluPoly2Tri.cpp, 9]: "},
        {__FILE__, "[MeshUtilsTest.cpp, 9]: "},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        MeshUtils::printLog(c.file, 9, "x\n");
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.prefix) + "x\n") << c.file;
    }
}

TEST(MeshUtils, LogLineAndTimeString)
{
    testing::internal::CaptureStdout();
    MeshUtils::printLog("STLParser.cpp", 42, "weld %d of %s\n", 3, "five");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[STLParser.cpp, 42]: weld 3 of five\n");

    std::string stamp = MeshUtils::getTimeString();
    EXPECT_EQ(stamp.size(), 17u);
    ASSERT_TRUE(zrtest::hasShape(stamp, "######## ##:##:##")) << stamp;
    // A 12-hour clock without a morning or afternoon mark.
    int hour = std::stoi(stamp.substr(9, 2));
    EXPECT_GE(hour, 1);
    EXPECT_LE(hour, 12);
}

TEST(MeshUtils, BoxAndRayThroughMatrix)
{
    EXPECT_EQ(MeshUtils::calcAABB({}, Matrix4::identity).min, AABB::invalid.min);
    std::vector<Vector3> points = {Vector3(1, -2, 3), Vector3(-4, 5, 0), Vector3(2, 2, 2)};
    AABB box = MeshUtils::calcAABB(points, Matrix4::identity);
    EXPECT_EQ(box.min, Vector3(-4, -2, 0));
    EXPECT_EQ(box.max, Vector3(2, 5, 3));
    Matrix4 move(1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1);
    EXPECT_EQ(MeshUtils::calcAABB(points, move).min, Vector3(6, -2, -1));

    Ray ray = MeshUtils::transformRay(Ray(Vector3(1, 1, 1), Vector3(0, 0, -5)), move);
    EXPECT_EQ(ray.origin, Vector3(11, 1, 0));
    expectNear(ray.direction, Vector3(0, 0, -1));
}

TEST(MeshUtils, PlaneAndNormalsUnderNonUniformScale)
{
    // Mapping by the inverse of a rotation and translation.
    Matrix3 turn;
    turn.fromAngleAxis(Vector3::unitX, Math::halfPi);
    Matrix4 m(turn);
    m[2][3] = 5;
    Plane ground(Vector3::unitZ, 0.0f);
    Plane mapped = MeshUtils::transformPlane(ground, m);
    // M maps the result back onto the ground: a point of it lands at z = 0.
    Vector3 p = mapped.getPointOnPlane();
    EXPECT_NEAR((m * p).z, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(mapped.normal.dotProduct((m.inverse() * Vector3(3, 4, 0)) - p)), 0.0f, 1e-4f);

    // Stretching x by 2: the plane x + z = 0 maps by M^-1 onto 2x + z = 0.
    Matrix4 stretch(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Plane slanted(Vector3(1, 0, 1).normalisedCopy(), 0.0f);
    Plane squeezed = MeshUtils::transformPlane(slanted, stretch);
    expectNear(squeezed.normal, Vector3(2, 0, 1).normalisedCopy());
    EXPECT_NEAR(squeezed.d, 0.0f, 1e-6f);

    // The normal of a face stays perpendicular to it after the stretch.
    Matrix3 normalMatrix = MeshUtils::getNormalMatrix(stretch);
    Vector3 a(0, 0, 0), b(1, 0, -1), c(0, 1, 0);
    Vector3 n = Math::calculateFaceNormal(a, b, c);
    Vector3 mapped2 = (normalMatrix * n).normalisedCopy();
    expectNear(mapped2, Math::calculateFaceNormal(stretch * a, stretch * b, stretch * c).normalisedCopy());

    // A small mirrored model: the normal flips with the mirror.
    Matrix4 tinyMirror(-0.05f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0, 1);
    expectNear((MeshUtils::getNormalMatrix(tinyMirror) * Vector3::unitX).normalisedCopy(), Vector3::negativeUnitX);
}

TEST(SaveFile, ReplacesTargetOnlyOnCommit)
{
    zrtest::TempDir dir;
    std::string target = dir.file("model.stl");
    zrtest::writeFile(target, "earlier");
    {
        SaveFile file(target);
        std::fstream stream;
        ASSERT_TRUE(file.open(stream, true));
        stream << "half";
        // Dropped without a commit: the earlier file stays, no temporary.
    }
    EXPECT_EQ(zrtest::readFile(target), "earlier");
    EXPECT_EQ(zrtest::listFolder(dir.path()), "model.stl\n");

    SaveFile file(target);
    std::fstream stream;
    ASSERT_TRUE(file.open(stream, true));
    EXPECT_EQ(file.tempPath().rfind(dir.path() + "/", 0), 0u);
    stream << "complete";
    ASSERT_TRUE(file.commit(stream));
    EXPECT_EQ(zrtest::readFile(target), "complete");
    EXPECT_EQ(zrtest::listFolder(dir.path()), "model.stl\n");

    SaveFile nowhere(dir.file("missing/model.stl"));
    std::fstream other;
    EXPECT_FALSE(nowhere.open(other, true));
    EXPECT_FALSE(nowhere.commit(other));
}
