#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

// One stage as the progress lines show it.
struct stage_report_t {
  std::string name;
  std::vector<float> fractions;  // every progress line of the stage; the finish one last
};

// Checks that the whole output is the progress protocol: per stage
// "<name> start!", "progress: <f>" lines, "<name> finished! <n>ms", with
// fractions that never go down.
testing::AssertionResult read_protocol(const std::string& out, std::vector<stage_report_t>& stages);

// The output without the stage times, for comparing two runs.
std::string without_times(const std::string& out);
