/*
 * Reads a binary triangle mesh: a 24-byte header, then vertices of three floats, then 32-bit
 * vertex indices, three to a face. The header counts are checked against the bytes left before the
 * arrays are sized, and both sections are then read in file order through one block buffer. Bad
 * input ends in an exception, so a returned mesh has every coordinate converted and every index in
 * range.
 */
#include "zrslicer/zrm_loader.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "load/load_stream.h"
#include "load/unit_convert.h"

namespace zrslicer {

namespace {

constexpr size_t k_headerSize = 24;
constexpr size_t k_blockItems = 4096;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

}  // namespace

TriMesh ZrmLoader::load(const std::shared_ptr<IVirtualFile>& file) {
  LoadStream in(*file, "truncated zrm file!");

  unsigned char header[k_headerSize];
  const size_t got = in.readSome(header, sizeof header);
  // Byte 15 of the magic field is not looked at.
  static const char k_magic[15] = {'#', 'B', 'r', 'a', 'n', 't', 'w', 'i',
                                   'c', 'k', 'e', '1', '0', '0', '\0'};
  if (got < sizeof k_magic || std::memcmp(header, k_magic, sizeof k_magic) != 0)
    fail("invalid zrm file header!");
  // A file too short for the magic counts as the wrong format; one that ends later in the header
  // counts as truncated.
  if (got < k_headerSize) in.fail();
  const uint32_t vertexCount = LoadStream::le32(header + 16);
  const uint32_t indexCount = LoadStream::le32(header + 20);
  // Checked before anything is allocated: the file must hold all it counts.
  if (uint64_t(vertexCount) * 12 + uint64_t(indexCount) * 4 > in.remaining()) in.fail();
  // Faces hold signed 32-bit indices, so vertices beyond this count could not be addressed.
  if (vertexCount > uint32_t(INT32_MAX)) in.fail();
  // 7 indices give 2 faces, 2 indices give none.
  const size_t faceCount = indexCount > 2 ? indexCount / 3 : 0;
  // Nothing to slice is a damaged file, not an empty print.
  if (faceCount == 0) fail("zrm file without triangles!");
  if (faceCount > size_t(TriMesh::k_maxFaces)) fail("zrm mesh too large!");

  // A vertex and the three indices of a face both take 12 bytes, so one buffer serves both loops.
  std::vector<unsigned char> block(k_blockItems * 12);
  std::vector<Point3i32> vertices(vertexCount);
  for (size_t done = 0; done < vertexCount;) {
    // The last block is shorter: 5000 vertices are read as 4096 and then 904.
    const size_t n = std::min<size_t>(k_blockItems, vertexCount - done);
    in.read(block.data(), n * 12);
    for (size_t i = 0; i < n; ++i) {
      const unsigned char* p = block.data() + 12 * i;
      Point3i32& v = vertices[done + i];
      if (!mesh_mm_to_um(LoadStream::leFloat(p), v.x) ||
          !mesh_mm_to_um(LoadStream::leFloat(p + 4), v.y) ||
          !mesh_mm_to_um(LoadStream::leFloat(p + 8), v.z))
        fail("invalid zrm coordinate!");
    }
    done += n;
  }

  std::vector<tri_face_t> faces(faceCount);
  for (size_t done = 0; done < faceCount;) {
    const size_t n = std::min<size_t>(k_blockItems, faceCount - done);
    in.read(block.data(), n * 12);
    for (size_t i = 0; i < n; ++i) {
      tri_face_t& f = faces[done + i];
      for (int k = 0; k < 3; ++k) {
        const uint32_t index = LoadStream::le32(block.data() + 12 * i + 4 * k);
        if (index >= vertexCount) fail("invalid zrm vertex index!");
        f.vertex[k] = static_cast<int32_t>(index);
      }
    }
    done += n;
  }
  // A remainder of the index count that makes no whole face is ignored.
  return TriMesh(std::move(vertices), std::move(faces));
}

}  // namespace zrslicer
