#include "zrslicer/stl_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "load/huge_page_allocator.h"
#include "load/load_stream.h"
#include "load/unit_convert.h"
#include "load/vertex_welder.h"
#include "zrmesh/FreshPages.h"
#include "zrmesh/Parallel.h"
#include "zrmesh/StlSurface.h"
#include "zrslicer/disk_file.h"

namespace zrslicer {

namespace {

constexpr const char* k_failed = "read stl failed!";
constexpr size_t k_maxLine = 1023;  // a line longer than this is skipped
constexpr size_t k_headerSize = 84;
constexpr size_t k_recordSize = 50;
constexpr size_t k_probeSize = 256;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What "%*s %f %f %f" reads: the first word is skipped, three numbers
// follow, each after optional white space. The numbers are read in the
// classic locale whatever the process locale is.
bool scan_vertex_line(const std::string& line, float xyz[3]) {
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end && is_space(*p)) ++p;
  if (p == end) return false;
  while (p < end && !is_space(*p)) ++p;
  for (int i = 0; i < 3; ++i) {
    while (p < end && is_space(*p)) ++p;
    if (p < end && *p == '+') ++p;
    const auto r = std::from_chars(p, end, xyz[i], std::chars_format::general);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
  }
  return true;
}

// The first word of a line is `word` (letter case matters).
bool first_word_is(const std::string& line, const char* word) {
  size_t p = 0;
  while (p < line.size() && is_space(line[p])) ++p;
  for (size_t k = 0; word[k] != '\0'; ++k, ++p)
    if (p == line.size() || line[p] != word[k]) return false;
  return p == line.size() || is_space(line[p]);
}

// A vertex line begins with the word "vertex": a solid named after one
// is no vertex line.
bool has_vertex_word(const std::string& line) { return first_word_is(line, "vertex"); }

[[noreturn]] void fail_at(size_t line, const std::string& what) {
  throw std::runtime_error(std::string(k_failed) + " line " + std::to_string(line) + ": " + what);
}

[[noreturn]] void fail_because(const char* what) { throw std::runtime_error(std::string(k_failed) + " " + what); }

constexpr const char* k_noTriangle = "no triangle";
// A file whose every triangle is a point or a line holds nothing to slice.
constexpr const char* k_noSurface = "no surface: none of its triangles has an area";

// Every facet holds exactly three vertex lines; one of two or four would
// shift every later corner into the wrong triangle. Vertex lines of a file
// without facet lines make triangles three by three.
class facet_check_t {
 public:
  void facet(size_t line) {
    close();
    m_open = true;
    m_line = line;
    m_corners = 0;
  }
  void end_facet() {
    close();
    m_open = false;
    m_ended = true;
  }
  void vertex() { ++m_corners; }
  void close() const {
    if (m_open && m_corners != 3)
      fail_at(m_line, "a facet of " + std::to_string(m_corners) + " vertex lines");
  }
  // The end of the file: one whose facets end with their own line must not
  // end inside one, as a file cut short does.
  void finish() const {
    close();
    if (m_open && m_ended) fail_at(m_line, "the file ends inside this facet");
  }

 private:
  bool m_open = false;
  bool m_ended = false;
  size_t m_line = 0;
  size_t m_corners = 0;
};

Point3i32 to_point(float x, float y, float z) {
  Point3i32 p;
  if (!mesh_mm_to_um(x, p.x) || !mesh_mm_to_um(y, p.y) || !mesh_mm_to_um(z, p.z))
    throw std::runtime_error(k_failed);
  return p;
}

}  // namespace

TriMesh StlLoader::load(const std::shared_ptr<IVirtualFile>& file) {
  LoadStream in(*file, k_failed);
  if (isAscii(in)) {
    std::vector<Point3i32> points;
    loadAscii(in, points);
    return TriMesh(std::move(points));
  }
  return loadBinMesh(*file, in);
}

namespace {

// The triangle count of a binary file, the stream left at its first record.
// A count of 0 reads the file by its size, as the main program does. A file
// cut short, one without a triangle and one without a surface are refused
// before any triangle is held.
uint32_t binary_count(LoadStream& in) {
  in.rewind();
  in.skip(80);
  uint64_t count = in.u32();
  if (count == 0) {
    count = in.remaining() / k_recordSize;
    std::cout << "triangle size too large(0), modify it to " << count << std::endl;
  }
  in.require(count, k_recordSize);
  if (count > uint64_t(TriMesh::k_maxFaces)) in.fail();
  if (count == 0) fail_because(k_noTriangle);
  constexpr uint64_t k_blockRecords = 1024;
  std::vector<unsigned char> block(size_t(std::min(count, k_blockRecords)) * k_recordSize);
  for (uint64_t done = 0;; done += k_blockRecords) {
    if (done >= count) fail_because(k_noSurface);
    const size_t n = size_t(std::min(count - done, k_blockRecords));
    in.read(block.data(), n * k_recordSize);
    if (zrmesh::firstStlRecordWithArea(block.data(), n) < n) break;
  }
  in.rewind();
  in.skip(k_headerSize);
  return uint32_t(count);
}

}  // namespace

namespace {

// Reads of a binary file's records at any place, from any worker at once:
// a file on disk through the descriptor it was opened with (pread shares no
// file position, so the workers read side by side and the stream's place is
// left alone), any other file through its stream, one read at a time. A
// file that shrinks meanwhile reads short, never beyond its end.
class record_reader_t {
 public:
  record_reader_t(const IVirtualFile& file, LoadStream& in) : m_in(in) {
    const auto* disk = dynamic_cast<const DiskFile*>(&file);
    if (!disk) return;
    const int fd = disk->descriptor();
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == in.size())
      m_fd = fd;
  }
  record_reader_t(const record_reader_t&) = delete;
  record_reader_t& operator=(const record_reader_t&) = delete;

  // Exactly `n` bytes from `offset`; false when the file holds fewer.
  bool read(uint64_t offset, unsigned char* dst, size_t n) {
    if (m_fd < 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_in.readAt(offset, dst, n);
    }
    while (n > 0) {
      const ssize_t got = ::pread(m_fd, dst, n, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      dst += got;
      offset += uint64_t(got);
      n -= size_t(got);
    }
    return true;
  }

 private:
  LoadStream& m_in;
  int m_fd = -1;
  std::mutex m_mutex;
};

}  // namespace

TriMesh StlLoader::loadBinMesh(const IVirtualFile& file, LoadStream& in) {
  const uint32_t count = binary_count(in);
  // Every worker reads the records of its runs itself and hands their
  // corners straight to the welding, with no list of every corner in
  // between: the fewer fresh pages, the faster the load.
  const size_t corners = size_t(count) * 3;
  raw_array<uint32_t> indexOf = make_raw_array<uint32_t>(corners);
  // Fresh memory is slow to take: the faces' is taken meanwhile.
  std::vector<tri_face_t> faces;
  zrmesh::BackgroundJob makeFaces([&faces, count] { zrmesh::resizeTaken(faces, count); });
  PointWeld weld(corners, indexOf.get(), zrmesh::threadCount());
  record_reader_t records(file, in);
  std::vector<std::vector<unsigned char>> blocks(weld.workers());
  const bool read =
      weld.addRuns(0, weld.runs(), [&](size_t first, size_t n, Point3i32* into, unsigned worker) {
        // Runs hold whole records.
        std::vector<unsigned char>& block = blocks[worker];
        block.resize(n / 3 * k_recordSize);
        if (!records.read(k_headerSize + first / 3 * k_recordSize, block.data(), block.size())) return false;
        // The facet normal (bytes 0-11) and the attribute word are not used.
        const unsigned char* rec = block.data() + 12;
        for (size_t k = 0; k < n; k += 3, rec += k_recordSize)
          for (size_t c = 0; c < 3; ++c) {
            const unsigned char* xyz = rec + 12 * c;
            into[k + c] = to_point(LoadStream::leFloat(xyz), LoadStream::leFloat(xyz + 4), LoadStream::leFloat(xyz + 8));
          }
        return true;
      });
  makeFaces.wait();
  // The file shrank while it was read.
  if (!read) in.fail();
  std::vector<Point3i32> vertices;
  // Each corner's vertex goes straight into its face.
  weld.finish(vertices, [&faces](size_t corner, uint32_t vertex) {
    faces[corner / 3].vertex[corner % 3] = static_cast<int32_t>(vertex);
  });
  // The welding's working numbers, written once already, serve the
  // pairing of faces as its working memory.
  return TriMesh(std::move(vertices), std::move(faces), indexOf.get());
}

std::vector<Point3i32> StlLoader::loadPoints(const std::shared_ptr<IVirtualFile>& file) {
  LoadStream in(*file, k_failed);
  std::vector<Point3i32> points;
  if (isAscii(in))
    loadAscii(in, points);
  else
    loadBin(in, points);
  return points;
}

bool StlLoader::isAscii(LoadStream& in) {
  in.rewind();
  unsigned char probe[k_probeSize];
  const size_t got = in.readSome(probe, sizeof probe);
  // The exact size of a binary file of its own triangle count settles it
  // first: small binary files have fewer than 256 bytes, and the header
  // text of others may start like ASCII.
  if (got >= k_headerSize) {
    const uint64_t count = LoadStream::le32(probe + 80);
    if (k_headerSize + k_recordSize * count == in.size()) return false;
  }
  return std::find(probe, probe + got, 0) == probe + got;
}

size_t StlLoader::countAsciiVertex(LoadStream& in) {
  in.rewind();
  size_t count = 0;
  std::string line;
  for (;;) {
    const LoadStream::line_t r = in.readLine(line, k_maxLine);
    if (r == LoadStream::line_t::end) break;
    if (r == LoadStream::line_t::ok && has_vertex_word(line)) ++count;
  }
  return count;
}

void StlLoader::loadAscii(LoadStream& in, std::vector<Point3i32>& points) {
  const size_t count = countAsciiVertex(in);
  // No triangle at all: the file is not a mesh (or not ASCII at all).
  if (count == 0) fail_because(k_noTriangle);
  if (count / 3 > size_t(TriMesh::k_maxFaces)) in.fail();
  points.resize(count);
  in.rewind();
  std::string line;
  size_t filled = 0;
  size_t number = 0;
  facet_check_t facets;
  bool surface = false;
  float triangle[9];
  for (;;) {
    const LoadStream::line_t r = in.readLine(line, k_maxLine);
    if (r == LoadStream::line_t::end) break;
    ++number;
    if (r != LoadStream::line_t::ok) continue;
    if (first_word_is(line, "facet")) {
      facets.facet(number);
    } else if (first_word_is(line, "endfacet")) {
      facets.end_facet();
    } else if (has_vertex_word(line)) {
      // The file changed between the two passes.
      if (filled == count) in.fail();
      float xyz[3];
      if (!scan_vertex_line(line, xyz)) fail_at(number, "a vertex line without three numbers");
      facets.vertex();
      points[filled] = to_point(xyz[0], xyz[1], xyz[2]);
      std::memcpy(triangle + 3 * (filled % 3), xyz, sizeof xyz);
      ++filled;
      if (!surface && filled % 3 == 0)
        surface = zrmesh::triangleHasArea(triangle, triangle + 3, triangle + 6);
    }
  }
  facets.finish();
  // Corners that make no whole triangle, outside facets.
  if (filled != count || count % 3 != 0) in.fail();
  if (!surface) fail_because(k_noSurface);
}

void StlLoader::loadBin(LoadStream& in, std::vector<Point3i32>& points) {
  const uint32_t count = binary_count(in);
  points.resize(size_t(count) * 3);

  // Blocks are read in turn and converted on every thread.
  constexpr size_t k_blockRecords = 1 << 16;
  std::vector<unsigned char> block(std::min<size_t>(k_blockRecords, count) * k_recordSize);
  for (size_t done = 0; done < count;) {
    const size_t n = std::min<size_t>(k_blockRecords, count - done);
    in.read(block.data(), n * k_recordSize);
    zrmesh::parallelRanges(n, 4096, [&](size_t first, size_t last) {
      for (size_t i = first; i < last; ++i) {
        // The facet normal (bytes 0-11) and the attribute word are not used.
        const unsigned char* rec = block.data() + i * k_recordSize + 12;
        for (int k = 0; k < 3; ++k, rec += 12)
          points[3 * (done + i) + k] = to_point(LoadStream::leFloat(rec), LoadStream::leFloat(rec + 4),
                                                LoadStream::leFloat(rec + 8));
      }
    });
    done += n;
  }
}

}  // namespace zrslicer
