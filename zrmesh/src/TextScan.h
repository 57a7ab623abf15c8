#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "zrmesh/MeshUtils.h"

namespace zrmesh {

// Splits off up to maxWords white-space separated words from the front of
// a line; returns how many it found.
inline size_t scanWords(std::string_view line, std::string_view* words, size_t maxWords)
{
    size_t found = 0;
    size_t i = 0;
    size_t n = line.size();
    while (found < maxWords) {
        while (i < n && MeshUtils::isSpace(line[i])) {
            ++i;
        }
        if (i == n) {
            break;
        }
        size_t start = i;
        while (i < n && !MeshUtils::isSpace(line[i])) {
            ++i;
        }
        words[found++] = line.substr(start, i - start);
    }
    return found;
}

inline std::string_view trimSpaces(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && MeshUtils::isSpace(text[start])) {
        ++start;
    }
    while (end > start && MeshUtils::isSpace(text[end - 1])) {
        --end;
    }
    return text.substr(start, end - start);
}

// Case-insensitive comparison with an upper-case ASCII word.
inline bool equalsUpper(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != upper[i]) {
            return false;
        }
    }
    return true;
}

// The text begins with the upper-case ASCII word, in any letter case.
inline bool startsWithUpper(std::string_view text, std::string_view upper)
{
    return text.size() >= upper.size() && equalsUpper(text.substr(0, upper.size()), upper);
}

// The longest leading part of the text that forms a decimal number, read as
// a float in any locale; 0 when there is none. Values beyond the float range
// become infinities, values too small for it 0.
inline float parseFloatPrefix(std::string_view text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return 0.0f;
        }
    }
    float value = 0.0f;
    auto res = std::from_chars(first, last, value);
    if (res.ec == std::errc::result_out_of_range) {
        double wide = 0.0;
        auto wres = std::from_chars(first, last, wide);
        bool negative = first != last && *first == '-';
        if (wres.ec == std::errc::result_out_of_range) {
            // Too large or too small even for a double: tell by the exponent.
            std::string_view rest(first, static_cast<size_t>(last - first));
            size_t e = rest.find_first_of("eE");
            bool tiny = e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-';
            wide = tiny ? 0.0 : HUGE_VAL;
        }
        wide = std::fabs(wide);
        float magnitude = wide > 3.4028234663852886e38 ? HUGE_VALF : static_cast<float>(wide);
        return negative ? -magnitude : magnitude;
    }
    return res.ec == std::errc() ? value : 0.0f;
}

} // namespace zrmesh
