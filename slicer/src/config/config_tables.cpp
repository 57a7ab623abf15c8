/*
 * Holds the shared name tables, empty until a ConfigParser is constructed.
 */
#include "zrslicer/config_tables.h"

namespace zrslicer {

boost::bimap<print_mode_t, std::string> g_printModes;
std::vector<std::string> g_svgColors;

}  // namespace zrslicer
