#include "zrslicer/config_value.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <boost/algorithm/string/trim.hpp>
#include <boost/property_tree/ptree.hpp>

namespace zrslicer {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits; answers how many there were.
size_t skip_digits(const std::string& s, size_t& i) {
  const size_t start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  return i - start;
}

// from_chars takes no leading '+'.
const char* number_start(const std::string& text) {
  return text.data() + ((!text.empty() && text[0] == '+') ? 1 : 0);
}

}  // namespace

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
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = parsed;
  return true;
}

bool parse_config_int(const std::string& text, int32_t& value) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (skip_digits(text, i) == 0 || i != text.size()) return false;

  const char* begin = number_start(text);
  const char* end = text.data() + text.size();
  int32_t parsed = 0;
  const auto result = std::from_chars(begin, end, parsed);
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = parsed;
  return true;
}

std::string get_config_string(const boost::property_tree::ptree& tree, const std::string& key) {
  std::string text = tree.get<std::string>(key);
  const size_t hash = text.find('#');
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

bool get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                      bool current) {
  std::string text;
  if (!find_text(tree, key, text) || text.empty()) return current;
  return text == "true";
}

float get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                       float current) {
  std::string text;
  if (find_text(tree, key, text)) parse_config_float(text, current);
  return current;
}

int32_t get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                         int32_t current) {
  std::string text;
  if (find_text(tree, key, text)) parse_config_int(text, current);
  return current;
}

print_mode_t get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                              print_mode_t current,
                              const boost::bimap<print_mode_t, std::string>& names) {
  std::string text;
  if (!find_text(tree, key, text)) return current;
  const auto it = names.right.find(text);
  return it == names.right.end() ? current : it->second;
}

std::string get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                             const std::vector<std::string>& allowed) {
  const std::string fallback = allowed.empty() ? std::string() : allowed.front();
  std::string text;
  if (!find_text(tree, key, text)) return fallback;
  return std::find(allowed.begin(), allowed.end(), text) != allowed.end() ? text : fallback;
}

}  // namespace zrslicer
