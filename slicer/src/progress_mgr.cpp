/*
 * Turns the progress of single stages into one overall fraction, which goes to std::cout and an
 * optional callback. init weighs the stages from the options and configuration; after it, each
 * stage runs start, update and finish. update adds the scaled fraction of the current stage to the
 * base left by the finished ones, and finish moves that base on. All state is static, so a process
 * can track one run at a time, and init must come first because the fractions are divided by its
 * total.
 */
#include "zrslicer/progress_mgr.h"

#include <algorithm>
#include <iostream>

namespace zrslicer {

// Weights indexed by craft_type_t; only their ratio to s_totalFactor matters.
float ProgressMgr::s_timeFactor[k_craftCount] = {};
float ProgressMgr::s_totalFactor = 0.f;
float ProgressMgr::s_progress = 0.f;
// Last fraction reported, against which the next step is measured.
float ProgressMgr::s_preOutput = 0.f;
// Sum of the weights of finished stages, before division by the total.
float ProgressMgr::s_doneFactor = 0.f;
std::clock_t ProgressMgr::s_startTime = 0;
ProgressMgr::callback_t ProgressMgr::s_callback = nullptr;
void* ProgressMgr::s_callbackData = nullptr;

namespace {

float& factor(float* factors, craft_type_t stage) { return factors[static_cast<int>(stage)]; }

bool any_model(const opt_data_t& options, bool (*pred)(const opt_model_t&)) {
  return std::any_of(options.models.begin(), options.models.end(), pred);
}

bool is_slc(const opt_model_t& m) { return m.format == obj_format_type_t::slc; }

}  // namespace

void ProgressMgr::init(const opt_data_t& options, const slicer_config_t& config) {
  float* w = s_timeFactor;
  // Clearing is needed because the infill weight is set only under a condition and would otherwise
  // survive from an earlier run.
  std::fill(w, w + k_craftCount, 0.f);

  const bool dimension = config.dimension.enable &&
                         (config.dimension.innerOfs != 0.f || config.dimension.outerOfs != 0.f);
  // Also true for an empty model list, which gives the slice stage no weight.
  const bool allSlc = std::all_of(options.models.begin(), options.models.end(), is_slc);
  const bool anySlc = any_model(options, is_slc);
  const bool anyName = any_model(options, [](const opt_model_t& m) { return bool(m.name); });
  const auto count_type = [&](obj_type_t type) {
    return std::count_if(options.models.begin(), options.models.end(),
                         [type](const opt_model_t& m) { return m.type == type; });
  };

  factor(w, craft_type_t::load) = 10.f;
  factor(w, craft_type_t::preSlice) = 1.f;
  factor(w, craft_type_t::slice) = allSlc ? 0.f : (dimension ? 150.f : 125.f);
  factor(w, craft_type_t::sliceSlc) = anySlc ? (dimension ? 30.f : 5.f) : 0.f;
  factor(w, craft_type_t::dieHole) = count_type(obj_type_t::dentalDie) > 0 ? 250.f : 0.f;

  const bool square = config.raft.squareOutline;
  // With bevel edge and name, a square outline gives 1 + 15 + 50 = 66 and any other 51 + 15 + 10 =
  // 76.
  float raft = square ? 1.f : 51.f;
  if (config.raft.bevelEdge) raft += 15.f;
  if (config.raftName.enable && anyName) raft += square ? 50.f : 10.f;
  factor(w, craft_type_t::raft) = raft;

  factor(w, craft_type_t::space) =
      config.supportSpace.space != 0.f && count_type(obj_type_t::postSupport) > 0 ? 150.f : 0.f;

  if (config.infill.enable && config.infill.density <= 0.995f) {
    // Whole layers per z step, at least one; layerHeight must be above zero. With zPrecision 0.25
    // and layerHeight 0.1 the step is 2, so 10 solid layers give n = 5 and a weight of 70 + 35 =
    // 105.
    const int step = static_cast<int>(std::max(1.f, config.infill.zPrecision / config.layerHeight));
    const int n = (config.infill.topSolidCnt + config.infill.bottomSolidCnt) / step;
    factor(w, craft_type_t::infill) = 70.f + 7.f * static_cast<float>(n);
  }
  factor(w, craft_type_t::bottomHoleInfill) = config.bottomHoleInfill.enable ? 25.f : 0.f;
  const auto holes = count_type(obj_type_t::makeHole);
  factor(w, craft_type_t::makeHole) = holes >= 1 ? 15.f * static_cast<float>(holes) + 5.f : 0.f;
  factor(w, craft_type_t::exportOutput) = (options.wts || options.wtz) ? 75.f : 25.f;
  factor(w, craft_type_t::exportDieInfo) = 0.f;

  s_totalFactor = 0.f;
  // The sum depends on the order of craft_type_t: a stage numbered after exportOutput adds nothing
  // to the total.
  for (int i = 0; i <= static_cast<int>(craft_type_t::exportOutput); ++i) s_totalFactor += w[i];
  // A new run starts from nothing, also after an earlier run in this process.
  s_progress = 0.f;
  s_preOutput = 0.f;
  s_doneFactor = 0.f;
}

void ProgressMgr::init_export_die_info(const opt_data_t& options, const slicer_config_t& config) {
  // Runs first for the weights and the reset of the counters; the total is then rebuilt from five
  // stages. The other stages keep their weights, so finishing one of them here would push the
  // fraction too far.
  init(options, config);
  factor(s_timeFactor, craft_type_t::exportDieInfo) = 150.f;
  s_totalFactor = 0.f;
  for (craft_type_t s : {craft_type_t::load, craft_type_t::preSlice, craft_type_t::slice,
                         craft_type_t::sliceSlc, craft_type_t::exportDieInfo})
    s_totalFactor += weight(s);
}

void ProgressMgr::set_callback(callback_t callback, void* user) {
  s_callback = callback;
  s_callbackData = user;
}

void ProgressMgr::report(float fraction) {
  if (s_callback) s_callback(fraction, s_callbackData);
  std::cout << "progress: " << fraction << std::endl;
  // Set on each report, including those from finish, so the threshold in update counts from the
  // last printed value.
  s_preOutput = fraction;
}

void ProgressMgr::start(craft_type_t, const char* text) {
  // One start time serves all stages, so a stage started inside another would overwrite it.
  s_startTime = std::clock();
  std::cout << text << " start!" << std::endl;
}

float ProgressMgr::overall(craft_type_t stage, float fraction) {
  // A stage never reports beyond its own share.
  fraction = std::min(1.f, std::max(0.f, fraction));
  // With weight 125, total 286 and 11 already done, half of the stage gives 62.5 / 286 + 11 / 286,
  // about 0.257.
  return fraction * weight(stage) / s_totalFactor + s_progress;
}

bool ProgressMgr::would_report(craft_type_t stage, float fraction) {
  // The same test as in update but without reporting. Steps below half a percent stay silent.
  return overall(stage, fraction) - s_preOutput >= 0.005f;
}

void ProgressMgr::update(craft_type_t stage, const char* text, float fraction) {
  (void)text;
  const float p = overall(stage, fraction);
  if (p - s_preOutput >= 0.005f) report(p);
}

void ProgressMgr::finish(craft_type_t stage, const char* text) {
  s_doneFactor += weight(stage);
  // Never below what the stage itself already printed.
  s_progress = std::max(s_doneFactor / s_totalFactor, s_preOutput);
  // Reported without the threshold, so even a stage of weight 0 prints a line.
  report(s_progress);
  const std::clock_t used = std::clock() - s_startTime;
  // Widened before multiplying so that long runs do not overflow. On POSIX, std::clock counts
  // processor time over all threads, which can differ from elapsed time.
  const long long ms = static_cast<long long>(used) * 1000 / CLOCKS_PER_SEC;
  std::cout << text << " finished! " << ms << "ms" << std::endl;
}

}  // namespace zrslicer
