#pragma once

#include <memory>

#include "zrslicer/i_virtual_file.h"
#include "zrslicer/slc_data.h"

namespace zrslicer {

class LoadStream;

// Reads SLC contour files (version 2.0, one sampling table entry, no gaps)
// into millimetres; inch files are scaled. Failures throw
// std::runtime_error with one of these texts:
//   "invalid slc header termination!", "invalid slc header!",
//   "invalid slc SLCVER!", "invalid slc UNIT!", "invalid slc TYPE!",
//   "unsupported slc Sampling Table Size!",
//   "unsupported slc Line Width Compensation!",
//   "unsupported slc Number of Gaps!",
//   "invalid slc boundary without vertices!",
//   "truncated slc file!"          (ends before its counts or end marker)
//   "invalid slc layer thickness!" (not above zero)
//   "invalid slc coordinate!"      (no number, or beyond the micrometre range)
// or the file's own error when it cannot be opened.
class SlcLoader {
 public:
  static SlcData load(const std::shared_ptr<IVirtualFile>& file);
  static void convertInchToMm(SlcData& data);

 private:
  // `mm` starts true and is set by the -UNIT keyword.
  static void readHeader(LoadStream& in, bool& mm);
  static void readSampleTable(LoadStream& in, float& firstZ, float& thickness);
  // False at the end marker.
  static bool readLayer(LoadStream& in, SlcData::layer_t& layer);
};

}  // namespace zrslicer
