/*
 * Turns the text of one configuration key into a typed value and tells whether it was read,
 * missing or invalid. Each read_config_value overload fetches the text without its comment and
 * trailing blanks, then accepts it only if the whole of it fits the type. The target changes only
 * on success, except for the overload with a list of allowed texts, which starts from the first of
 * them. The get_config_value overloads drop the status and return what the target then holds.
 */
#include "zrslicer/config_value.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <boost/algorithm/string/trim.hpp>
#include <boost/property_tree/ptree.hpp>

namespace zrslicer {

namespace {

// Unlike std::isdigit this ignores the locale and takes negative char values without undefined
// behaviour.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits; answers how many there were.
size_t skip_digits(const std::string& s, size_t& i) {
  const size_t start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  return i - start;
}

// from_chars takes no leading '+'.
const char* number_start(const std::string& text) {
  // A minus stays, since from_chars reads it itself. Text such as "+-5" does not get this far,
  // because the callers' scan wants a digit or a point after the sign.
  return text.data() + ((!text.empty() && text[0] == '+') ? 1 : 0);
}

}  // namespace

// Scans the form by hand first and converts after that, writing value only when both succeed.
// ".5", "5." and "1.5e-2" pass; "1,5", "5mm" and "1e" fail.
bool parse_config_float(const std::string& text, float& value) {
  // A plain decimal number: no hexadecimal, infinity or NaN, which would
  // slip through the range clamp.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = skip_digits(text, i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += skip_digits(text, i);
  }
  // Digits on both sides of the point are counted together, so a lone "." or sign is refused.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (skip_digits(text, i) == 0) return false;
  }
  if (i != text.size()) return false;

  const char* begin = number_start(text);
  const char* end = text.data() + text.size();
  float parsed = 0.f;
  const auto result = std::from_chars(begin, end, parsed, std::chars_format::general);
  // A number beyond the range of float, such as "1e99", is refused here rather than turned into
  // infinity.
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = parsed;
  return true;
}

// Takes an optional sign and digits only: "3.0" and "1e2" are invalid for an integer key, not
// rounded.
bool parse_config_int(const std::string& text, int32_t& value) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (skip_digits(text, i) == 0 || i != text.size()) return false;

  const char* begin = number_start(text);
  const char* end = text.data() + text.size();
  int32_t parsed = 0;
  const auto result = std::from_chars(begin, end, parsed);
  // Catches what the scan cannot see: "2147483648" is all digits but one too large for int32_t.
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = parsed;
  return true;
}

std::string get_config_string(const boost::property_tree::ptree& tree, const std::string& key) {
  // Throws when the key is missing, so find_text looks for it first.
  std::string text = tree.get<std::string>(key);
  const size_t hash = text.find('#');
  // The first '#' starts a comment wherever it stands. Cutting comes before trimming: "0.05 #
  // fine" becomes "0.05 " and then "0.05".
  if (hash != std::string::npos) text.erase(hash);
  boost::algorithm::trim_right(text);
  return text;
}

namespace {

// The text of a key, or false when the key is missing.
bool find_text(const boost::property_tree::ptree& tree, const std::string& key,
               std::string& text) {
  if (!tree.get_child_optional(key)) return false;
  text = get_config_string(tree, key);
  return true;
}

}  // namespace

config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                bool& value) {
  std::string text;
  // An empty boolean counts as missing and causes no warning, whereas an empty number is invalid.
  if (!find_text(tree, key, text) || text.empty()) return config_read_t::missing;
  if (text == "true") value = true;
  else if (text == "false") value = false;
  else return config_read_t::invalid;
  return config_read_t::read;
}

config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                float& value) {
  std::string text;
  if (!find_text(tree, key, text)) return config_read_t::missing;
  return parse_config_float(text, value) ? config_read_t::read : config_read_t::invalid;
}

config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                int32_t& value) {
  std::string text;
  if (!find_text(tree, key, text)) return config_read_t::missing;
  return parse_config_int(text, value) ? config_read_t::read : config_read_t::invalid;
}

config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                print_mode_t& value,
                                const boost::bimap<print_mode_t, std::string>& names) {
  std::string text;
  if (!find_text(tree, key, text)) return config_read_t::missing;
  // Looks up by name through the right side of the bimap; the match is exact, including case.
  const auto it = names.right.find(text);
  if (it == names.right.end()) return config_read_t::invalid;
  value = it->second;
  return config_read_t::read;
}

config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                std::string& value, const std::vector<std::string>& allowed) {
  // Set before the lookup, so that a missing or refused text still leaves an allowed one.
  value = allowed.empty() ? std::string() : allowed.front();
  std::string text;
  if (!find_text(tree, key, text)) return config_read_t::missing;
  if (std::find(allowed.begin(), allowed.end(), text) == allowed.end()) return config_read_t::invalid;
  value = text;
  return config_read_t::read;
}

// current is a copy that serves as the fallback: it comes back unchanged unless the key was read.
bool get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                      bool current) {
  read_config_value(tree, key, current);
  return current;
}

float get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                       float current) {
  read_config_value(tree, key, current);
  return current;
}

int32_t get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                         int32_t current) {
  read_config_value(tree, key, current);
  return current;
}

print_mode_t get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                              print_mode_t current,
                              const boost::bimap<print_mode_t, std::string>& names) {
  read_config_value(tree, key, current, names);
  return current;
}

// Takes no current value, because the list's first entry is the fallback.
std::string get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                             const std::vector<std::string>& allowed) {
  std::string value;
  read_config_value(tree, key, value, allowed);
  return value;
}

}  // namespace zrslicer
