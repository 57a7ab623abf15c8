#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zrslicer/opt_data.h"

namespace boost::program_options {
class options_description;
}

namespace zrslicer {

// The engine's command line, from the arguments or from one options file.
// Every check that fails writes one line to standard output; the caller
// then ends the process with the status the result names.
class OptParser {
 public:
  enum result_t {
    run = 0,          // the record is complete
    exit_success = 1, // the version was printed: exit with 0
    exit_failure = 2, // a check failed and was reported: exit with -1
  };

  OptParser();
  ~OptParser();

  // The whole command line held in one file; its first token stands for the
  // program path.
  result_t parse(const std::string& optionsFile, opt_data_t& data);
  // argv[0] is skipped. Errors of the option library itself (unknown
  // option, missing value, repeated option) are thrown.
  result_t parse(int argc, const char* const* argv, opt_data_t& data);
  result_t parse(const std::vector<std::string>& args, opt_data_t& data);

  void set_default(opt_data_t& data);

  // The value grammars; false after the failure was reported.
  static bool parse_model(const std::string& value, opt_model_t& model);
  static bool parse_modelType(const std::string& word, obj_type_t& type);
  static bool parse_modelFormat(const std::string& word, obj_format_type_t& format);
  static bool parse_platHoles(const std::string& value, std::vector<opt_plat_hole_t>& holes);
  static bool parse_dieHoleParams(const std::string& value,
                                  std::vector<opt_die_hole_param_t>& params);

  // The line that -V prints, without its newline.
  static std::string version_line();

 private:
  std::unique_ptr<boost::program_options::options_description> m_desc;
};

}  // namespace zrslicer
