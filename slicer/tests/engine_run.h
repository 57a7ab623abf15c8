#pragma once

#include <string>
#include <vector>

struct engine_result_t {
  int status = -1;  // exit status as a shell sees it (-1 reads as 255)
  std::string out;  // standard output
};

// Runs the built engine with `args` (without the program path) in `dir`.
engine_result_t run_engine(const std::string& dir, const std::vector<std::string>& args);

// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);
