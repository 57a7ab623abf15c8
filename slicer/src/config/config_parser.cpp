/*
 * Loads, clamps and saves the slicing configuration as INI text, with config_keys() deciding which
 * fields exist and in what order. Loading parses the file into a tree, resets the record to its
 * defaults, lays the readable values over them and clamps last. Saving clamps a copy and makes the
 * whole text before it opens the file. The constructor fills the name tables on which print modes
 * and colours depend.
 */
#include "zrslicer/config_parser.h"

#include <iostream>
#include <locale>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "config/config_keys.h"
#include "zrslicer/config_tables.h"
#include "zrslicer/config_value.h"

namespace zrslicer {

namespace {

// The property tree splits paths at dots: "raft" and "margin" give "raft.margin", while an empty
// section gives just "precision".
std::string dotted(const char* section, const char* name) {
  return *section ? std::string(section) + "." + name : std::string(name);
}

template <class T>
void clamp_field(const config_key_t<T>& key, slicer_config_t& config) {
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, int32_t>) {
    if (!key.ranged) return;
    T& v = key.field(config);
    // The bounds are narrowed to the field's type first, so a float is compared with the float
    // nearest to 0.01 and not with the double.
    const T lo = static_cast<T>(key.lo);
    const T hi = static_cast<T>(key.hi);
    if (v < lo) v = lo;
    else if (v > hi) v = hi;
  }
}

template <class T>
void print_value(std::ostream& out, const T& v) {
  // Throws std::out_of_range for a mode that the table does not name.
  if constexpr (std::is_same_v<T, print_mode_t>) out << g_printModes.left.at(v);
  else out << v;
}

// A value that cannot be read keeps the default; so that a mistyped value
// (a decimal comma, "yes" for true) does not go unnoticed, one line names
// the key and its text.
template <class T>
void read_field(const config_key_t<T>& key, const boost::property_tree::ptree& tree,
                slicer_config_t& config) {
  const std::string path = dotted(key.section, key.name);
  T& v = key.field(config);
  config_read_t found;
  if constexpr (std::is_same_v<T, print_mode_t>) {
    found = read_config_value(tree, path, v, g_printModes);
  } else if constexpr (std::is_same_v<T, std::string>) {
    // This overload first sets the field to the first allowed colour, so a missing or unknown
    // colour ends there and not at the record's own default.
    found = read_config_value(tree, path, v, g_svgColors);
  } else {
    found = read_config_value(tree, path, v);
  }
  // A missing key is normal and keeps its default without a message.
  if (found != config_read_t::invalid) return;
  // A stream of its own keeps boolalpha and the locale from sticking to std::cout.
  std::ostringstream line;
  line.imbue(std::locale::classic());
  line << std::boolalpha << "warning: the configuration's " << path << " = \""
       << get_config_string(tree, path) << "\" cannot be read; " << path << " stays ";
  print_value(line, v);
  std::cout << line.str() << std::endl;
}

// Booleans come out as true or false only because save sets boolalpha on the stream;
// read_config_value accepts no other spelling.
template <class T>
void write_field(const config_key_t<T>& key, slicer_config_t& config, std::ostream& out) {
  out << key.name << " = ";
  if constexpr (std::is_same_v<T, print_mode_t>) {
    out << g_printModes.left.at(key.field(config));  // throws on a mode without a name
  } else {
    print_value(out, key.field(config));
  }
  out << '\n';
}

// Closes the file however the reader leaves.
struct close_guard_t {
  IVirtualFile& file;
  ~close_guard_t() { file.close(); }
};

}  // namespace

ConfigParser::ConfigParser() {
  // The main program may construct parsers on several threads.
  static std::mutex tablesMutex;
  std::lock_guard<std::mutex> lock(tablesMutex);
  // Filled only while empty, so later parsers leave the tables alone. The first colour is also the
  // fallback for unreadable ones.
  if (g_printModes.empty()) {
    g_printModes.insert({print_mode_t::dlpBase, "dlpBase"});
    g_printModes.insert({print_mode_t::ref, "ref"});
  }
  if (g_svgColors.empty()) g_svgColors = {"red", "white"};
}

void ConfigParser::set_default(slicer_config_t& config) { config = slicer_config_t{}; }

void ConfigParser::set_range(slicer_config_t& config) {
  for (const auto& any : config_keys())
    std::visit([&](const auto& key) { clamp_field(key, config); }, any);
}

void ConfigParser::load(const std::shared_ptr<IVirtualFile>& file, slicer_config_t& config) {
  boost::property_tree::ptree tree;
  file->open(IVirtualFile::mode_read);
  {
    close_guard_t guard{*file};
    std::istream in(file->rdbuf());
    in.clear();
    // A syntax error throws here, before the record is reset, so the caller's configuration stays
    // as it was and the guard closes the file.
    boost::property_tree::ini_parser::read_ini(in, tree);
  }
  set_default(config);
  for (const auto& any : config_keys())
    std::visit([&](const auto& key) { read_field(key, tree, config); }, any);
  set_range(config);
}

void ConfigParser::save(const std::shared_ptr<IVirtualFile>& file,
                        const slicer_config_t& config) {
  slicer_config_t copy = config;
  set_range(copy);

  // The text is made first, so a record that cannot be written never
  // touches the file.
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::boolalpha;
  const char* section = "";
  for (const auto& any : config_keys()) {
    std::visit(
        [&](const auto& key) {
          // Compared as text, because equal literals need not share an address.
          if (std::string(key.section) != section) {
            section = key.section;
            text << "\n[" << section << "]\n";
          }
          write_field(key, copy, text);
        },
        any);
  }

  const std::string bytes = text.str();
  file->open(IVirtualFile::mode_write);
  std::ostream out(file->rdbuf());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) {
    file->close();
    throw std::runtime_error("fail to write the slicing configuration");
  }
  // DiskFile gives the data the target's name only at commit, so the throw above leaves the
  // earlier file in place.
  file->commit();
}

}  // namespace zrslicer
