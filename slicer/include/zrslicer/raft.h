#pragma once

#include "zrslicer/opt_data.h"

namespace zrslicer {

struct slice_data_t;

// The raft under the models, its platform holes, name text and rim.
// Built for its stage, run once with doCraft on the slicing state, dropped.
class Raft {
 public:
  explicit Raft(const opt_data_t& options);
  void doCraft(slice_data_t& data);

 private:
  const opt_data_t& m_options;
};

}  // namespace zrslicer
