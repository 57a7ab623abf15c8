#pragma once

#include <ctime>

#include "zrslicer/craft_type.h"
#include "zrslicer/opt_data.h"
#include "zrslicer/slicer_config.h"

namespace zrslicer {

// Progress of the one run of the process, on standard output:
//   "<stage> start!", "progress: <fraction>", "<stage> finished! <n>ms".
// Stages are weighted by their expected cost; the fraction grows with the
// finished weight and never goes down.
class ProgressMgr {
 public:
  using callback_t = void (*)(float fraction, void* user);

  // Weights and total of a slicing run.
  static void init(const opt_data_t& options, const slicer_config_t& config);
  // Weights and total of a die-info run.
  static void init_export_die_info(const opt_data_t& options, const slicer_config_t& config);
  static void start(craft_type_t stage, const char* text);
  // `fraction` (0..1) of the stage is done.
  static void update(craft_type_t stage, const char* text, float fraction);
  // Whether update(stage, text, fraction) would print a line now; it grows
  // with `fraction`.
  static bool would_report(craft_type_t stage, float fraction);
  static void finish(craft_type_t stage, const char* text);
  static void set_callback(callback_t callback, void* user);

  static float weight(craft_type_t stage) { return s_timeFactor[int(stage)]; }
  static float total() { return s_totalFactor; }

 private:
  static void report(float fraction);
  // The whole run's fraction at `fraction` of the stage.
  static float overall(craft_type_t stage, float fraction);

  static float s_timeFactor[k_craftCount];
  static float s_totalFactor;
  static float s_progress;
  static float s_preOutput;
  // Sum of the weights of the finished stages, so the last stage ends at
  // exactly 1 however the shares round.
  static float s_doneFactor;
  static std::clock_t s_startTime;
  static callback_t s_callback;
  static void* s_callbackData;
};

}  // namespace zrslicer
