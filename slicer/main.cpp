/*
 * Runs one slicing job from the command line and answers with an exit code. The parser fills the
 * options, then either the die information is exported or the full slice runs. An exception from
 * any step is printed to standard output and gives -1.
 */
#include <exception>
#include <iostream>
#include <locale>
#include <string>

#include "zrslicer/opt_parser.h"
#include "zrslicer/zr_slicer.h"

int main(int argc, char* argv[]) {
  using zrslicer::OptParser;
  // Numbers in the progress lines and outputs always use '.'.
  std::cout.imbue(std::locale::classic());
  try {
    zrslicer::opt_data_t options;
    OptParser::result_t result;
    {
      OptParser parser;
      const std::string arg = argc == 2 ? argv[1] : "";
      // A lone argument goes to the parser's text overload; a version flag, no argument or several
      // go through argc and argv.
      if (argc == 2 && arg != "-V" && arg != "--version")
        result = parser.parse(arg, options);
      else
        result = parser.parse(argc, argv, options);
    }
    if (result == OptParser::exit_success) return 0;
    if (result == OptParser::exit_failure) return -1;

    if (options.dieInfo)
      zrslicer::ZRSlicer::export_die_info(options, nullptr, nullptr);
    else
      zrslicer::ZRSlicer::do_slice(options, nullptr, nullptr);
    return 0;
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
  } catch (const char* text) {
    std::cout << text << std::endl;
  } catch (...) {
    std::cout << "unknown exception" << std::endl;
  }
  return -1;
}
