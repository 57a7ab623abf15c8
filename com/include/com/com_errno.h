#pragma once

namespace com {

// Result numbers of every protocol operation; 0 is success.
enum com_errno : int {
    COM_OK = 0,
    COM_UNKNOWN = 1,
    COM_INVALID_ARGS = 2,
    COM_INIT_LIB = 3,
    COM_LIST_DEV = 4,
    COM_CONNECT = 5,
    COM_INVALID_INFO = 6,
    COM_UNKNOWN_USB = 7,
    COM_ACCESS = 8,
    COM_TIMEOUT = 9,
    COM_DISCONNECTED = 10,
    COM_HALTED = 11,
    COM_OVERFLOW = 12,
    COM_CMD_FAILURE = 13,
    COM_FILE = 14,
    COM_CANCELED = 15,
    COM_NO_SPACE = 16,
    COM_OCCUPIED = 17,
};

constexpr int com_errno_count = 18;

// Texts indexed by com_errno; entry 17 has no text (null).
extern const char* const com_error_str[com_errno_count];

} // namespace com
