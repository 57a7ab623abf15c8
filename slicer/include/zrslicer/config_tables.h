#pragma once

#include <string>
#include <vector>

#include <boost/bimap.hpp>

#include "zrslicer/slicer_config.h"

namespace zrslicer {

// Filled by the first ConfigParser constructed; live until the process ends.
// print mode <-> its name in the configuration ("dlpBase", "ref").
extern boost::bimap<print_mode_t, std::string> g_printModes;
// The allowed SVG fill colours; the first is the default.
extern std::vector<std::string> g_svgColors;

}  // namespace zrslicer
