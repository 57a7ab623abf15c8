/*
 * Checks the STL loader from bytes to welded mesh, for binary and ASCII files, in memory and on
 * disk. Small files fix the rules: how a kind is recognised, how millimetres become integers,
 * which contents are refused and with what message. Large random soups check that the result does
 * not depend on the number of threads or the kind of file, by comparing it with a mesh welded
 * point by point. Tests that change the thread limit set it to 0 at their end.
 */
#include "zrslicer/stl_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "load/vertex_welder.h"
#include "load_error.h"
#include "load_files.h"
#include "../../zrmesh/tests/PeakMemory.h"
#include "test_dir.h"
#include "zrmesh/Parallel.h"
#include "zrslicer/disk_file.h"

using namespace zrslicer;

namespace {

const std::vector<triangle_t> k_cube = box_triangles({-5, -5, 0}, {5, 5, 10});

TriMesh load_bytes(const std::string& bytes) { return StlLoader::load(memory_file(bytes)); }

// Bytes of a binary file's length and layout without any zero byte.
std::string binary_looking_text(size_t records) {
  // The count field reads 0x01010101, or 16843009 records, far more than the text behind it can
  // hold. Neither the size nor a zero byte thus points to a binary file.
  return std::string(80, 's') + "\x01\x01\x01\x01" + std::string(50 * records, 'A');
}

// The 36 corners of the cube weld to 8, and as the surface is closed each edge has a second face,
// so no adjacent entry may be empty. The function returns void because the ASSERT macros need
// that.
void expect_cube(const TriMesh& mesh) {
  ASSERT_EQ(mesh.vertices.size(), 8u);
  ASSERT_EQ(mesh.faces.size(), 12u);
  for (const tri_face_t& f : mesh.faces)
    for (int32_t g : f.adjacent) EXPECT_NE(g, k_noAdjacent);
  EXPECT_EQ(mesh.aabb.minX, -4999);  // -5 mm: the bias moves it toward zero
  EXPECT_EQ(mesh.aabb.maxX, 5000);
  EXPECT_EQ(mesh.aabb.minZ, 0);
  EXPECT_EQ(mesh.aabb.maxZ, 10000);
}

// A soup of many triangles over few corner values, so corners weld within
// and across the loader's blocks; not a multiple of any block size.
std::vector<triangle_t> large_soup(size_t count, uint32_t seed) {
  // The standard fixes the output of this engine but not that of its distributions, so the plain
  // modulo below gives the same soup with each library.
  std::mt19937 rng(seed);
  std::vector<triangle_t> tris(count);
  for (triangle_t& t : tris)
    for (corner_t& c : t) {
      // k is split into three digits of 31, 37 and up to 27 values, so 30000 numbers give 30000
      // different corners: k = 1178 gives x = -7, y = 0.25, z = 0.125. In a soup of 120011
      // triangles a corner comes up about 12 times.
      const uint32_t k = rng() % 30000;
      c = {float(k % 31) * 0.5f - 7.f, float(k / 31 % 37) * 0.25f, float(k / 1147) * 0.125f};
    }
  return tris;
}

}  // namespace

TEST(LoadStl, LargeBinaryFilesLoadAsTheirPointsWeldedOneByOne) {
  TestDir dir;
  for (uint32_t seed : {3u, 4u}) {
    const std::string bytes = stl_binary(large_soup(seed == 3 ? 120011 : 70001, seed));
    const std::string path = dir.write("soup.stl", bytes);
    // The reference: the file's points, then the plain welder point by point.
    std::vector<Point3i32> points = StlLoader::loadPoints(memory_file(bytes));
    std::vector<Point3i32> vertices;
    std::vector<tri_face_t> faces(points.size() / 3);
    VertexWelder welder(points.size());
    // The welder hands out indices in order of first use, and the loader must arrive at the same
    // numbering however the work is divided.
    for (size_t i = 0; i < points.size(); ++i) faces[i / 3].vertex[i % 3] = welder.index(points[i], vertices);
    // The faces hold vertex indices alone up to here; the adjacency and the box compared below are
    // those the TriMesh constructor gives.
    const TriMesh expected(std::move(vertices), std::move(faces));
    // A file on disk is read by every worker at its own place, any other
    // through its stream.
    for (const bool disk : {false, true})
      for (unsigned threads : {1u, 3u, 0u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << (disk ? ", disk" : ", memory") << ", threads "
                                        << threads);
        zrmesh::setThreadLimit(threads);
        const TriMesh mesh = disk ? StlLoader::load(std::make_shared<DiskFile>(path)) : load_bytes(bytes);
        ASSERT_EQ(mesh.vertices, expected.vertices);
        // The sizes are asserted because the loop indexes both meshes; the asserts inside it also
        // stop at the first of what could be thousands of mismatches.
        ASSERT_EQ(mesh.faces.size(), expected.faces.size());
        for (size_t f = 0; f < mesh.faces.size(); ++f)
          for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(mesh.faces[f].vertex[k], expected.faces[f].vertex[k]) << f;
            ASSERT_EQ(mesh.faces[f].adjacent[k], expected.faces[f].adjacent[k]) << f;
          }
        EXPECT_EQ(mesh.aabb.minX, expected.aabb.minX);
        EXPECT_EQ(mesh.aabb.maxZ, expected.aabb.maxZ);
      }
  }
  // The limit outlasts the loop, so it is put back for the tests that follow.
  zrmesh::setThreadLimit(0);
}

TEST(LoadStl, ACoordinateBeyondTheRangeLateInALargeBinaryFileFails) {
  std::vector<triangle_t> tris = large_soup(90001, 5);
  // The last triangle but one, so most of the file is read before the fault is met. 3e6 mm is 3e9
  // micrometres, above 2147483647.
  tris[tris.size() - 2][1][2] = 3e6f;
  const std::string bytes = stl_binary(tris);
  for (unsigned threads : {1u, 0u}) {
    SCOPED_TRACE(threads);
    zrmesh::setThreadLimit(threads);
    auto file = memory_file(bytes);
    // With several workers too, the failure has to reach the caller as one runtime error, with the
    // file closed once.
    EXPECT_EQ(error_of([&] { StlLoader::load(file); }), "read stl failed!");
    EXPECT_EQ(file->opens, 1);
    EXPECT_EQ(file->closes, 1);
  }
  zrmesh::setThreadLimit(0);
}

TEST(LoadStl, LargeBinaryFilesThatCannotBeReadWholeFail) {
  TestDir dir;
  std::vector<triangle_t> tris = large_soup(90001, 5);
  // Taken before the coordinate is changed, so the failures of this file come from short reads
  // alone.
  const std::string whole = stl_binary(tris);
  tris[tris.size() - 2][1][2] = 3e6f;
  const std::string beyond = dir.write("beyond.stl", stl_binary(tris));
  // Read at every worker's own place on disk, also where the coordinate
  // beyond the range lies in a run read side by side with others.
  for (unsigned threads : {1u, 0u}) {
    SCOPED_TRACE(threads);
    zrmesh::setThreadLimit(threads);
    EXPECT_EQ(error_of([&] { StlLoader::load(std::make_shared<DiskFile>(beyond)); }), "read stl failed!");
  }
  // A file that shrinks while it is read: its size said there was more.
  struct case_t {
    const char* what;
    size_t readable;  // where its reads end
  };
  // Seeking to the end still reports 84 + 50 * 90001 = 4500134 bytes while reads stop at the given
  // place. A read that returns less than asked must count as a failure, or leftover buffer content
  // would become triangles.
  const case_t cases[] = {
      {"in its first run", 84 + 50 * 2000},
      {"in a run between others", 84 + 50 * 40000},
      {"in its last run", whole.size() - 50},
  };
  for (const case_t& c : cases)
    for (unsigned threads : {1u, 0u}) {
      SCOPED_TRACE(testing::Message() << c.what << ", threads " << threads);
      zrmesh::setThreadLimit(threads);
      auto file = memory_file(whole);
      file->readable = c.readable;
      EXPECT_EQ(error_of([&] { StlLoader::load(file); }), "read stl failed!");
      EXPECT_EQ(file->opens, 1);
      EXPECT_EQ(file->closes, 1);
    }
  zrmesh::setThreadLimit(0);
}

TEST(LoadStl, ReadsWhatTheMeshWriterWritesInBothKinds) {
  const TriMesh bin = load_bytes(stl_binary(k_cube));
  const TriMesh ascii = load_bytes(stl_ascii(k_cube));
  expect_cube(bin);
  expect_cube(ascii);
  // Both kinds list the triangles in the same order, and the cube's coordinates survive six digits
  // unchanged, so even the numbering of the vertices must agree.
  EXPECT_EQ(bin.vertices, ascii.vertices);
  for (size_t f = 0; f < 12; ++f)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(bin.faces[f].vertex[k], ascii.faces[f].vertex[k]);
      EXPECT_EQ(bin.faces[f].adjacent[k], ascii.faces[f].adjacent[k]);
    }
}

TEST(LoadStl, MillimetresBecomeMicrometresWithTheLoaderBias) {
  // The values fit a small positive amount added before truncation toward zero: 0.96 micrometres
  // becomes 1, so it is at least about 0.04, and 1234.5 stays 1234, so it is below 0.5. It also
  // turns -5000 into -4999, which makes the result differ for mirrored models.
  const std::vector<std::pair<float, int32_t>> cases = {
      {0.0004f, 0}, {-0.0004f, 0},    {0.00096f, 1},  {-0.00096f, 0},
      {1.2345f, 1234}, {-5.f, -4999}, {100.f, 100000}, {0.f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const TriMesh mesh =
        load_bytes(stl_binary({triangle_t{{{c.first, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}));
    EXPECT_EQ(mesh.vertices[0].x, c.second);
  }
}

TEST(LoadStl, SmallBinaryFilesAreKnownByTheirSize) {
  for (size_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    std::vector<triangle_t> tris;
    for (size_t i = 0; i < n; ++i)
      tris.push_back({{{float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0}}});
    const std::string bytes = stl_binary(tris);
    ASSERT_EQ(bytes.size(), 84 + 50 * n);
    EXPECT_EQ(load_bytes(bytes).faces.size(), n);
  }
  // A header that starts like an ASCII file does not matter.
  std::string solid = stl_binary(k_cube);
  // Replaces 11 header bytes by 11 others, so the size stays 684 and still matches the count of
  // 12; that match outweighs the ASCII-looking start.
  solid.replace(0, 11, "solid part\n");
  EXPECT_EQ(load_bytes(solid).faces.size(), 12u);
}

// A count of 0 reads the file by its size, as the main program does; the
// same file thus slices as it loads there.
TEST(LoadStl, BinaryCountOfZeroReadsTheFileBySize) {
  std::string bytes = stl_binary(k_cube);
  // The count is cleared and the size kept: (684 - 84) / 50 gives the 12 of the message. Stdout is
  // captured because the loader prints that correction.
  std::memset(&bytes[80], 0, 4);
  testing::internal::CaptureStdout();
  const TriMesh mesh = load_bytes(bytes);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "triangle size too large(0), modify it to 12\n");
  expect_cube(mesh);
}

// A file without a triangle, or whose every triangle is a point or a line,
// holds nothing to slice: refused with that reason. A file of zeros read by
// its size is refused before any triangle is held.
TEST(LoadStl, FilesWithoutASurfaceFail) {
  const std::vector<triangle_t> flat = {{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}};
  const std::string noSurface = "read stl failed! no surface: none of its triangles has an area";
  const struct {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"a count of 0 and nothing after it", std::string(84, '\0'), "read stl failed! no triangle"},
      {"text without a vertex line", "solid a\nendsolid a\n", "read stl failed! no triangle"},
      {"zeros read by their size", std::string(84 + 50 * 12, '\0'), noSurface},
      {"lines and points", stl_binary(flat), noSurface},
      {"lines and points as text", "solid a\nvertex 0 0 0\nvertex 1 0 0\nvertex 2 0 0\nendsolid a\n", noSurface},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Files with a count of 0 can print the size correction. Each capture must be fetched before
    // the next one starts, as gtest allows one at a time.
    testing::internal::CaptureStdout();
    EXPECT_EQ(error_of([&] { StlLoader::load(memory_file(c.bytes)); }), c.error);
    testing::internal::GetCapturedStdout();
  }
  // One triangle with an area among them is a surface.
  std::vector<triangle_t> one = flat;
  one.push_back({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  // The flat triangles stay in the mesh: the loader refuses a file without any area but does not
  // filter single faces.
  EXPECT_EQ(load_bytes(stl_binary(one)).faces.size(), 3u);

  // A sparse file of zeros: five million triangles by its size, refused
  // while holding next to nothing.
  TestDir dir;
  const std::string path = dir.write("zeros.stl", "");
  std::filesystem::resize_file(path, 256u << 20);
  // The peak would otherwise still hold the maximum of earlier tests. The file has (268435456 -
  // 84) / 50 = 5368707 triangles, and the allowed growth of 16 MB plus slack is far below its 256
  // MB, so its content cannot be held whole.
  memtest::resetPeak();
  const long before = memtest::peakKb();
  testing::internal::CaptureStdout();
  EXPECT_EQ(error_of([&] { StlLoader::load(std::make_shared<DiskFile>(path)); }), noSurface);
  testing::internal::GetCapturedStdout();
  EXPECT_LT(memtest::peakKb() - before, 16 * 1024 + memtest::sanitizerSlackKb);
}

TEST(LoadStl, BinaryFileWithTrailingBytesReadsItsCount) {
  // 694 bytes hold 12 records and 10 bytes more, so the size does not match the count exactly and
  // the count still applies.
  const std::string bytes = stl_binary(k_cube) + std::string(10, '\0');
  EXPECT_EQ(load_bytes(bytes).faces.size(), 12u);
}

TEST(LoadStl, FilesThatHoldNoMeshFail) {
  std::string truncated = stl_binary(k_cube);
  truncated.resize(truncated.size() - 1);
  std::string overcounted = stl_binary(k_cube);
  // Makes the count 0x7f0000ff, over two billion records, which has to be checked against the file
  // size before memory is taken for it.
  overcounted[80] = char(0xff);
  overcounted[83] = char(0x7f);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"binary shorter than its header", std::string(40, '\0')},
      {"binary one byte short of its count", truncated},
      {"count far beyond the file", overcounted},
      {"binary layout without zero bytes and a wrong size", binary_looking_text(6)},
      {"text without vertex lines", "solid a\nendsolid a\n"},
      {"vertex line without three numbers",
       "solid a\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 one 0\nendsolid a\n"},
      {"vertex line with two numbers", "solid a\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1\n"},
      {"a stray fourth vertex line",
       "solid a\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\n"},
      {"a coordinate that is no number", "solid a\nvertex nan 0 0\nvertex 1 0 0\nvertex 0 1 0\n"},
      {"a coordinate beyond the micrometre range",
       "solid a\nvertex 3e6 0 0\nvertex 1 0 0\nvertex 0 1 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = memory_file(c.bytes);
    // Text errors say at which line.
    EXPECT_EQ(error_of([&] { StlLoader::load(file); }).rfind("read stl failed!", 0), 0u);
    EXPECT_EQ(file->opens, 1);
    EXPECT_EQ(file->closes, 1);
  }
}

TEST(LoadStl, AsciiLinesAreReadAsTheWriterAndOtherToolsWriteThem) {
  // The tail of this line reads like a vertex line. A reader that resumed in the middle of an
  // over-long line could take it for one.
  const std::string longComment = "comment " + std::string(1100, 'x') + " vertex 9 9 9\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"short file", "solid a\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendsolid a\n"},
      {"no line feed at the end", "solid a\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0"},
      {"carriage returns", "solid a\r\n vertex 0 0 0\r\n vertex 1 0 0\r\n vertex 0 1 0\r\n"},
      {"tabs, signs and exponents",
       "solid a\n\tvertex\t0e0 -0 +0\nvertex 1.0E+0 0 0\nVERTEX 9 9 9\nvertex 0 1 0\n"},
      {"an over-long line is skipped", "solid a\n" + longComment +
                                           "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"},
      {"a solid named after a vertex", "solid vertex_part\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"},
      {"the word vertex inside a line", "solid a has a vertex\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"},
      {"a whole facet", "solid a\nfacet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n"
                        "  vertex 0 1 0\n endloop\nendfacet\nendsolid a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TriMesh mesh = load_bytes(c.text);
    // One face means that three lines counted as vertices: VERTEX in capitals, a solid's name and
    // the word inside a line must all be passed over.
    ASSERT_EQ(mesh.faces.size(), 1u);
    EXPECT_EQ(mesh.vertices[1], (Point3i32{1000, 0, 0}));
    EXPECT_EQ(mesh.vertices[2], (Point3i32{0, 1000, 0}));
  }
}

TEST(LoadStl, FacetsOfOtherThanThreeVertexLinesFailAtTheirLine) {
  const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                            "endloop\nendfacet\n";
  const struct {
    const char* what;
    std::string body;
    const char* error;
  } cases[] = {
      {"two vertex lines", "facet normal 0 0 1\nvertex 0 0 0\nvertex 1 0 0\nendfacet\n",
       "read stl failed! line 9: a facet of 2 vertex lines"},
      {"four vertex lines",
       "facet normal 0 0 1\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\nendfacet\n",
       "read stl failed! line 9: a facet of 4 vertex lines"},
      {"a facet without its end", "facet normal 0 0 1\nvertex 0 0 0\n",
       "read stl failed! line 9: a facet of 1 vertex lines"},
      {"a vertex line with two numbers", "facet normal 0 0 1\nvertex 0 0 0\nvertex 1 0\nvertex 0 1 0\nendfacet\n",
       "read stl failed! line 11: a vertex line without three numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "solid a\n" + facet + c.body + facet + "endsolid a\n";
    EXPECT_EQ(error_of([&] { StlLoader::load(memory_file(text)); }), c.error);
  }
  // A file cut short after a facet's corners, before its end.
  const std::string cut = "solid a\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 0 0 1\nvertex 1 0 1\n"
                          "vertex 0 1 1\n";
  // The earlier facet had its end line, so a missing one here means a cut file, even though all
  // three corners are present.
  EXPECT_EQ(error_of([&] { StlLoader::load(memory_file(cut)); }),
            "read stl failed! line 9: the file ends inside this facet");
  // A file that never ends a facet with its own line ends in one rightly.
  const std::string open = "solid a\nfacet normal 0 0 1\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                           "facet normal 0 0 1\nvertex 0 0 1\nvertex 1 0 1\nvertex 0 1 1\n";
  // Here no facet has an end line, so the next facet line or the end of the file closes one,
  // provided it has three corners.
  EXPECT_EQ(load_bytes(open).faces.size(), 2u);
}

TEST(LoadStl, MissingFileFailsWithTheFileError) {
  TestDir dir;
  const std::string path = dir.file("none.stl");
  // The error from opening passes through unchanged, without the loader's own prefix.
  EXPECT_EQ(error_of([&] { StlLoader::load(std::make_shared<DiskFile>(path)); }),
            "fail to open file " + path);
}

TEST(LoadStl, ReadsFromDisk) {
  TestDir dir;
  const std::string path = dir.write("cube.stl", stl_binary(k_cube));
  expect_cube(StlLoader::load(std::make_shared<DiskFile>(path)));
}
