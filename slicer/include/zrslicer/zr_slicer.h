#pragma once

#include "zrslicer/opt_data.h"
#include "zrslicer/progress_mgr.h"

namespace zrslicer {

struct slice_data_t;

// One run of the engine, from the parsed command line to the output file.
// Holds no state; every failure is an exception that leaves the run.
class ZRSlicer {
 public:
  using progress_callback_t = ProgressMgr::callback_t;

  // Load, slice, crafts, export.
  static void do_slice(const opt_data_t& options, progress_callback_t callback, void* user);
  // Load and slice, then only the die-info file.
  static void export_die_info(const opt_data_t& options, progress_callback_t callback, void* user);

  // The configuration and, when given, the print profile.
  static void load_config(const opt_data_t& options, slice_data_t& data);
  // The stages load, preSlice, slice and sliceSlc.
  static void load_model_and_slice(const opt_data_t& options, slice_data_t& data);
};

}  // namespace zrslicer
