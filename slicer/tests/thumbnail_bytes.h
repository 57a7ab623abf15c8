#pragma once

#include <string>

// A thumbnail the engine takes: the PNG signature, then the given bytes.
inline std::string png_thumbnail(const std::string& rest) { return std::string("\x89PNG\r\n\x1a\n", 8) + rest; }
