#include "zrslicer/zr_slicer.h"

#include <cstdlib>
#include <stdexcept>

#include "zrslicer/bottom_hole_infill.h"
#include "zrslicer/config_parser.h"
#include "zrslicer/die_hole.h"
#include "zrslicer/export.h"
#include "zrslicer/export_base_img.h"
#include "zrslicer/export_die_info.h"
#include "zrslicer/infill.h"
#include "zrslicer/load_models.h"
#include "zrslicer/make_hole.h"
#include "zrslicer/pre_slice.h"
#include "zrslicer/raft.h"
#include "zrslicer/ref_parser.h"
#include "zrslicer/slice.h"
#include "zrslicer/slice_data.h"
#include "zrslicer/slice_slc.h"
#include "zrslicer/space.h"

namespace zrslicer {

namespace {

// Frames one stage with its start and finish lines. A stage that throws
// leaves without a finish line.
template <class Body>
void run_stage(craft_type_t stage, Body&& body) {
  const char* text = craft_text(stage);
  ProgressMgr::start(stage, text);
  body();
  ProgressMgr::finish(stage, text);
}

// Outputs are written beside their target and only put in place once the
// whole run has succeeded; an output no writer opened stays untouched.
void commit_outputs(const opt_data_t& options) {
  for (const auto& file : {options.svg, options.wts, options.wtz, options.dieInfo})
    if (file) file->commit();
}

}  // namespace

void ZRSlicer::load_config(const opt_data_t& options, slice_data_t& data) {
  ConfigParser().load(options.config, data.config);
  if (options.wtz && data.config.printMode != print_mode_t::ref)
    throw std::runtime_error("invalid wtz print mode.");
  if (options.ref) RefParser().load(options.ref, data.ref);
  // A slice file's thumbnails are known to be images before any slicing
  // (an SVG output, which Export prefers, carries none).
  if (!options.svg && (options.wts || options.wtz)) {
    if (options.smallThumb) ExportBaseImg::check_thumbnail(options.smallThumb, "small thumbnail");
    if (options.normalThumb) ExportBaseImg::check_thumbnail(options.normalThumb, "normal thumbnail");
  }
}

void ZRSlicer::load_model_and_slice(const opt_data_t& options, slice_data_t& data) {
  loaded_models_t models;
  run_stage(craft_type_t::load, [&] { load_models(options, models); });
  run_stage(craft_type_t::preSlice, [&] { PreSlice(options, models).doCraft(data); });
  run_stage(craft_type_t::slice, [&] { Slice(models).doCraft(data); });
  run_stage(craft_type_t::sliceSlc, [&] { SliceSlc(models).doCraft(data); });
}

namespace {

using init_weights_t = void (*)(const opt_data_t&, const slicer_config_t&);

// What both runs do before their own stages: configuration, stage weights,
// loading and slicing.
void prepare_run(const opt_data_t& options, slice_data_t& data, init_weights_t initWeights,
                 ZRSlicer::progress_callback_t callback, void* user) {
  // Repeated runs give the same output.
  std::srand(0);
  ZRSlicer::load_config(options, data);
  initWeights(options, data.config);
  ProgressMgr::set_callback(callback, user);
  ZRSlicer::load_model_and_slice(options, data);
}

}  // namespace

void ZRSlicer::do_slice(const opt_data_t& options, progress_callback_t callback, void* user) {
  slice_data_t data;
  prepare_run(options, data, ProgressMgr::init, callback, user);

  run_stage(craft_type_t::dieHole, [&] { DieHole(options).doCraft(data); });
  run_stage(craft_type_t::space, [&] { Space().doCraft(data); });
  run_stage(craft_type_t::infill, [&] { Infill().doCraft(data); });
  run_stage(craft_type_t::bottomHoleInfill, [&] { BottomHoleInfill().doCraft(data); });
  run_stage(craft_type_t::makeHole, [&] { MakeHole(options).doCraft(data); });
  run_stage(craft_type_t::raft, [&] { Raft(options).doCraft(data); });
  run_stage(craft_type_t::exportOutput, [&] {
    Export(options).doCraft(data);
    commit_outputs(options);
  });
}

void ZRSlicer::export_die_info(const opt_data_t& options, progress_callback_t callback,
                               void* user) {
  slice_data_t data;
  prepare_run(options, data, ProgressMgr::init_export_die_info, callback, user);

  run_stage(craft_type_t::exportDieInfo, [&] {
    ExportDieInfo(options).doCraft(data);
    commit_outputs(options);
  });
}

}  // namespace zrslicer
