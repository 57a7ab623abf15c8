#pragma once

#include <string>

namespace com {
namespace detail {

// Printable form of bytes for a log line: control bytes, DEL and the
// backslash are escaped, so a peer cannot end or forge a line.
std::string escape_bytes(const char* data, int len);

} // namespace detail
} // namespace com
