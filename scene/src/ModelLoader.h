#pragma once

#include <string>

#include "graph/ProcessCB.h"

namespace graph {

class GcodeModel;
class SvgModel;

// Where a tool-path preview takes its print time and material from.
enum CalConsumeType : int {
    CAL_CONSUME_HEADER = 0,   // the gx header (0 for a file without one)
    CAL_CONSUME_COMPUTE = 1,  // the moves (any value but 0 and 2 does the same)
    CAL_CONSUME_BY_EXT = 2    // the moves, except a gx file, which uses its header
};

// Turns a sliced or tool-path file into a new preview model that the caller
// owns; null when the file's reader rejects it. Prints nothing itself: the
// readers print their own failures, and what they throw passes on.
class ModelLoader {
public:
    // A sliced (svgx) file: reading reports 0..59, building 60..99, then 100.
    static SvgModel* getSvgModel(const std::string& path, ProcessCB callback, void* user);
    // A G-code or gx file.
    static GcodeModel* getGcodeModel(const std::string& path, ProcessCB callback, void* user, CalConsumeType type);
    // An x3g file; its time and material always come from the moves.
    static GcodeModel* getX3GModel(const std::string& path, ProcessCB callback, void* user);
};

} // namespace graph
