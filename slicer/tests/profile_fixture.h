#pragma once

#include <string>
#include <vector>

// JSON of one print profile section of the given kind ("dlp", "fastDlp",
// "clip", "backflowClip") for layers first..last.
std::string profile_section(const std::string& kind, int first, int last,
                            double layerHeight = 0.05);
// A whole profile of these sections.
std::string profile_json(const std::vector<std::string>& sections);
