/*
 * Drives ProgressMgr through short runs and compares what it prints with what it passes to its
 * callback. The manager is used through static calls, so its state outlives a test: each run
 * starts with init and set_callback and ends by removing the callback. The callback appends to
 * g_reported, which the tests share and clear before each run. Stdout is captured during the
 * steps, and the first test parses it with read_protocol.
 */
#include "zrslicer/progress_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progress_protocol.h"

using namespace zrslicer;

namespace {

std::vector<float> g_reported;
// Ignores the user pointer, which the tests register as null.
void record(float f, void*) { g_reported.push_back(f); }

}  // namespace

TEST(ProgressMgr, ManySmallStepsPrintFewLinesAndReachOne) {
  opt_data_t options;
  options.models.resize(1);
  slicer_config_t config;
  ProgressMgr::init(options, config);
  EXPECT_EQ(ProgressMgr::total(), 162.f);
  g_reported.clear();
  ProgressMgr::set_callback(record, nullptr);

  testing::internal::CaptureStdout();
  const craft_type_t order[] = {
      craft_type_t::load,     craft_type_t::preSlice,         craft_type_t::slice,
      craft_type_t::sliceSlc, craft_type_t::dieHole,          craft_type_t::space,
      craft_type_t::infill,   craft_type_t::bottomHoleInfill, craft_type_t::makeHole,
      craft_type_t::raft,     craft_type_t::exportOutput};
  for (craft_type_t s : order) {
    ProgressMgr::start(s, craft_text(s));
    // Ten thousand updates in each of eleven stages must shrink to at most 211 lines.
    for (int i = 1; i <= 10000; ++i) ProgressMgr::update(s, craft_text(s), i / 10000.f);
    ProgressMgr::update(s, craft_text(s), 2.f);  // overshoot stays inside the stage
    ProgressMgr::finish(s, craft_text(s));
  }
  const std::string out = testing::internal::GetCapturedStdout();
  ProgressMgr::set_callback(nullptr, nullptr);

  std::vector<stage_report_t> stages;
  ASSERT_TRUE(read_protocol(out, stages)) << out;
  ASSERT_EQ(stages.size(), 11u);
  size_t lines = 0;
  for (const auto& s : stages) lines += s.fractions.size();
  // One line per 0.005 of growth at most, plus one per finish.
  EXPECT_LE(lines, 200u + 11u);
  // Index 2 is the slice stage, third in the order above.
  EXPECT_GT(stages[2].fractions.size(), 100u);  // the slice stage reports as it goes
  // Fractions count the whole run and not the single stage, so only the last stage's finish has to
  // reach exactly 1.
  EXPECT_EQ(stages.back().fractions.back(), 1.f);
  EXPECT_EQ(g_reported.back(), 1.f);
  // The callback fires once for every printed progress line, no more and no less.
  EXPECT_EQ(g_reported.size(), lines);
}

TEST(ProgressMgr, ASecondRunInTheSameProcessStartsFromNothing) {
  opt_data_t options;
  options.models.resize(1);
  const slicer_config_t config;
  std::vector<float> firsts;
  for (int run = 0; run < 2; ++run) {
    ProgressMgr::init(options, config);
    g_reported.clear();
    ProgressMgr::set_callback(record, nullptr);
    testing::internal::CaptureStdout();
    for (craft_type_t s : {craft_type_t::load, craft_type_t::slice, craft_type_t::exportOutput}) {
      ProgressMgr::start(s, craft_text(s));
      ProgressMgr::update(s, craft_text(s), 1.f);
      ProgressMgr::finish(s, craft_text(s));
    }
    testing::internal::GetCapturedStdout();
    ProgressMgr::set_callback(nullptr, nullptr);
    ASSERT_FALSE(g_reported.empty());
    // Only the first value of each run matters: progress kept from the first run would make the
    // second one begin near 1.
    firsts.push_back(g_reported.front());
  }
  EXPECT_EQ(firsts[1], firsts[0]);
  EXPECT_LT(firsts[1], 0.1f);
}

TEST(ProgressMgr, WouldReportTellsWhereUpdatePrints) {
  opt_data_t options;
  options.models.resize(1);
  ProgressMgr::init(options, slicer_config_t());
  g_reported.clear();
  ProgressMgr::set_callback(record, nullptr);
  testing::internal::CaptureStdout();
  // Steps of every size, some repeated, some beyond the stage's end.
  float f = 0.f;
  std::size_t asked = 0;
  for (int i = 0; i < 20000; ++i) {
    // The steps range from 0 to 0.00012 and add up to about 1.03, so the last updates go past the
    // end of the stage.
    f += (i % 7 == 0) ? 0.f : float(i % 13) * 1e-5f;
    for (craft_type_t s : {craft_type_t::load, craft_type_t::slice}) {
      // Has to be asked before the update, because a report changes what the next answer depends
      // on.
      const bool would = ProgressMgr::would_report(s, f);
      const std::size_t before = g_reported.size();
      ProgressMgr::update(s, craft_text(s), f);
      EXPECT_EQ(g_reported.size() > before, would) << i;
      asked += would;
    }
  }
  testing::internal::GetCapturedStdout();
  ProgressMgr::set_callback(nullptr, nullptr);
  // Without this the test would also pass if neither function ever reported anything.
  EXPECT_GT(asked, 50u);
}
