#pragma once

#include <charconv>
#include <cstring>

namespace graph {
namespace toolpath {

// A decimal number at the start of text (blanks and a '+' skipped), always
// with '.' as the decimal point whatever the process locale; 0 when no
// number stands there, like strtod.
template <typename T>
T readNumber(const char* text, const char* end)
{
    while (text < end && (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n' || *text == '\v' ||
                          *text == '\f')) {
        ++text;
    }
    bool negative = false;
    if (text < end && (*text == '+' || *text == '-')) {
        negative = *text == '-';
        ++text;
    }
    // A sign before the digits belongs to the number; from_chars takes none.
    T value = 0;
    if (text < end && *text != '+' && *text != '-') {
        std::from_chars(text, end, value, std::chars_format::general);
    }
    return negative ? -value : value;
}

template <typename T>
T readNumber(const char* text)
{
    return readNumber<T>(text, text + std::strlen(text));
}

} // namespace toolpath
} // namespace graph
