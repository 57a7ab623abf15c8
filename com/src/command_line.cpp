/*
 * Builds command lines in a fixed buffer and checks or formats the text that goes in. The first
 * piece that does not fit sets overflow, which stays set: later pieces are dropped even if short,
 * so ok() tells at the end whether the line is whole.
 */
#include "command_line.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace com {
namespace detail {

bool text_ok(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string fixed3(float value)
{
    // The longest float has 39 digits; with sign, point and three decimals that is 44 characters.
    char out[64];
    auto res = std::to_chars(out, out + sizeof out, static_cast<double>(value), std::chars_format::fixed, 3);
    return std::string(out, res.ptr);
}

CommandLine& CommandLine::add(const char* text)
{
    const size_t n = std::strlen(text);
    if (overflow || n >= sizeof buf - static_cast<size_t>(len)) {
        overflow = true;
        return *this;
    }
    std::memcpy(buf + len, text, n + 1);
    len += static_cast<int>(n);
    return *this;
}

CommandLine& CommandLine::add(const std::string& text)
{
    // c_str() would end at an inner NUL and silently lose the rest.
    if (text.find('\0') != std::string::npos) {
        overflow = true;
        return *this;
    }
    return add(text.c_str());
}

CommandLine& CommandLine::addf(const char* format, ...)
{
    if (overflow)
        return *this;
    const size_t room = sizeof buf - static_cast<size_t>(len);
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf + len, room, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= room) {
        overflow = true;
        // vsnprintf may have left a cut piece behind; this ends the line before it.
        buf[len] = '\0';
        return *this;
    }
    len += n;
    return *this;
}

} // namespace detail
} // namespace com
