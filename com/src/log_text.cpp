/*
 * Turns raw bytes into text that stays on one log line; null data or a length of 0 or less gives
 * an empty string.
 */
#include "log_text.h"

namespace com {
namespace detail {

std::string escape_bytes(const char* data, int len)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    if (!data || len <= 0)
        return out;
    out.reserve(static_cast<size_t>(len) + 16);
    for (int i = 0; i < len; ++i) {
        // As a signed char, a byte from 0x80 up would be negative and pass for a control byte.
        // Such bytes go out unchanged, which keeps UTF-8 readable.
        const unsigned char c = static_cast<unsigned char>(data[i]);
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                // Two hex digits, high half first: 0x1B becomes \x1b.
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

} // namespace detail
} // namespace com
