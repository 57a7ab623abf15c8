/*
 * Turns a command line, or an options file split into the same kind of tokens, into the job
 * description for a slicing run. The file and argc forms both pass on to the overload that takes a
 * token vector; it lets Boost.Program_options sort the options, converts their values and then
 * checks that the combination is complete. Value errors are printed to standard output and
 * returned as exit_failure, while errors in option syntax leave as Boost exceptions. A failed
 * parse can leave the output partly filled, so use it only when the result is run.
 */
#include "zrslicer/opt_parser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/program_options.hpp>

#include <sys/stat.h>

#include "zrslicer/disk_file.h"

namespace po = boost::program_options;

namespace zrslicer {

namespace {

const int k_versionMajor = 1;
const int k_versionMinor = 5;
const int k_versionPatch = 4;

// Returns the failure code so that parse can report and leave in one statement; helpers that
// return bool ignore it and return false themselves.
OptParser::result_t fail(const std::string& message) {
  std::cout << message << std::endl;
  return OptParser::exit_failure;
}

std::shared_ptr<IVirtualFile> disk_file(const std::string& path) {
  return std::make_shared<DiskFile>(path);
}

// `rest` is written only on a match. compare stops at the end of `s`, so a string shorter than the
// prefix simply does not match.
bool starts_with(const std::string& s, const char* prefix, std::string& rest) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  rest = s.substr(n);
  return true;
}

// malformed: a field is no number or an entry has the wrong field count. outOfRange: the table
// reads well, but a value lies beyond the limit.
enum class table_t { ok, malformed, outOfRange };

// The whole field as a decimal number, in the classic locale whatever the
// process locale is; NaN and infinities are numbers here and are caught by
// the range check.
bool parse_field(const std::string& field, float& value) {
  const char* first = field.data();
  const char* last = first + field.size();
  // from_chars accepts a minus sign but no plus, so a plus is stepped over here.
  if (first != last && *first == '+') ++first;
  const auto r = std::from_chars(first, last, value, std::chars_format::general);
  // Something must be read and nothing may follow it: "1.5x" stops at the x and is refused, as is
  // an empty field.
  if (first == last || r.ptr != last) return false;
  // Too large for a float: a number, far out of range.
  if (r.ec == std::errc::result_out_of_range) value = HUGE_VALF;
  return r.ec == std::errc() || r.ec == std::errc::result_out_of_range;
}

// Entries split at ';', fields at ',' (runs of separators count as one);
// every entry must have exactly `fieldCount` numbers, each within ±limit.
table_t parse_number_table(std::string value, size_t fieldCount, float limit,
                           std::vector<std::vector<float>>& rows) {
  while (!value.empty() && value.back() == ';') value.pop_back();
  std::vector<std::string> entries;
  // Compression makes "1,2,3;;4,5,6" two entries, but a leading ';' still yields an empty first
  // entry. That entry splits into one empty field and fails the count below, as an empty value
  // does.
  boost::split(entries, value, boost::is_any_of(";"), boost::token_compress_on);
  table_t result = table_t::ok;
  for (const auto& entry : entries) {
    std::vector<std::string> fields;
    boost::split(fields, entry, boost::is_any_of(","), boost::token_compress_on);
    if (fields.size() != fieldCount) return table_t::malformed;
    std::vector<float> row;
    for (const auto& f : fields) {
      float v = 0.f;
      if (!parse_field(f, v)) return table_t::malformed;
      // Written as a negation so that NaN, for which every comparison is false, lands here too.
      // The loop goes on because a malformed field further along takes precedence over a range
      // error.
      if (!(std::fabs(v) <= limit)) result = table_t::outOfRange;
      row.push_back(v);
    }
    rows.push_back(row);
  }
  return result;
}

// Reads a table into `rows`, or names the option and its value when the
// value is no table of numbers or holds one out of range.
bool read_number_table(const std::string& value, size_t fieldCount, float limit, const char* what,
                       std::vector<std::vector<float>>& rows) {
  const table_t t = parse_number_table(value, fieldCount, limit, rows);
  if (t == table_t::malformed) fail(std::string("unrecognised ") + what + " option: " + value);
  else if (t == table_t::outOfRange) fail(std::string(what) + " option out of range: " + value);
  // `rows` can hold entries even on failure, so callers must use it only after true.
  return t == table_t::ok;
}

// No options file the program writes comes near this: a larger one is no
// options file, and is not read whole.
constexpr size_t k_maxOptionsBytes = size_t(1) << 20;

enum class read_t { ok, unreadable, tooLarge };

// Whole file as one string, up to k_maxOptionsBytes.
read_t read_options_file(const std::string& path, std::string& content) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return read_t::unreadable;
  struct stat st;
  // Opening a directory for reading can succeed and fail only at the first read, so the file type
  // is checked on the open handle.
  read_t result = fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode) ? read_t::ok : read_t::unreadable;
  // A regular file that is too large is turned away before anything is read.
  if (result == read_t::ok && st.st_size > off_t(k_maxOptionsBytes)) result = read_t::tooLarge;
  char buf[4096];
  size_t n;
  // A pipe or a file that grows is cut off at the bound all the same.
  while (result == read_t::ok && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    content.append(buf, n);
    // The test follows the append, so the content can pass the bound by at most one buffer before
    // the loop ends.
    if (content.size() > k_maxOptionsBytes) result = read_t::tooLarge;
  }
  // fread returns 0 at the end of the file as well as on an error; only ferror tells them apart.
  if (result == read_t::ok && std::ferror(f)) result = read_t::unreadable;
  std::fclose(f);
  return result;
}

}  // namespace

OptParser::OptParser()
    : m_desc(std::make_unique<po::options_description>("zrslicer options", 80, 40)) {
  // Only config has a default, so parse tests the others with count before reading them. Only
  // model collects its values in a vector and may be repeated; a second value for another option
  // makes Boost throw.
  m_desc->add_options()
      ("version,V", "print version and eixt")
      ("config,C", po::value<std::string>()->default_value("./default.cfg"))
      ("ref", po::value<std::string>())
      ("die-hole-params", po::value<std::string>())
      ("plat-holes", po::value<std::string>())
      ("material-name", po::value<std::string>())
      ("small-thumb", po::value<std::string>())
      ("normal-thumb", po::value<std::string>())
      ("model,M", po::value<std::vector<std::string>>())
      ("svg", po::value<std::string>())
      ("wts", po::value<std::string>())
      ("wtz", po::value<std::string>())
      ("die-info", po::value<std::string>());
}

// Destroying m_desc needs the complete options_description type, which is included here.
OptParser::~OptParser() = default;

std::string OptParser::version_line() {
  char version[64];
  std::snprintf(version, sizeof version, "%d.%d.%d", k_versionMajor, k_versionMinor,
                k_versionPatch);
  return std::string("zrslicer vesion: ") + version;
}

// An options file stands for a command line: whitespace separates its tokens, and double quotes
// hold a path with spaces together.
OptParser::result_t OptParser::parse(const std::string& optionsFile, opt_data_t& data) {
  std::string content;
  const read_t r = read_options_file(optionsFile, content);
  if (r == read_t::unreadable) return fail("can't open file " + optionsFile);
  if (r == read_t::tooLarge) return fail("options file larger than 1 MB: " + optionsFile);
  // A carriage return separates too, so a file written with CRLF line ends
  // gives the same options as one with LF.
  std::vector<std::string> tokens = po::split_unix(content, "\n\r\t ", "\"", "");
  // The first token takes the place of the program name and is skipped, so options count from the
  // second one.
  return parse(tokens, data);
}

OptParser::result_t OptParser::parse(int argc, const char* const* argv, opt_data_t& data) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return parse(args, data);
}

// Returns exit_success after printing the version, run when `data` is complete, and exit_failure
// after a reported error.
OptParser::result_t OptParser::parse(const std::vector<std::string>& args, opt_data_t& data) {
  // Element 0 is the program name. The test for an empty list keeps the start from stepping past
  // its end.
  const std::vector<std::string> options(args.empty() ? args.begin() : args.begin() + 1,
                                         args.end());
  po::variables_map vm;
  // Unknown options and missing values throw from here, and this function catches nothing.
  po::store(po::command_line_parser(options).options(*m_desc).run(), vm);
  po::notify(vm);

  // Comes before the completeness checks, so asking for the version needs no model or output and
  // leaves `data` untouched.
  if (vm.count("version")) {
    std::cout << version_line() << std::endl;
    return exit_success;
  }

  set_default(data);
  // The default value makes this entry present even when the option was not given, so no count
  // test is needed.
  data.config = disk_file(vm["config"].as<std::string>());
  if (vm.count("ref")) data.ref = disk_file(vm["ref"].as<std::string>());
  if (vm.count("die-hole-params") &&
      !parse_dieHoleParams(vm["die-hole-params"].as<std::string>(), data.dieHoleParams))
    return exit_failure;
  if (vm.count("plat-holes") &&
      !parse_platHoles(vm["plat-holes"].as<std::string>(), data.platHoles))
    return exit_failure;
  if (vm.count("material-name")) data.materialName = vm["material-name"].as<std::string>();
  if (vm.count("small-thumb")) data.smallThumb = disk_file(vm["small-thumb"].as<std::string>());
  if (vm.count("normal-thumb"))
    data.normalThumb = disk_file(vm["normal-thumb"].as<std::string>());

  if (!vm.count("model")) return fail("not specify any stl models.");
  for (const auto& value : vm["model"].as<std::vector<std::string>>()) {
    // The entry is added first and filled in place, so a model that fails to parse stays behind in
    // the list.
    data.models.emplace_back();
    if (!parse_model(value, data.models.back())) return exit_failure;
  }

  if (vm.count("svg")) data.svg = disk_file(vm["svg"].as<std::string>());
  if (vm.count("wts")) data.wts = disk_file(vm["wts"].as<std::string>());
  if (vm.count("wtz")) data.wtz = disk_file(vm["wtz"].as<std::string>());
  if (vm.count("die-info")) data.dieInfo = disk_file(vm["die-info"].as<std::string>());

  if (!data.svg && !data.wts && !data.wtz && !data.dieInfo)
    return fail("not specify any output.");
  // Either of wts and wtz needs both thumbnails, and wtz needs the ref file as well. A run with
  // only svg or die-info needs none of them.
  if ((data.wts || data.wtz) && (!data.smallThumb || !data.normalThumb))
    return fail("not specify thumbnail file.");
  if (data.wtz && !data.ref) return fail("not specify ref file.");
  return run;
}

void OptParser::set_default(opt_data_t& data) { data.config = disk_file("./default.cfg"); }

// Items are joined by '*', as in "file:a.stl*type:dental-die*format:stl", so a path cannot contain
// that character. Order does not matter, a repeated key overwrites the earlier one, and a key left
// out keeps the value the model came with. A '*' at either end yields an empty item, which is
// refused.
bool OptParser::parse_model(const std::string& value, opt_model_t& model) {
  std::vector<std::string> items;
  boost::split(items, value, boost::is_any_of("*"), boost::token_compress_on);
  for (const auto& item : items) {
    std::string rest;
    if (starts_with(item, "file:", rest)) {
      model.file = disk_file(rest);
    } else if (starts_with(item, "type:", rest)) {
      if (!parse_modelType(rest, model.type)) return false;
    } else if (starts_with(item, "format:", rest)) {
      if (!parse_modelFormat(rest, model.format)) return false;
    } else if (starts_with(item, "name:", rest)) {
      model.name = disk_file(rest);
    } else {
      fail("unrecognised model option: " + item);
      return false;
    }
  }
  // Without a file the loaders would have nothing to read.
  if (!model.file) {
    fail("not specify model file: " + value);
    return false;
  }
  return true;
}

// The word must match an entry exactly, case included; `type` keeps its value when none does.
bool OptParser::parse_modelType(const std::string& word, obj_type_t& type) {
  static const std::pair<const char*, obj_type_t> types[] = {
      {"general", obj_type_t::general},
      {"dental-die", obj_type_t::dentalDie},
      {"post-support", obj_type_t::postSupport},
      {"post-support-tip", obj_type_t::postSupportTip},
      {"post-support-bottom", obj_type_t::postSupportBottom},
      {"make-hole", obj_type_t::makeHole},
  };
  for (const auto& t : types) {
    if (word == t.first) {
      type = t.second;
      return true;
    }
  }
  fail("unrecognised part type: " + word);
  return false;
}

// Compared as typed, so "STL" is refused and `format` stays unchanged.
bool OptParser::parse_modelFormat(const std::string& word, obj_format_type_t& format) {
  if (word == "stl") format = obj_format_type_t::stl;
  else if (word == "slc") format = obj_format_type_t::slc;
  else if (word == "zrm") format = obj_format_type_t::zrm;
  else {
    fail("unrecognised part format type: " + word);
    return false;
  }
  return true;
}

bool OptParser::parse_platHoles(const std::string& value, std::vector<opt_plat_hole_t>& holes) {
  // Positions and radii lie on a platform of at most 1000 mm.
  std::vector<std::vector<float>> rows;
  // "10,20,3;40,50,6" adds two holes. Nothing is added unless the whole value is accepted.
  if (!read_number_table(value, 3, 1000.f, "platform hole", rows)) return false;
  for (const auto& r : rows) holes.push_back({r[0], r[1], r[2]});
  return true;
}

bool OptParser::parse_dieHoleParams(const std::string& value,
                                    std::vector<opt_die_hole_param_t>& params) {
  // Areas of at most the largest platform (mm²), offsets of at most its side.
  std::vector<std::vector<float>> rows;
  // One limit covers both columns, so the wider one is applied here and the second column is
  // narrowed below: "500000,1200" passes this call and then fails on 1200.
  if (!read_number_table(value, 2, 1e6f, "die hole param", rows)) return false;
  for (const auto& r : rows) {
    // Judged by magnitude, so offsets down to -1000 pass. Entries ahead of a failing one have
    // already been added to `params`.
    if (!(std::fabs(r[1]) <= 1000.f)) {
      fail("die hole param option out of range: " + value);
      return false;
    }
    params.push_back({r[0], r[1]});
  }
  return true;
}

}  // namespace zrslicer
