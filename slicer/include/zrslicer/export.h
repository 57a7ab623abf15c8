#pragma once

#include <memory>

#include "zrslicer/opt_data.h"

namespace zrslicer {

class ExportBase;
struct slice_data_t;

// Writes the one output of the run: SVG, else wts, else wtz. Only the
// chosen output is opened. Built for its stage, run once with doCraft on
// the slicing state, dropped; the output is put in place by the pipeline
// once the whole run has succeeded.
class Export {
 public:
  explicit Export(const opt_data_t& options);
  ~Export();
  void doCraft(slice_data_t& data);

 private:
  std::unique_ptr<ExportBase> m_writer;
};

}  // namespace zrslicer
