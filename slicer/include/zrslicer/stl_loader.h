#pragma once

#include <memory>
#include <vector>

#include "zrslicer/i_virtual_file.h"
#include "zrslicer/point3i32.h"
#include "zrslicer/tri_mesh.h"

namespace zrslicer {

class LoadStream;

// Reads ASCII and binary STL files. A file whose size is exactly that of a
// binary STL of its triangle count is binary; otherwise a zero byte among
// its first 256 bytes makes it binary, and it is ASCII without one.
// A binary count of 0 reads the file by its size. Failures throw
// std::runtime_error "read stl failed!" (short or unreadable file, a vertex
// line without three numbers, a coordinate out of range), with the reason
// behind it where one is told ("no triangle", "no surface: ..." for a file
// whose every triangle is a point or a line, the line of a damaged facet),
// or the file's own error when it cannot be opened.
class StlLoader {
 public:
  static TriMesh load(const std::shared_ptr<IVirtualFile>& file);
  // The three corners of every triangle in file order, micrometres.
  static std::vector<Point3i32> loadPoints(const std::shared_ptr<IVirtualFile>& file);

 private:
  static bool isAscii(LoadStream& in);
  static size_t countAsciiVertex(LoadStream& in);
  static void loadAscii(LoadStream& in, std::vector<Point3i32>& points);
  static void loadBin(LoadStream& in, std::vector<Point3i32>& points);
  // loadBin and the welding at once, run by run on every worker.
  static TriMesh loadBinMesh(const IVirtualFile& file, LoadStream& in);
};

}  // namespace zrslicer
