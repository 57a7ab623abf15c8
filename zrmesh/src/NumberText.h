#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace zrmesh {

// Appends the shortest text that reads back as the same float, with a point
// as the decimal separator whatever the user's locale: text mesh files keep
// every coordinate exactly (0.1 stays 0.1, two million is 2e+06).
inline void appendFloat(std::string& out, float value)
{
    char text[32];
    auto res = std::to_chars(text, text + sizeof text, value);
    out.append(text, static_cast<size_t>(res.ptr - text));
}

inline void appendInteger(std::string& out, uint64_t value)
{
    char text[24];
    auto res = std::to_chars(text, text + sizeof text, value);
    out.append(text, static_cast<size_t>(res.ptr - text));
}

} // namespace zrmesh
