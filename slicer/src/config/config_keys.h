#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zrslicer/slicer_config.h"

namespace zrslicer {

// One key of the configuration file and the field it fills.
template <class T>
struct config_key_t {
  const char* section;  // empty for the keys before the first section
  const char* name;
  T& (*field)(slicer_config_t&);
  bool ranged;
  double lo;  // inclusive range, when ranged
  double hi;
};

using any_config_key_t =
    std::variant<config_key_t<bool>, config_key_t<float>, config_key_t<int32_t>,
                 config_key_t<print_mode_t>, config_key_t<std::string>>;

// Every key in file order: sections in order, keys in order within each.
const std::vector<any_config_key_t>& config_keys();

}  // namespace zrslicer
