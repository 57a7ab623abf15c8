/*
 * Checks that a second ProgressMgr::init in one process forgets the first run, by looking for the
 * load stage's own fraction in the captured output.
 */
#include <gtest/gtest.h>

#include <string>

#include "zrslicer/progress_mgr.h"

namespace zrslicer {
namespace {

TEST(ProgressMgr, ASecondRunInTheProcessStartsFromZero) {
  opt_data_t options;
  options.models.resize(1);
  slicer_config_t config;
  testing::internal::CaptureStdout();
  ProgressMgr::init(options, config);
  // Takes the first run well past the load stage, so any progress that survived the next init
  // would show in load's line.
  ProgressMgr::update(craft_type_t::slice, "slice", 1.f);
  ProgressMgr::init(options, config);
  ProgressMgr::start(craft_type_t::load, "load");
  ProgressMgr::finish(craft_type_t::load, "load");
  const std::string out = testing::internal::GetCapturedStdout();
  // The load stage's own share, not the first run's slice progress.
  EXPECT_NE(out.find("progress: " + std::to_string(10.f / ProgressMgr::total()).substr(0, 6)), std::string::npos)
      << out;
}

}  // namespace
}  // namespace zrslicer
