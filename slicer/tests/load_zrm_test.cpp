/*
 * Builds zrm files in memory, loads them through ZrmLoader and checks either the mesh or the exact
 * error message. The loader keeps the file's vertices and indices as they stand and pairs faces by
 * index, unlike the loading of a point soup, which welds. The refusal cases start from a good file
 * and spoil one thing at a time.
 */
#include "zrslicer/zrm_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "load_error.h"
#include "load_files.h"

using namespace zrslicer;

namespace {

const std::vector<corner_t> k_cubeVertices = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0},
                                              {-5, -5, 10}, {5, -5, 10}, {5, 5, 10}, {-5, 5, 10}};
const std::vector<uint32_t> k_cubeIndices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                             1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};

TriMesh load_bytes(const std::string& bytes) { return ZrmLoader::load(memory_file(bytes)); }

std::string load_error(const std::string& bytes) {
  return error_of([&] { load_bytes(bytes); });
}

}  // namespace

TEST(LoadZrm, ReadsTheWritersLayoutAndKeepsItsIndexing) {
  const TriMesh mesh = load_bytes(zrm_file(k_cubeVertices, k_cubeIndices));
  ASSERT_EQ(mesh.vertices.size(), 8u);
  ASSERT_EQ(mesh.faces.size(), 12u);
  // The expected values agree with adding half a micrometre and cutting toward zero: -5 mm gives
  // -4999.5 and so -4999, while 5 mm gives 5000.5 and so 5000.
  EXPECT_EQ(mesh.vertices[0], (Point3i32{-4999, -4999, 0}));
  EXPECT_EQ(mesh.vertices[6], (Point3i32{5000, 5000, 10000}));
  for (size_t f = 0; f < 12; ++f)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(mesh.faces[f].vertex[k], static_cast<int32_t>(k_cubeIndices[3 * f + k]));
      EXPECT_NE(mesh.faces[f].adjacent[k], k_noAdjacent);
    }
  EXPECT_EQ(mesh.aabb.minX, -4999);
  EXPECT_EQ(mesh.aabb.maxZ, 10000);
}

TEST(LoadZrm, EqualVerticesStaySeparate) {
  // A quad whose shared corners appear twice: without welding the two
  // triangles do not become neighbours.
  const TriMesh mesh =
      load_bytes(zrm_file({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                          {0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mesh.vertices.size(), 6u);
  // Slots fill from the front, so a free first slot means that the face has no neighbour at all.
  EXPECT_EQ(mesh.faces[0].adjacent[0], k_noAdjacent);
}

TEST(LoadZrm, IndexCountsThatMakeNoWholeFace) {
  const std::vector<corner_t> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // A remainder is ignored; a file without a single face is refused.
  EXPECT_EQ(load_bytes(zrm_file(v, {0, 1, 2, 2, 1, 3, 0})).faces.size(), 2u);
  for (const std::vector<uint32_t>& indices : {std::vector<uint32_t>{}, {0}, {0, 1}}) {
    SCOPED_TRACE(indices.size());
    EXPECT_EQ(load_error(zrm_file(v, indices)), "zrm file without triangles!");
  }
  EXPECT_EQ(load_error(zrm_file({}, {})), "zrm file without triangles!");
}

// Byte 14 still counts and byte 15 does not. Input too short to hold the magic gets the header
// message, not the one for truncation.
TEST(LoadZrm, MagicIsCheckedUpToItsFirstZeroByte) {
  std::string any15 = zrm_file(k_cubeVertices, k_cubeIndices);
  any15[15] = 'x';
  EXPECT_EQ(load_bytes(any15).faces.size(), 12u);

  std::string bad14 = zrm_file(k_cubeVertices, k_cubeIndices);
  bad14[14] = '!';
  std::string other = zrm_file(k_cubeVertices, k_cubeIndices);
  other[1] = 'b';
  for (const std::string& bytes : {bad14, other, std::string("#Brantwicke"), std::string()})
    EXPECT_EQ(load_error(bytes), "invalid zrm file header!");
}

TEST(LoadZrm, CountsBeyondTheFileAndBadIndicesAreRefused) {
  const std::string good = zrm_file(k_cubeVertices, k_cubeIndices);
  // Overwrites four bytes in a copy of the good file. The vertex count lies at offset 16, the
  // index count at 20, and the 12-byte vertices start at 24, followed by the 4-byte indices.
  auto with_u32 = [&](size_t offset, uint32_t value) {
    std::string b = good;
    LeBytes v;
    v.u32(value);
    b.replace(offset, 4, v.bytes);
    return b;
  };
  // Counts of all bits give section sizes that do not fit 32 bits, so a size worked out in 32 bits
  // would wrap. With eight vertices the largest valid index is 7. The coordinate 2.2e6 mm is 2.2e9
  // micrometres, above the int32_t limit of 2147483647.
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"header cut short", good.substr(0, 20), "truncated zrm file!"},
      {"vertex section cut short", good.substr(0, 24 + 12 * 8 - 1), "truncated zrm file!"},
      {"index section cut short", good.substr(0, good.size() - 1), "truncated zrm file!"},
      {"vertex count of all bits", with_u32(16, 0xffffffffu), "truncated zrm file!"},
      {"index count of all bits", with_u32(20, 0xffffffffu), "truncated zrm file!"},
      {"index equal to the vertex count", with_u32(24 + 12 * 8 + 4 * 5, 8),
       "invalid zrm vertex index!"},
      {"coordinate that is no number",
       zrm_file({{std::nanf(""), 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), "invalid zrm coordinate!"},
      {"coordinate beyond the micrometre range",
       zrm_file({{0, 0, 2.2e6f}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), "invalid zrm coordinate!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = memory_file(c.bytes);
    EXPECT_EQ(error_of([&] { ZrmLoader::load(file); }), c.message);
    // The loader has to close the file exactly once even when it leaves by an exception.
    EXPECT_EQ(file->closes, 1);
  }
}
