/*
 * Parses captured progress output and names the first line that breaks the protocol. read_protocol
 * goes through the lines with one flag for an open stage: a start line opens it, progress lines
 * fill it, and a finish line with the same name closes it. finished_name recognises finish lines
 * both for that check and for without_times, which drops the durations so that two runs can be
 * compared.
 */
#include "progress_protocol.h"

#include <cctype>

#include "engine_run.h"

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Letters only, and at least one. The cast matters because isalpha is undefined for negative char
// values.
bool is_name(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

// "<name> finished! <digits>ms": the name, or empty when the line is not one.
std::string finished_name(const std::string& line) {
  const size_t at = line.find(" finished! ");
  if (at == std::string::npos || !ends_with(line, "ms")) return "";
  // The marker is 11 characters and "ms" 2, hence 13. In "slice finished! 12ms" at is 5 and the
  // length 20, so 2 characters from position 16 give "12". The marker ends in a space, so "ms"
  // always lies after it and the length cannot wrap below zero.
  const std::string digits = line.substr(at + 11, line.size() - at - 13);
  if (digits.empty()) return "";
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return "";
  const std::string name = line.substr(0, at);
  return is_name(name) ? name : "";
}

}  // namespace

testing::AssertionResult read_protocol(const std::string& out,
                                       std::vector<stage_report_t>& stages) {
  const std::string progress = "progress: ";
  stages.clear();
  // Kept across stages, since the fractions belong to the whole run and must not drop when a new
  // stage starts.
  float last = 0.f;
  bool inStage = false;
  for (const std::string& line : lines_of(out)) {
    const std::string finished = finished_name(line);
    // The suffix " start!" is 7 characters; testing it first keeps the subtraction from wrapping
    // on short lines.
    if (ends_with(line, " start!") && is_name(line.substr(0, line.size() - 7))) {
      if (inStage) return testing::AssertionFailure() << "start inside a stage: " << line;
      stages.push_back({line.substr(0, line.size() - 7), {}});
      inStage = true;
    } else if (line.compare(0, progress.size(), progress) == 0) {
      if (!inStage) return testing::AssertionFailure() << "progress outside a stage: " << line;
      size_t used = 0;
      const float f = std::stof(line.substr(progress.size()), &used);
      // The number must take up the rest of the line: for "0.5x" used is 3 of 4 characters, which
      // is rejected.
      if (used != line.size() - progress.size())
        return testing::AssertionFailure() << "not a fraction: " << line;
      // Equal neighbours are allowed; only a drop fails.
      if (f < last) return testing::AssertionFailure() << "progress went down: " << line;
      last = f;
      stages.back().fractions.push_back(f);
    } else if (!finished.empty()) {
      if (!inStage || finished != stages.back().name)
        return testing::AssertionFailure() << "finish without its start: " << line;
      if (stages.back().fractions.empty())
        return testing::AssertionFailure() << "finish without progress: " << line;
      inStage = false;
    } else {
      return testing::AssertionFailure() << "not a progress line: '" << line << "'";
    }
  }
  if (inStage) return testing::AssertionFailure() << "last stage did not finish";
  return testing::AssertionSuccess();
}

std::string without_times(const std::string& out) {
  std::string result;
  for (const std::string& line : lines_of(out)) {
    const std::string name = finished_name(line);
    // "slice finished! 12ms" becomes "slice finished!", and other lines are kept as they are.
    result += (name.empty() ? line : name + " finished!") + "\n";
  }
  return result;
}
