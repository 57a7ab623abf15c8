#pragma once

#include "com/com.h"

#include <string>

namespace com {
namespace detail {

// Outside text may go into a command line only without control bytes
// (below 0x20, and DEL): a line feed would end the command early.
bool text_ok(const std::string& text);

// "%.3f" in the classic locale, whatever the program's locale.
std::string fixed3(float value);

// A command line assembled with bounded writes; one that would not fit is
// refused, never cut.
class CommandLine {
public:
    CommandLine& add(const char* text);
    CommandLine& add(const std::string& text);
    CommandLine& addf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool ok() const { return !overflow; }
    const char* data() const { return buf; }
    int size() const { return len; }

private:
    char buf[Com::line_cap] = {};
    int len = 0;
    bool overflow = false;
};

} // namespace detail
} // namespace com
