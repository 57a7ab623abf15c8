/*
 * These tests run the STL reader and writer on small files made for each case and check the return
 * code, the printed text and the resulting mesh. Loading and saving go through two helpers that
 * capture stdout around one parser call, so messages can be compared word for word. Bulk welding
 * is held against a reference that welds corners singly, down to the bits of vertices and normals.
 * The later tests save and load again, or damage the input, and look at what is left in the folder
 * or the mesh.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CornerWelder.h"
#include "MeshFileTests.h"
#include "PeakMemory.h"
#include "StlFiles.h"
#include "TempDir.h"
#include "TestMeshes.h"
#include "base/FaceNormals.h"
#include "zrmesh/ReadFailure.h"
#include "zrmesh/STLParser.h"

using namespace zrmesh;
using zrtest::binaryStl;
using zrtest::expectNear;
using zrtest::expectWellFormed;
using zrtest::makeCube;
using zrtest::readFile;
using zrtest::writeFile;

namespace {

// Loads quietly, returning the result and what was printed.
int load(Mesh& mesh, const std::string& path, std::string* printed = nullptr, ProgressCallback cb = nullptr,
         void* user = nullptr)
{
    // Capturing starts before the parser exists and ends after the call returns, so whatever the
    // parser prints goes into the string and not into the test log. The callback goes to the call,
    // but its user pointer goes to the constructor.
    testing::internal::CaptureStdout();
    STLParser parser(user);
    int result = parser.loadMesh(mesh, path, cb);
    // Text still waiting in the stdio buffer belongs to this call, so it is pushed out before the
    // capture is closed.
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    if (printed) {
        *printed = out;
    }
    return result;
}

// The counterpart of load for writing, with the same capture and the same split of callback and
// user pointer. The result is passed on unchanged: 0 for success, -1 for a refusal or a failed
// write.
int save(const std::string& path, const PlacedMeshList& meshes, bool binary, std::string* printed = nullptr,
         ProgressCallback cb = nullptr, void* user = nullptr)
{
    testing::internal::CaptureStdout();
    STLParser parser(user);
    int result = parser.saveMesh(path, meshes, binary, cb);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    if (printed) {
        *printed = out;
    }
    return result;
}

// Welding one corner at a time, as the welding map does.
void weldOneByOne(const std::vector<Vector3>& corners, std::vector<Vector3>& vertices, std::vector<uint32_t>& indices)
{
    STLParser parser;
    // One map serves the whole list. It is what remembers earlier corners, so a new map per corner
    // would give each corner a vertex of its own.
    STLParser::WeldMap map;
    for (const Vector3& c : corners) {
        parser.insertVertex(vertices, indices, map, c);
    }
}

bool sameBits(const std::vector<Vector3>& a, const std::vector<Vector3>& b)
{
    // Bits are compared rather than values: == would take -0 for +0 and would call a NaN different
    // from itself. The sizes come first, so memcmp stays inside both arrays.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector3)) == 0;
}

} // namespace

TEST(STLParser, BinaryCubeWeldsToEightVertices)
{
    zrtest::TempDir dir;
    // The cube has side 10 and is moved by (-5, -5, 0), so its volume is 1000 and its bottom lies
    // at z = 0.
    auto cube = makeCube(10.0f, Vector3(-5, -5, 0));
    std::string path = dir.file("cube.stl");
    writeFile(path, binaryStl(zrtest::cornersOf(*cube)));

    Mesh mesh;
    std::string printed;
    ASSERT_EQ(load(mesh, path, &printed), 0);
    // The file holds 12 * 3 = 36 corners. Each of the cube's 8 points must end up as one vertex
    // while the index list keeps all 36 entries.
    EXPECT_EQ(printed, "Begin LoadMesh\nVertex Count: 8\nTriangle Count: 12\n");
    EXPECT_EQ(mesh.m_vertices.size(), 8u);
    EXPECT_EQ(mesh.m_indices.size(), 36u);
    expectWellFormed(mesh);
    // Vertices in the order distinct corners first appear.
    EXPECT_EQ(std::vector<uint32_t>(mesh.m_indices.begin(), mesh.m_indices.begin() + 6),
              (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    // The second corner in the file is the cube's vertex 2, yet it becomes vertex 1 here:
    // numbering follows the file and not the mesh it was made from.
    EXPECT_EQ(mesh.m_vertices[1], cube->m_vertices[2]);
    // The positive sign matters as much as the size, since it shows that welding kept the winding
    // of the faces.
    EXPECT_NEAR(mesh.calcVolume(), 1000.0f, 1e-3f);
    expectNear(mesh.m_normals[0], Vector3::negativeUnitZ);
}

TEST(STLParser, WeldingKeysOnTheGrid)
{
    // The grid has 1e8 steps per unit. 1e-9 is 0.1 step, plus the half step 0.6, cut to 0; -6e-9
    // is -0.6 step, plus the half step -0.1, also cut to 0.
    EXPECT_EQ(_Vertex3(Vector3(0.0f, 1e-9f, -6e-9f)), _Vertex3(Vector3()));
    EXPECT_EQ(_Vertex3(Vector3(-0.0f, 0, 0)), _Vertex3(Vector3()));
    // Shifted by half a grid step, then truncated toward zero.
    EXPECT_EQ(_Vertex3(Vector3(1.5f, -2.25f, 100.0f)).y, -224999999);
    // 1.5 gives 150000000.5 and is cut to 150000000, while -2.25 gives -224999999.5 and loses its
    // fraction toward zero, ending at -224999999 rather than -225000000.
    EXPECT_EQ(_Vertex3(Vector3(1.5f, -2.25f, 100.0f)).x, 150000000);
    // The next float after 1 is about 1.2e-7 away, some 12 grid steps, so neighbouring floats of
    // this size keep separate vertices.
    EXPECT_NE(_Vertex3(Vector3(1.0f, 0, 0)), _Vertex3(Vector3(std::nextafter(1.0f, 2.0f), 0, 0)));
    // Beyond the grid the exact bits are the key: distinct, and no overflow.
    EXPECT_NE(_Vertex3(Vector3(1e30f, 0, 0)), _Vertex3(Vector3(2e30f, 0, 0)));
    EXPECT_EQ(_Vertex3(Vector3(INFINITY, 0, 0)), _Vertex3(Vector3(INFINITY, 0, 0)));
    EXPECT_NE(_Vertex3(Vector3(INFINITY, 0, 0)), _Vertex3(Vector3(-INFINITY, 0, 0)));
    // A NaN is unequal to itself as a float. Its key must still equal itself, or the same corner
    // could not be found again in a map.
    EXPECT_EQ(_Vertex3(Vector3(NAN, 0, 0)), _Vertex3(Vector3(NAN, 0, 0)));
    // The two values stand on either side of the signed 64-bit limit of about 9.22e18 once scaled:
    // 9.5e18 lies above it and 8.9e18 below.
    EXPECT_NE(_Vertex3(Vector3(9.5e10f, 0, 0)), _Vertex3(Vector3(8.9e10f, 0, 0)));

    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;
    // Corners one, two and four share the key of the origin and so take vertex 0; (1, 1, 1) is the
    // second distinct key and takes vertex 1.
    weldOneByOne({Vector3(1e-9f, 0, 0), Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(-6e-9f, 0, 0)}, vertices, indices);
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 0, 1, 0}));
    // The first corner's own coordinates are kept.
    EXPECT_EQ(vertices[0], Vector3(1e-9f, 0, 0));
}

TEST(STLParser, BulkWeldingMatchesTheWeldingMap)
{
    // Corners from a grid with repeats, near-repeats that share a key but
    // not their bits, -0 beside +0, far and non-finite values; in file
    // order and shuffled, over many runs and workers.
    std::mt19937 random(7);
    // The generator's seed is fixed, so a failing run can be repeated with the same corners.
    std::vector<Vector3> pool;
    for (int i = 0; i < 20000; ++i) {
        float x = static_cast<float>(random() % 200) * 0.37f - 30.0f;
        float y = static_cast<float>(random() % 150) * 0.01f;
        float z = static_cast<float>(random() % 3) - 1.0f;
        // Where z is zero, odd entries get -0 instead. Both zeros have the same key but different
        // bits, so the comparison shows whether the first corner's own coordinates were kept.
        pool.emplace_back(x, y, z == 0.0f && (i & 1) ? -0.0f : z);
    }
    // These two lie 0.1 and 0.4 of a grid step from zero. With the half step added they are 0.6
    // and 0.9, so both fall on key 0 and whichever comes first in the file must supply the vertex.
    pool.emplace_back(1e-9f, 0, 0);
    pool.emplace_back(4e-9f, 0, 0);
    pool.emplace_back(1e30f, NAN, -INFINITY);
    // Enough triangles that the binary reader shares them out.
    std::vector<Vector3> corners;
    // 210000 corners are drawn from 20003 points, so a point comes up about ten times on average
    // and its repeats lie far apart in the list.
    for (int i = 0; i < 3 * 70000; ++i) {
        corners.push_back(pool[random() % pool.size()]);
    }
    for (bool shuffled : {false, true}) {
        if (shuffled) {
            std::shuffle(corners.begin(), corners.end(), random);
        }
        std::vector<Vector3> expectedVertices;
        std::vector<uint32_t> expectedIndices;
        // The reference is built anew for each order, because shuffling changes which corner is
        // first and with it both the numbering and the coordinates kept.
        weldOneByOne(corners, expectedVertices, expectedIndices);
        std::vector<Vector3> expectedNormals;
        computeFaceNormals(expectedVertices, expectedIndices, expectedNormals);
        for (unsigned workers : {1u, 3u, 8u}) {
            std::vector<Vector3> vertices;
            std::vector<uint32_t> indices(corners.size());
            // The vertex list grows as needed, but indices go through a bare pointer, so the array
            // must already have one place per corner.
            CornerWelder::weld(corners.data(), corners.size(), vertices, indices.data(), workers);
            EXPECT_TRUE(sameBits(vertices, expectedVertices)) << workers << " workers";
            EXPECT_EQ(indices, expectedIndices) << workers << " workers";
            // Normals made as the corners take their vertices, run by run.
            vertices.clear();
            // The array starts out with a value that is no unit normal, so a face left unwritten
            // shows up in the comparison.
            std::vector<Vector3> normals(corners.size() / 3, Vector3(7, 7, 7));
            // Stands in for a file reader: it copies corners first to first + count - 1 into the
            // given buffer and returns true for success. It only reads the shared list, so calls
            // running at the same time do not disturb each other.
            auto fetch = [&](size_t first, size_t count, Vector3* into, unsigned) {
                std::copy(corners.begin() + first, corners.begin() + first + count, into);
                return true;
            };
            // This form of weld asks for the corners piece by piece and can fail, hence the
            // returned bool. Vertices, indices and normals must match the one-by-one result
            // whatever the number of workers.
            ASSERT_TRUE(CornerWelder::weld(corners.size(), fetch, vertices, indices.data(), workers, {},
                                           [&] { return normals.data(); }));
            EXPECT_EQ(indices, expectedIndices) << workers << " workers";
            EXPECT_TRUE(sameBits(normals, expectedNormals)) << workers << " workers";
        }
        // The binary reader welds while its workers read the file.
        zrtest::TempDir dir;
        std::string path = dir.file("many.stl");
        writeFile(path, binaryStl(corners));
        Mesh mesh;
        // The same corners now go through the whole reader, with the same expected vertices,
        // indices and normals as for the direct calls.
        ASSERT_EQ(load(mesh, path), 0);
        EXPECT_TRUE(sameBits(mesh.m_vertices, expectedVertices));
        EXPECT_EQ(mesh.m_indices, expectedIndices);
        EXPECT_TRUE(sameBits(mesh.m_normals, expectedNormals));
        expectWellFormed(mesh);
    }
}

TEST(STLParser, BulkWeldingOfEveryLengthAroundItsRuns)
{
    // Loads shorter than the look-ahead of the welding, and ones that end
    // just before, at and after a run's end, where a last run holds a few
    // corners only; corners repeat within and across runs. The longest
    // spreads over 64 partitions, which 3 workers cannot share out evenly.
    const size_t run = CornerWelder::runLength;
    // The run length is taken from the welder itself, so the cases stay at the edges of a run if
    // that constant changes.
    const std::vector<size_t> lengths = {1, 2, 3, 5, 7, 8, 9, 16, 17, run - 1, run, run + 1, run + 3,
                                         2 * run - 2, 2 * run, 2 * run + 8, 5 * run + 7, 37 * run + 5};
    std::mt19937 random(11);
    for (size_t n : lengths) {
        std::vector<Vector3> corners;
        for (size_t i = 0; i < n; ++i) {
            // Drawing from n / 3 + 2 values gives about three corners per value at any length. For
            // n = 9 that is 5 values for 9 corners, so repeats are certain.
            const float k = static_cast<float>(random() % (n / 3 + 2));
            // Odd positions carry z = 1e-9, which shares its key with 0 but not its bits. A vertex
            // taken from a later corner than the first would therefore differ.
            corners.emplace_back(k * 0.5f, -k, (i & 1) ? 1e-9f : 0.0f);
        }
        std::vector<Vector3> expectedVertices;
        std::vector<uint32_t> expectedIndices;
        weldOneByOne(corners, expectedVertices, expectedIndices);
        for (unsigned workers : {3u, 1u, 4u}) {
            std::vector<Vector3> vertices;
            std::vector<uint32_t> indices(n);
            CornerWelder::weld(corners.data(), n, vertices, indices.data(), workers);
            EXPECT_TRUE(sameBits(vertices, expectedVertices)) << n << " corners, " << workers << " workers";
            EXPECT_EQ(indices, expectedIndices) << n << " corners, " << workers << " workers";
        }
    }
}

TEST(STLParser, KindIsToldByTheFirstTwoLines)
{
    zrtest::TempDir dir;
    struct Case {
        const char* text;
        bool binary;
    };
    const Case cases[] = {
        {"solid part\n  facet normal 0 0 1\n", false},
        {"SOLID\r\n\tFACET NORMAL 0 0 1\r\n", false},
        {"solid part\n\n  facet normal 0 0 1\n", true},   // an empty second line
        {"solid part\n   \n  facet normal 0 0 1\n", false}, // a blank one is skipped
        {"solid part\nendsolid part\n", true},
        {"soli\nfacet\n", true},
        {"", true},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("kind.stl");
        writeFile(path, c.text);
        STLParser parser;
        // The parser is asked directly, with no stream opened beforehand: isBinary needs only the
        // path.
        EXPECT_EQ(parser.isBinary(path), c.binary) << c.text;
    }
    // A binary header may well begin with "solid", even with a "facet" line
    // after it: a file exactly as long as its count says is binary.
    auto cube = makeCube();
    // Both headers start like text, and the second also has a facet line, so the first two lines
    // alone would call it ASCII. The length decides first: 84 + 50 * 12 = 684 bytes fits the count
    // of 12.
    for (const char* header : {"solid binary export", "solid part\nfacet normal 0 0 1\n"}) {
        std::string path = dir.file("solid-header.stl");
        writeFile(path, binaryStl(zrtest::cornersOf(*cube), -1, header));
        STLParser parser;
        EXPECT_TRUE(parser.isBinary(path)) << header;
        Mesh mesh;
        EXPECT_EQ(load(mesh, path), 0) << header;
        EXPECT_EQ(mesh.m_vertices.size(), 8u) << header;
    }
    // One byte more and the lines decide again.
    std::string path = dir.file("solid-header.stl");
    // With 685 bytes the length no longer fits the count, so the header's solid and facet lines
    // make the file ASCII.
    writeFile(path, binaryStl(zrtest::cornersOf(*cube), -1, "solid part\nfacet normal 0 0 1\n") + " ");
    STLParser parser;
    EXPECT_FALSE(parser.isBinary(path));
    // A file that cannot be opened counts as binary. The failure itself is reported by the load,
    // which returns -1.
    EXPECT_TRUE(parser.isBinary(dir.file("missing.stl")));
}

TEST(STLParser, CountFieldIsCheckedAgainstTheFileSize)
{
    zrtest::TempDir dir;
    std::vector<Vector3> corners;
    for (int t = 0; t < 10; ++t) {
        // Each triangle has an area of 0.5, so none of these files is refused for lack of a
        // surface and the count field alone decides the outcome.
        corners.insert(corners.end(), {Vector3(t, 0, 0), Vector3(t + 1, 0, 0), Vector3(t, 1, 0)});
    }
    struct Case {
        // Wider than the field in the file, so that 0x80000001 stays positive here. The message
        // must show it as 2147483649, which a signed 32-bit count could not give.
        int64_t count;
        int result;
        size_t faces;
        const char* line;
    };
    // The file keeps its ten triangles, 84 + 50 * 10 = 584 bytes, whatever the count field claims.
    const Case cases[] = {
        // No count: the file is read by its size.
        {0, 0, 10, "triangle size too large(0), modify it to 10\n"},
        // More than the file holds: cut short, refused.
        {11, -1, 0, "is cut short: it holds 10 of its 11 triangles\n"},
        {20, -1, 0, "is cut short: it holds 10 of its 20 triangles\n"},
        {0x80000001ll, -1, 0, "is cut short: it holds 10 of its 2147483649 triangles\n"},
        {10, 0, 10, ""},
        // Fewer: the rest of the file is no part of the mesh.
        {4, 0, 4, ""},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("count.stl");
        writeFile(path, binaryStl(corners, c.count));
        Mesh mesh;
        std::string printed;
        EXPECT_EQ(load(mesh, path, &printed), c.result) << c.count;
        EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
        EXPECT_EQ(mesh.faceCount(), c.faces) << c.count;
        // An empty string is found in any text, so the check above proves nothing for these cases.
        // Here it is made sure that no correction of the count was printed.
        if (*c.line == '\0') {
            EXPECT_EQ(printed.find("too large"), std::string::npos);
        }
        expectWellFormed(mesh);
    }
}

TEST(STLParser, BadInputFailsCleanly)
{
    zrtest::TempDir dir;
    auto cube = makeCube();
    std::string good = binaryStl(zrtest::cornersOf(*cube));
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        size_t faces;
    };
    // The whole file has 684 bytes. Cut by 30 it has 654, room for 11 triangles and part of the
    // twelfth, and it is refused rather than loaded without the last one.
    const std::vector<Case> cases = {
        {"empty.stl", "", -1, 0},
        {"header-only.stl", std::string(50, 'x'), -1, 0},
        {"count-only.stl", good.substr(0, 84), -1, 0},
        // A count far beyond the file, or a file cut short: refused.
        {"huge-count.stl", binaryStl(zrtest::cornersOf(*cube), 2000000000), -1, 0},
        {"truncated.stl", good.substr(0, good.size() - 30), -1, 0},
        {"ascii-no-facets.stl", "solid x\nfacet normal 0 0 1\nendsolid x\n", -1, 0},
        {"ascii-no-vertices.stl", "solid x\nfacet normal 0 0 1\nouter loop\nendloop\nendfacet\nendsolid\n", -1, 0},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.name);
        writeFile(path, c.bytes);
        Mesh mesh;
        EXPECT_EQ(load(mesh, path), c.result) << c.name;
        EXPECT_EQ(mesh.faceCount(), c.faces) << c.name;
        // A refused load must still leave a mesh that can be used, here one without faces.
        expectWellFormed(mesh);
    }

    Mesh mesh;
    EXPECT_EQ(load(mesh, dir.file("missing.stl")), -1);
    std::string folder = dir.file("folder.stl");
    // A folder passes the check of the name, and on Linux fopen can even open one for reading, so
    // the failure has to be noticed later than at the name.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(load(mesh, folder), -1);
    // A name that is no STL reads nothing, which is a failed load.
    writeFile(dir.file("cube.obj"), good);
    std::string printed;
    // The bytes are a valid STL; the ending of the name alone causes the refusal.
    EXPECT_EQ(load(mesh, dir.file("cube.obj"), &printed), -1);
    EXPECT_EQ(printed, "Begin LoadMesh\nFile (" + dir.file("cube.obj") + ") Is Not STL!\n");
}

// A file without a triangle, or whose every triangle is a point or a line,
// holds no surface and is refused, with the reason for the user. Zeros read
// by their size are refused before any triangle is held.
TEST(STLParser, FilesWithoutASurfaceAreRefused)
{
    zrtest::TempDir dir;
    // The first three corners lie on one line and the last three are the same point, so neither
    // triangle has an area.
    const std::vector<Vector3> flat = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0),
                                       Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1)};
    const std::string noSurface = "None of the file's triangles has an area: it holds no surface.";
    struct Case {
        const char* what;
        std::string bytes;
        const char* line;
        std::string reason;
    };
    const Case cases[] = {
        {"a count of 0 and nothing after it", binaryStl({}, 0), "holds no triangle\n", "The file holds no triangle."},
        {"text without a facet", "solid empty\n  outer loop\n  endloop\nendsolid empty\n", "holds no triangle\n",
         "The file holds no triangle."},
        {"zeros read by their size", std::string(84 + 50 * 12, '\0'), "has no surface: none of its 12 triangles",
         noSurface},
        {"zeros of a counted file", binaryStl(std::vector<Vector3>(36, Vector3()), 12),
         "has no surface: none of its 12 triangles", noSurface},
        {"lines and points", binaryStl(flat), "has no surface: none of its 2 triangles", noSurface},
        {"lines and points as text",
         "solid flat\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 2 0 0\nendloop\n"
         "endfacet\nendsolid flat\n",
         "has no surface: none of its 1 triangles", noSurface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("none.stl");
        writeFile(path, c.bytes);
        // The reason outlives a single load, so it is cleared first; otherwise one left by an
        // earlier case could be taken for this one's.
        clearReadFailure();
        Mesh mesh;
        std::string printed;
        EXPECT_EQ(load(mesh, path, &printed), -1);
        // The user gets two reports: a printed line with the path, and a kept reason without it,
        // which takeReadFailure hands over.
        EXPECT_NE(printed.find("STL file (" + path + ") " + c.line), std::string::npos) << printed;
        EXPECT_EQ(takeReadFailure(), c.reason);
        EXPECT_EQ(mesh.faceCount(), 0u);
    }
    // One triangle with an area among the flat ones is a surface.
    std::vector<Vector3> one = flat;
    one.insert(one.end(), {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)});
    const std::string path = dir.file("one.stl");
    // The count of 0 makes the reader go by the size: nine corners are three triangles. All three
    // are kept, as the flat ones are not dropped once the file has some surface.
    writeFile(path, binaryStl(one, 0));
    Mesh mesh;
    EXPECT_EQ(load(mesh, path), 0);
    EXPECT_EQ(mesh.faceCount(), 3u);

    // A sparse file of zeros read by its size: 5 million triangles that would
    // take hundreds of megabytes, refused holding next to nothing.
    const std::string zeros = dir.file("zeros.stl");
    writeFile(zeros, "");
    // Growing an empty file gives zeros that take next to no disk space. 256 MB less the 84 bytes
    // in front, divided by 50, makes 5368707 triangles.
    std::filesystem::resize_file(zeros, 256u << 20);
    // The peak is reset first, since a higher one from an earlier test would hide what this load
    // takes.
    memtest::resetPeak();
    const long before = memtest::peakKb();
    EXPECT_EQ(load(mesh, zeros), -1);
    // The bound is 16 MB, far below the 256 MB of the file and the roughly 190 MB its corners
    // alone would take at 36 bytes a triangle.
    EXPECT_LT(memtest::peakKb() - before, 16 * 1024 + memtest::sanitizerSlackKb);
}

TEST(STLParser, AsciiReading)
{
    zrtest::TempDir dir;
    // A vertex line of one 5000-letter word, standing outside a facet, checks that long lines are
    // read whole and that such a line does not fail the load.
    std::string longLine(5000, 'x');
    const std::string text =
        "solid first\n"
        "  facet normal 9 9 9\n"
        "    outer loop\n"
        "      vertex 0 0 0\n"
        "      VERTEX 1.5 0 0\n"
        "\tvertex\t0   2.5e0 0  \r\n"
        "    endloop\n"
        "  endfacet\n"
        "      vertex " + longLine + "\n"
        "endsolid first\n"
        "solid second\n"
        "facet normal 0 0 1\n"
        "vertex 1.5 0 0\n"
        "vertex 0 7 +1\n"
        "vertex 0 2.5 0 extra words\n"
        "endfacet"; // without a line end
    std::string path = dir.file("two-solids.stl");
    writeFile(path, text);
    Mesh mesh;
    std::string printed;
    ASSERT_EQ(load(mesh, path, &printed), 0);
    // The two solids become one mesh, with 6 corners on 4 distinct points: two corners of the
    // second facet were already seen in the first.
    EXPECT_EQ(printed, "Begin LoadMesh\nVertex Count: 4\nTriangle Count: 2\n");
    expectWellFormed(mesh);
    ASSERT_EQ(mesh.m_vertices.size(), 4u);
    EXPECT_EQ(mesh.m_vertices[1], Vector3(1.5f, 0, 0));
    EXPECT_EQ(mesh.m_vertices[2], Vector3(0, 2.5f, 0));
    EXPECT_EQ(mesh.m_vertices[3], Vector3(0, 7, 1));
    // The second facet reads (1.5, 0, 0), (0, 7, 1), (0, 2.5, 0): vertex 1 again, the new vertex
    // 3, then vertex 2 again.
    EXPECT_EQ(mesh.m_indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
    // The file claims a normal of 9 9 9. The mesh has +Z, which follows from the corners, so the
    // written normal is not used.
    expectNear(mesh.m_normals[0], Vector3::unitZ);

    // An "endsolid" line of four words ends the reading.
    writeFile(path, "solid a\nfacet normal 0 0 1\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                    "endsolid a b c\nfacet normal 0 0 1\nvertex 0 0 1\nvertex 1 0 1\nvertex 0 1 1\n");
    ASSERT_EQ(load(mesh, path), 0);
    // The facet after the four-word line is left out. The count is 1 and not 3, which also shows
    // that loading replaces what the mesh held before.
    EXPECT_EQ(mesh.faceCount(), 1u);

    STLParser parser;
    ASSERT_TRUE(parser.openStream(path, false, false));
    // Counting goes through the whole file, so it also finds the facet after the endsolid line
    // that loading stops at. The lines read next start at the top again, so counting does not use
    // up the stream.
    EXPECT_EQ(parser.getAsciiFacetNumber(), 2u);
    EXPECT_EQ(parser.readLine(), "solid a");
    EXPECT_EQ(parser.readLine(), "facet normal 0 0 1");
    parser.closeStream();
}

TEST(STLParser, AsciiFacetsOfOtherThanThreeCornersAreRefused)
{
    // Each of these would shift every later corner into the wrong triangle.
    const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                              "endloop\nendfacet\n";
    struct Case {
        const char* what;
        std::string body;
        const char* message;
        bool last = false; // the body ends the file
    };
    const Case cases[] = {
        {"a vertex line with two numbers",
         "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0\nvertex 0 1 0\nendloop\nendfacet\n",
         "the vertex line 12 holds fewer than three numbers"},
        {"two vertex lines", "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\n",
         "the facet of line 9 holds 2 vertex lines, not 3"},
        {"four vertex lines",
         "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\n"
         "endloop\nendfacet\n",
         "the facet of line 9 holds 4 vertex lines, not 3"},
        {"a facet left open before the next", "facet normal 0 0 1\nvertex 0 0 0\n",
         "the facet of line 9 holds 1 vertex lines, not 3"},
        {"a vertex line between facets", "vertex 5 5 5\n", "the vertex line 9 stands outside a facet"},
        {"a last facet cut short", "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0",
         "the facet of line 9 holds 2 vertex lines, not 3", true},
        {"a last facet cut short after its corners", "facet normal 0 0 1\nouter loop\nvertex 0 0 1\nvertex 1 0 1\n"
         "vertex 0 1 1\n    endloop\n", "the file ends inside the facet of line 9", true},
        {"a coordinate of letters", "facet normal 0 0 1\nouter loop\nvertex abc 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
         "endloop\nendfacet\n", "the vertex line 11 holds a coordinate that is no number"},
        {"a coordinate with a unit", "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1mm 0 0\nvertex 0 1 0\n"
         "endloop\nendfacet\n", "the vertex line 12 holds a coordinate that is no number"},
        {"a coordinate that is no number", "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
         "vertex 0 nan 0\nendloop\nendfacet\n", "the vertex line 13 holds a coordinate that is no number"},
    };
    zrtest::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("damaged.stl");
        writeFile(path, "solid damaged\n" + facet + c.body + (c.last ? "" : facet + "endsolid damaged\n"));
        Mesh mesh;
        std::string printed;
        EXPECT_EQ(load(mesh, path, &printed), -1) << c.what;
        EXPECT_NE(printed.find("STL file (" + path + "): " + c.message), std::string::npos) << c.what << printed;
        // The good facet before the damage is not kept either: a damaged file gives an empty mesh
        // and no partial one.
        EXPECT_EQ(mesh.faceCount(), 0u) << c.what;
    }
    // Whole facets load; so do facets of a file that never ends one with
    // its own line, the last one too.
    const std::string path = dir.file("whole.stl");
    writeFile(path, "solid whole\n" + facet + facet + "endsolid whole\n");
    Mesh mesh;
    ASSERT_EQ(load(mesh, path), 0);
    EXPECT_EQ(mesh.faceCount(), 2u);
    writeFile(path, "solid open\nfacet normal 0 0 1\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                    "facet normal 0 0 1\nvertex 0 0 1\nvertex 1 0 1\nvertex 0 1 1");
    // No endfacet appears anywhere in this file, so the next facet line or the end of the file
    // closes a facet with three corners. In the cut-short case above the earlier facet had its
    // endfacet, and there the missing one is an error.
    ASSERT_EQ(load(mesh, path), 0);
    EXPECT_EQ(mesh.faceCount(), 2u);
    // Exponents and signs are numbers.
    writeFile(path, "solid signs\nfacet normal 0 0 1\nvertex -1.5e1 +0 .5\nvertex 1E-1 0 0.\nvertex 0 1 -0\n"
                    "endfacet\nendsolid signs\n");
    ASSERT_EQ(load(mesh, path), 0);
    EXPECT_EQ(mesh.m_vertices[0], Vector3(-15.0f, 0, 0.5f));
    EXPECT_EQ(mesh.m_vertices[1], Vector3(0.1f, 0, 0));
}

TEST(STLParser, AsciiLocaleIsAlwaysClassic)
{
    // A user locale with a decimal comma changes neither writing nor reading.
    struct Comma : std::numpunct<char> {
        // The locale takes ownership of this object, so it is not deleted here.
        char do_decimal_point() const override { return ','; }
    };
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    const char* cPrevious = std::setlocale(LC_NUMERIC, nullptr);
    // The text behind setlocale's pointer may change with the next call, so the name is copied
    // before the locale is switched.
    std::string savedC = cPrevious ? cPrevious : "C";
    // C and C++ keep separate locales, and a C++ locale without a name does not change the C one,
    // so both are set. If this locale is not installed the call changes nothing, and the C++ half
    // is still tested.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    zrtest::TempDir dir;
    auto mesh = std::make_shared<Mesh>();
    mesh->m_vertices = {Vector3(0.5f, 0, 0), Vector3(1.25f, 0, 0), Vector3(0, 0.75f, 0)};
    mesh->m_indices = {0, 1, 2};
    std::string path = dir.file("comma.stl");
    ASSERT_EQ(save(path, {{mesh, Matrix4::identity}}, false), 0);
    std::string text = readFile(path);
    EXPECT_NE(text.find("vertex 1.25 0 0\n"), std::string::npos) << text;
    Mesh back;
    ASSERT_EQ(load(back, path), 0);
    EXPECT_EQ(back.m_vertices, mesh->m_vertices);

    // Both locales are global to the process and would otherwise carry over into the tests that
    // run after this one.
    std::setlocale(LC_NUMERIC, savedC.c_str());
    std::locale::global(previous);
}

TEST(STLParser, AsciiWriterText)
{
    zrtest::TempDir dir;
    auto mesh = std::make_shared<Mesh>();
    // The values cover a fraction without an exact float, a large and a tiny one that need
    // exponents, and a third that runs on without end.
    mesh->m_vertices = {Vector3(0.1f, 2e6f, 100), Vector3(1e-7f, -1.0f / 3.0f, 100), Vector3(0.1f, 2e6f, 101)};
    mesh->m_indices = {0, 1, 2};
    std::string path = dir.file("one.stl");
    ASSERT_EQ(save(path, {{mesh, Matrix4::identity}}, false), 0);
    std::string text = readFile(path);
    // The normal line, then the fixed lines around it.
    const std::string head = "solid Quillmarsh_EXPORT_STL\n  facet normal ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    size_t lineEnd = text.find('\n', head.size());
    // The normal is parsed and compared with a tolerance, since its last digits depend on
    // rounding. Its exact direction is about (-1, 5e-8, 0), not quite the expected axis.
    std::istringstream normal(text.substr(head.size(), lineEnd - head.size()));
    Vector3 n;
    normal >> n.x >> n.y >> n.z;
    expectNear(n, Vector3(-1, 0, 0));
    // Coordinates are written with just enough digits to read back as the same float: 0.1 stays
    // short, while -1/3 needs eight digits.
    EXPECT_EQ(text.substr(lineEnd + 1),
              "    outer loop\n"
              "      vertex 0.1 2e+06 100\n"
              "      vertex 1e-07 -0.33333334 100\n"
              "      vertex 0.1 2e+06 101\n"
              "    endloop\n"
              "  endfacet\n"
              "endsolid Quillmarsh_EXPORT_STL\n");
}

TEST(STLParser, AsciiRoundTripKeepsCloseVertices)
{
    // Six significant digits would merge these on reading back.
    zrtest::TempDir dir;
    auto mesh = std::make_shared<Mesh>();
    // With six digits the first three x values would all read 12.3457, and the first two vertices,
    // equal in y and z, would become one. As floats they are about 1e-6 apart, some 100 grid
    // steps, so they stay separate.
    mesh->m_vertices = {Vector3(12.345671f, 0, 0), Vector3(12.345672f, 0, 0), Vector3(12.345673f, 1, 0),
                        Vector3(-0.33333334f, 7.0000005f, 3)};
    mesh->m_indices = {0, 1, 2, 0, 2, 3};
    std::string path = dir.file("close.stl");
    ASSERT_EQ(save(path, {{mesh, Matrix4::identity}}, false), 0);
    Mesh back;
    ASSERT_EQ(load(back, path), 0);
    // Compared exactly and not with a tolerance. The order matches as well, because the faces
    // first use the vertices in the order 0, 1, 2, 3.
    EXPECT_EQ(back.m_vertices, mesh->m_vertices);
    EXPECT_EQ(back.m_indices, mesh->m_indices);
}

TEST(STLParser, BinaryWriterLayout)
{
    zrtest::TempDir dir;
    auto cube = makeCube();
    std::string path = dir.file("cube.stl");
    ASSERT_EQ(save(path, {{cube, Matrix4::identity}}, true), 0);
    std::string bytes = readFile(path);
    // 80 bytes of header and 4 of count, then 50 for each of the 12 triangles: 684.
    ASSERT_EQ(bytes.size(), 84u + 50u * 12u);
    EXPECT_TRUE(zrtest::hasShape(bytes.substr(0, 42), "quillmarsh stl export: %1######## ##:##:##"))
        << bytes.substr(0, 42);
    // The text takes 42 bytes of the header and zeros fill the other 38, so no leftover memory
    // reaches the file.
    EXPECT_EQ(bytes.substr(42, 38), std::string(38, '\0'));
    uint32_t count = 0;
    std::memcpy(&count, &bytes[80], 4);
    EXPECT_EQ(count, 12u);
    for (size_t t = 0; t < 12; ++t) {
        // A record is 12 floats, 48 bytes, followed by a 2-byte field that the writer leaves at
        // zero.
        EXPECT_EQ(bytes.substr(84 + 50 * t + 48, 2), std::string(2, '\0'));
    }
    float normal[3];
    std::memcpy(normal, &bytes[84], sizeof normal);
    expectNear(Vector3(normal[0], normal[1], normal[2]), Vector3::negativeUnitZ);
}

TEST(STLParser, WritersApplyMatricesAndMirrors)
{
    zrtest::TempDir dir;
    auto a = makeCube();
    auto b = makeCube();
    // The last column holds the shift: x becomes x + 5, so this cube spans 5 to 6.
    Matrix4 moved(1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // x becomes -x - 5, so the second cube is flipped and spans -6 to -5. The two do not touch,
    // which is why 16 vertices remain after welding.
    Matrix4 mirrored(-1, 0, 0, -5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    for (bool binary : {true, false}) {
        std::string path = dir.file(binary ? "two.stl" : "two-ascii.stl");
        // An entry without a mesh stands between the two and must be passed over without failing
        // the save or adding triangles.
        ASSERT_EQ(save(path, {{a, moved}, {nullptr, Matrix4::identity}, {b, mirrored}}, binary), 0);
        Mesh back;
        ASSERT_EQ(load(back, path), 0);
        ASSERT_EQ(back.faceCount(), 24u);
        EXPECT_EQ(back.m_vertices.size(), 16u);
        back.updateBoundingBox();
        EXPECT_EQ(back.m_boundingBox.min, Vector3(-6, 0, 0));
        EXPECT_EQ(back.m_boundingBox.max, Vector3(6, 1, 1));
        // The mirrored cube had two corners of every face swapped back, so
        // both stay closed with outward normals.
        EXPECT_NEAR(back.calcVolume(), 2.0f, 1e-5f);
        // The first cube fills triangles 0 to 11, so 12 is the first of the mirrored one. Its
        // second corner comes from index 2 of the source, as the last two corners are swapped to
        // undo the flip.
        Triangle first = back.getTriangle(12);
        EXPECT_EQ(first.getVertex(0), mirrored * b->m_vertices[b->m_indices[0]]);
        EXPECT_EQ(first.getVertex(1), mirrored * b->m_vertices[b->m_indices[2]]);
        expectNear(first.normal, Vector3::negativeUnitZ);
    }
}

TEST(STLParser, SaveRefusalsAndFailures)
{
    zrtest::TempDir dir;
    auto cube = makeCube();
    std::string printed;
    // Nothing to save counts as success, but no file is created.
    EXPECT_EQ(save(dir.file("empty.stl"), {}, true, &printed), 0);
    EXPECT_EQ(zrtest::listFolder(dir.path()), "");
    EXPECT_EQ(save(dir.file("cube.ply"), {{cube, Matrix4::identity}}, true, &printed), -1);
    EXPECT_EQ(printed, "File (" + dir.file("cube.ply") + ") Is Not STL!\n");
    EXPECT_EQ(save(dir.file("no/folder/cube.stl"), {{cube, Matrix4::identity}}, true), -1);

    auto broken = makeCube();
    // The cube has 8 vertices, so index 99 points outside them. The save has to refuse it without
    // touching the file already there.
    broken->m_indices[7] = 99;
    std::string target = dir.file("kept.stl");
    writeFile(target, "earlier file");
    EXPECT_EQ(save(target, {{broken, Matrix4::identity}}, true), -1);
    EXPECT_EQ(readFile(target), "earlier file");
    // The folder listing also shows that the failed save left no partial or temporary file behind.
    EXPECT_EQ(zrtest::listFolder(dir.path()), "kept.stl\n");
}

TEST(STLParser, FullDiskLeavesTheEarlierFile)
{
    zrtest::TempDir dir;
    std::string target = dir.file("model.stl");
    writeFile(target, "the earlier model");
    auto big = zrtest::makeFineCube(40, 10.0f, Vector3());

    int binary = 0;
    int ascii = 0;
    {
        // A file size limit fails writes the way a full disk does.
        zrtest::FileSizeLimit limit(4096);
        // 4096 bytes hold 80 binary triangles, 84 + 50 * 80 = 4084, so a write of this finer cube
        // fails partway through and not at the start.
        binary = save(target, {{big, Matrix4::identity}}, true);
        ascii = save(target, {{big, Matrix4::identity}}, false);
    }

    EXPECT_EQ(binary, -1);
    EXPECT_EQ(ascii, -1);
    EXPECT_EQ(readFile(target), "the earlier model");
    EXPECT_EQ(zrtest::listFolder(dir.path()), "model.stl\n");
}

using zrtest::expectProgress;
using zrtest::ProgressLog;
using zrtest::recordProgress;

TEST(STLParser, ProgressGrowsToOneHundred)
{
    zrtest::TempDir dir;
    auto fine = zrtest::makeFineCube(30, 10.0f, Vector3());
    std::string path = dir.file("fine.stl");
    for (bool binary : {true, false}) {
        ProgressLog saving;
        ASSERT_EQ(save(path, {{fine, Matrix4::identity}}, binary, nullptr, recordProgress, &saving), 0);
        expectProgress(saving);
        // At least 100 reports are asked for, so progress has to come in small steps and not just
        // at the start and the end.
        EXPECT_GE(saving.values.size(), 100u);
        ProgressLog loading;
        Mesh back;
        ASSERT_EQ(load(back, path, nullptr, recordProgress, &loading), 0);
        expectProgress(loading);
        EXPECT_GE(loading.values.size(), 100u);
    }
    // Lines that begin like facets but are none still end with a report of 100.
    writeFile(path, "solid s\n" + [] {
        std::string lines;
        for (int i = 0; i < 10; ++i) {
            lines += "facets of note\nfacet\n";
            for (int k = 0; k < 3; ++k) {
                // The corners of a triple are (i, 0, 0), (i, 1, 1) and (i, 2, 4). Squaring k keeps
                // them off one line, so the file has a surface and is not refused.
                lines += "vertex " + std::to_string(i) + " " + std::to_string(k) + " " + std::to_string(k * k) + "\n";
            }
        }
        return lines;
    }());
    ProgressLog over;
    Mesh back;
    // Each of the 10 corner triples follows two lines that begin with facet. A tally of such lines
    // gives 20, so progress measured against it would stop halfway without a closing report.
    ASSERT_EQ(load(back, path, nullptr, recordProgress, &over), 0);
    expectProgress(over);
}

TEST(STLParser, RandomAndTruncatedBytesNeverCrash)
{
    zrtest::TempDir dir;
    auto fine = zrtest::makeFineCube(6, 10.0f, Vector3());
    std::string binary = binaryStl(zrtest::cornersOf(*fine));
    std::string path = dir.file("fuzz.stl");
    ASSERT_EQ(save(path, {{fine, Matrix4::identity}}, false), 0);
    std::string ascii = readFile(path);

    std::mt19937 random(11);
    for (int round = 0; round < 120; ++round) {
        const std::string& source = round % 2 ? ascii : binary;
        // The + 1 lets the cut fall anywhere from an empty file to the whole one. Even rounds
        // start from the binary file, odd ones from the text.
        std::string bytes = source.substr(0, random() % (source.size() + 1));
        // Flip some bytes, sometimes into line feeds, NULs or digits.
        int flips = static_cast<int>(random() % 12);
        // The test for emptiness keeps the modulo below from dividing by zero when the cut left
        // nothing.
        for (int f = 0; f < flips && !bytes.empty(); ++f) {
            const char pick[] = {'\n', '\0', '7', '-', 'e', '\xff', ' '};
            bytes[random() % bytes.size()] = random() % 2 ? pick[random() % sizeof pick] : static_cast<char>(random());
        }
        // Every tenth round drops the damaged file and uses up to 2999 random bytes instead, with
        // no STL structure to start from.
        if (round % 10 == 0) {
            bytes.assign(random() % 3000, '\0');
            for (char& c : bytes) {
                c = static_cast<char>(random());
            }
        }
        writeFile(path, bytes);
        Mesh mesh;
        int result = load(mesh, path);
        EXPECT_TRUE(result == 0 || result == -1);
        // Checked after failures too: whatever the bytes were, the mesh must not be left with
        // broken indices.
        expectWellFormed(mesh);
        if (result == 0) {
            // Success implies at least one triangle, as files without one are refused.
            EXPECT_GT(mesh.faceCount(), 0u);
        }
    }
}
