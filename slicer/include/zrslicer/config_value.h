#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/bimap.hpp>
#include <boost/property_tree/ptree_fwd.hpp>

#include "zrslicer/slicer_config.h"

namespace zrslicer {

// The text of a dotted key ("raft.margin"), cut at its first '#' with the
// white space before the cut removed. Throws when the key is missing.
std::string get_config_string(const boost::property_tree::ptree& tree, const std::string& key);

// What reading one key found: no key (or an empty bool), a value of the
// type, or text that is none (the value is then left as it was, but for a
// colour, which falls back to the first allowed one).
enum class config_read_t { missing, read, invalid };

config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                bool& value);
config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                float& value);
config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                int32_t& value);
config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                print_mode_t& value,
                                const boost::bimap<print_mode_t, std::string>& names);
config_read_t read_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                                std::string& value, const std::vector<std::string>& allowed);

// The value of a key, or `current` when the key is missing or its text is
// not a valid value of the type ("true" and "false" for a bool).
bool get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                      bool current);
float get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                       float current);
int32_t get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                         int32_t current);
print_mode_t get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                              print_mode_t current,
                              const boost::bimap<print_mode_t, std::string>& names);
// One of `allowed`; its first entry when the key is missing or not allowed.
std::string get_config_value(const boost::property_tree::ptree& tree, const std::string& key,
                             const std::vector<std::string>& allowed);

// Locale-independent number grammar of the configuration: the whole text
// must be the number. False leaves `value` untouched.
bool parse_config_float(const std::string& text, float& value);
bool parse_config_int(const std::string& text, int32_t& value);

}  // namespace zrslicer
