#pragma once

namespace com {
namespace detail {

// Log tags of the transport operations; each ends with ": ".
constexpr const char* tag_write = "com_write: ";
constexpr const char* tag_readline = "com_readline: ";
constexpr const char* tag_read = "com_read: ";
constexpr const char* tag_clear = "com_clear_buffer: ";

} // namespace detail
} // namespace com
