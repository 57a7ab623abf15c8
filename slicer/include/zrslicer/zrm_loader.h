#pragma once

#include <memory>

#include "zrslicer/i_virtual_file.h"
#include "zrslicer/tri_mesh.h"

namespace zrslicer {

// Reads the maker's zrm mesh files. Vertices are kept as the file indexes
// them (no welding). Failures throw std::runtime_error:
//   "invalid zrm file header!"   the magic text differs
//   "truncated zrm file!"        the counts promise more than the file holds
//   "invalid zrm vertex index!"  a face names a missing vertex
//   "invalid zrm coordinate!"    a coordinate is no number or out of range
//   "zrm mesh too large!"        more faces than a mesh can number
// and the file's own error when it cannot be opened.
class ZrmLoader {
 public:
  static TriMesh load(const std::shared_ptr<IVirtualFile>& file);
};

}  // namespace zrslicer
